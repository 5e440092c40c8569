// The engine context that every preview view shares, and the network filter every view carries.
// Made on first use and kept for the life of the process; GTK thread only; nothing here throws.
#pragma once

#include <string>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentFilter WebKitUserContentFilter;

namespace scoop::browser {

// An ephemeral context (nothing a page sets is kept on disk) with the served-file schemes
// registered and the preview's web process extension loaded from its folder beside the module
// holding this code.
WebKitWebContext* PreviewWebContext();

// The filter that lets page content load only what a preview shows (see the rules in the
// source). Compiled once, waiting at most wait_limit_ms; null when it could not be made, with
// the reason in description.
WebKitUserContentFilter* PreviewNetworkFilter(int wait_limit_ms, std::string* description);

}  // namespace scoop::browser
