/*
 * Turns a program path into a display title: the last component after '/', '\\' or ':', without
 * its final extension, keeping its first byte and lower-casing the rest; "C:\\Tools\\SCOOP.EXE"
 * gives "Scoop".
 */
#include "platform/process.h"
#include "platform/text.h"

namespace scoop::platform {

std::string ApplicationTitleFor(std::string_view program_path) {
  size_t slash = program_path.find_last_of("/\\:");
  std::string_view name =
      slash == std::string_view::npos ? program_path : program_path.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  // A name that is only an extension, such as ".exe", ends up empty and yields an empty title.
  if (name.empty()) return {};
  return std::string(1, name.front()) + LowerCase(name.substr(1));
}

std::string ApplicationTitle() { return ApplicationTitleFor(HostProgramHostPath()); }

}  // namespace scoop::platform
