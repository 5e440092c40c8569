/*
 * Moves the real standard output to a new stdio stream, then points descriptor 1 at standard
 * error; pending stdout data is flushed first, so it still reaches the channel.
 */
#include "platform/host_integration.h"

#include <fcntl.h>
#include <unistd.h>

namespace scoop::platform {

std::FILE* TakeStandardOutputChannel() {
  std::fflush(stdout);
  // The copy gets a number of 3 or above and closes on exec, so programs started later never
  // inherit the channel.
  int channel = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
  if (channel < 0) return nullptr;
  if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    ::close(channel);
    return nullptr;
  }
  std::FILE* stream = ::fdopen(channel, "wb");
  if (stream == nullptr) ::close(channel);
  return stream;
}

}  // namespace scoop::platform
