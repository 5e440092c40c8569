#include "collector/localisation.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "collector/address_index.h"
#include "collector/css_references.h"
#include "collector/web_address.h"
#include "html/html_parser.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/real_path.h"
#include "platform/text.h"
#include "platform/url_cache.h"

namespace scoop::collector {

namespace {

constexpr char kPageFileExtension[] = ".htm";
// The longest address a browser loads, and so the longest a cache can hold.
constexpr size_t kMaxCachedAddressBytes = 2 * 1024 * 1024;
// A style sheet larger than this is stored as it is, without looking inside.
constexpr int64_t kMaxStyleSheetBytes = 64 * 1024 * 1024;

// What a tag's name (trimmed, without regard to case) makes of its attributes. Names count
// exactly, except pictures, which count by substring, so "svgimg" is one.
enum class TagKind { kOther, kPicture, kVideo, kSource, kAnchor, kBase, kInput, kLink };

// Asked without copying the name: overlapping tags can have names as long as the page.
TagKind KindOf(const html::Tag& tag) {
  if (tag.NameContains("img")) return TagKind::kPicture;
  static constexpr std::pair<std::string_view, TagKind> kNamed[] = {
      {"video", TagKind::kVideo}, {"source", TagKind::kSource}, {"a", TagKind::kAnchor},
      {"base", TagKind::kBase},   {"input", TagKind::kInput},   {"link", TagKind::kLink},
  };
  for (const auto& [word, kind] : kNamed) {
    if (tag.NameIs(word)) return kind;
  }
  return TagKind::kOther;
}

bool IsWebScheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// What decides whether two references name the same resource: web addresses by their
// normalised form without fragment (exactly), anything else, as the dialog's lists compare, by
// its text without regard to letter case.
std::string ResourceKey(std::string_view address) {
  if (IsWebScheme(SchemeOf(address))) {
    if (auto web = ParseWebAddress(address)) return "w" + web->WithoutFragment();
  }
  return "p" + platform::LowerCase(address);
}

// The fragment of a web address with its "#", or empty.
std::string FragmentOf(std::string_view address) {
  if (!IsWebScheme(SchemeOf(address))) return {};
  size_t hash = address.find('#');
  return hash == std::string_view::npos ? std::string() : std::string(address.substr(hash));
}

// Whether s holds nothing but blanks and control characters (nothing that Trim keeps).
bool IsBlankText(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

// A name that starts from a fixed place: a drive ("c:\x", "c:x" from the drive's root), the
// root ("\x", "/x") or a server ("\\server\x"); never the process's current folder.
bool IsAnchoredLocalPath(std::string_view p) {
  if (p.size() >= 2 && p[1] == ':' &&
      ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'))) {
    return true;
  }
  return !p.empty() && (p[0] == '\\' || p[0] == '/');
}

// References the passes leave exactly as written: addresses of a scheme they do not handle
// (data:, javascript:, mailto:, ...) and references to a part of the same document ("#top", an
// SVG filter's url(#f)), which must keep pointing into the stored copy itself.
bool LeftAsWritten(std::string_view v) {
  std::string scheme = SchemeOf(v);
  if (scheme.size() >= 2 && !IsSpecialScheme(scheme)) return true;
  size_t first = 0;
  while (first < v.size() && static_cast<unsigned char>(v[first]) <= 0x20) ++first;
  return first < v.size() && v[first] == '#';
}

std::optional<std::string> ReadStyleSheet(const std::string& path) {
  auto size = platform::FileSizeOf(path);
  if (!size || *size > kMaxStyleSheetBytes || !platform::FileExists(path)) return std::nullopt;
  auto file =
      platform::File::TryOpen(path, platform::FileAccess::kRead, platform::FileShare::kDenyNone);
  if (!file) return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(*size));
  char buffer[65536];
  try {
    while (size_t n = file->Read(buffer, sizeof buffer)) {
      bytes.append(buffer, n);
      if (static_cast<int64_t>(bytes.size()) > kMaxStyleSheetBytes) return std::nullopt;
    }
  } catch (const platform::EReadError&) {
    return std::nullopt;
  }
  return bytes;
}

// Writes bytes to file, named path; a short write (a full disk) throws EWriteError.
void WriteAll(platform::File& file, std::string_view bytes, const std::string& path) {
  if (file.Write(bytes.data(), bytes.size()) != bytes.size()) {
    throw platform::EWriteError(std::string(platform::kSWriteError) + " (" + path + ")");
  }
}

// Writes text to a new file TempFolder() + a fresh GUID + extension; returns its path.
std::string WriteTempFile(const std::string& text, std::string_view extension) {
  const std::string path = TempFolder() + FreshGuidString() + std::string(extension);
  platform::File file = platform::File::Create(path);
  WriteAll(file, text, path);
  file.Close();
  return path;
}

// Whether the text at `at` opens an element called name ("<name" then a blank, "/" or ">").
bool OpensElement(std::string_view text, size_t at, std::string_view name) {
  if (at + 1 + name.size() >= text.size() || text[at] != '<') return false;
  // A quick look at the first letter: pages can hold millions of "<".
  if ((text[at + 1] | 0x20) != (name[0] | 0x20)) return false;
  if (!platform::EqualsIgnoreCase(text.substr(at + 1, name.size()), name)) return false;
  char next = text[at + 1 + name.size()];
  return next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '\f' ||
         next == '/' || next == '>';
}

// Finds the places where an element called name (lower case, starting with a letter) opens, in
// increasing order. It looks for the name's first letter in either case rather than for every
// "<": a page can hold millions of "<" and none of the letter.
class OpeningFinder {
 public:
  OpeningFinder(std::string_view text, std::string_view name) : text_(text), name_(name) {}

