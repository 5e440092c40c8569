/*
 * Tells whether standard error is a terminal, on POSIX systems.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace scoop::platform {

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace scoop::platform
