/*
 * Implements the object root's reference counting and interface lookup: the public IUnknown
 * methods go to the controller when one is set, else to the Obj methods, which the inner IUnknown
 * also calls.
 */
#include "server/com_object_base.h"

namespace scoop::server {

ComObjectBase::ComObjectBase(ObjectFactory* factory, com::IUnknown* controller)
    : factory_(factory), controller_(controller) {
  // The destructor balances this increment, so factory_ must outlive the object.
  factory_->Server()->CountObject(true);
}

ComObjectBase::~ComObjectBase() { factory_->Server()->CountObject(false); }

void* ComObjectBase::FindInterface(com::REFIID iid) {
  // IID_IUnknown yields the inner, non-delegating IUnknown, so the object's identity does not
  // depend on the controller.
  if (iid == com::IID_IUnknown) return static_cast<com::IUnknown*>(&inner_);
  if (iid == com::IID_ISupportErrorInfo) return static_cast<com::ISupportErrorInfo*>(this);
  return nullptr;
}

com::HRESULT ComObjectBase::ObjQueryInterface(com::REFIID iid, void** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = FindInterface(iid);
  if (*object == nullptr) return com::E_NOINTERFACE;
  // Every pointer FindInterface returns begins with IUnknown's slots, so AddRef goes through it;
  // in an aggregated object this counts on the outer object, except for the inner IUnknown.
  static_cast<com::IUnknown*>(*object)->AddRef();
  return com::S_OK;
}

com::ULONG ComObjectBase::ObjAddRef() { return ++ref_count_; }

com::ULONG ComObjectBase::ObjRelease() {
  com::ULONG left = --ref_count_;
  // left is a local, so nothing of the deleted object is read on return.
  if (left == 0) delete this;
  return left;
}

com::HRESULT ComObjectBase::QueryInterface(com::REFIID iid, void** object) {
  return controller_ ? controller_->QueryInterface(iid, object) : ObjQueryInterface(iid, object);
}

com::ULONG ComObjectBase::AddRef() { return controller_ ? controller_->AddRef() : ObjAddRef(); }

com::ULONG ComObjectBase::Release() { return controller_ ? controller_->Release() : ObjRelease(); }

com::HRESULT ComObjectBase::InterfaceSupportsErrorInfo(com::REFIID iid) {
  return FindInterface(iid) != nullptr ? com::S_OK : com::S_FALSE;
}

}  // namespace scoop::server