  // The position of the first "<" at or after from that opens the element, or npos.
  size_t NextFrom(size_t from) {
    for (size_t letter = from + 1;;) {
      const size_t lower = Next(lower_, letter, name_[0]);
      const size_t upper = Next(upper_, letter, static_cast<char>(name_[0] - 'a' + 'A'));
      const size_t at = std::min(lower, upper);
      if (at == std::string_view::npos) return at;
      if (text_[at - 1] == '<' && OpensElement(text_, at - 1, name_)) return at - 1;
      letter = at + 1;
    }
  }

 private:
  // The first c at or after from (from >= 1), remembered in cached while it stays ahead.
  size_t Next(size_t& cached, size_t from, char c) const {
    if (cached == kUnknown || (cached != std::string_view::npos && cached < from)) {
      cached = from < text_.size() ? text_.find(c, from) : std::string_view::npos;
    }
    return cached;
  }

  static constexpr size_t kUnknown = std::string_view::npos - 1;
  std::string_view text_;
  std::string_view name_;
  size_t lower_ = kUnknown;
  size_t upper_ = kUnknown;
};

// Rewrites the text of every <style> element with rewrite, in one pass over the page. Inside a
// style element nothing but its end tag ends it, as in a browser.
template <typename Rewrite>
std::string RewriteStyleElements(std::string text, Rewrite rewrite) {
  std::string out;
  size_t copied = 0;
  OpeningFinder styles(text, "style");
  size_t at = styles.NextFrom(0);
  while (at != std::string::npos) {
    size_t open_end = text.find('>', at);
    if (open_end == std::string::npos) break;
    const size_t body = open_end + 1;
    size_t close = text.find("</", body);
    while (close != std::string::npos && !OpensElement(text, close, "/style")) {
      close = text.find("</", close + 1);
    }
    const size_t body_end = close == std::string::npos ? text.size() : close;
    std::string css = rewrite(std::string_view(text).substr(body, body_end - body));
    if (text.compare(body, body_end - body, css) != 0) {
      out.append(text, copied, body - copied);
      out += css;
      copied = body_end;
    }
    if (close == std::string::npos) break;
    at = styles.NextFrom(close + 1);
  }
  if (copied == 0) return text;
  out.append(text, copied, std::string::npos);
  return out;
}

// Membership of resources (by ResourceKey), kept beside a StringList so that adding each of
// thousands of addresses once does not rescan the list every time.
class ResourceSet {
 public:
  explicit ResourceSet(const platform::StringList& seed) {
    for (const auto& item : seed) keys_.insert(ResourceKey(item));
  }
  // Adds value to list unless the same resource is there already; key, when given, is
  // ResourceKey(value), known to the caller.
  void AddOnce(platform::StringList& list, std::string value, std::string key = {}) {
    if (key.empty()) key = ResourceKey(value);
    if (keys_.insert(std::move(key)).second) list.Add(std::move(value));
  }

