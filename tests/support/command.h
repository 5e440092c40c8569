// Running programs from tests: shell commands with their output and exit status, the project's
// own binaries, and code run in a child process of its own (for fault switches that count per
// process, or for a crash that must not end the test).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace scoop::testing {

// text as one word for the shell, whatever characters it holds.
std::string Quote(std::string_view text);

// A program built beside the tests (the scoop command, the server library ...).
std::string BinPath(const std::string& name);
// The scoop command.
std::string ScoopPath();
// A file of the source tree, by its path from the top (e.g. "examples/box").
std::string SourcePath(const std::string& name);

struct CommandResult {
  int status = -1;     // exit status; -1 when the command did not exit normally
  std::string output;  // what it wrote to standard output (add 2>&1 for standard error too)
};

// Runs command through /bin/sh and waits for it.
CommandResult RunCommand(const std::string& command);

// A command running beside the test (through /bin/sh), whose standard output the test reads as
// it comes, e.g. a ready line before the test talks to it. A test that ends early stops it.
class RunningCommand {
 public:
  explicit RunningCommand(const std::string& command);
  ~RunningCommand();  // stops the command and what it started when Finish was not called
  RunningCommand(const RunningCommand&) = delete;
  RunningCommand& operator=(const RunningCommand&) = delete;

  // The next line of output without its line feed; what is left at the end of the output.
  std::string ReadLine();
  // Waits for the command: the rest of its output and its exit status.
  CommandResult Finish();

 private:
  int Wait();  // closes the output and collects the shell's exit status

  int pid_ = -1;  // the shell, leader of its own process group
  std::FILE* output_ = nullptr;
};

// Runs body in a forked child, which ends with body's result as exit status (125 when body
// throws); returns that status, or -1 when the child ended otherwise (a signal).
int RunInChild(const std::function<int()>& body);

}  // namespace scoop::testing
