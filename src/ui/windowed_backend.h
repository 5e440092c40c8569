// The platform's windowed back end, for a program that opens dialogs: GTK on Linux (ui/gtk/);
// on Windows only its message boxes so far (ui/win32/), dialogs there run with the scripted user.
#pragma once

#include "ui/application.h"

namespace scoop::ui {

// When a display can be opened, makes the windowed back end app's back end, with its message
// boxes, and returns true. Otherwise returns false and leaves app's back end to the caller
// (message boxes may still be installed when the platform can show them without a display).
// A toolkit that cannot be unloaded once started pins the module containing this function.
bool InstallWindowedBackend(Application& app);

}  // namespace scoop::ui