 private:
  std::unordered_set<std::string> keys_;
};

// The first item of a list of addresses for each web address in it, trimmed.
class AddressMatch {
 public:
  explicit AddressMatch(const platform::StringList& list) {
    for (int i = 0; i < list.Count(); ++i) {
      std::string item = platform::Trim(list[i]);
      if (IsWebScheme(SchemeOf(item))) first_.emplace(ResourceKey(item), item);
    }
  }
  // The list's spelling of address (without its fragment), or the address's own; *key, when
  // given, receives the resource key both share.
  std::string Find(const WebAddress& address, std::string* key = nullptr) const {
    std::string k = "w" + address.WithoutFragment();
    auto it = first_.find(k);
    std::string found = it == first_.end() ? k.substr(1) : it->second;
    if (key != nullptr) *key = std::move(k);
    return found;
  }

 private:
  std::unordered_map<std::string, std::string> first_;
};

// Which local files may be stored, asked of the file system once per name during one pass.
// Overlapping tags (a page with many "<" before its next ">") make a pass meet the same
// reference again and again; without the memory each meeting would cost file system lookups.
class LocalFiles {
 public:
  void SetPageFolder(std::string folder) { page_folder_ = std::move(folder); }
  // A regular file, reached without symbolic links or lying inside the page's folder tree.
  bool Allowed(const std::string& name) {
    auto it = known_.find(name);
    if (it == known_.end()) {
      bool ok = platform::FileExists(name) &&
                (platform::ReachedWithoutLinks(name) ||
                 (!page_folder_.empty() && platform::LiesInsideFolder(name, page_folder_)));
      it = known_.emplace(name, ok).first;
    }
    return it->second;
  }

 private:
  std::string page_folder_;
  std::unordered_map<std::string, bool> known_;
};

// What each attribute of a tag names.
enum class Role { kNone, kPicture, kSrcset, kStyleSheet, kStyle, kLink, kBase };

// What the tag's other attributes say: an input of type image, a link to an icon or a sheet.
struct TagFlags {
  bool input_image = false;
  bool link_icon = false;
  bool link_sheet = false;
};

bool HasToken(std::string_view list, std::string_view token) {
  size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && static_cast<unsigned char>(list[i]) <= 0x20) ++i;
    size_t start = i;
    while (i < list.size() && static_cast<unsigned char>(list[i]) > 0x20) ++i;
    if (i > start && platform::EqualsIgnoreCase(list.substr(start, i - start), token)) return true;
  }
  return false;
}

// What one attribute names. Attribute names count exactly (src, not srcset or xsrc).
Role RoleOf(TagKind kind, const AttributeParam& a, const TagFlags& flags) {
  if (!a.has_value) return Role::kNone;
  const std::string& w = a.name;
  const bool img = kind == TagKind::kPicture;
  if (w == "background" || ((img || flags.input_image) && w == "src") ||
      (kind == TagKind::kVideo && w == "poster") || (flags.link_icon && w == "href")) {
    return Role::kPicture;
  }
  if ((img || kind == TagKind::kSource) && w == "srcset") return Role::kSrcset;
  if (flags.link_sheet && w == "href") return Role::kStyleSheet;
  if (w == "style") return Role::kStyle;
  if (kind == TagKind::kAnchor && w == "href") return Role::kLink;
  if (kind == TagKind::kBase && w == "href") return Role::kBase;
  return Role::kNone;
}

// The flags of an input or link tag: its last type or rel attribute decides. Asked through
// html::Params::LastIndexWhere, which spares overlapping tags the attributes they share.
TagFlags FlagsOf(html::Params& params, TagKind kind) {
  TagFlags flags;
  if (kind != TagKind::kInput && kind != TagKind::kLink) return flags;
  const char* word = kind == TagKind::kInput ? "type" : "rel";
  const int at = params.LastIndexWhere(
      kind == TagKind::kInput ? 0 : 1,
      [word](const std::string& p) { return ParseAttributeParam(p).name == word; });
  if (at < 0) return flags;
  const AttributeParam a = ParseAttributeParam(params[at]);
  if (kind == TagKind::kInput) {
    flags.input_image = platform::EqualsIgnoreCase(platform::Trim(a.value), "image");
  } else {
    flags.link_sheet = HasToken(a.value, "stylesheet");
    flags.link_icon = HasToken(a.value, "icon") || HasToken(a.value, "apple-touch-icon");
  }
  return flags;
}

