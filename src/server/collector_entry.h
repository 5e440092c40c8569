// The hand-over from the automation object to the collector dialog. AddContent converts its
// four strings to ANSI and calls RunCollector, which builds, fills and shows the dialog and
// returns when the user has closed it. Failures while the dialog is built or filled are thrown
// as scoop::platform::Exception subclasses; the automation object turns them into its failure
// result.
#pragma once

#include <string>

namespace scoop::server {

void RunCollector(const std::string& html, const std::string& info, const std::string& links,
                  const std::string& title);

}  // namespace scoop::server
