/*
 * Reads and writes the process environment through the C library's getenv, setenv and unsetenv.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace scoop::platform {

std::optional<std::string> GetEnvironmentVariableA(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void SetEnvironmentVariableA(std::string_view name, const std::optional<std::string>& value) {
  std::string key(name);
  // setenv overwrites any existing value. An empty string sets the variable to empty rather than
  // removing it.
  if (value) {
    ::setenv(key.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(key.c_str());
  }
}

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    auto value = GetEnvironmentVariableA(name);
    // A variable that is set but empty counts as no display.
    if (value && !value->empty()) return true;
  }
  return false;
}

}  // namespace scoop::platform