// Given the tag's kind and flags, what an attribute names depends on the attribute alone: one
// rule for html::Params::VisitEach, which spares a pass the attributes overlapping tags share.
int RuleOf(TagKind kind, const TagFlags& flags) {
  return static_cast<int>(kind) * 4 + (flags.input_image ? 1 : 0) + (flags.link_sheet ? 1 : 0) +
         (flags.link_icon ? 2 : 0);
}

// Hands every attribute of the tag, with what it names, to pass.Act; returns the tag's kind.
// Attributes go through html::Params::VisitEach, which spares overlapping tags the attributes
// they share, so Act must keep to its rules (see there).
template <typename Pass>
TagKind VisitAttributes(html::Tag& tag, Pass& pass) {
  const TagKind kind = KindOf(tag);
  html::Params& params = tag.Params();
  const TagFlags flags = FlagsOf(params, kind);
  params.VisitEach(RuleOf(kind, flags), [&](int i) {
    AttributeParam a = ParseAttributeParam(params[i]);
    pass.Act(params, i, a, RoleOf(kind, a, flags));
  });
  return kind;
}

// The href of the page's first <base> element that has one, or nullopt; one pass over the text.
std::optional<std::string> FirstBaseHref(std::string_view text) {
  OpeningFinder bases(text, "base");
  for (size_t at = bases.NextFrom(0); at != std::string_view::npos; at = bases.NextFrom(at + 1)) {
    size_t close = text.find('>', at);
    if (close == std::string_view::npos) return std::nullopt;
    html::Tag tag;
    tag.SetMarkup(text.substr(at + 1, close - at - 1));
    for (const auto& p : tag.Params().Items()) {
      AttributeParam a = ParseAttributeParam(p);
      if (a.name == "href" && a.has_value) return a.value;
    }
  }
  return std::nullopt;
}

// What the first pass makes of one reference.
struct Outcome {
  enum Kind { kLeave, kLocal, kRemote, kRewrite } kind = kLeave;
  std::string written;  // the new value in the page
  std::string address;  // kLocal: the file; kRemote: the address to look up in the cache
  std::string key;      // ResourceKey(address) when already known, else empty
};

enum class PageKind { kWeb, kFile, kLocalPath, kOther };

// Everything the first pass needs while it walks the tags.
class FirstPass {
 public:
  FirstPass(CollectorState& s, const std::string& raw_page_url, std::string_view text)
      : state_(s),
        resources_(s.ResourceUrls),
        links_(s.LinkUrls),
        resource_match_(s.ResourceUrls),
        link_match_(s.LinkUrls),
        archive_files_(s.ArchiveFiles),
        remote_urls_(s.RemoteUrls) {
    const std::string scheme = SchemeOf(raw_page_url);
    std::optional<WebAddress> page;
    if (IsWebScheme(scheme) || scheme == "file") page = ParseWebAddress(raw_page_url);
    if (page) {
      kind_ = page->scheme == "file" ? PageKind::kFile : PageKind::kWeb;
      base_address_ = *page;
      if (auto href = FirstBaseHref(text)) {
        if (auto base = ResolveWebAddress(*page, *href)) base_address_ = *base;
      }
      if (kind_ == PageKind::kFile) {
        std::string path = FilePathOfAddress(*page);
        size_t slash = path.find_last_of("/\\");
        if (slash != std::string::npos && IsAnchoredLocalPath(path)) {
          files_.SetPageFolder(path.substr(0, slash + 1));
        }
      }
    } else {
      base_ = platform::DirectoryPart(state_.PageUrl);
      const std::string& u = state_.PageUrl;
      const bool drive = u.size() >= 2 && u[1] == ':' && u[0] >= 'a' && u[0] <= 'z';
      if (drive || platform::StartsWith(u, "\\\\")) {
        kind_ = PageKind::kLocalPath;
        files_.SetPageFolder(base_);
      }
    }
  }

  void Visit(html::Tag& tag) { VisitAttributes(tag, *this); }

