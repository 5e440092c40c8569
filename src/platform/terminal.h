// Whether the process writes to a person's terminal, so that it may show lines that redraw
// themselves (progress) rather than plain lines for a file or a pipe.
#pragma once

namespace scoop::platform {

bool StandardErrorIsTerminal();

}  // namespace scoop::platform
