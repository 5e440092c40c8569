// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scoop::platform {

// The variable's value; nullopt when it is not set.
std::optional<std::string> GetEnvironmentVariableA(std::string_view name);
// Sets (or, with nullopt, removes) a variable for this process and the libraries it loads.
void SetEnvironmentVariableA(std::string_view name, const std::optional<std::string>& value);
// Whether a display is there to open windows on (an X11 or Wayland display is named).
bool DisplayAvailable();

}  // namespace scoop::platform
