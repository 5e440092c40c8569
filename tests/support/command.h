// Running programs from tests: shell commands with their output and exit status, the project's
// own binaries, and code run in a child process of its own (for fault switches that count per
// process, or for a crash that must not end the test).
#pragma once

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

// Runs body in a forked child, which ends with body's result as exit status (125 when body
// throws); returns that status, or -1 when the child ended otherwise (a signal).
int RunInChild(const std::function<int()>& body);

}  // namespace scoop::testing
