// A small owner of one reference on an interface of the VideoEdit family.
// Every interface pointer the tool receives from the module or the surface
// library goes straight into one of these, so that each reference is given
// back exactly once, on every path.
#pragma once

#include <utility>

namespace qvx::host {

template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(const RefPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  RefPtr(RefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~RefPtr() { Reset(); }

  // Takes over a reference the caller already owns, as a factory or an out
  // parameter hands it out.
  static RefPtr Adopt(T* p) {
    RefPtr r;
    r.p_ = p;
    return r;
  }
  // Takes a reference of its own on a pointer borrowed from someone else.
  static RefPtr Share(T* p) {
    if (p) p->AddRef();
    return Adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // The address to pass as an out parameter; any reference held before is
  // given back first, so the call's result is adopted.
  T** Put() {
    Reset();
    return &p_;
  }
  // The same for the exports, which take void**.
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

 private:
  T* p_ = nullptr;
};

}  // namespace qvx::host
