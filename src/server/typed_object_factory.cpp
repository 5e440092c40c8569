/*
 * Derives a factory's class identity from the server's type library and writes the typed registry
 * keys. The constructor passes an empty name and description to ObjectFactory, then fills
 * class_name_, description_ and prog_id_ from the documentation strings of the class and the
 * library. Registration writes the base keys first, then Version and TypeLib under the class key;
 * unregistration removes those two first.
 */
#include "server/typed_object_factory.h"

#include <cstdio>

#include "com/error_info.h"
#include "platform/errors.h"

namespace scoop::server {

namespace {

constexpr char kTypeInfoMissing[] = "Type information missing for class %s";

}  // namespace

TypedObjectFactory::TypedObjectFactory(ServerModule* server, const ObjectClass& object_class,
                                       const com::CLSID& clsid, Instancing instancing,
                                       ThreadingModel threading_model)
    : ObjectFactory(server, object_class, clsid, "", "", instancing, threading_model) {
  com::ITypeLib* lib = server->TypeLib();
  if (com::FAILED(lib->GetTypeInfoOfGuid(clsid, class_info_.Put()))) {
    throw platform::EOleError(
        platform::FormatMessage(kTypeInfoMissing, std::string(object_class.name)));
  }
  com::Bstr name, description, lib_name;
  class_info_->GetDocumentation(com::MEMBERID_NIL, name.Put(), description.Put(), nullptr, nullptr);
  lib->GetDocumentation(-1, lib_name.Put(), nullptr, nullptr, nullptr);
  class_name_ = com::BstrToAnsi(name.Get());
  description_ = com::BstrToAnsi(description.Get());
  // A library named IEScoop that holds a class IEScoop gives the ProgID IEScoop.IEScoop.
  prog_id_ = com::BstrToAnsi(lib_name.Get()) + "." + class_name_;
}

void TypedObjectFactory::UpdateRegistry(bool do_register) {
  std::string class_key = ClassKey();
  if (do_register) {
    ObjectFactory::UpdateRegistry(true);
    com::ITypeLib* lib = Server()->TypeLib();
    com::TLIBATTR* attr = nullptr;
    if (com::HRESULT hr = lib->GetLibAttr(&attr); com::FAILED(hr)) ThrowOleSysError(hr);
    char version[32];
    // Major and minor version in decimal: 1 and 0 give "1.0"; two 16-bit numbers fit easily in 32
    // bytes.
    std::snprintf(version, sizeof version, "%d.%d", attr->wMajorVerNum, attr->wMinorVerNum);
    std::string libid = platform::GuidToString(attr->guid);
    lib->ReleaseTLibAttr(attr);
    CreateRegKey(class_key + "\\Version", "", version);
    CreateRegKey(class_key + "\\TypeLib", "", libid);
  } else {
    DeleteRegKey(class_key + "\\TypeLib");
    DeleteRegKey(class_key + "\\Version");
    // The subkeys are deleted before the base class removes its own keys.
    ObjectFactory::UpdateRegistry(false);
  }
}

}  // namespace scoop::server
