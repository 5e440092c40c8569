// The hand-over to the collector, as a browser makes it: IEScoop.IEScoop is created by its
// ProgID through the registry and AddContent is called with the page's four texts. The call
// returns when the user has closed the dialog. AddContent itself does not tell what happened:
// the dialog reports it in the outcome file named by SCOOP_OUTCOME, and the folder the page
// went to is read from the box's tree before and after.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "clip/clip_store.h"

namespace scoop::clip {

// What the collector did with the page.
struct HandoverOutcome {
  // Set when the page was stored: the caption path of its new tree node ("Travel/Hills and
  // lakes/Title"), or just its title when the tree could not be compared.
  std::optional<std::string> stored;
  // Errors the dialog showed while it was open (an import that failed, a box it could not read).
  std::vector<std::string> errors;
};

// Calls AddContent and waits for the dialog. Throws ClipError with the collector's error text
// when the object cannot be created or AddContent fails.
HandoverOutcome HandToCollector(const CollectorInput& input);

// The nodes of the current box's tree, as "caption/caption/..." paths in tree order; empty
// when the box or its tree cannot be read. The box is found as the collector finds it: the
// library's folder from the registry, then its config.ini.
std::vector<std::string> CurrentBoxNodePaths();

// The path of a node present in after but not in before (counting duplicates), if any.
std::optional<std::string> AddedNodePath(const std::vector<std::string>& before,
                                         const std::vector<std::string>& after);

}  // namespace scoop::clip
