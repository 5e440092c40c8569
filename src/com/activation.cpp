/*
 * Implements COM activation in-process. Each thread counts its initialisations and remembers its
 * apartment model. One process-wide state, guarded by a mutex, holds the server libraries loaded
 * so far and the external lock counts. CoCreateInstance asks CoGetClassObject for a class factory;
 * that reads the class's InprocServer32 path from the registry, loads the library once through
 * ServerModule and calls its DllGetClassObject. Libraries stay loaded until CoFreeUnusedLibraries
 * finds that their DllCanUnloadNow returns S_OK.
 */
#include "com/activation.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "platform/code_page.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/registry.h"

namespace scoop::com {

namespace {

// Per thread: the number of initialisations not yet undone and the model they share.
struct ThreadState {
  int init_count = 0;
  DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadState thread_state;

struct LoadedServer {
  std::string host_path;
  platform::ModuleHandle module;
};

// Process-wide: the loaded servers and the external locks.
struct ProcessState {
  std::mutex mutex;
  std::vector<LoadedServer> servers;
  std::map<IUnknown*, int> locks;
};
ProcessState& Process() {
  static ProcessState* state = new ProcessState;  // outlives every static destructor
  return *state;
}

// The loaded (or newly loaded) server library at host_path.
HRESULT ServerModule(const std::string& host_path, platform::ModuleHandle* module) {
  ProcessState& state = Process();
  std::lock_guard lock(state.mutex);
  // Each library path is loaded once per process; a failed load is not recorded, so a later call
  // tries again.
  for (const auto& server : state.servers) {
    if (server.host_path == host_path) {
      *module = server.module;
      return S_OK;
    }
  }
  platform::ModuleHandle loaded = platform::LoadModule(host_path);
  if (loaded == nullptr) return CO_E_DLLNOTFOUND;
  state.servers.push_back({host_path, loaded});
  *module = loaded;
  return S_OK;
}

}  // namespace

HRESULT CoInitializeEx(void* reserved, DWORD model) {
  // While the count is above zero, a further initialisation must ask for the same model; once it
  // is back at zero, any model may be chosen. The first call returns S_OK and later ones S_FALSE,
  // and each needs its own CoUninitialize.
  if (thread_state.init_count > 0 && thread_state.model != model) return RPC_E_CHANGED_MODE;
  thread_state.model = model;
  return thread_state.init_count++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // Extra calls never drive the count below zero.
  if (thread_state.init_count > 0) --thread_state.init_count;
}

int StringFromGUID2(REFGUID guid, OLECHAR* buffer, int size) {
  std::string text = platform::GuidToString(guid);
  // Returns the characters written including the terminator, or 0 when buffer is null or too small
  // for the text and its terminator.
  if (buffer == nullptr || size < static_cast<int>(text.size()) + 1) return 0;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<OLECHAR>(text[i]);
  buffer[text.size()] = 0;
  return static_cast<int>(text.size()) + 1;
}

HRESULT CLSIDFromString(const OLECHAR* text, CLSID* clsid) {
  if (clsid == nullptr) return E_INVALIDARG;
  if (text == nullptr) return CO_E_CLASSSTRING;
  std::string ascii;
  for (const OLECHAR* p = text; *p; ++p) {
    // A non-ASCII character makes the text invalid rather than being narrowed.
    if (*p > 127) return CO_E_CLASSSTRING;
    ascii += static_cast<char>(*p);
  }
  auto guid = platform::GuidFromString(ascii);
  if (!guid) return CO_E_CLASSSTRING;
  *clsid = *guid;
  return S_OK;
}

HRESULT CLSIDFromProgID(const OLECHAR* prog_id, CLSID* clsid) {
  if (clsid == nullptr || prog_id == nullptr || *prog_id == 0) return E_INVALIDARG;
  std::string name = platform::WideToAnsi(prog_id);
  // A name containing a backslash is refused before "<name>\Clsid" is read, so the lookup stays
  // under the ProgID's own key.
  if (name.find('\\') != std::string::npos) return CO_E_CLASSSTRING;
  auto text = platform::RegistryReadString(name + "\\Clsid");
  if (!text) return CO_E_CLASSSTRING;
  std::u16string wide = platform::AnsiToWide(*text);
  return CLSIDFromString(wide.c_str(), clsid);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID iid,
                         void** object) {
  if (object == nullptr) return E_INVALIDARG;
  *object = nullptr;
  // Activation needs CoInitialize or CoInitializeEx on this thread first, and only in-process
  // servers are supported.
  if (thread_state.init_count == 0) return CO_E_NOTINITIALIZED;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  auto path =
      platform::RegistryReadString("CLSID\\" + platform::GuidToString(clsid) + "\\InprocServer32");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  // A registry path starting with "/" is used as it is; any other goes through platform::HostPath,
  // and an empty result counts as a missing library.
  std::string host = path->front() == '/' ? *path : platform::HostPath(*path);
  if (host.empty()) return CO_E_DLLNOTFOUND;
  platform::ModuleHandle module = nullptr;
  if (HRESULT hr = ServerModule(host, &module); FAILED(hr)) return hr;
  auto get = reinterpret_cast<DllGetClassObjectFunction>(
      platform::ModuleSymbol(module, "DllGetClassObject"));
  if (get == nullptr) return CO_E_ERRORINDLL;
  // The library's DllGetClassObject does the rest, and its result is returned unchanged.
  return get(clsid, iid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                         void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  return factory->CreateInstance(outer, iid, object);
}

void CoFreeUnusedLibraries() {
  ProcessState& state = Process();
  std::lock_guard lock(state.mutex);
  // Runs under the process mutex, so ServerModule cannot hand out a module while it is being
  // freed; a library with no DllCanUnloadNow is kept.
  std::vector<LoadedServer> kept;
  for (const auto& server : state.servers) {
    auto can_unload = reinterpret_cast<DllCanUnloadNowFunction>(
        platform::ModuleSymbol(server.module, "DllCanUnloadNow"));
    if (can_unload != nullptr && can_unload() == S_OK) {
      platform::FreeModule(server.module);
    } else {
      kept.push_back(server);
    }
  }
  state.servers = std::move(kept);
}

HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL last_unlock_releases) {
  if (object == nullptr) return E_INVALIDARG;
  ProcessState& state = Process();
  {
    std::lock_guard guard(state.mutex);
    // Each lock adds one to the object's count in the map and takes one reference. An unlock of an
    // object that is not locked returns S_FALSE and releases nothing.
    auto found = state.locks.find(object);
    if (lock) {
      ++state.locks[object];
    } else {
      if (found == state.locks.end()) return S_FALSE;
      if (--found->second == 0) state.locks.erase(found);
    }
  }
  // The object's own count is changed outside the lock: it may call back into the runtime.
  if (lock) {
    object->AddRef();
  } else {
    object->Release();
  }
  return S_OK;
}

}  // namespace scoop::com
