// The running program and its modules on Windows: module file names, LoadLibraryW and
// GetProcAddress. Paths are the platform's own, so the host and core forms are the same.
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/support_win32.h"

namespace scoop::platform {

namespace {

// GetModuleFileNameW returns the buffer size when the name was cut. The buffer therefore doubles
// from MAX_PATH (260, 520, ...) until the name fits, and the loop gives up at 32768 wide
// characters.
std::string FileNameOf(HMODULE module) {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    ::DWORD length =
        ::GetModuleFileNameW(module, buffer.data(), static_cast<::DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return win32::Ansi(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

// The address is passed in the name parameter, as the FROM_ADDRESS flag requires; flags adds
// either UNCHANGED_REFCOUNT or PIN.
HMODULE ModuleContaining(const void* address, ::DWORD flags) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags,
                            static_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}

}  // namespace

// A null module stands for the program's own executable file.
std::string HostProgramHostPath() { return FileNameOf(nullptr); }

std::string HostProgramPath() { return HostProgramHostPath(); }

std::string ModuleHostPathOf(const void* address) {
  // The handle comes without an added reference, so nothing has to be freed after the name is
  // read.
  HMODULE module = ModuleContaining(address, GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
  return module ? FileNameOf(module) : std::string();
}

std::string ModulePathOf(const void* address) { return ModuleHostPathOf(address); }

ModuleHandle LoadModule(const std::string& host_path, std::string* error) {
  HMODULE module =
      ::LoadLibraryExW(win32::Wide(host_path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr && error != nullptr) {
    *error = "cannot load " + host_path + " (error " + std::to_string(::GetLastError()) + ")";
  }
  return reinterpret_cast<ModuleHandle>(module);
}

ModuleHandle ReferenceLoadedModule(const std::string& host_path) {
  HMODULE module = nullptr;
  // Flags of 0 add a reference, which FreeModule must later drop; a library that is not already
  // loaded gives null.
  if (!::GetModuleHandleExW(0, win32::Wide(host_path).c_str(), &module)) return nullptr;
  return reinterpret_cast<ModuleHandle>(module);
}

bool PinModuleContaining(const void* address) {
  // A pinned module stays loaded until the process ends, whatever FreeLibrary calls follow.
  return ModuleContaining(address, GET_MODULE_HANDLE_EX_FLAG_PIN) != nullptr;
}

bool PinLoadedModule(const char* file_name) {
  HMODULE module = nullptr;
  return ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN, win32::Wide(file_name).c_str(),
                              &module) != 0;
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

void FreeModule(ModuleHandle module) {
  if (module) ::FreeLibrary(static_cast<HMODULE>(module));
}

}  // namespace scoop::platform
