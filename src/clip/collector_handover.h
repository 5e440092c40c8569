// The hand-over to the collector, as a browser makes it: IEScoop.IEScoop is created by its
// ProgID through the registry and AddContent is called with the page's four texts. The call
// returns when the user has closed the dialog; whether the page was stored is read from the
// box's tree afterwards, since AddContent does not tell.
#pragma once

#include <optional>
#include <string>

#include "clip/clip_store.h"

namespace scoop::clip {

// Where the collector stored the page: the caption path of the new tree node
// ("Travel/Hills and lakes/Title"). Unset when the user cancelled (or the import failed in the
// dialog, which shows that itself).
struct HandoverOutcome {
  std::optional<std::string> stored;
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
