#include "server/collector_entry.h"

namespace scoop {

// Placeholder until the collector dialog is connected: accepts the page and shows nothing.
void RunCollector(const std::string& html, const std::string& info, const std::string& links,
                  const std::string& title) {}

}  // namespace scoop
