/*
 * Parses and resolves web addresses in stages. Parse cleans the input, reads its scheme and
 * chooses between ParseFile, ParseRelative and a fresh authority; each of these builds a list of
 * path segments. ParsePathQueryFragment splits off fragment and query and hands the remaining path
 * text to AppendPath, which removes dot segments and percent-encodes what is left. The parts are
 * stored already encoded, so Serialised only concatenates them, and FilePathOfAddress reverses the
 * path's escapes to give a local file name.
 */
#include "collector/web_address.h"

#include <array>
#include <cstdint>
#include <vector>

#include "platform/text.h"

namespace scoop::collector {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSlash(char c) { return c == '/' || c == '\\'; }

// Blanks and control characters around the input go, tabs and line breaks anywhere inside.
std::string Preprocess(std::string_view input) {
  // Bytes are compared unsigned, so bytes from 0x80 up stay in place at either end; only those up
  // to 0x20 are trimmed.
  size_t begin = 0;
  size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  const std::string_view kept = input.substr(begin, end - begin);
  // Three memchr scans: a value can be megabytes long, and usually has none of them.
  if (kept.find('\t') == std::string_view::npos && kept.find('\n') == std::string_view::npos &&
      kept.find('\r') == std::string_view::npos) {
    return std::string(kept);
  }
  // Reached only when kept holds a tab or line break; for example "a", tab, "b" gives "ab".
  std::string out;
  out.reserve(kept.size());
  for (char c : kept) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// The sets of characters a browser percent-encodes in each part of an address. Every set holds
// the control characters, the space and the bytes from 0x7F up; the lists add the rest.
enum class Component { kPath, kQuery, kFragment, kUserinfo };

using ByteSet = std::array<bool, 256>;

// Built at compile time: with the path set, the space in "a b" and the "#" in "a#b" are encoded,
// while "/" is not in any set but userinfo's.
constexpr ByteSet EncodeSet(std::string_view extra) {
  ByteSet set{};
  for (int c = 0; c < 256; ++c) set[c] = c <= 0x20 || c >= 0x7F;
  for (char c : extra) set[static_cast<unsigned char>(c)] = true;
  return set;
}

// kUserinfo also holds the separators of an authority, so a ":" or "@" inside a user name is
// escaped.
const ByteSet& EncodeSetOf(Component part) {
  static constexpr ByteSet kPath = EncodeSet("\"#<>?`{}");
  static constexpr ByteSet kQuery = EncodeSet("\"#<>'");
  static constexpr ByteSet kFragment = EncodeSet("\"<>`");
  static constexpr ByteSet kUserinfo = EncodeSet("\"#<>?`{}/:;=@[\\]^|");
  switch (part) {
    case Component::kPath:
      return kPath;
    case Component::kQuery:
      return kQuery;
    case Component::kFragment:
      return kFragment;
    case Component::kUserinfo:
      break;
  }
  return kUserinfo;
}

// Sized first, then filled: a value can be megabytes of bytes that all need encoding.
std::string Encode(std::string_view s, Component part) {
  static const char kHex[] = "0123456789ABCDEF";
  const ByteSet& set = EncodeSetOf(part);
  // The first pass counts the bytes to escape, and each one grows by two: "a b" in a path has one,
  // so the output is 3 + 2 = 5 bytes, "a%20b", written through a raw pointer with no reallocation.
  size_t encoded = 0;
  for (char ch : s) encoded += set[static_cast<unsigned char>(ch)] ? 1 : 0;
  if (encoded == 0) return std::string(s);
  std::string out(s.size() + 2 * encoded, '\0');
  char* o = out.data();
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (set[c]) {
      *o++ = '%';
      *o++ = kHex[c >> 4];
      *o++ = kHex[c & 15];
    } else {
      *o++ = ch;
    }
  }
  return out;
}

// Dot segments are matched case-insensitively in their escaped spellings too: "%2E" is a single
// dot, ".%2E" a double one.
bool IsSingleDot(std::string_view s) { return s == "." || platform::EqualsIgnoreCase(s, "%2e"); }
bool IsDoubleDot(std::string_view s) {
  return s == ".." || platform::EqualsIgnoreCase(s, ".%2e") ||
         platform::EqualsIgnoreCase(s, "%2e.") || platform::EqualsIgnoreCase(s, "%2e%2e");
}

// "C:" or "C|"; normalised, only "C:".
bool IsDriveLetter(std::string_view s) {
  return s.size() == 2 && IsAlpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool IsNormalisedDriveLetter(std::string_view s) { return IsDriveLetter(s) && s[1] == ':'; }
// Whether s begins with a drive letter that a path can start with ("C:", "C:/x", "C|?").
bool StartsWithDriveLetter(std::string_view s) {
  // The third byte must end the segment, so "C:x" does not count while "C:" alone does.
  if (s.size() < 2 || !IsDriveLetter(s.substr(0, 2))) return false;
  return s.size() == 2 || IsSlash(s[2]) || s[2] == '?' || s[2] == '#';
}

using Segments = std::vector<std::string>;

// Splits a serialised path at each "/", skipping the leading one: "/a/b/" gives "a", "b" and "",
// "/" gives one empty segment, and an empty path gives none.
Segments SplitPath(std::string_view path) {
  Segments segments;
  if (path.empty()) return segments;
  size_t at = 1;  // past the leading "/"
  for (;;) {
    size_t next = at;
    while (next < path.size() && path[next] != '/') ++next;
    segments.emplace_back(path.substr(at, next - at));
    if (next >= path.size()) break;
    at = next + 1;
  }
  return segments;
}

// Each segment is written after a "/", so one empty segment gives "/" and "a" followed by "" gives
// "/a/"; no segments also give "/".
std::string JoinPath(const Segments& segments) {
  if (segments.empty()) return "/";
  size_t size = 0;
  for (const auto& segment : segments) size += 1 + segment.size();
  std::string out;
  out.reserve(size);
  for (const auto& segment : segments) {
    out += '/';
    out += segment;
  }
  return out;
}

void Shorten(Segments& segments, bool file) {
  if (file && segments.size() == 1 && IsNormalisedDriveLetter(segments[0])) return;
  if (!segments.empty()) segments.pop_back();
}

// Appends the segments of a path text (no query, no fragment; separators "/" and "\") to
// segments, removing dot segments the way a browser does.
void AppendPath(Segments& segments, std::string_view text, bool file) {
  // Every piece between separators is handled, the last one included, so a trailing separator
  // yields an empty last segment. Against "a", "b", the text "../d" removes "b" then adds "d",
  // giving "/a/d".
  size_t at = 0;
  for (;;) {
    size_t next = at;
    while (next < text.size() && !IsSlash(text[next])) ++next;
    std::string_view piece = text.substr(at, next - at);
    const bool last = next >= text.size();
    if (IsDoubleDot(piece)) {
      Shorten(segments, file);
      // A final ".." or "." still leaves the path ending in "/": "/a/b/.." gives "/a/".
      if (last) segments.emplace_back();
    } else if (IsSingleDot(piece)) {
      if (last) segments.emplace_back();
    } else {
      std::string segment = Encode(piece, Component::kPath);
      // Only the first segment of a file path can be a drive letter. "C|" becomes "C:" here, as
      // "|" is not in the path set and Encode left it in place.
      if (file && segments.empty() && IsDriveLetter(segment)) segment[1] = ':';
      segments.push_back(std::move(segment));
    }
    if (last) break;
    at = next + 1;
  }
}

// Splits "path?query#fragment" into the address's path (added to segments), query and fragment.
void ParsePathQueryFragment(WebAddress& out, Segments& segments, std::string_view rest,
                            bool relative_path) {
  // The fragment is cut at the first "#" before the query is searched, so a "?" inside the
  // fragment stays fragment text: "a?b#c?d" gives query "b" and fragment "c?d".
  size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    out.has_fragment = true;
    out.fragment = Encode(rest.substr(hash + 1), Component::kFragment);
    rest = rest.substr(0, hash);
  }
  size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    out.has_query = true;
    out.query = Encode(rest.substr(question + 1), Component::kQuery);
    rest = rest.substr(0, question);
  }
  // An absolute path's leading separator only says that the path starts at the root.
  if (!relative_path && !rest.empty() && IsSlash(rest[0])) rest.remove_prefix(1);
  AppendPath(segments, rest, out.scheme == "file");
  out.path = JoinPath(segments);
}

