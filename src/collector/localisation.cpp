#include "collector/localisation.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "collector/address_index.h"
#include "html/html_parser.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/text.h"
#include "platform/url_cache.h"

namespace scoop {

namespace {

constexpr char kPageFileExtension[] = ".htm";

// Tag names are tested by substring, so "tbody" counts as "body" and "svgimg" as "img".
constexpr std::string_view kPictureTag = "img";
constexpr std::string_view kBodyTag = "body";
constexpr std::string_view kLinkTag = "a";
constexpr std::string_view kSrc = "src";
constexpr std::string_view kBackground = "background";
constexpr std::string_view kHref = "href";

std::string TagName(const html::Tag& tag) { return LowerCase(Trim(tag.RawName())); }

// Membership without regard to ASCII letter case, kept beside a StringList so that adding each
// of thousands of addresses once does not rescan the list every time.
class CaseInsensitiveSet {
 public:
  explicit CaseInsensitiveSet(const StringList& seed) {
    for (const auto& item : seed) keys_.insert(LowerCase(item));
  }
  // Adds value to list unless an equal item is there already.
  void AddOnce(StringList& list, const std::string& value) {
    if (keys_.insert(LowerCase(value)).second) list.Add(value);
  }

 private:
  std::unordered_set<std::string> keys_;
};

// Whether files exist, asked of the file system once per name during one pass. Overlapping tags
// (a page with many "<" before its next ">") make a pass meet the same reference again and
// again; without the memory each meeting would cost file system lookups.
class KnownFiles {
 public:
  bool Exists(const std::string& name) {
    auto it = known_.find(name);
    if (it == known_.end()) it = known_.emplace(name, FileExists(name)).first;
    return it->second;
  }

 private:
  std::unordered_map<std::string, bool> known_;
};

// Everything the first pass needs while it walks the tags.
struct FirstPass {
  CollectorState& state;
  std::string base;
  AddressIndex resources;
  AddressIndex links;
  CaseInsensitiveSet archive_files;
  CaseInsensitiveSet remote_urls;
  KnownFiles files;

  explicit FirstPass(CollectorState& s)
      : state(s),
        resources(s.ResourceUrls),
        links(s.LinkUrls),
        archive_files(s.ArchiveFiles),
        remote_urls(s.RemoteUrls) {}

  void ResolvePicture(html::Params& params, int index, const std::string& p,
                      std::string_view word) {
    std::string value = AttributeValue(p);
    if (int k = resources.FirstContaining(value); k >= 0) value = state.ResourceUrls[k];
    std::string candidate = files.Exists(value) ? value : base + value;
    if (files.Exists(candidate)) {
      archive_files.AddOnce(state.ArchiveFiles, candidate);
      params.Put(index, RewrittenAttribute(word, candidate));
    } else {
      params.Put(index, RewrittenAttribute(word, value));
      remote_urls.AddOnce(state.RemoteUrls, value);
    }
  }

  void CompleteLink(html::Params& params, int index, const std::string& p) {
    std::string value = AttributeValue(p);
    if (int k = links.FirstEndingWith(value); k >= 0) value = state.LinkUrls[k];
    params.Put(index, RewrittenAttribute(kHref, value));
  }

  void Visit(html::Tag& tag) {
    const std::string name = TagName(tag);
    html::Params& params = tag.Params();
    if (name.find(kPictureTag) != std::string::npos) {
      for (int i = 0; i < params.Count(); ++i) {
        std::string p = Trim(params[i]);
        // "src" at the first or second character: src=..., and also e.g. a stray quote before it.
        size_t at = LowerCase(p).find(kSrc);
        if (at == 0 || at == 1) ResolvePicture(params, i, p, kSrc);
      }
    }
    if (name.find(kBodyTag) != std::string::npos) {
      for (int i = 0; i < params.Count(); ++i) {
        std::string p = Trim(params[i]);
        if (StartsWith(LowerCase(p), kBackground)) ResolvePicture(params, i, p, kBackground);
      }
    }
    if (name == kLinkTag) {
      for (int i = 0; i < params.Count(); ++i) {
        std::string p = Trim(params[i]);
        if (StartsWith(LowerCase(p), kHref)) CompleteLink(params, i, p);
      }
    }
  }
};

// The second pass's rewrite of one picture reference: to the cached picture's entry name when
// the first pass found it remote and the cache holds it; otherwise left as it is.
struct SecondPass {
  CollectorState& state;
  std::unordered_map<std::string, int> remote_position;  // lower-case address -> first position
  KnownFiles files;

  explicit SecondPass(CollectorState& s) : state(s) {
    for (int i = 0; i < s.RemoteUrls.Count(); ++i) {
      remote_position.emplace(LowerCase(s.RemoteUrls[i]), i);
    }
  }

