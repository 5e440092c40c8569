// What the preview's view (GTK thread) and its web process extension agree on. Both sides include
// this header; it holds names only.
//
// Before every render the view sends the extension one message, kServedAddressesMessage, whose
// parameter is an array of strings ("as"): the addresses the extension redirects, each in the
// engine's canonical form, without fragment and in ASCII lower case, all of them http or https.
// The extension answers with an empty message of the same name once it holds the new list. A
// request whose address (fragment removed, lower case) is in the list goes to the same address
// with kServedSchemePrefix put before its scheme ("http://host/a.png" becomes
// "scoop-http://host/a.png"), so that what a served style sheet names relative to itself
// resolves as it would against the original address, and is looked up the same way.
#pragma once

namespace scoop::browser {

inline constexpr char kServedSchemePrefix[] = "scoop-";
// The schemes of redirected addresses: kServedSchemePrefix + "http" and + "https".
inline constexpr const char* kServedSchemes[] = {"scoop-http", "scoop-https"};
inline constexpr char kServedAddressesMessage[] = "scoop-served-addresses";

// Folder beside the module holding the view, where the extension module lies; the engine loads
// every module in it into the web process.
inline constexpr char kExtensionFolder[] = "scoop-webkit-extensions";

}  // namespace scoop::browser
