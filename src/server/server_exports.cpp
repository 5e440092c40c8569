// The library's entry points: what happens when it is loaded and unloaded, and its four
// exports. No exception leaves this file.
//
// Load, in order: the automation support library (the object runtime) is taken and held until
// unload; the server object is created; the one class factory is created, which loads the type
// library from this library's own file and checks the class against it. When any step fails
// the library stays loaded without a server: the reason is printed on stderr, no class object
// is handed out, registration fails and DllCanUnloadNow allows unloading.
// Unload: the server object (with its factory) is destroyed, then the runtime is released.
#include <cstdio>
#include <exception>

#include "com/activation.h"
#include "com/type_info.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "server/automation_factory.h"
#include "server/ie_scoop.h"
#include "server/server_module.h"

namespace scoop::server {
namespace {

ServerModule* server = nullptr;
ModuleHandle automation_library = nullptr;

void CreateFactories(ServerModule* module) {
  new AutomationFactory(module, IEScoop::Class(), CLSID_IEScoop, Instancing::kMultiple,
                        ThreadingModel::kApartment);
}

__attribute__((constructor)) void LibraryLoad() {
  std::string automation_path = ModuleHostPathOf(reinterpret_cast<const void*>(&com::LoadTypeLib));
  automation_library = ReferenceLoadedModule(automation_path);
  std::string own_path = ModulePathOf(reinterpret_cast<const void*>(&LibraryLoad));
  try {
    server = new ServerModule(own_path, own_path);
    server->SetAutomationLibrary(automation_library);
    CreateFactories(server);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "NlwAutoSrv: %s\n", e.what());
    delete server;
    server = nullptr;
  }
}

__attribute__((destructor)) void LibraryUnload() {
  delete server;
  server = nullptr;
  FreeModule(automation_library);
  automation_library = nullptr;
}

}  // namespace
}  // namespace scoop::server

using scoop::server::server;
namespace com = scoop::com;

extern "C" {

__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(com::REFCLSID clsid,
                                                                      com::REFIID iid,
                                                                      void** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  scoop::server::ObjectFactory* factory = server ? server->Factories().Find(clsid) : nullptr;
  if (factory == nullptr) return com::CLASS_E_CLASSNOTAVAILABLE;
  if (com::FAILED(factory->QueryInterface(iid, object))) {
    *object = nullptr;
    return com::E_NOINTERFACE;
  }
  return com::S_OK;
}

__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
  return server == nullptr || server->CanUnloadNow() ? com::S_OK : com::S_FALSE;
}

__attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
  if (server == nullptr) return com::E_FAIL;
  try {
    server->TypeLib();
    server->UpdateRegistry(true);
    return com::S_OK;
  } catch (...) {
    return com::E_FAIL;
  }
}

__attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
  if (server == nullptr) return com::E_FAIL;
  try {
    server->UpdateRegistry(false);
    return com::S_OK;
  } catch (...) {
    return com::E_FAIL;
  }
}

}  // extern "C"
