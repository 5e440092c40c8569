/*
 * Locates the running program through /proc/self/exe and the shared object holding an address
 * through dladdr. Loads, references, pins and frees libraries with dlopen and dlclose. Each *Path
 * function passes its *HostPath result through WindowsPath, and an empty result stays empty.
 * Pinning reopens an already loaded object with RTLD_NOLOAD and RTLD_NODELETE, so it never loads
 * anything new.
 */
#include "platform/process.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <vector>

#include "platform/paths.h"

namespace scoop::platform {

std::string HostProgramHostPath() {
  std::vector<char> buffer(PATH_MAX + 1);
  // readlink writes no terminating null, so its returned length marks the string's end; one byte
  // of the buffer is left spare.
  ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (n <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::string HostProgramPath() {
  std::string host = HostProgramHostPath();
  return host.empty() ? host : WindowsPath(host);
}

std::string ModuleHostPathOf(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || info.dli_fname == nullptr) return {};
  std::string path = info.dli_fname;
  if (path.empty() || path.front() != '/') {
    // The main program is reported by the name it was started with.
    std::vector<char> resolved(PATH_MAX + 1);
    // A name that realpath cannot resolve falls back to the running program's own path.
    if (::realpath(path.c_str(), resolved.data()) == nullptr) return HostProgramHostPath();
    path = resolved.data();
  }
  return path;
}

std::string ModulePathOf(const void* address) {
  std::string host = ModuleHostPathOf(address);
  return host.empty() ? host : WindowsPath(host);
}

ModuleHandle LoadModule(const std::string& host_path, std::string* error) {
  // RTLD_LOCAL keeps this library's symbols out of the resolution of libraries loaded later.
  ModuleHandle module = ::dlopen(host_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr && error != nullptr) {
    const char* text = ::dlerror();
    *error = text ? text : "cannot load " + host_path;
  }
  return module;
}

bool PinModuleContaining(const void* address) {
  std::string host = ModuleHostPathOf(address);
  if (host.empty()) return false;
  // The extra reference is never released; RTLD_NODELETE keeps the mapping even past it.
  return ::dlopen(host.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

bool PinLoadedModule(const char* file_name) {
  return ::dlopen(file_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

ModuleHandle ReferenceLoadedModule(const std::string& host_path) {
  return ::dlopen(host_path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void* ModuleSymbol(ModuleHandle module, const char* name) {
  return module ? ::dlsym(module, name) : nullptr;
}

void FreeModule(ModuleHandle module) {
  if (module) ::dlclose(module);
}

}  // namespace scoop::platform
