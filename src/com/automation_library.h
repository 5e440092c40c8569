// The library that holds the object runtime's automation functions (LoadTypeLib,
// UnRegisterTypeLib and the rest of the type library support), for a server that looks them up
// by name.
#pragma once

#include "com/base.h"
#include "platform/process.h"

namespace scoop::com {

// A reference that keeps the library loaded; give it back with FreeModule. Null when the
// library cannot be found.
SCOOP_COM_API platform::ModuleHandle ReferenceAutomationLibrary();

}  // namespace scoop::com
