// Host integration on Windows: the C runtime's descriptors for the channel; files need no
// execute permission, any file can be run through its type.
#include <fcntl.h>
#include <io.h>

#include "platform/host_integration.h"
#include "platform/support_win32.h"

namespace scoop::platform {

std::FILE* TakeStandardOutputChannel() {
  std::fflush(stdout);
  int channel = ::_dup(1);
  if (channel < 0) return nullptr;
  if (::_dup2(2, 1) < 0) {
    ::_close(channel);
    return nullptr;
  }
  ::SetStdHandle(STD_OUTPUT_HANDLE, ::GetStdHandle(STD_ERROR_HANDLE));
  ::_setmode(channel, _O_BINARY);
  std::FILE* stream = ::_fdopen(channel, "wb");
  if (stream == nullptr) ::_close(channel);
  return stream;
}

}  // namespace scoop::platform
