// scoop: the command-line host of the collector. See `scoop help`.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/command.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: scoop COMMAND [ARGS...]\n\ncommands:\n");
  for (const auto& command : scoop::tools::Commands()) {
    std::fprintf(out, "  scoop %s\n", command.usage.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With no command, usage goes to stderr with status 2; "help" and "--help" print it to stdout
  // with status 0.
  if (argc < 2 || std::string(argv[1]) == "help" || std::string(argv[1]) == "--help") {
    PrintUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  // The first table entry with an exactly matching name runs. Only exceptions derived from
  // std::exception are turned into a "scoop: message" line with status 1.
  for (const auto& command : scoop::tools::Commands()) {
    if (command.name != name) continue;
    try {
      return command.run(args);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "scoop: %s\n", e.what());
      return 1;
    }
  }
  // An unknown name prints the full usage after the error and gives status 2, the same as a
  // missing command.
  std::fprintf(stderr, "scoop: unknown command '%s'\n\n", name.c_str());
  PrintUsage(stderr);
  return 2;
}