// These ports are dropped when serialising. File gets -1, which no parsed port (0 to 65535)
// equals.
int DefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// A host name is letters, digits and "-._~!$&'()*+,;=". Names outside ASCII would need
// converting (IDNA), which is not done, and other characters a browser would escape or refuse:
// such hosts do not parse.
bool IsHostChar(char c) {
  return IsAlpha(c) || IsDigit(c) ||
         std::string_view("-._~!$&'()*+,;=").find(c) != std::string_view::npos;
}

// host[:port] of a special address, serialised; nullopt when it is not valid.
std::optional<std::string> ParseHostPort(std::string_view text, std::string_view scheme) {
  std::string_view host = text;
  std::string_view port;
  // A bracketed host keeps its brackets and may hold only letters, digits, ":" and "."; a port can
  // follow only right after "]".
  if (!host.empty() && host[0] == '[') {
    size_t close = host.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view after = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
    }
    for (char c : host.substr(1, host.size() - 2)) {
      if (!(IsDigit(c) || IsAlpha(c) || c == ':' || c == '.')) return std::nullopt;
    }
  } else {
    // Without brackets the port follows the last ":". "Example.COM:80" under http gives host
    // "example.com" and no port, since 80 is http's default.
    size_t colon = host.rfind(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon + 1);
      host = host.substr(0, colon);
    }
    for (char c : host) {
      if (!IsHostChar(c)) return std::nullopt;
    }
  }
  std::string out = platform::LowerCase(host);
  if (out.empty()) return scheme == "file" ? std::optional<std::string>(out) : std::nullopt;
  // An empty port, as in "host:", adds nothing. Digits are checked one by one and the value stops
  // past 65535, so a long run of digits cannot overflow.
  if (!port.empty()) {
    uint32_t value = 0;
    for (char c : port) {
      if (!IsDigit(c)) return std::nullopt;
      value = value * 10 + static_cast<uint32_t>(c - '0');
      if (value > 65535) return std::nullopt;
    }
    if (static_cast<int>(value) != DefaultPort(scheme)) out += ":" + std::to_string(value);
  }
  return out;
}

