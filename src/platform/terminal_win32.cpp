/*
 * Windows version, where descriptor 2 is standard error.
 */
#include <io.h>

#include "platform/terminal.h"

namespace scoop::platform {

bool StandardErrorIsTerminal() { return ::_isatty(2) != 0; }

}  // namespace scoop::platform