  void Act(html::Params& params, int index, const AttributeParam& a, Role role) {
    switch (role) {
      case Role::kPicture:
        Rewrite(params, index, a, Apply(ResolvePicture(a.value)));
        break;
      case Role::kStyleSheet: {
        Outcome o = ResolvePicture(a.value);
        if (o.kind == Outcome::kRemote) QueueStyleSheet(o.address);
        Rewrite(params, index, a, Apply(std::move(o)));
        break;
      }
      case Role::kSrcset:
        RewriteSrcset(params, index, a);
        break;
      case Role::kStyle: {
        std::string css = RewriteCss(a.value, nullptr);
        if (css != a.value) params.Put(index, RewrittenAttribute(a.name, css, a.tail));
        break;
      }
      case Role::kLink:
        CompleteLink(params, index, a);
        break;
      case Role::kBase:
      case Role::kNone:
        break;
    }
  }

  // The text of a <style> element or a style attribute with its references resolved against
  // the page; or, when sheet is given, the text of the style sheet at that address.
  std::string RewriteCss(std::string_view css, const WebAddress* sheet) {
    return RewriteCssReferences(css, [&](const CssReference& ref) -> std::optional<std::string> {
      Outcome o =
          sheet != nullptr ? ResolveWeb(*sheet, ref.address, false) : ResolvePicture(ref.address);
      if (ref.import && o.kind == Outcome::kRemote) QueueStyleSheet(o.address);
      o = Apply(std::move(o));
      if (o.kind == Outcome::kLeave) return std::nullopt;
      return o.written;
    });
  }

  // Reads every cached style sheet met so far, and those they import, once each, and collects
  // what they refer to. The sheets themselves are rewritten by the second pass.
  void CollectFromStyleSheets() {
    for (size_t q = 0; q < sheets_.size(); ++q) {
      const std::string address = sheets_[q];
      auto sheet = ParseWebAddress(address);
      if (!sheet) continue;
      const std::string file = platform::Trim(CachedFileName(address));
      if (file.empty()) continue;
      if (auto css = ReadStyleSheet(file)) RewriteCss(*css, &*sheet);
    }
  }

 private:
  Outcome ResolvePicture(const std::string& value) {
    if (kind_ == PageKind::kWeb || kind_ == PageKind::kFile) {
      return ResolveWeb(base_address_, value, kind_ == PageKind::kFile);
    }
    return ResolvePath(value);
  }

  // A reference of a web or file: page, or of a style sheet, against base. Only a file: page
  // may name local files; elsewhere file: addresses are left alone.
  Outcome ResolveWeb(const WebAddress& base, const std::string& value, bool local_allowed) {
    Outcome o;
    if (IsBlankText(value) || LeftAsWritten(value)) return o;
    const std::string scheme = SchemeOf(value);
    if (!scheme.empty() && !IsSpecialScheme(scheme)) return o;
    auto resolved = ResolveWebAddress(base, value);
    if (!resolved) return o;
    if (IsWebScheme(resolved->scheme)) {
      o.kind = Outcome::kRemote;
      o.address = resource_match_.Find(*resolved, &o.key);
      o.written = o.address;
      if (resolved->has_fragment) o.written += "#" + resolved->fragment;
    } else if (resolved->scheme == "file" && local_allowed) {
      std::string path = FilePathOfAddress(*resolved);
      if (!path.empty() && IsAnchoredLocalPath(path) && files_.Allowed(path)) {
        o.kind = Outcome::kLocal;
        o.address = o.written = path;
      } else {
        o.kind = Outcome::kRewrite;
        o.written = resolved->Href();
      }
    }
    return o;
  }

  // A reference of a drive-letter, UNC or other page, by the path rules.
  Outcome ResolvePath(const std::string& value) {
    Outcome o;
    if (LeftAsWritten(value)) return o;
    std::string v = value;
    if (int k = resources_.FirstContaining(v); k >= 0) v = state_.ResourceUrls[k];
    if (kind_ == PageKind::kLocalPath) {
      for (const std::string& candidate : {v, base_ + v}) {
        if (IsAnchoredLocalPath(candidate) && files_.Allowed(candidate)) {
          o.kind = Outcome::kLocal;
          o.address = o.written = candidate;
          return o;
        }
      }
    }
    o.kind = Outcome::kRemote;
    o.address = o.written = v;
    return o;
  }

