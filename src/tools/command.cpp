/*
 * Keeps the process-wide command table: each CommandRegistration object, built during static
 * initialisation, adds one entry, and Commands() hands out the table.
 */
#include "tools/command.h"

#include <algorithm>

namespace scoop::tools {

namespace {
// A function-local static is created on first call, so the table exists whichever file's
// registration runs first.
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}
}  // namespace

const std::vector<Command>& Commands() { return Table(); }

CommandRegistration::CommandRegistration(std::string name, std::string usage,
                                         CommandFunction run) {
  auto& table = Table();
  table.push_back({std::move(name), std::move(usage), std::move(run)});
  // Sorting after every insert keeps the table ordered by name, whatever the registration order.
  std::sort(table.begin(), table.end(),
            [](const Command& a, const Command& b) { return a.name < b.name; });
}

}  // namespace scoop::tools
