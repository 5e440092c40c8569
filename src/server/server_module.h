// The server object: one per loaded library. It counts what keeps the library loaded (live
// objects plus server locks; references to class factories), owns the class factories, holds
// the library's type library once it is needed, and registers and unregisters the server.
#pragma once

#include <atomic>
#include <string>

#include "com/type_info.h"
#include "server/factory_list.h"

namespace scoop::server {

class ServerModule {
 public:
  // module_path: the library file in the platform's form ("Z:\...\NlwAutoSrv.so"), which is
  // written to the registry; type_library_path: the file the type library is read from
  // (normally the same file).
  ServerModule(std::string module_path, std::string type_library_path);
  // Destroys every factory of the server; the type library goes after them.
  ~ServerModule();
  ServerModule(const ServerModule&) = delete;
  ServerModule& operator=(const ServerModule&) = delete;

  // Interlocked counters; each returns the new value.
  int32_t CountObject(bool created);
  int32_t CountFactory(bool created);
  int32_t ObjectCount() const { return object_count_.load(); }
  int32_t FactoryCount() const { return factory_count_.load(); }
  // Whether nothing keeps the library loaded.
  bool CanUnloadNow() const { return ObjectCount() == 0 && FactoryCount() == 0; }

  // The type library, loaded on first use (no reference added: the server holds it); throws
  // EOleSysError when it cannot be loaded.
  com::ITypeLib* TypeLib();

  const std::string& ModulePath() const { return module_path_; }
  FactoryList& Factories() { return factories_; }

  // Registers (true) or unregisters the type library and every factory's class keys. Throws
  // on the first failure; what was written before stays.
  void UpdateRegistry(bool do_register);
  // Where UnRegisterTypeLib is looked up; null leaves the type library registered.
  void SetAutomationLibrary(void* module) { automation_library_ = module; }

 private:
  std::atomic<int32_t> object_count_{0};
  std::atomic<int32_t> factory_count_{0};
  std::string module_path_;
  std::string type_library_path_;
  com::ComPtr<com::ITypeLib> type_lib_;  // declared before the factories, which use it
  FactoryList factories_;
  void* automation_library_ = nullptr;
};

// Raises a failed platform call of the server as EOleSysError: the system's text for the status,
// else "OLE error %.8x".
[[noreturn]] void ThrowOleSysError(com::HRESULT hr);

}  // namespace scoop::server
