/*
 * Finds, while an automation factory is built, the type information of its class's default
 * interface and the identifier of its default source interface. FindImplemented walks the class's
 * list of implemented interfaces and returns the first entry whose default and source flags match
 * exactly. The constructor asks it for the plain default interface, checks that the object class
 * implements it, and keeps its identifier as the error interface.
 */
#include "server/automation_factory.h"

#include "platform/errors.h"

namespace scoop::server {

namespace {

constexpr char kBadTypeInfo[] = "Incorrect type information for class %s";
constexpr char kDispatchMissing[] = "Dispatch interface missing from class %s";

// The interface of class_info with exactly the wanted default/source flags, or null.
com::ITypeInfo* FindImplemented(com::ITypeInfo* class_info, int32_t wanted) {
  com::TYPEATTR* attr = nullptr;
  if (com::FAILED(class_info->GetTypeAttr(&attr))) return nullptr;
  // Only the count of implemented interfaces is needed, so the attribute block is released before
  // the loop.
  com::WORD count = attr->cImplTypes;
  class_info->ReleaseTypeAttr(attr);
  // Masking to these two bits means a default source entry (both bits) never matches a search for
  // the plain default (one bit), and any other flag bits are ignored.
  constexpr int32_t kMask = com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE;
  for (com::UINT i = 0; i < count; ++i) {
    int32_t flags = 0;
    com::HREFTYPE ref = 0;
    com::ITypeInfo* found = nullptr;
    // An entry whose flags, reference or type information cannot be read is skipped rather than
    // reported; the pointer returned carries the reference GetRefTypeInfo added.
    if (com::SUCCEEDED(class_info->GetImplTypeFlags(i, &flags)) && (flags & kMask) == wanted &&
        com::SUCCEEDED(class_info->GetRefTypeOfImplType(i, &ref)) &&
        com::SUCCEEDED(class_info->GetRefTypeInfo(ref, &found))) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

AutomationFactory::AutomationFactory(ServerModule* server, const ObjectClass& object_class,
                                     const com::CLSID& clsid, Instancing instancing,
                                     ThreadingModel threading_model)
    : TypedObjectFactory(server, object_class, clsid, instancing, threading_model) {
  std::string name = object_class.name;
  disp_type_info_ =
      com::ComPtr<com::ITypeInfo>::Attach(FindImplemented(ClassInfo(), com::IMPLTYPEFLAG_FDEFAULT));
  if (!disp_type_info_) throw platform::EOleError(platform::FormatMessage(kBadTypeInfo, name));
  com::TYPEATTR* attr = nullptr;
  if (com::FAILED(disp_type_info_->GetTypeAttr(&attr))) {
    throw platform::EOleError(platform::FormatMessage(kBadTypeInfo, name));
  }
  // The guid is copied before ReleaseTypeAttr, because attr is no longer valid after it.
  error_iid_ = attr->guid;
  disp_type_info_->ReleaseTypeAttr(attr);
  if (!object_class.implements(error_iid_)) {
    throw platform::EOleError(platform::FormatMessage(kDispatchMissing, name));
  }
  auto events = com::ComPtr<com::ITypeInfo>::Attach(
      FindImplemented(ClassInfo(), com::IMPLTYPEFLAG_FDEFAULT | com::IMPLTYPEFLAG_FSOURCE));
  // A class without a default source interface is not an error: event_iid_ keeps its zeroed value.
  if (events && com::SUCCEEDED(events->GetTypeAttr(&attr))) {
    event_iid_ = attr->guid;
    events->ReleaseTypeAttr(attr);
  }
}

}  // namespace scoop::server
