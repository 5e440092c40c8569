#include "support/command.h"

#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scoop::testing {

namespace {

int ExitStatus(int wait_status) {
  return wait_status != -1 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

std::string Quote(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string BinPath(const std::string& name) { return std::string(SCOOP_BIN_DIR) + "/" + name; }

std::string ScoopPath() { return BinPath("scoop"); }

std::string SourcePath(const std::string& name) {
  return std::string(SCOOP_SOURCE_DIR) + "/" + name;
}

CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  std::fflush(nullptr);  // nothing buffered may be written twice by the shell's copy
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) result.output.append(buffer, n);
  result.status = ExitStatus(::pclose(pipe));
  return result;
}

int RunInChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 125;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  if (pid < 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return ExitStatus(status);
}

}  // namespace scoop::testing
