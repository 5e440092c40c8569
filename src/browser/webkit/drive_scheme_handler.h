// DriveSchemeHandler: lets the preview show local pictures. The page the preview renders refers
// to local files by Windows-form paths ("c:\pages\walk\images/hills.png", "c:pic/a.gif"); to
// the engine those are addresses whose scheme is the drive letter. One scheme per letter (the
// engine lower-cases scheme names, so "C:" arrives as "c:") is served from the file through the
// platform layer, which maps the drive as for any other core path.
//
// What a page may do with these addresses is kept to what a preview needs:
//   - pictures, backgrounds and the like load and show (the schemes count as secure, so a page
//     from a secure origin does not refuse them as mixed content);
//   - the schemes are not CORS-enabled, so a page's scripts cannot read a local file's bytes
//     (fetch, XMLHttpRequest) nor a canvas that drew one;
//   - every document served this way (an SVG opened in a frame) is sandboxed: its scripts do
//     not run and it has an origin of its own, so it cannot read other local files either;
//   - only regular files are served, at most kMaxServedBytes of them.
// A file that cannot be served finishes the request with an error: the engine shows a broken
// picture, as for any missing one.
//
// Everything runs on the GTK thread. Register never throws; the request callback catches
// everything the platform layer raises.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace scoop::browser {

class DriveSchemeHandler {
 public:
  // Largest file handed to the engine; a bigger one is refused rather than read into memory.
  static constexpr int64_t kMaxServedBytes = int64_t{256} << 20;

  // Registers the drive schemes "a".."z" on the context and with its security manager. Does
  // nothing when they are already registered on that context.
  static void Register(WebKitWebContext* context);

  // The core path an address of a drive scheme names: "c:/x/a%20b.png" -> "c:/x/a b.png".
  // Percent escapes are decoded (%5C gives back a backslash), the UTF-8 the engine uses is
  // converted to ANSI, and a query or fragment is dropped (neither can be part of a file
  // name). nullopt when the address does not start with a single letter and ":".
  static std::optional<std::string> CorePathForUri(std::string_view uri);

  // The MIME type served for a file, from its extension (ASCII case ignored): pictures by
  // their type, anything else "application/octet-stream".
  static const char* MimeTypeFor(std::string_view path);
};

}  // namespace scoop::browser