// The authority of a special address from the text after its slashes; the rest (path, query,
// fragment) is left in rest.
std::optional<std::string> ParseAuthority(std::string_view& rest, std::string_view scheme) {
  // The authority ends at the first separator, "?" or "#". The last "@" in it divides user
  // information from host, so "a@b@host" gets the user "a%40b".
  size_t end = 0;
  while (end < rest.size() && !IsSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
  std::string_view authority = rest.substr(0, end);
  rest.remove_prefix(end);
  std::string userinfo;
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    userinfo = Encode(authority.substr(0, at), Component::kUserinfo);
    // A colon separates user and password; it was encoded with the rest, so put it back.
    if (size_t colon = authority.substr(0, at).find(':'); colon != std::string_view::npos) {
      userinfo = Encode(authority.substr(0, colon), Component::kUserinfo) + ":" +
                 Encode(authority.substr(colon + 1, at - colon - 1), Component::kUserinfo);
    }
    authority.remove_prefix(at + 1);
  }
  auto host = ParseHostPort(authority, scheme);
  if (!host) return std::nullopt;
  if (userinfo.empty() || userinfo == ":") return host;
  return userinfo + "@" + *host;
}

// File addresses take one of four routes. "//" is followed by a host or a drive letter. A path may
// start from the root. A reference with no base, or one starting with a drive letter, is read as a
// path of its own. Any other reference is resolved against base and inherits its authority.
std::optional<WebAddress> ParseFile(std::string_view rest, const WebAddress* base) {
  WebAddress out;
  out.scheme = "file";
  Segments segments;
  if (rest.size() >= 2 && IsSlash(rest[0]) && IsSlash(rest[1])) {
    rest.remove_prefix(2);
    size_t end = 0;
    while (end < rest.size() && !IsSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') {
      ++end;
    }
    std::string_view host = rest.substr(0, end);
    if (IsDriveLetter(host)) {
      // "file://C:/x": the drive letter starts the path, there is no host.
      ParsePathQueryFragment(out, segments, rest, true);
      return out;
    }
    rest.remove_prefix(end);
    auto parsed = ParseHostPort(host, "file");
    if (!parsed) return std::nullopt;
    out.authority = *parsed == "localhost" ? std::string() : *parsed;
    ParsePathQueryFragment(out, segments, rest, false);
    return out;
  }
  if (!rest.empty() && IsSlash(rest[0])) {
    // A path from the root; against a base on a drive, the root of that drive.
    if (base != nullptr) {
      out.authority = base->authority;
      Segments base_segments = SplitPath(base->path);
      if (!StartsWithDriveLetter(rest.substr(1)) && !base_segments.empty() &&
          IsNormalisedDriveLetter(base_segments[0])) {
        segments.push_back(base_segments[0]);
      }
    }
    ParsePathQueryFragment(out, segments, rest, false);
    return out;
  }
  if (base == nullptr || StartsWithDriveLetter(rest)) {
    ParsePathQueryFragment(out, segments, rest, true);
    return out;
  }
  out.authority = base->authority;
  // An empty, "?" or "#" reference keeps the base's path and, unless it brings a new one, the
  // base's query. The fragment comes only from the reference, never from base.
  if (rest.empty() || rest[0] == '?' || rest[0] == '#') {
    out.path = base->path;
    out.has_query = base->has_query;
    out.query = base->query;
    if (!rest.empty() && rest[0] == '#') {
      rest.remove_prefix(1);
      out.has_fragment = true;
      out.fragment = Encode(rest, Component::kFragment);
      return out;
    }
    if (!rest.empty()) {
      ParsePathQueryFragment(out, segments, rest, true);
      // Parsing "?query" also set path to "/" from the empty path text, so the base's path is put
      // back.
      out.path = base->path;
    }
    return out;
  }
  // A relative path replaces the base's last segment: base "/C:/a/b" with "c" gives "/C:/a/c".
  segments = SplitPath(base->path);
  Shorten(segments, true);
  ParsePathQueryFragment(out, segments, rest, true);
  return out;
}

