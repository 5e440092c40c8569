// ServedFileScheme: the only way page content reaches local files in the preview.
//
// Each view holds a ServedFileTable, filled from BrowserView::SetServedFiles: addresses as the
// page writes them, each answered by one local file. Two kinds of address are answered:
//   - drive paths ("c:\pages\a.png", "c:pic/a.gif"): to the engine these are addresses whose
//     scheme is the drive letter (lower-cased by the engine); one scheme per letter is
//     registered and answers from the requesting view's table;
//   - web addresses (a remote picture or style sheet with a copy in the URL cache): the web
//     process extension redirects their requests before they reach the network to the same
//     address under a scheme of its own ("scoop-http://host/a.png", see preview_protocol.h),
//     answered from the same table; what a served style sheet names relative to itself resolves
//     as against the original address, and answers from the table when it is listed too.
// The file served is always the table's, never one derived from the address; an address that is
// not in the table fails as a missing file does (a broken picture). So a page reaches exactly the
// files the dialog listed, whatever addresses it writes.
//
// What a page may do with a served file is kept to what a preview needs: the schemes count as
// secure (no mixed-content refusal) but are not CORS-enabled, so nothing in the page could read
// a served file's bytes; every response carries a sandboxing policy, so a document served this
// way would run no script and get an origin of its own; only regular files are served, at most
// kMaxServedBytes of them.
//
// Everything runs on the GTK thread. Register never throws; the request callback catches
// everything the platform layer raises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "browser/browser_view.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace scoop::browser {

class ServedFileTable {
 public:
  // Replaces the table. Addresses are ANSI, as the page writes them.
  void Set(const std::vector<ServedFile>& files);
  // The file that answers a request address as the engine gives it; nullopt when none does.
  std::optional<std::string> Lookup(std::string_view uri) const;
  // The addresses the web process extension redirects: every listed http or https address, in
  // the form of the extension's message (preview_protocol.h).
  std::vector<std::string> RedirectedAddresses() const;

  // The table a view's requests are answered from (the view does not own it; Detach before the
  // table goes).
  void AttachTo(WebKitWebView* view);
  static void Detach(WebKitWebView* view);
  static const ServedFileTable* Of(WebKitWebView* view);

 private:
  std::unordered_map<std::string, std::string> files_;  // lookup key -> core path
};

class ServedFileScheme {
 public:
  // Largest file handed to the engine; a bigger one is refused rather than read into memory.
  static constexpr int64_t kMaxServedBytes = int64_t{256} << 20;

  // Registers the drive schemes "a".."z" and the schemes of redirected addresses on the context
  // and with its security manager.
  static void Register(WebKitWebContext* context);

  // The MIME type served for a file: from its extension (ASCII case ignored), else from the
  // address's, else "application/octet-stream". Pictures, stylesheets and fonts get their
  // types; anything else is served as bytes.
  static const char* MimeTypeFor(std::string_view file, std::string_view address);
};

// An address in the engine's canonical form (scheme and host in lower case, path escaped and
// resolved), converted from ANSI; as it stands when the engine cannot parse it.
std::string CanonicalAddress(std::string_view ansi_address);
// The key a request address is looked up by: its fragment removed, ASCII letters in lower case.
std::string AddressKey(std::string_view uri);
// Whether an address is a drive path ("c:..."): a single letter and ":".
bool IsDriveAddress(std::string_view address);

}  // namespace scoop::browser
