#include "platform/host_integration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/guid.h"
#include "platform/paths.h"

namespace scoop {

std::FILE* TakeStandardOutputChannel() {
  std::fflush(stdout);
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

bool WriteExecutableFile(std::string_view path, std::string_view text) {
  const std::string host = HostPath(path);
  if (host.empty()) return false;
  const std::string temp = host + "." + NewGuidString() + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, 0755) == 0;
  while (ok && !text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      text.remove_prefix(static_cast<size_t>(n));
  }
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), host.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace scoop