  // Records what an outcome collects; the outcome keeps only what it writes.
  Outcome Apply(Outcome o) {
    if (o.kind == Outcome::kLocal)
      archive_files_.AddOnce(state_.ArchiveFiles, std::move(o.address));
    if (o.kind == Outcome::kRemote) {
      remote_urls_.AddOnce(state_.RemoteUrls, std::move(o.address), std::move(o.key));
    }
    return o;
  }

  static void Rewrite(html::Params& params, int index, const AttributeParam& a, const Outcome& o) {
    if (o.kind != Outcome::kLeave) params.Put(index, RewrittenAttribute(a.name, o.written, a.tail));
  }

  void RewriteSrcset(html::Params& params, int index, const AttributeParam& a) {
    std::vector<SrcsetCandidate> candidates = ParseSrcset(a.value);
    bool changed = false;
    for (auto& c : candidates) {
      Outcome o = Apply(ResolvePicture(c.url));
      if (o.kind == Outcome::kLeave || o.written == c.url) continue;
      c.url = o.written;
      changed = true;
    }
    if (changed) params.Put(index, RewrittenAttribute(a.name, SrcsetText(candidates), a.tail));
  }

  void CompleteLink(html::Params& params, int index, const AttributeParam& a) {
    if (LeftAsWritten(a.value)) return;
    std::string v = a.value;
    if (kind_ == PageKind::kWeb || kind_ == PageKind::kFile) {
      if (IsBlankText(v)) return;
      auto resolved = ResolveWebAddress(base_address_, v);
      if (!resolved) return;
      v = IsWebScheme(resolved->scheme) ? link_match_.Find(*resolved) : resolved->WithoutFragment();
      if (resolved->has_fragment) v += "#" + resolved->fragment;
    } else if (int k = links_.FirstEndingWith(v); k >= 0) {
      v = state_.LinkUrls[k];
    }
    params.Put(index, RewrittenAttribute("href", v, a.tail));
  }

  void QueueStyleSheet(const std::string& address) {
    if (sheet_keys_.insert(ResourceKey(address)).second) sheets_.push_back(address);
  }

  CollectorState& state_;
  PageKind kind_ = PageKind::kOther;
  WebAddress base_address_;  // web and file: pages: the document's base address
  std::string base_;         // other pages: the directory part of the page address
  AddressIndex resources_;
  AddressIndex links_;
  AddressMatch resource_match_;
  AddressMatch link_match_;
  ResourceSet archive_files_;
  ResourceSet remote_urls_;
  LocalFiles files_;
  std::vector<std::string> sheets_;  // style sheet addresses, in the order met
  std::unordered_set<std::string> sheet_keys_;
};

// Whether a parameter of a base element is the href a browser would take as the base.
bool IsBaseHref(const std::string& p) {
  const AttributeParam a = ParseAttributeParam(p);
  return a.has_value && a.name == "href";
}

// LastIndexWhere query numbers: 0 and 1 are FlagsOf's.
constexpr int kBaseHrefQuery = 2;

// The second pass: every reference the first pass collected as remote, whose file the cache
// holds, now names the entry the file will be stored under.
class SecondPass {
 public:
  explicit SecondPass(CollectorState& s) : state_(s) {
    for (int i = 0; i < s.RemoteUrls.Count(); ++i) {
      auto key = position_.emplace(ResourceKey(s.RemoteUrls[i]), i).first;
      exact_.emplace(s.RemoteUrls[i], key->second);
    }
    rewritten_.assign(s.RemoteUrls.Count(), false);
  }

  void Visit(html::Tag& tag) {
    if (VisitAttributes(tag, *this) != TagKind::kBase) return;
    // The stored page names its pictures by entry names beside it; a base would send them
    // away. Every href goes, since a browser takes the first of several. Asking first keeps a
    // run of overlapping base tags linear: once the first has lost its hrefs, the others find
    // none (the answer for the rest they share is remembered).
    html::Params& params = tag.Params();
    if (params.LastIndexWhere(kBaseHrefQuery, IsBaseHref) >= 0) params.DeleteWhere(IsBaseHref);
  }

