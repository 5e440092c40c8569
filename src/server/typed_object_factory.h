// A class factory whose class is described by the server's type library: the class name and
// description come from the library's class of that identifier, and the ProgID is
// "<library name>.<class name>". Registration adds the class's "Version" and "TypeLib" keys.
#pragma once

#include "server/object_factory.h"

namespace scoop::server {

class TypedObjectFactory : public ObjectFactory {
 public:
  // Loads the server's type library (EOleSysError when it cannot be loaded) and finds the
  // class (EOleError "Type information missing for class %s" when it is not there).
  TypedObjectFactory(ServerModule* server, const ObjectClass& object_class, const com::CLSID& clsid,
                     Instancing instancing, ThreadingModel threading_model);

  // The class's type information (no reference added).
  com::ITypeInfo* ClassInfo() const { return class_info_.Get(); }

  void UpdateRegistry(bool do_register) override;

 private:
  com::ComPtr<com::ITypeInfo> class_info_;
};

}  // namespace scoop::server
