#include "platform/paths.h"

namespace scoop::platform {

// No short names exist here.
std::string ShortPathName(std::string_view path) { return std::string(path); }

}  // namespace scoop::platform
