// On Windows the automation functions live in oleaut32, which every program of ours imports. It
// is pinned for the life of the process first, so giving the reference back (at unload, under
// the loader's lock) never unloads anything.
#include "com/automation_library.h"

namespace scoop::com {

platform::ModuleHandle ReferenceAutomationLibrary() {
  if (!platform::PinLoadedModule("oleaut32.dll")) return nullptr;
  return platform::ReferenceLoadedModule("oleaut32.dll");
}

}  // namespace scoop::com
