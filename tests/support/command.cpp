/*
 * Runs shell commands in forked children whose standard output is a pipe the parent reads.
 * RunningCommand's constructor starts /bin/sh in a process group of its own. ReadLine and Finish
 * read the pipe, and Wait closes it, reaps the shell and sets pid_ to -1 so the destructor does
 * nothing. A destructor that still finds pid_ set kills the whole group first. RunInChild forks
 * the test process itself to run a function.
 */
#include "support/command.h"

#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scoop::testing {

namespace {

// A waitpid failure (-1) and a death by signal both give -1; only a normal exit yields its code.
int ExitStatus(int wait_status) {
  return wait_status != -1 && WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
}

}  // namespace

// Wraps text in single quotes, inside which the shell keeps every character. A quote inside closes
// the quoting, adds an escaped quote and reopens, so it's becomes 'it'\''s'.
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

CommandResult RunCommand(const std::string& command) { return RunningCommand(command).Finish(); }

RunningCommand::RunningCommand(const std::string& command) {
  int out[2];
  // On failure pid_ stays -1, so Finish gives status -1 and no output.
  if (::pipe(out) != 0) return;
  std::fflush(nullptr);  // nothing buffered may be written twice by the child's copy
  pid_ = ::fork();
  // The child and the parent both set the new group, so it exists whichever runs first. If exec
  // fails, _exit(127) leaves without flushing buffers copied from the parent.
  if (pid_ == 0) {
    ::setpgid(0, 0);  // the shell and whatever it starts, to be stopped together
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid_ < 0) {
    ::close(out[0]);
    return;
  }
  ::setpgid(pid_, pid_);
  output_ = ::fdopen(out[0], "r");
}

RunningCommand::~RunningCommand() {
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  Wait();
}

std::string RunningCommand::ReadLine() {
  std::string line;
  // Stops at a line feed or at end of output. So an unterminated last line comes back as is, and
  // an empty string comes back after the end.
  for (int c; output_ != nullptr && (c = std::fgetc(output_)) != EOF && c != '\n';) {
    line += static_cast<char>(c);
  }
  return line;
}

CommandResult RunningCommand::Finish() {
  CommandResult result;
  if (pid_ <= 0) return result;
  char buffer[4096];
  // Reads to end of file, which comes only when every process holding the pipe's write end has
  // closed it, background ones included.
  while (output_ != nullptr) {
    size_t n = std::fread(buffer, 1, sizeof buffer, output_);
    if (n == 0) break;
    result.output.append(buffer, n);
  }
  result.status = Wait();
  return result;
}

int RunningCommand::Wait() {
  if (output_ != nullptr) std::fclose(output_);
  output_ = nullptr;
  int status = -1;
  // -1 unless this very shell was reaped.
  if (::waitpid(pid_, &status, 0) != pid_) status = -1;
  pid_ = -1;
  return ExitStatus(status);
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
