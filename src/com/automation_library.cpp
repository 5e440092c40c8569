#include "com/automation_library.h"

#include "com/type_info.h"

namespace scoop::com {

// The runtime is one shared library; it holds LoadTypeLib.
platform::ModuleHandle ReferenceAutomationLibrary() {
  return platform::ReferenceLoadedModule(
      platform::ModuleHostPathOf(reinterpret_cast<const void*>(&LoadTypeLib)));
}

}  // namespace scoop::com