// A reference without a scheme (or with the base's own scheme and no slash) against base.
std::optional<WebAddress> ParseRelative(std::string_view rest, const WebAddress& base) {
  WebAddress out;
  out.scheme = base.scheme;
  Segments segments;
  // A scheme-relative "//host/x" takes only the base's scheme; any run of slashes or backslashes
  // before the host is skipped.
  if (rest.size() >= 2 && IsSlash(rest[0]) && IsSlash(rest[1])) {
    while (!rest.empty() && IsSlash(rest[0])) rest.remove_prefix(1);
    auto authority = ParseAuthority(rest, out.scheme);
    if (!authority) return std::nullopt;
    out.authority = *authority;
    ParsePathQueryFragment(out, segments, rest, false);
    return out;
  }
  out.authority = base.authority;
  if (!rest.empty() && IsSlash(rest[0])) {
    ParsePathQueryFragment(out, segments, rest, false);
    return out;
  }
  if (rest.empty() || rest[0] == '?' || rest[0] == '#') {
    out.path = base.path;
    out.has_query = base.has_query;
    out.query = base.query;
    if (!rest.empty() && rest[0] == '#') {
      out.has_fragment = true;
      out.fragment = Encode(rest.substr(1), Component::kFragment);
    } else if (!rest.empty()) {
      ParsePathQueryFragment(out, segments, rest, true);
      out.path = base.path;
    }
    return out;
  }
  segments = SplitPath(base.path);
  // Base path "/a/b" with "c?q" gives path "/a/c" and query "q".
  Shorten(segments, false);
  ParsePathQueryFragment(out, segments, rest, true);
  return out;
}

