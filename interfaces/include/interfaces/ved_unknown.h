// The three operations that open every interface of the VideoEdit family.
// Their order (add, release, query) is the host's, not COM's.
#pragma once

#include <cstdint>

#include "interfaces/guid.h"
#include "interfaces/result_codes.h"

namespace VideoEdit {

struct IVedUnknown {
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual Result QueryInterface(const IID* iid, void** out) = 0;

 protected:
  // Interfaces carry no virtual destructor: the slot order is a binary
  // contract.
  ~IVedUnknown() = default;
};

}  // namespace VideoEdit
