// IUnknown and IClassFactory: the root interface and the class factory protocol.
//
// Interfaces are classes of pure virtual functions in the order of their table slots, with no
// virtual destructor, so their layout matches the platform's binary interfaces. Reference
// counting rules are the platform's: every interface pointer handed out carries one reference
// that its receiver releases; in-parameters carry none.
#pragma once

#include "com/base.h"

namespace scoop::com {

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;  // slot 0
  virtual ULONG AddRef() = 0;                                     // slot 1
  virtual ULONG Release() = 0;                                    // slot 2
};

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;  // slot 3
  virtual HRESULT LockServer(BOOL lock) = 0;                                       // slot 4
};

// QueryInterface of an object that answers IUnknown and one interface I (identifier own): for
// either identifier hands out self as I with a reference added; otherwise null and
// E_NOINTERFACE. A null out-parameter gives E_POINTER.
template <typename I>
HRESULT QueryOneInterface(I* self, REFIID own, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == own) {
    *object = self;
    self->AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// Holds one reference to an interface and releases it when it goes away.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(const ComPtr& other) {
    if (other.p_) other.p_->AddRef();
    Reset();
    p_ = other.p_;
    return *this;
  }
  ~ComPtr() { Reset(); }
  // Takes over a reference the caller owns.
  static ComPtr Attach(T* p) {
    ComPtr result;
    result.p_ = p;
    return result;
  }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }
  // For out-parameters: releases what is held and gives the slot to fill.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

}  // namespace scoop::com