  void Act(html::Params& params, int index, const AttributeParam& a, Role role) {
    switch (role) {
      case Role::kPicture:
      case Role::kStyleSheet:
        if (auto entry = Redirect(a.value, role == Role::kStyleSheet)) {
          params.Put(index, RewrittenAttribute(a.name, *entry, a.tail));
        }
        break;
      case Role::kSrcset: {
        std::vector<SrcsetCandidate> candidates = ParseSrcset(a.value);
        bool changed = false;
        for (auto& c : candidates) {
          if (auto entry = Redirect(c.url, false)) {
            c.url = *entry;
            changed = true;
          }
        }
        if (changed) params.Put(index, RewrittenAttribute(a.name, SrcsetText(candidates), a.tail));
        break;
      }
      case Role::kStyle: {
        std::string css = RewriteCss(a.value);
        if (css != a.value) params.Put(index, RewrittenAttribute(a.name, css, a.tail));
        break;
      }
      case Role::kBase:
      case Role::kLink:
      case Role::kNone:
        break;
    }
  }

  // A <style> element's text or a style attribute, its references pointing at entry names.
  std::string RewriteCss(std::string_view css) {
    return RewriteCssReferences(
        css, [&](const CssReference& ref) { return Redirect(ref.address, ref.import); });
  }

  // Writes every style sheet met so far (and those they import) again, each once, with its own
  // references pointing at entry names.
  void RewriteStyleSheets() {
    while (!pending_sheets_.empty()) {
      int k = pending_sheets_.back();
      pending_sheets_.pop_back();
      RewriteStyleSheet(k);
    }
  }

 private:
  // The entry name (with the fragment) for a collected, cached reference, or nullopt.
  std::optional<std::string> Redirect(const std::string& value, bool style_sheet) {
    // The page mostly holds the collected spelling itself: found without parsing it again.
    int k;
    if (auto same = exact_.find(value); same != exact_.end()) {
      k = same->second;
    } else if (auto it = position_.find(ResourceKey(value)); it != position_.end()) {
      k = it->second;
    } else {
      return std::nullopt;
    }
    if (!Cached(k)) return std::nullopt;
    if (style_sheet && !rewritten_[k]) pending_sheets_.push_back(k);
    return state_.CacheEntryNames[k] + FragmentOf(value);
  }

  bool Cached(int k) {
    // The cache lists are built from RemoteUrls; if they no longer line up, leave the reference.
    if (k >= state_.CacheFiles.Count() || k >= state_.CacheEntryNames.Count()) return false;
    const std::string& file = state_.CacheFiles[k];
    auto it = exists_.find(file);
    if (it == exists_.end()) it = exists_.emplace(file, platform::FileExists(file)).first;
    return it->second;
  }

  void RewriteStyleSheet(int k) {
    if (rewritten_[k]) return;
    rewritten_[k] = true;
    auto sheet = ParseWebAddress(state_.RemoteUrls[k]);
    auto css = ReadStyleSheet(state_.CacheFiles[k]);
    if (!sheet || !css) return;
    auto rewrite = [&](const CssReference& ref) -> std::optional<std::string> {
      if (LeftAsWritten(ref.address)) return std::nullopt;
      auto resolved = ResolveWebAddress(*sheet, ref.address);
      if (!resolved || !IsWebScheme(resolved->scheme)) return std::nullopt;
      if (auto entry = Redirect(resolved->Href(), ref.import)) return entry;
      return resolved->Href();  // not stored: the full address still works online
    };
    const std::string out = RewriteCssReferences(*css, rewrite);
    const std::string path = WriteTempFile(out, platform::ExtensionPart(state_.CacheEntryNames[k]));
    while (state_.RewrittenFiles.Count() < state_.CacheFiles.Count()) state_.RewrittenFiles.Add("");
    state_.RewrittenFiles.Put(k, path);
  }

  CollectorState& state_;
  std::unordered_map<std::string, int> position_;  // ResourceKey -> first position
  std::unordered_map<std::string, int> exact_;     // item text -> position_ of its key
  std::unordered_map<std::string, bool> exists_;
  std::vector<bool> rewritten_;
  std::vector<int> pending_sheets_;
};

template <typename Pass>
std::string RewriteTags(std::string text, Pass& pass) {
  auto parser = std::make_unique<html::HtmlParser>();
  parser->SetSource(std::move(text));
  // The tag is rewritten once after the pass has changed any of its parameters, not once per
  // parameter: overlapping tags can each hold most of the page.
  while (parser->NextTag()) {
    html::Tag& tag = *parser->Tag();
    tag.BeginUpdate();
    pass.Visit(tag);
    tag.EndUpdate();  // after a failure the parser, and the tag with it, is dropped unchanged
  }
  return parser->TakeSource();
}

}  // namespace