std::optional<WebAddress> Parse(std::string_view input, const WebAddress* base) {
  const std::string s = Preprocess(input);
  std::string_view rest = s;
  const std::string scheme = SchemeOf(s);
  // Without a scheme, a reference needs a base and is read the file way or the relative way after
  // the base's scheme. With a scheme that is not special, such as "mailto", nothing parses.
  if (scheme.empty()) {
    if (base == nullptr) return std::nullopt;
    if (base->scheme == "file") return ParseFile(rest, base);
    return ParseRelative(rest, *base);
  }
  if (!IsSpecialScheme(scheme)) return std::nullopt;
  rest.remove_prefix(scheme.size() + 1);
  if (scheme == "file") {
    // A base is passed on here only if it is itself a file address; any other base leaves "file:x"
    // with no base.
    return ParseFile(rest, base != nullptr && base->scheme == "file" ? base : nullptr);
  }
  if (base != nullptr && base->scheme == scheme && (rest.empty() || !IsSlash(rest[0]))) {
    return ParseRelative(rest, *base);
  }
  while (!rest.empty() && IsSlash(rest[0])) rest.remove_prefix(1);
  WebAddress out;
  out.scheme = scheme;
  auto authority = ParseAuthority(rest, scheme);
  if (!authority) return std::nullopt;
  out.authority = *authority;
  Segments segments;
  ParsePathQueryFragment(out, segments, rest, false);
  return out;
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string WebAddress::WithoutFragment() const { return Serialised(false); }

// A fragment that is present but empty still serialises as a trailing "#".
std::string WebAddress::Href() const { return Serialised(has_fragment); }

// Sized first: the parts can be megabytes long.
std::string WebAddress::Serialised(bool with_fragment) const {
  std::string out;
  // The reserve counts "://" and one byte each for "?" and "#", whether or not they are written.
  out.reserve(scheme.size() + 3 + authority.size() + path.size() + 1 + query.size() + 1 +
              fragment.size());
  out.append(scheme).append("://").append(authority).append(path);
  if (has_query) out.append("?").append(query);
  if (with_fragment) out.append("#").append(fragment);
  return out;
}

bool IsSpecialScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ftp" ||
         scheme == "ws" || scheme == "wss";
}

// Tabs and line breaks inside are skipped as Preprocess would drop them, so a tab between "HT" and
// "TP" still gives "http". Text with no ":", or with a character other than a letter, digit, "+",
// "-" or "." before it, has no scheme.
std::string SchemeOf(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size() && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
  if (begin >= s.size() || !IsAlpha(s[begin])) return {};
  std::string scheme;
  for (size_t i = begin; i < s.size(); ++i) {
    char c = s[i];
    if (c == ':') return platform::LowerCase(scheme);
    if (c == '\t' || c == '\n' || c == '\r') continue;
    if (!(IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.')) return {};
    scheme += c;
  }
  return {};
}

std::optional<WebAddress> ParseWebAddress(std::string_view input) { return Parse(input, nullptr); }

std::optional<WebAddress> ResolveWebAddress(const WebAddress& base, std::string_view reference) {
  return Parse(reference, &base);
}

std::string FilePathOfAddress(const WebAddress& address) {
  if (address.scheme != "file") return {};
  std::string path;
  path.reserve(address.path.size());
  const std::string& p = address.path;
  // Escapes are decoded before the path is shaped, so "%2F" becomes a "/" of the file path and, in
  // a UNC path, a backslash.
  for (size_t i = 0; i < p.size(); ++i) {
    int hi = 0;
    int lo = 0;
    if (p[i] == '%' && i + 2 < p.size() && (hi = HexValue(p[i + 1])) >= 0 &&
        (lo = HexValue(p[i + 2])) >= 0) {
      char c = static_cast<char>(hi * 16 + lo);
      // A decoded "%00" empties the whole result rather than giving a shortened name.
      if (c == '\0') return {};
      path += c;
      i += 2;
    } else {
      path += p[i];
    }
  }
  if (!address.authority.empty()) {
    std::string unc = "\\\\" + address.authority + path;
    for (char& c : unc) {
      if (c == '/') c = '\\';
    }
    return unc;
  }
  // "/C:/x" and "/C:" lose their leading "/" to become "C:/x" and "C:"; "/C:x" stays as it is.
  if (path.size() >= 3 && path[0] == '/' && IsNormalisedDriveLetter(path.substr(1, 2)) &&
      (path.size() == 3 || path[3] == '/')) {
    return path.substr(1);
  }
  return path;
}

}  // namespace scoop::collector