  void Redirect(html::Params& params, int index, const std::string& p, std::string_view word) {
    auto it = remote_position.find(LowerCase(AttributeValue(p)));
    if (it == remote_position.end()) return;
    const int k = it->second;
    // The cache lists are built from RemoteUrls; if they no longer line up, leave the picture.
    if (k >= state.CacheFiles.Count() || k >= state.CacheEntryNames.Count()) return;
    if (!files.Exists(state.CacheFiles[k])) return;
    params.Put(index, RewrittenAttribute(word, state.CacheEntryNames[k]));
  }

  void Visit(html::Tag& tag) {
    const std::string name = TagName(tag);
    html::Params& params = tag.Params();
    if (name.find(kPictureTag) != std::string::npos) {
      for (int i = 0; i < params.Count(); ++i) {
        std::string p = Trim(params[i]);
        if (StartsWith(LowerCase(p), kSrc)) Redirect(params, i, p, kSrc);
      }
    }
    if (name.find(kBodyTag) != std::string::npos) {
      for (int i = 0; i < params.Count(); ++i) {
        std::string p = Trim(params[i]);
        if (StartsWith(LowerCase(p), kBackground)) Redirect(params, i, p, kBackground);
      }
    }
  }
};

template <typename Pass>
std::string RewriteTags(const StringList& html_memo, Pass& pass) {
  auto parser = std::make_unique<html::HtmlParser>();
  parser->SetSource(MemoText(html_memo));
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

std::string AttributeValue(std::string_view p) {
  size_t eq = p.find('=');
  if (eq != std::string_view::npos) p.remove_prefix(eq + 1);
  std::string value = Trim(p);
  if (!value.empty() && value[0] == '"') {
    size_t close = value.find('"', 1);
    value = close == std::string::npos ? std::string() : value.substr(1, close - 1);
  }
  return value;
}

std::string RewrittenAttribute(std::string_view word, std::string_view value) {
  std::string out;
  out.reserve(word.size() + value.size() + 3);
  out += word;
  out += "=\"";
  out += value;
  out += '"';
  return out;
}

std::string NormalisedPageUrl(std::string_view page_url) {
  std::string url = LowerCase(Trim(page_url));
  for (std::string_view prefix : {"/", "file:///", "file://"}) {
    if (StartsWith(url, prefix)) url.erase(0, prefix.size());
  }
  return url;
}

void ResolveReferences(CollectorState& state, StringList& html_memo) {
  state.PageUrl = NormalisedPageUrl(state.PageUrl);
  FirstPass pass(state);
  pass.base = DirectoryPart(state.PageUrl);
  html_memo.SetText(RewriteTags(html_memo, pass));
  BuildCacheLists(state);
}

void BuildCacheLists(CollectorState& state) {
  state.CacheFiles.Clear();
  state.CacheEntryNames.Clear();
  for (const auto& url : state.RemoteUrls) {
    std::string file = Trim(CachedFileName(url));
    state.CacheFiles.Add(LowerCase(file));
    state.CacheEntryNames.Add(FreshGuidString() + ExtensionPart(file));
  }
}

std::string CachedFileName(std::string_view url) {
  const std::string address(url);
  uint32_t size = 0;
  GetUrlCacheEntryInfoExA(address.c_str(), nullptr, &size, nullptr, nullptr, nullptr, 0);
  if (UrlCacheLastError() != kErrorInsufficientBuffer || size < sizeof(UrlCacheEntryInfo)) {
    return {};
  }
  // uint64_t elements keep the record's pointers aligned.
  auto buffer = std::make_unique<uint64_t[]>(size / sizeof(uint64_t) + 1);
  auto* info = reinterpret_cast<UrlCacheEntryInfo*>(buffer.get());
  if (!GetUrlCacheEntryInfoExA(address.c_str(), info, &size, nullptr, nullptr, nullptr, 0)) {
    return {};
  }
  return info->lpszLocalFileName != nullptr ? std::string(info->lpszLocalFileName) : std::string();
}

std::string WritePageFile(const StringList& html_memo) {
  const std::string path = TempFolder() + FreshGuidString() + kPageFileExtension;
  const std::string text = html_memo.Text();
  File file = File::Create(path);
  if (file.Write(text.data(), text.size()) != text.size()) {
    throw EWriteError(std::string(kSWriteError) + " (" + path + ")");
  }
  file.Close();
  return path;
}

std::string PrepareFullPage(CollectorState& state, StringList& html_memo) {
  SecondPass pass(state);
  html_memo.SetText(RewriteTags(html_memo, pass));
  const std::string path = WritePageFile(html_memo);
  state.ArchiveFiles.Insert(0, path);
  return path;
}

}  // namespace scoop
