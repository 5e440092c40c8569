// Linked into every test program outside the gui label: the program, and every program it
// starts, runs headless even on a desktop with a display, so no dialog or message box of the
// collector ever waits for a click. Tests that exercise the choice of back end set the variable
// themselves.
#include <cstdlib>

namespace {

const bool kHeadless = [] {
  ::setenv("SCOOP_HEADLESS", "1", 1);
  return true;
}();

}  // namespace
