// The part of every object that owns its reference count. Each interface an
// object carries forwards AddRef, Release and QueryInterface to it, so all of
// them count on one number.
#pragma once

#include <cstdint>

#include "interfaces/guid.h"
#include "interfaces/result_codes.h"
#include "platform/platform.h"

namespace VideoEdit {

class CVedUnknown {
 public:
  CVedUnknown();
  virtual ~CVedUnknown();

  CVedUnknown(const CVedUnknown&) = delete;
  CVedUnknown& operator=(const CVedUnknown&) = delete;

  virtual uint32_t AddRef();
  // Destroys the object when the count it computed under the lock is 0.
  virtual uint32_t Release();
  // Answers nothing; objects with interfaces replace it.
  virtual Result QueryInterface(const IID* iid, void** out);

 private:
  uint32_t refCount_;
  Platform::CriticalSection refLock_;
};

}  // namespace VideoEdit
