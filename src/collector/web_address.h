// Web addresses as a browser reads them: parsing, resolving a reference against a base address,
// and the one serialised form in which two spellings of the same address compare equal.
//
// Covered: the special schemes (http, https, file, ftp, ws, wss) with their authority, port,
// path, query and fragment; "//host" references, absolute and relative paths, "?query" and
// "#fragment" references; backslashes read as slashes; dot segments ("." ".." and their
// percent-encoded spellings) removed; tabs and line breaks dropped and surrounding blanks
// trimmed; scheme and host in lower case, default ports dropped; the characters a browser
// percent-encodes in path, query and fragment encoded. File addresses keep a leading drive
// letter ("file:///C:/x") against "..". Host names are not converted from Unicode (IDNA): an
// address whose host is not ASCII does not resolve.
//
// Anything else (data:, javascript:, mailto:, a one-letter "scheme" such as a drive letter,
// an invalid port or host) does not resolve: callers leave such references as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scoop::collector {

struct WebAddress {
  std::string scheme;     // lower case, without ":"
  std::string authority;  // userinfo@host:port as serialised (host lower case); file: may be ""
  std::string path;       // starts with "/"
  std::string query;      // without "?"; meaningful when has_query
  std::string fragment;   // without "#"; meaningful when has_fragment
  bool has_query = false;
  bool has_fragment = false;

  // The serialised address, with its fragment.
  std::string Href() const;
  // The serialised address without its fragment: what a browser fetches and caches.
  std::string WithoutFragment() const;

 private:
  std::string Serialised(bool with_fragment) const;
};

// Whether scheme (lower case) is one of the special schemes above.
bool IsSpecialScheme(std::string_view scheme);

// The scheme of s in lower case when s begins with one ("HTTP://x" gives "http"), else "".
// A single letter counts as a scheme here, as browsers read it ("c:\x" gives "c").
std::string SchemeOf(std::string_view s);

// Parses an absolute address of a special scheme; nullopt for anything else.
std::optional<WebAddress> ParseWebAddress(std::string_view input);

// Resolves reference against base (an address ParseWebAddress accepted). nullopt when the
// reference has a scheme that is not special, or cannot be parsed.
std::optional<WebAddress> ResolveWebAddress(const WebAddress& base, std::string_view reference);

// The local path a file: address names, its escapes decoded: "file:///C:/a%20b.gif" gives
// "C:/a b.gif", "file:///home/u/x.png" gives "/home/u/x.png", "file://server/share/x" gives
// "\\server\share\x". Empty when the address is not a file: address or decodes to a zero byte.
std::string FilePathOfAddress(const WebAddress& address);

}  // namespace scoop::collector
