/*
 * Implements the class factory: membership in the server's factory list for its lifetime, object
 * creation with the aggregation check and the first reference, server locking, and the class's
 * registry keys. CreateInstance calls the object class's create, queries the new object for the
 * requested interface, and destroys it when that query added no reference. UpdateRegistry writes
 * the class key, the in-process server key with its threading model, and the ProgID keys when a
 * ProgID is set; unregistering deletes them again, subkeys first.
 */
#include "server/object_factory.h"

#include <exception>

#include "com/activation.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "server/com_object_base.h"
#include "ui/message_box.h"

namespace scoop::server {

namespace {

// The caption of the box that reports a failed object creation.
constexpr char kAutomationErrorCaption[] = "Automation Error";
constexpr char kRegistryErrorMessage[] = "Error creating system registry entry";

// kSingle has no case, so it yields null and no ThreadingModel value is written for it.
const char* ThreadingModelName(ThreadingModel model) {
  switch (model) {
    case ThreadingModel::kApartment:
      return "Apartment";
    case ThreadingModel::kFree:
      return "Free";
    case ThreadingModel::kBoth:
      return "Both";
    default:
      return nullptr;
  }
}

}  // namespace

std::string WithFullStop(const std::string& message) {
  // Every byte of a multi-byte character sorts after ".", so the last byte decides.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
    return message + ".";
  }
  return message;
}

ObjectFactory::ObjectFactory(ServerModule* server, const ObjectClass& object_class,
                             const com::CLSID& clsid, std::string class_name,
                             std::string description, Instancing instancing,
                             ThreadingModel threading_model)
    : class_name_(std::move(class_name)),
      description_(std::move(description)),
      server_(server),
      object_class_(object_class),
      clsid_(clsid),
      instancing_(instancing),
      threading_model_(threading_model) {
  // The list holds this pointer without owning it, so the destructor's Remove must run before the
  // factory's memory goes.
  server_->Factories().Add(this);
}

ObjectFactory::~ObjectFactory() { server_->Factories().Remove(this); }

com::HRESULT ObjectFactory::QueryInterface(com::REFIID iid, void** object) {
  return com::QueryOneInterface<com::IClassFactory>(this, com::IID_IClassFactory, iid, object);
}

// The value returned is the server's factory count, not this factory's, and reaching zero destroys
// nothing.
com::ULONG ObjectFactory::AddRef() { return static_cast<com::ULONG>(server_->CountFactory(true)); }

com::ULONG ObjectFactory::Release() {
  return static_cast<com::ULONG>(server_->CountFactory(false));
}

com::HRESULT ObjectFactory::CreateInstance(com::IUnknown* outer, com::REFIID iid, void** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  // An outer object may ask only for IID_IUnknown, since it needs the inner IUnknown to control
  // the new object.
  if (outer != nullptr && iid != com::IID_IUnknown) return com::CLASS_E_NOAGGREGATION;
  ComObjectBase* created = nullptr;
  try {
    created = object_class_.create(this, outer);
  } catch (const std::exception& e) {
    if (show_errors_) {
      ui::ShowMessageBox({WithFullStop(e.what()), kAutomationErrorCaption, ui::MessageIcon::kStop,
                          ui::MessageButtons::kOk});
    }
    return com::E_UNEXPECTED;
  } catch (...) {
    return com::E_UNEXPECTED;
  }
  // Construction leaves the count at 0; a successful query adds the first reference. For an
  // aggregated object asked for IID_IUnknown, this counts on the object itself through the inner
  // IUnknown.
  com::HRESULT hr = created->ObjQueryInterface(iid, object);
  // A failed query leaves the count at 0, and no later Release would then destroy the object, so
  // it is destroyed here.
  if (created->RefCount() == 0) created->Destroy();
  return hr;
}

com::HRESULT ObjectFactory::LockServer(com::BOOL lock) {
  com::HRESULT hr = com::CoLockObjectExternal(this, lock, 1);
  // An unlock with no lock held (S_FALSE) must not take the count below what is alive.
  if (hr == com::S_OK) server_->CountObject(lock != 0);
  return hr;
}

std::string ObjectFactory::ClassKey() const { return "CLSID\\" + platform::GuidToString(clsid_); }

void ObjectFactory::CreateRegKey(const std::string& key_path, const std::string& value_name,
                                 const std::string& data) {
  if (!platform::RegistryWriteString(key_path, value_name, data)) {
    // Registration stops at the first key that cannot be written, so keys written before it stay
    // in place.
    throw platform::EOleRegistrationError(kRegistryErrorMessage);
  }
}

void ObjectFactory::DeleteRegKey(const std::string& key) {
  platform::RegDeleteKeyA(platform::HKEY_CLASSES_ROOT, key.c_str());
}

void ObjectFactory::UpdateRegistry(bool do_register) {
  std::string class_key = ClassKey();
  std::string server_key = class_key + "\\InprocServer32";
  if (do_register) {
    CreateRegKey(class_key, "", description_);
    // A path with a space is written in its short (8.3) form; where the file system keeps no
    // short names the long path stays, as the platform itself does when short names are off.
    std::string module_path = server_->ModulePath();
    if (module_path.find(' ') != std::string::npos)
      module_path = platform::ShortPathName(module_path);
    CreateRegKey(server_key, "", module_path);
    if (const char* model = ThreadingModelName(threading_model_)) {
      CreateRegKey(server_key, "ThreadingModel", model);
    }
    if (!prog_id_.empty()) {
      CreateRegKey(prog_id_, "", description_);
      // The ProgID's Clsid subkey and the class's ProgID subkey point at each other, and
      // CLSIDFromProgID reads the first to find the class.
      CreateRegKey(prog_id_ + "\\Clsid", "", platform::GuidToString(clsid_));
      CreateRegKey(class_key + "\\ProgID", "", prog_id_);
    }
  } else {
    if (!prog_id_.empty()) {
      // RegDeleteKeyA does not remove a key that still has subkeys, so each subkey goes before its
      // parent: the ProgID entries first, then InprocServer32, then the class key.
      DeleteRegKey(class_key + "\\ProgID");
      DeleteRegKey(prog_id_ + "\\Clsid");
      DeleteRegKey(prog_id_);
    }
    DeleteRegKey(server_key);
    DeleteRegKey(class_key);
  }
}

}  // namespace scoop::server
