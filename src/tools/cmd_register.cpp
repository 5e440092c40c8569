// scoop register [LIB] / scoop unregister [LIB]: loads the server library (by default
// NlwAutoSrv.so beside this program), calls its DllRegisterServer or DllUnregisterServer
// export and prints the result, as the platform's registration tool does.
#include <cstdio>
#include <string>
#include <vector>

#include "com/activation.h"
#include "com/error_info.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

constexpr char kDefaultLibrary[] = "NlwAutoSrv.so";

// A given argument is used unchanged when it starts with '/' or has no backslash; otherwise
// HostPath converts it. With no argument, the program's path is cut after its last '/' and the
// default library name is appended; if the path has no '/', rfind gives npos, npos + 1 is 0, and
// the result is just the bare name.
std::string LibraryPath(const std::vector<std::string>& args) {
  if (!args.empty()) {
    const std::string& given = args[0];
    return given.front() == '/' || given.find('\\') == std::string::npos
               ? given
               : platform::HostPath(given);
  }
  std::string program = platform::HostProgramHostPath();
  return program.substr(0, program.rfind('/') + 1) + kDefaultLibrary;
}

int Run(const std::vector<std::string>& args, const char* export_name) {
  if (args.size() > 1) {
    std::fprintf(stderr, "scoop: expected at most one library\n");
    return 2;
  }
  std::string path = LibraryPath(args);
  if (!path.empty() && path.front() != '/' && path.find('/') == std::string::npos) {
    path = "./" + path;  // a bare name means the current folder, not the loader's search path
  }
  // LoadModule fills this text when it fails, and the text goes into the message below.
  std::string error;
  platform::ModuleHandle module = platform::LoadModule(path, &error);
  if (module == nullptr) {
    std::fprintf(stderr, "scoop: cannot load %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  // The export is called as a function that takes no arguments and returns an HRESULT, whichever
  // of the two names is looked up.
  auto function =
      reinterpret_cast<com::DllRegisterServerFunction>(platform::ModuleSymbol(module, export_name));
  if (function == nullptr) {
    std::fprintf(stderr, "scoop: %s has no %s export\n", path.c_str(), export_name);
    platform::FreeModule(module);
    return 1;
  }
  // COM is initialised only around the call, and the library is freed before the result is
  // reported. The statuses are 2 for a usage error, and 1 for a load failure, a missing export or
  // a failed HRESULT.
  com::CoInitialize(nullptr);
  com::HRESULT hr = function();
  com::CoUninitialize();
  platform::FreeModule(module);
  if (com::FAILED(hr)) {
    std::fprintf(stderr, "scoop: %s in %s failed: 0x%08X (%s)\n", export_name, path.c_str(),
                 static_cast<unsigned>(hr), com::OleErrorMessage(hr).c_str());
    return 1;
  }
  std::printf("%s in %s succeeded.\n", export_name, path.c_str());
  return 0;
}

int RunRegister(const std::vector<std::string>& args) { return Run(args, "DllRegisterServer"); }
int RunUnregister(const std::vector<std::string>& args) { return Run(args, "DllUnregisterServer"); }

const CommandRegistration kRegister{"register", "register [LIB]", RunRegister};
const CommandRegistration kUnregister{"unregister", "unregister [LIB]", RunUnregister};

}  // namespace
}  // namespace scoop::tools
