// The factory of an automation class: besides the typed factory's work it finds the class's
// default interface, which becomes the dispatch interface of its objects and the interface
// named in their error records, and the default source interface, if any.
#pragma once

#include "server/typed_object_factory.h"

namespace scoop::server {

class AutomationFactory : public TypedObjectFactory {
 public:
  // Throws as TypedObjectFactory does, and EOleError "Incorrect type information for class %s"
  // when the class has no default interface, "Dispatch interface missing from class %s" when
  // the object class does not implement it.
  AutomationFactory(ServerModule* server, const ObjectClass& object_class, const com::CLSID& clsid,
                    Instancing instancing, ThreadingModel threading_model);

  // The dispatch interface's type information (no reference added).
  com::ITypeInfo* DispTypeInfo() const { return disp_type_info_.Get(); }
  const com::IID& DispIntfEntry() const { return ErrorIid(); }
  // The default source interface's identifier, or GUID_NULL when the class has none.
  const com::IID& EventIid() const { return event_iid_; }

 private:
  // A member that releases itself, so a constructor that throws after finding the interface
  // does not keep the type library alive.
  com::ComPtr<com::ITypeInfo> disp_type_info_;
  com::IID event_iid_{};
};

}  // namespace scoop::server
