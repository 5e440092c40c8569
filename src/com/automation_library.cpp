#include "com/automation_library.h"

#include "com/type_info.h"

namespace scoop::com {

// The runtime is one shared library; it holds LoadTypeLib.
ModuleHandle ReferenceAutomationLibrary() {
  return ReferenceLoadedModule(ModuleHostPathOf(reinterpret_cast<const void*>(&LoadTypeLib)));
}

}  // namespace scoop::com
