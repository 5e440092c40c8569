// The tag scanner and both localisation passes over arbitrary HTML.
//
// The first byte of the input steers which tags get edited; the rest is the page. While the
// scanner steps, every report must agree with its text: "<" at the tag's start, ">" at its end,
// TextBefore exactly the run before the tag. An edit must rewrite only the bytes between that
// tag's brackets; everything else, and the whole text when nothing is edited, survives byte for
// byte. The passes then run as the dialog runs them, over a small site with local pictures and
// a browser cache, and the page file they write must hold the rewritten lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "collector/collector_state.h"
#include "collector/localisation.h"
#include "fuzz_support.h"
#include "html/html_parser.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/paths.h"

namespace scoop::fuzz {
using namespace scoop::platform;
using namespace scoop::collector;
namespace {

// A tiny generator so the edits depend on the input and nothing else.
struct Steer {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  }
};

void CheckReports(html::HtmlParser& parser, bool found) {
  const std::string src = parser.Source();
  const int64_t n = static_cast<int64_t>(src.size());
  const int64_t start = parser.TagStart();
  int64_t text_end = n;
  if (found) {
    FUZZ_CHECK(parser.Tag() != nullptr);
    FUZZ_CHECK(start >= 1 && parser.TagLength() >= 2 && start + parser.TagLength() - 1 <= n);
    FUZZ_CHECK(src[start - 1] == '<');
    FUZZ_CHECK(src[start + parser.TagLength() - 2] == '>');
    text_end = start - 1;
  } else {
    FUZZ_CHECK(parser.Tag() == nullptr);
  }
  const int64_t text_start = parser.TextStart();
  std::string expected;
  if (text_end >= text_start && text_start >= 1) {
    expected = src.substr(text_start - 1, text_end - text_start + 1);
  }
  FUZZ_CHECK(parser.TextBefore() == expected);
}

// Edits the current tag one way or another and checks that only its markup changed.
void EditTag(html::HtmlParser& parser, Steer& steer) {
  const std::string before = parser.Source();
  const int64_t start = parser.TagStart();
  const int64_t length = parser.TagLength();
  html::Tag& tag = *parser.Tag();
  html::Params& params = tag.Params();
  switch (steer.Next() % 5) {
    case 4:
      // A rewritten value may bring brackets and quotes of its own, as page values do. Copying
      // a parameter can double the tag, so the text is kept from growing without end.
      if (params.Count() > 0 && before.size() < 16384) {
        params.Add(params[0] + "<\"'");
      } else {
        params.Add("src=\"<a>\"");
      }
      break;
    case 0:
      params.Add("src=\"x y.gif\"");
      break;
    case 1:
      if (params.Count() > 0) {
        params.Put(static_cast<int>(steer.Next() % params.Count()), "href=\"a\"");
      } else {
        params.Add("nowrap");
      }
      break;
    case 2:
      if (params.Count() > 0) {
        params.Delete(static_cast<int>(steer.Next() % params.Count()));
      } else {
        params.Add("");
      }
      break;
    default:
      params.Clear();
      params.Add("width=3");
      break;
  }
  const std::string markup = tag.Markup();
  const std::string after = parser.Source();
  FUZZ_CHECK(parser.TagStart() == start);
  FUZZ_CHECK(parser.TagLength() == static_cast<int64_t>(markup.size()) + 2);
  FUZZ_CHECK(after == before.substr(0, start) + markup + before.substr(start + length - 2));
}

void ScanAndEdit(const std::string& page, uint8_t steer_byte) {
  html::HtmlParser parser;
  parser.SetSource(page);
  CheckReports(parser, false);
  Steer steer{steer_byte};
  bool edited = false;
  int64_t last_start = 0;
  for (size_t steps = 0;; ++steps) {
    // Every step moves on past the last tag's "<", so the scan must end.
    FUZZ_CHECK(steps <= parser.Source().size() + 2);
    const bool found = parser.NextTag();
    CheckReports(parser, found);
    if (!found) break;
    FUZZ_CHECK(parser.TagStart() > last_start);
    last_start = parser.TagStart();
    if (steer_byte != 0 && steer.Next() % 3 == 0) {
      EditTag(parser, steer);
      CheckReports(parser, true);
      edited = true;
    }
  }
  FUZZ_CHECK(!parser.NextTag());
  if (!edited) FUZZ_CHECK(parser.Source() == page);
  const std::string final_source = parser.Source();
  FUZZ_CHECK(parser.TakeSource() == final_source);
  FUZZ_CHECK(parser.Source().empty() && parser.Tag() == nullptr);
}

void SetUpSite() {
  const fs::path root = ScratchDir() / "site";
  fs::create_directories(root / "pic");
  fs::create_directories(root / "cache");
  fs::create_directories(ScratchDir() / "tmp");
  WriteFileBytes(root / "a.gif", "GIF89a");
  WriteFileBytes(root / "pic" / "b.png", "PNG");
  WriteFileBytes(root / "cache" / "c.gif", "GIF89a");
  WriteFileBytes(root / "cache" / "index",
                 "http://example.com/img/c.gif\tc.gif\nhttp://example.com/d.jpg\tmissing.jpg\n");
  ::setenv("SCOOP_DRIVE_C", root.c_str(), 1);
  ::setenv("SCOOP_URL_CACHE", (root / "cache").c_str(), 1);
  ::setenv("TMPDIR", (ScratchDir() / "tmp").c_str(), 1);
}

void Localise(const std::string& page, uint8_t steer_byte) {
  CollectorState state;
  state.PageUrl = (steer_byte & 1) ? "file:///C:\\page.htm" : "http://example.com/dir/page.htm";
  state.ResourceUrls.Add("http://example.com/img/c.gif");
  state.ResourceUrls.Add("C:\\pic\\b.png");
  state.LinkUrls.Add("http://example.com/dir/next.htm");
  StringList memo;
  memo.SetText(page);
  ResolveReferences(state, memo);
  FUZZ_CHECK(state.CacheFiles.Count() == state.RemoteUrls.Count());
  FUZZ_CHECK(state.CacheEntryNames.Count() == state.RemoteUrls.Count());
  for (const auto& f : state.ArchiveFiles) FUZZ_CHECK(FileExists(f));

  const int files_before = state.ArchiveFiles.Count();
  const std::string path = PrepareFullPage(state, memo);
  FUZZ_CHECK(state.ArchiveFiles.Count() == files_before + 1 && state.ArchiveFiles[0] == path);
  std::string expected;
  for (const auto& line : memo) expected += line + "\r\n";
  const fs::path host = HostPath(path);
  FUZZ_CHECK(ReadFileBytes(host) == expected);
  fs::remove(host);
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop::fuzz;
  static const bool ready = (SetUpSite(), true);
  (void)ready;
  if (size == 0) return 0;
  const uint8_t steer_byte = data[0];
  const std::string page(reinterpret_cast<const char*>(data) + 1, size - 1);
  ScanAndEdit(page, steer_byte);
  Localise(page, steer_byte);
  return 0;
}
