// The library's entry points: what happens when it is loaded and unloaded, and its four
// exports. No exception leaves this file.
//
// Start-up happens at the first call of DllGetClassObject, DllRegisterServer or
// DllUnregisterServer, not while the library is being loaded: the loader holds its lock then,
// and loading the type library (or anything else that may load a library) must not run under it.
// Start-up, in order: the automation support library (the object runtime) is taken and held
// until unload; the server object is created; the one class factory is created, which loads the
// type library from this library's own file and checks the class against it. When any step
// fails the library stays loaded without a server: the reason is printed on stderr, no class
// object is handed out, registration fails and DllCanUnloadNow allows unloading.
// Unload: the server object (with its factory) is destroyed, then the runtime is released.
#include <cstdio>
#include <exception>
#include <mutex>

#include "com/activation.h"
#include "com/automation_library.h"
#include "com/type_info.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "server/automation_factory.h"
#include "server/ie_scoop.h"
#include "server/server_module.h"

namespace scoop::server {
namespace {

ServerModule* server = nullptr;
platform::ModuleHandle automation_library = nullptr;

void CreateFactories(ServerModule* module) {
  new AutomationFactory(module, IEScoop::Class(), CLSID_IEScoop, Instancing::kMultiple,
                        ThreadingModel::kApartment);
}

void LibraryStart() {
  automation_library = com::ReferenceAutomationLibrary();
  std::string own_path = platform::ModulePathOf(reinterpret_cast<const void*>(&LibraryStart));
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

std::once_flag started;

// The server, started on first use; null when start-up failed.
ServerModule* Server() {
  std::call_once(started, LibraryStart);
  return server;
}

// Registration (true) or unregistration as one transaction on the registry hive: it never
// interleaves with another (in this or another process), and one that fails leaves the hive as
// it was rather than half written. Every failure is E_FAIL.
com::HRESULT UpdateRegistryTransaction(bool do_register) {
  ServerModule* module = Server();
  if (module == nullptr) return com::E_FAIL;
  try {
    platform::RegistryTransaction transaction;
    if (transaction.Status() != platform::ERROR_SUCCESS) return com::E_FAIL;
    if (do_register) module->TypeLib();
    module->UpdateRegistry(do_register);
    return transaction.Commit() == platform::ERROR_SUCCESS ? com::S_OK : com::E_FAIL;
  } catch (...) {
    return com::E_FAIL;
  }
}

__attribute__((destructor)) void LibraryUnload() {
  delete server;
  server = nullptr;
  platform::FreeModule(automation_library);
  automation_library = nullptr;
}

}  // namespace
}  // namespace scoop::server

using scoop::server::Server;
using scoop::server::server;
namespace com = scoop::com;

extern "C" {

__attribute__((visibility("default"))) com::HRESULT DllGetClassObject(com::REFCLSID clsid,
                                                                      com::REFIID iid,
                                                                      void** object) {
  if (object == nullptr) return com::E_POINTER;
  *object = nullptr;
  scoop::server::ServerModule* module = Server();
  scoop::server::ObjectFactory* factory = module ? module->Factories().Find(clsid) : nullptr;
  if (factory == nullptr) return com::CLASS_E_CLASSNOTAVAILABLE;
  if (com::FAILED(factory->QueryInterface(iid, object))) {
    *object = nullptr;
    return com::E_NOINTERFACE;
  }
  return com::S_OK;
}

// Asks nothing of a server that was never started.
__attribute__((visibility("default"))) com::HRESULT DllCanUnloadNow() {
  return server == nullptr || server->CanUnloadNow() ? com::S_OK : com::S_FALSE;
}

__attribute__((visibility("default"))) com::HRESULT DllRegisterServer() {
  return scoop::server::UpdateRegistryTransaction(true);
}

__attribute__((visibility("default"))) com::HRESULT DllUnregisterServer() {
  return scoop::server::UpdateRegistryTransaction(false);
}

}  // extern "C"
