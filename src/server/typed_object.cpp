/*
 * Answers IProvideClassInfo with the owning factory's class type information, adding a reference
 * for the caller; other interfaces fall back to ComObjectBase.
 */
#include "server/typed_object.h"

#include "server/typed_object_factory.h"

namespace scoop::server {

com::HRESULT TypedObject::GetClassInfo(com::ITypeInfo** type_info) {
  if (type_info == nullptr) return com::E_POINTER;
  *type_info = static_cast<TypedObjectFactory*>(Factory())->ClassInfo();
  (*type_info)->AddRef();
  return com::S_OK;
}

void* TypedObject::FindInterface(com::REFIID iid) {
  if (iid == com::IID_IProvideClassInfo) return static_cast<com::IProvideClassInfo*>(this);
  return ComObjectBase::FindInterface(iid);
}

}  // namespace scoop::server
