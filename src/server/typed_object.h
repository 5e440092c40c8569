// An object whose class is described by a type library: it tells its class through
// IProvideClassInfo. Its factory must be a TypedObjectFactory.
#pragma once

#include "com/provide_class_info.h"
#include "server/com_object_base.h"

namespace scoop::server {

class TypedObject : public ComObjectBase, public com::IProvideClassInfo {
 public:
  TypedObject(ObjectFactory* factory, com::IUnknown* controller)
      : ComObjectBase(factory, controller) {}

  // One IUnknown for every interface of the object.
  com::HRESULT QueryInterface(com::REFIID iid, void** object) override {
    return ComObjectBase::QueryInterface(iid, object);
  }
  com::ULONG AddRef() override { return ComObjectBase::AddRef(); }
  com::ULONG Release() override { return ComObjectBase::Release(); }

  com::HRESULT GetClassInfo(com::ITypeInfo** type_info) override;

 protected:
  void* FindInterface(com::REFIID iid) override;
};

}  // namespace scoop::server
