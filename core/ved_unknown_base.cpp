#include "core/ved_unknown_base.h"

namespace VideoEdit {

CVedUnknown::CVedUnknown() : refCount_(0) {
  Platform::VomInitCriticalSection(&refLock_);
}

CVedUnknown::~CVedUnknown() { Platform::VomDeleteCriticalSection(&refLock_); }

uint32_t CVedUnknown::AddRef() {
  Platform::VomEnterCriticalSection(&refLock_);
  const uint32_t value = ++refCount_;
  Platform::VomLeaveCriticalSection(&refLock_);
  return value;
}

uint32_t CVedUnknown::Release() {
  Platform::VomEnterCriticalSection(&refLock_);
  const uint32_t value = --refCount_;
  Platform::VomLeaveCriticalSection(&refLock_);
  // Only the value computed under the lock decides: a second read could see
  // another thread's decrement and destroy twice.
  if (value == 0) delete this;
  return value;
}

Result CVedUnknown::QueryInterface(const IID* /*iid*/, void** /*out*/) {
  return VED_E_UNSUPPORTED;
}

}  // namespace VideoEdit
