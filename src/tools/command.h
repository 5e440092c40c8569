// The command table of the scoop tool. A subcommand defines a function and registers it:
//
//   static int RunZip(const std::vector<std::string>& args);  // args after the command name
//   static const CommandRegistration kZip{"zip", "zip ARCHIVE [--level N] FILE...", RunZip};
//
// The function returns the process exit status; an exception escaping it is printed as
// "scoop: <message>" and gives status 1.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace scoop::tools {

using CommandFunction = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string name;
  std::string usage;
  CommandFunction run;
};

const std::vector<Command>& Commands();

struct CommandRegistration {
  CommandRegistration(std::string name, std::string usage, CommandFunction run);
};

}  // namespace scoop::tools