std::string NormalisedPageUrl(std::string_view page_url) {
  std::string url = platform::LowerCase(platform::Trim(page_url));
  for (std::string_view prefix : {"/", "file:///", "file://"}) {
    if (platform::StartsWith(url, prefix)) url.erase(0, prefix.size());
  }
  return url;
}

bool HasOwnHtmlElement(const platform::StringList& html_memo) {
  for (const auto& line : html_memo) {
    if (OpeningFinder(line, "html").NextFrom(0) != std::string_view::npos) return true;
  }
  return false;
}

void ResolveReferences(CollectorState& state, platform::StringList& html_memo) {
  const std::string raw_page_url = platform::Trim(state.PageUrl);
  state.PageUrl = NormalisedPageUrl(state.PageUrl);
  std::string text = MemoText(html_memo);
  FirstPass pass(state, raw_page_url, text);
  text = RewriteTags(std::move(text), pass);
  text = RewriteStyleElements(std::move(text),
                              [&](std::string_view css) { return pass.RewriteCss(css, nullptr); });
  pass.CollectFromStyleSheets();
  html_memo.SetText(text);
  BuildCacheLists(state);
}

void BuildCacheLists(CollectorState& state) {
  state.CacheFiles.Clear();
  state.CacheEntryNames.Clear();
  state.RewrittenFiles.Clear();
  for (const auto& url : state.RemoteUrls) {
    std::string file = platform::Trim(CachedFileName(url));
    state.CacheFiles.Add(platform::LowerCase(file));
    state.CacheEntryNames.Add(FreshGuidString() + platform::ExtensionPart(file));
  }
}

std::string CachedFileName(std::string_view url) {
  // Browsers refuse addresses longer than 2 MiB (Chromium's limit), so no cache holds one: such
  // an address is not looked up. Shorter ones are looked up as always.
  if (url.size() > kMaxCachedAddressBytes) return {};
  const std::string address(url);
  uint32_t size = 0;
  platform::GetUrlCacheEntryInfoExA(address.c_str(), nullptr, &size, nullptr, nullptr, nullptr, 0);
  if (platform::UrlCacheLastError() != platform::kErrorInsufficientBuffer ||
      size < sizeof(platform::UrlCacheEntryInfo)) {
    return {};
  }
  // uint64_t elements keep the record's pointers aligned.
  auto buffer = std::make_unique<uint64_t[]>(size / sizeof(uint64_t) + 1);
  auto* info = reinterpret_cast<platform::UrlCacheEntryInfo*>(buffer.get());
  if (!platform::GetUrlCacheEntryInfoExA(address.c_str(), info, &size, nullptr, nullptr, nullptr,
                                         0)) {
    return {};
  }
  return info->lpszLocalFileName != nullptr ? std::string(info->lpszLocalFileName) : std::string();
}

std::string WritePageFile(const platform::StringList& html_memo) {
  // Written line by line through a buffer rather than joined first: pages can be large.
  const std::string path = TempFolder() + FreshGuidString() + kPageFileExtension;
  platform::File file = platform::File::Create(path);
  constexpr size_t kChunk = 1 << 16;
  std::string buffer;
  buffer.reserve(kChunk);
  auto write = [&](std::string_view bytes) { WriteAll(file, bytes, path); };
  for (const auto& line : html_memo) {
    if (buffer.size() + line.size() + 2 > kChunk) {
      write(buffer);
      buffer.clear();
    }
    if (line.size() + 2 > kChunk) {
      write(line);
    } else {
      buffer += line;
    }
    buffer += "\r\n";
  }
  write(buffer);
  file.Close();
  return path;
}

std::string PrepareFullPage(CollectorState& state, platform::StringList& html_memo) {
  SecondPass pass(state);
  std::string text = RewriteTags(MemoText(html_memo), pass);
  text = RewriteStyleElements(std::move(text),
                              [&](std::string_view css) { return pass.RewriteCss(css); });
  pass.RewriteStyleSheets();
  html_memo.SetText(text);
  const std::string path = WritePageFile(html_memo);
  state.ArchiveFiles.Insert(0, path);
  return path;
}

}  // namespace scoop::collector
