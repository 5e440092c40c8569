#include "collector/localisation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "collector/collector_state.h"
#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/paths.h"
#include "platform/temp.h"
#include "platform/text.h"
#include "platform/url_cache.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::collector {
using namespace scoop::platform;
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// String rules

TEST(LocalisationRulesTest, PageUrlAndResourceLines) {
  struct {
    const char* page;
    const char* normalised;
  } pages[] = {
      {"file:///C:/Site/index.htm", "c:/site/index.htm"},
      {"  C:\\Site\\index.htm ", "c:\\site\\index.htm"},
      {"FILE://server/x.htm", "server/x.htm"},
      {"/file:///d:/x.htm", "d:/x.htm"},
      {"http://Example.org/a/b.htm", "http://example.org/a/b.htm"},
  };
  for (const auto& c : pages) EXPECT_EQ(NormalisedPageUrl(c.page), c.normalised) << c.page;

  struct {
    const char* line;
    const char* cleaned;
  } lines[] = {
      {"file:///C:/Pages/a.htm", "C:/Pages/a.htm"},
      {"FILE://server/x.gif", "server/x.gif"},
      {"/images/b.gif", "images/b.gif"},
      {" http://x/a.gif ", " http://x/a.gif "},
      {"", ""},
  };
  for (const auto& c : lines) EXPECT_EQ(CleanResourceUrl(c.line), c.cleaned) << c.line;
}

// ---------------------------------------------------------------------------------------------
// The passes, on a drive C: mapped to a scratch folder, with a URL cache and a temp folder of
// their own.

class LocalisationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"c", "cache", "tmp"}) fs::create_directories(root_ / dir);
  }

  void MakeFile(const fs::path& path, const std::string& text = "x") {
    testing::WriteFileBytes(path, text);
  }
  std::string Cache(const std::string& url, const std::string& name) {
    MakeFile(root_ / "cache-src" / name, "picture " + url);
    return UrlCacheAdd(url, (root_ / "cache-src" / name).string());
  }

  // Runs the first pass over a page given as one text and returns the rewritten text.
  std::string FirstPass(const std::string& page_url, const std::string& html) {
    state_.PageUrl = page_url;
    memo_.SetText(html);
    ResolveReferences(state_, memo_);
    return MemoText(memo_);
  }

  testing::TestDir temp_;
  const fs::path root_ = temp_.path();
  testing::ScopedEnv drive_{"SCOOP_DRIVE_C", (root_ / "c").string()};
  testing::ScopedEnv cache_{"SCOOP_URL_CACHE", (root_ / "cache").string()};
  testing::ScopedEnv tmp_{"TMPDIR", (root_ / "tmp").string()};
  CollectorState state_;
  StringList memo_;
};

TEST_F(LocalisationTest, FilePageResolvesLikeABrowser) {
  MakeFile(root_ / "c" / "Site" / "pic" / "a.gif");
  std::string out = FirstPass("file:///C:/Site/index.htm",
                              "<img src=pic/a.gif><img src='../Site/PIC/A.GIF'>"
                              "<img src=missing.gif><img src=http://x.org/a.gif>");
  EXPECT_EQ(state_.PageUrl, "c:/site/index.htm");
  EXPECT_EQ(out,
            "<img src=\"C:/Site/pic/a.gif\"><img src=\"C:/Site/PIC/A.GIF\">"
            "<img src=\"file:///C:/Site/missing.gif\"><img src=\"http://x.org/a.gif\">");
  // The same file under another spelling is added once; a missing one is not a remote picture.
  EXPECT_EQ(state_.ArchiveFiles.Items(), std::vector<std::string>{"C:/Site/pic/a.gif"});
  EXPECT_EQ(state_.RemoteUrls.Items(), std::vector<std::string>{"http://x.org/a.gif"});
}

TEST_F(LocalisationTest, BackslashAddressFindsLocalFilesInAnyLetterCase) {
  MakeFile(root_ / "c" / "Site" / "PIC" / "A.GIF");
  MakeFile(root_ / "c" / "Site" / "bg.png");
  std::string out = FirstPass("C:\\Site\\index.htm",
                              "<body background=bg.png><IMG alt=x SRC=pic/a.gif>"
                              "<img src='pic/A.gif'><img src=\"PIC/a.GIF\"><img src=no.gif>");
  EXPECT_EQ(out,
            "<body background=\"c:\\site\\bg.png\">"
            "<IMG alt=x src=\"c:\\site\\pic/a.gif\">"
            "<img src=\"c:\\site\\pic/A.gif\">"  // single quotes give the bare value too
            "<img src=\"c:\\site\\PIC/a.GIF\"><img src=\"no.gif\">");
  EXPECT_EQ(state_.ArchiveFiles.Items(),
            (std::vector<std::string>{"c:\\site\\bg.png", "c:\\site\\pic/a.gif"}));
  EXPECT_EQ(state_.RemoteUrls.Items(), std::vector<std::string>{"no.gif"});
}

// Drive-letter pages keep their path rules: completion by containment, links by their ending.
TEST_F(LocalisationTest, LocalPageCompletesFromTheAddressLists) {
  state_.ResourceUrls.Add("http://x.org/page.htm");
  state_.ResourceUrls.Add("http://x.org/img/a.gif?v=2");  // first item containing a.gif wins
  state_.ResourceUrls.Add("http://x.org/img/a.gif");
  state_.LinkUrls.Add("http://b.htm/b.htm");  // b.htm first occurs in the middle: no match
  state_.LinkUrls.Add("http://w.org/d/b.htm");
  state_.LinkUrls.Add("http://w.org/d/page.htm#top");
  std::string out =
      FirstPass("C:\\Site\\page.htm",
                "<p   class=x><IMG SRC=a.gif><img dynsrc=d.avi lowsrc=l.gif xsrc=q.gif>"
                "<tbody background=tb.gif><a href=b.htm><A HREF=\"c.htm\" name=n><abbr href=z>"
                "<a hreflang=en href=c.htm><img src=\"open.gif><img src=\"data:image/gif,GIF\">"
                "<a href=#top>");
  EXPECT_EQ(out,
            "<p   class=x>"  // untouched tags stay byte for byte
            "<IMG src=\"http://x.org/img/a.gif?v=2\">"
            "<img dynsrc=d.avi lowsrc=l.gif xsrc=q.gif>"  // only src itself is a source
            "<tbody background=\"tb.gif\">"
            "<a href=\"http://w.org/d/b.htm\">"
            "<A href=\"c.htm\" name=n>"  // no match: still rewritten with double quotes
            "<abbr href=z>"
            "<a hreflang=en href=\"c.htm\">"  // hreflang is not the link
            "<img src=\"\">"                  // quoted value without closing quote
            "<img src=\"data:image/gif,GIF\">"
            "<a href=#top>");  // a place in the page stays one
  EXPECT_EQ(state_.RemoteUrls.Items(),
            (std::vector<std::string>{"http://x.org/img/a.gif?v=2", "tb.gif", ""}));
  EXPECT_TRUE(state_.ArchiveFiles.Empty());
  EXPECT_EQ(state_.CacheFiles.Count(), 3);
  EXPECT_EQ(state_.CacheEntryNames.Count(), 3);
}

TEST_F(LocalisationTest, WebPageReferencesResolveAgainstThePageAndMatchExactly) {
  state_.ResourceUrls.Add("http://x.org/dir/page.htm");
  state_.ResourceUrls.Add("http://x.org/img/banana.png");  // contains a.png: no longer taken
  state_.ResourceUrls.Add("HTTP://X.ORG/img/a.png");       // the same address as ../img/a.png
  state_.ResourceUrls.Add("http://x.org/dir/b.png?v=1&w=2");
  state_.LinkUrls.Add("http://x.org/dir/b.htm");
  std::string out = FirstPass(
      "http://x.org/dir/page.htm",
      "<img src=../img/a.png><img src='a.png'><img src=\"b.png?v=1&amp;w=2\">"
      "<img srcset=\"s1.png 1x, /s2.png 2x\"><img dynsrc=d.avi xsrc=q.gif><td background=t.gif>"
      "<img src=\"http://x.org/dir/a.png#f\"><a href=b.htm><a href=\"#top\"><a href=mailto:x@y>"
      "<a hreflang=en href=c.htm#s><img src=\"data:image/gif;base64,R0lG\">"
      "<img src=\"javascript:x()\"><img src=\"http://x.org:99999/\"><img src=\"\">");
  EXPECT_EQ(
      out,
      "<img src=\"HTTP://X.ORG/img/a.png\"><img src=\"http://x.org/dir/a.png\">"
      "<img src=\"http://x.org/dir/b.png?v=1&amp;w=2\">"
      "<img srcset=\"http://x.org/dir/s1.png 1x, http://x.org/s2.png 2x\">"
      "<img dynsrc=d.avi xsrc=q.gif><td background=\"http://x.org/dir/t.gif\">"
      "<img src=\"http://x.org/dir/a.png#f\"><a href=\"http://x.org/dir/b.htm\">"
      "<a href=\"#top\"><a href=mailto:x@y>"
      "<a hreflang=en href=\"http://x.org/dir/c.htm#s\"><img src=\"data:image/gif;base64,R0lG\">"
      "<img src=\"javascript:x()\"><img src=\"http://x.org:99999/\"><img src=\"\">");
  EXPECT_EQ(state_.RemoteUrls.Items(),
            (std::vector<std::string>{"HTTP://X.ORG/img/a.png", "http://x.org/dir/a.png",
                                      "http://x.org/dir/b.png?v=1&w=2", "http://x.org/dir/s1.png",
                                      "http://x.org/s2.png", "http://x.org/dir/t.gif"}));
  EXPECT_TRUE(state_.ArchiveFiles.Empty());
}

// Every kind of reference that names a picture or a style sheet, on a web page.
TEST_F(LocalisationTest, ElementsThatNamePicturesAndStyleSheets) {
  struct Case {
    const char* html;
    std::vector<std::string> remote;  // relative to http://x.org/
  };
  const Case cases[] = {
      {"<picture><source srcset=\"p.webp 1x\"><img src=p.png></picture>", {"p.webp", "p.png"}},
      {"<input type=IMAGE src=go.png><input type=text src=no.png>", {"go.png"}},
      {"<video poster=v.jpg src=v.mp4>", {"v.jpg"}},
      {"<div background=d.gif><body background=b.gif>", {"d.gif", "b.gif"}},
      {"<link rel=\"shortcut icon\" href=fav.ico><link rel=canonical href=c.htm>", {"fav.ico"}},
      {"<link rel=stylesheet href=a.css><link rel=\"alternate stylesheet\" href=b.css>",
       {"a.css", "b.css"}},
      {"<p style=\"background:url('bg.png')\">", {"bg.png"}},
      {"<style>body{background:url(s.png)} @import 'i.css';</style>", {"s.png", "i.css"}},
      {"<STYLE type=text/css>p{b:url(\"u.png\")}</STYLE><style>x{b:url(v.png)}",
       {"u.png", "v.png"}},
      {"<script src=s.js></script><iframe src=f.htm><embed src=e.swf>", {}},
      // Parts of the page itself stay references into the stored copy.
      {"<img src=\"#x\"><p style=\"filter:url(#f)\"><style>a{mask:url( #m)}</style>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.html);
    state_ = CollectorState{};
    FirstPass("http://x.org/", c.html);
    std::vector<std::string> expected;
    for (const auto& r : c.remote) expected.push_back("http://x.org/" + r);
    EXPECT_EQ(state_.RemoteUrls.Items(), expected);
  }
  // Values keep their attribute's word; style values are rewritten inside.
  state_ = CollectorState{};
  EXPECT_EQ(FirstPass("http://x.org/d/", "<p STYLE=\"b:url('bg.png')\"><SOURCE SRCSET=a.png>"),
            "<p style=\"b:url(http://x.org/d/bg.png)\"><SOURCE srcset=\"http://x.org/d/a.png\">");
}

TEST_F(LocalisationTest, BaseHrefDecidesAndTheStoredPageDropsIt) {
  Cache("http://cdn.example/assets/x.png", "x.png");
  std::string out = FirstPass("http://x.org/page.htm",
                              "<head><base target=_top href=\"http://cdn.example/assets/\"></head>"
                              "<img src=x.png><img src=y.png><a href=next.htm>");
  EXPECT_EQ(out,
            "<head><base target=_top href=\"http://cdn.example/assets/\"></head>"
            "<img src=\"http://cdn.example/assets/x.png\">"
            "<img src=\"http://cdn.example/assets/y.png\">"
            "<a href=\"http://cdn.example/assets/next.htm\">");
  PrepareFullPage(state_, memo_);
  EXPECT_EQ(MemoText(memo_), "<head><base target=_top></head><img src=\"" +
                                 state_.CacheEntryNames[0] +
                                 "\"><img src=\"http://cdn.example/assets/y.png\">"
                                 "<a href=\"http://cdn.example/assets/next.htm\">");
}

// A browser takes the first of several hrefs (and the first base element): the stored page keeps
// none, also where base tags overlap, or its entry names would resolve elsewhere.
TEST_F(LocalisationTest, StoredPageKeepsNoBaseHref) {
  const struct {
    const char* page;
    const char* stored;
  } cases[] = {
      {"<base href=\"http://cdn.example/a/\" HREF=\"http://other.example/\" target=_top>",
       "<base target=_top>"},
      {"<base href=http://cdn.example/a/ <base href=b/ target=_top>", "<base <base target=_top>"},
      {"<base href>", "<base href>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    state_ = CollectorState{};
    FirstPass("http://x.org/page.htm", c.page);
    PrepareFullPage(state_, memo_);
    EXPECT_EQ(MemoText(memo_), c.stored);
  }
}

// A style sheet is stored as an entry of its own, its references resolved against its own
// address and pointing at entries; sheets that import each other end.
TEST_F(LocalisationTest, StyleSheetsAndWhatTheyUseBecomeEntries) {
  MakeFile(root_ / "css-src" / "main.css",
           "@import '../other/more.css';\nbody{background:url(img/bg.png)}\n"
           "@font-face{font-family:F;src:url(/fonts/f.woff2) format('woff2')}\n"
           "p{background:url(gone.png)} q{background:url(data:image/gif,x)}");
  MakeFile(root_ / "css-src" / "more.css",
           "@import 'more.css'; @import url(../css/main.css);\nh1{background:url(p.png#frag)}"
           " h2{filter:url(#f)}");
  UrlCacheAdd("http://x.org/css/main.css", (root_ / "css-src" / "main.css").string());
  UrlCacheAdd("http://x.org/other/more.css", (root_ / "css-src" / "more.css").string());
  Cache("http://x.org/css/img/bg.png", "bg.png");
  Cache("http://x.org/fonts/f.woff2", "f.woff2");
  Cache("http://x.org/other/p.png", "p.png");
  FirstPass("http://x.org/index.htm", "<link rel=stylesheet href=css/main.css>");
  ASSERT_EQ(state_.RemoteUrls.Items(),
            (std::vector<std::string>{"http://x.org/css/main.css", "http://x.org/other/more.css",
                                      "http://x.org/css/img/bg.png", "http://x.org/fonts/f.woff2",
                                      "http://x.org/css/gone.png", "http://x.org/other/p.png"}));
  const std::string cached_main = state_.CacheFiles[0];
  const auto& names = state_.CacheEntryNames;

  PrepareFullPage(state_, memo_);
  EXPECT_EQ(MemoText(memo_), "<link rel=stylesheet href=\"" + names[0] + "\">");
  // Both sheets were written again into the temporary folder, to be stored in place of the
  // cached files, which stay where they are.
  EXPECT_EQ(state_.CacheFiles[0], cached_main);
  ASSERT_EQ(state_.RewrittenFiles.Count(), state_.CacheFiles.Count());
  EXPECT_EQ(state_.RewrittenFiles[0].substr(0, GetTempPathA().size()), GetTempPathA());
  EXPECT_EQ(state_.RewrittenFiles[2], "");  // a picture is stored as it is
  EXPECT_EQ(testing::ReadFileBytes(HostPath(state_.RewrittenFiles[0])),
            "@import url(" + names[1] + ");\nbody{background:url(" + names[2] +
                ")}\n@font-face{font-family:F;src:url(" + names[3] +
                ") format('woff2')}\np{background:url(http://x.org/css/gone.png)} "
                "q{background:url(data:image/gif,x)}");
  EXPECT_EQ(testing::ReadFileBytes(HostPath(state_.RewrittenFiles[1])),
            "@import url(" + names[1] + "); @import url(" + names[0] + ");\nh1{background:url(" +
                names[5] + "#frag)} h2{filter:url(#f)}");
  EXPECT_EQ(names[0].substr(38), ".css");
}

// Pages are hostile input: no page may make the import store a local file it has no business
// with. Each case names the files it must not store; a page's own local pictures (the last cases)
// still are.
TEST_F(LocalisationTest, PagesNeverPullInFilesTheyHaveNoClaimTo) {
  MakeFile(root_ / "secret.txt", "SECRET");
  MakeFile(root_ / "c" / "private" / "key.txt", "KEY");
  MakeFile(root_ / "c" / "Site" / "real" / "in.gif", "GIF");
  MakeFile(root_ / "c" / "Site" / "own.gif", "GIF");
  fs::create_symlink(root_ / "c" / "private" / "key.txt", root_ / "c" / "Site" / "out.gif");
  fs::create_symlink(root_ / "c" / "Site" / "real" / "in.gif", root_ / "c" / "Site" / "in.gif");
  fs::create_directory_symlink(root_ / "c" / "private", root_ / "c" / "Site" / "linked");
  // A remote style sheet that names local files.
  MakeFile(root_ / "css-src" / "evil.css",
           "a{b:url(file:///etc/passwd)} c{d:url(/etc/hostname)} @import 'file:///etc/passwd';");
  UrlCacheAdd("http://evil.example/evil.css", (root_ / "css-src" / "evil.css").string());
  const std::string secret = (root_ / "secret.txt").string();

  struct Case {
    const char* page;
    std::string html;
    std::vector<std::string> stored;  // local files the import may store
  };
  const Case cases[] = {
      {"http://evil.example/", "<img src=\"/etc/passwd\">", {}},
      {"http://evil.example/", "<img src=\"z:\\etc\\hostname\">", {}},
      {"http://evil.example/", "<img src=\"\\etc\\debian_version\">", {}},
      {"http://evil.example/", "<img src=\"/proc/self/environ\">", {}},
      {"http://evil.example/", "<body background=\"" + secret + "\">", {}},
      {"http://evil.example/", "<img src=\"file://" + secret + "\">", {}},
      {"http://evil.example/", "<img srcset=\"file:///etc/passwd 1x, /etc/passwd 2x\">", {}},
      {"http://evil.example/", "<link rel=stylesheet href=\"file:///etc/passwd\">", {}},
      {"http://evil.example/", "<p style=\"background:url(file:///etc/passwd)\">", {}},
      {"http://evil.example/", "<style>@import 'file:///etc/passwd';</style>", {}},
      {"http://evil.example/", "<base href=\"file:///etc/\"><img src=passwd>", {}},
      {"http://evil.example/", "<img src=secret.txt>", {}},  // the current folder holds it
      {"http://evil.example/", "<link rel=stylesheet href=evil.css>", {}},
      {"HTTPS://evil.example/a/",
       "<img src=\"C:\\Site\\own.gif\"><img src=\"c:/Site/own.gif\">",
       {}},
      // Pages without a local address of their own: relative names stay names.
      {"index.htm", "<img src=secret.txt>", {}},
      {"", "<img src=secret.txt><img src=./secret.txt>", {}},
      // Local pages: links that leave the page's folder tree are not followed.
      {"C:\\Site\\index.htm", "<img src=out.gif><img src=linked/key.txt>", {}},
      {"file:///C:/Site/index.htm", "<img src=out.gif><img src=linked/key.txt>", {}},
      {"C:\\Site\\index.htm",
       "<img src=in.gif><img src=own.gif>",
       {"c:\\site\\in.gif", "c:\\site\\own.gif"}},
      {"file:///C:/Site/index.htm", "<img src=in.gif>", {"C:/Site/in.gif"}},
  };
  const fs::path old_cwd = fs::current_path();
  fs::current_path(root_);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.html);
    state_ = CollectorState{};
    FirstPass(c.page, c.html);
    const std::string page = PrepareFullPage(state_, memo_);
    std::vector<std::string> stored(state_.ArchiveFiles.Items().begin() + 1,
                                    state_.ArchiveFiles.Items().end());
    EXPECT_EQ(stored, c.stored);
    // The cache only ever gives files the cache holds.
    for (const auto& file : state_.CacheFiles) {
      EXPECT_TRUE(file.empty() || HostPath(file).rfind((root_ / "cache").string(), 0) == 0 ||
                  HostPath(file).rfind((root_ / "tmp").string(), 0) == 0)
          << file;
    }
    EXPECT_EQ(testing::ReadFileBytes(HostPath(page)).find("SECRET"), std::string::npos);
  }
  fs::current_path(old_cwd);
}

// Many references, a large style sheet that imports itself, addresses that do not parse: the
// passes end with every resource collected once.
TEST_F(LocalisationTest, ManyReferencesAndALargeSelfImportingStyleSheet) {
  std::string css = "@import url(big.css);\n";
  for (int i = 0; css.size() < 5 * 1024 * 1024; ++i) {
    const std::string n = std::to_string(i % 997);
    css += "a" + n + "{background:url(img/p" + n + ".png)} b{c:url(http://[bad)}\n";
  }
  MakeFile(root_ / "css-src" / "big.css", css);
  UrlCacheAdd("http://x.org/big.css", (root_ / "css-src" / "big.css").string());
  std::string html = "<link rel=stylesheet href=big.css>";
  for (int i = 0; i < 10000; ++i) {
    html += "<img src=\"p" + std::to_string(i) + ".png\" alt=x><a href=\"http://[" +
            std::to_string(i) + "\">";
  }
  FirstPass("http://x.org/", html);
  std::set<std::string> distinct(state_.RemoteUrls.Items().begin(),
                                 state_.RemoteUrls.Items().end());
  EXPECT_EQ(distinct.size(), static_cast<size_t>(state_.RemoteUrls.Count()));
  EXPECT_EQ(state_.RemoteUrls[0], "http://x.org/big.css");
  EXPECT_EQ(state_.RemoteUrls[10000], "http://x.org/p9999.png");
  EXPECT_EQ(state_.RemoteUrls.Count(), 1 + 10000 + 997);
  EXPECT_NE(MemoText(memo_).find("<a href=\"http://[9999\">"), std::string::npos);

  PrepareFullPage(state_, memo_);
  const std::string stored = testing::ReadFileBytes(HostPath(state_.RewrittenFiles[0]));
  EXPECT_EQ(stored.rfind("@import url(" + state_.CacheEntryNames[0] + ");", 0), 0u);
  EXPECT_NE(stored.find("url(http://[bad)"), std::string::npos);  // left as written
}

// Overlapping tags (a "<" inside a tag starts another) are each rewritten, the later ones inside
// the earlier ones' rewritten text; a reference met again is completed the same way.
TEST_F(LocalisationTest, OverlappingTagsAreEachRewritten) {
  MakeFile(root_ / "c" / "site" / "a.gif");
  std::string out = FirstPass("C:\\Site\\p.htm", "<img src=a.gif <img src=b.gif <IMG src=a.gif>x");
  EXPECT_EQ(out, "<img src=\"c:\\site\\a.gif\" <img src=\"b.gif\" <IMG src=\"c:\\site\\a.gif\">x");
  EXPECT_EQ(state_.ArchiveFiles.Items(), std::vector<std::string>{"c:\\site\\a.gif"});
  EXPECT_EQ(state_.RemoteUrls.Items(), std::vector<std::string>{"b.gif"});
}

TEST_F(LocalisationTest, TagsOverSeveralLinesKeepTheirLines) {
  memo_.SetText("<HTML>\r\n<img\r\n src=a.gif\r\n alt=x>\r\n</HTML>");
  state_.PageUrl = "http://x.org/p.htm";
  ResolveReferences(state_, memo_);
  EXPECT_EQ(memo_.Items(), (std::vector<std::string>{
                               "<HTML>", "<img", " src=\"http://x.org/a.gif\" alt=x>", "</HTML>"}));
}

TEST_F(LocalisationTest, PageWithoutTagsStaysAsItIs) {
  memo_.SetText("just\r\ntext");
  ResolveReferences(state_, memo_);
  EXPECT_EQ(memo_.Items(), (std::vector<std::string>{"just", "text"}));
  EXPECT_TRUE(state_.RemoteUrls.Empty());
  EXPECT_TRUE(state_.CacheFiles.Empty());
}

TEST_F(LocalisationTest, CacheListsFollowRemoteUrlsPositionForPosition) {
  std::string cached = Cache("http://x.org/a.gif", "A.GIF");
  state_.RemoteUrls.Add("http://x.org/a.gif");
  state_.RemoteUrls.Add("http://x.org/none.png");
  state_.CacheFiles.Add("stale");  // rebuilt, not appended to
  BuildCacheLists(state_);
  ASSERT_EQ(state_.CacheFiles.Count(), 2);
  EXPECT_EQ(state_.CacheFiles[0], LowerCase(cached));
  EXPECT_EQ(state_.CacheFiles[1], "");
  EXPECT_EQ(state_.CacheEntryNames[0].size(), 38u + 4);
  EXPECT_TRUE(GuidFromString(state_.CacheEntryNames[0].substr(0, 38)).has_value());
  EXPECT_EQ(state_.CacheEntryNames[0].substr(38), ".gif");
  EXPECT_TRUE(GuidFromString(state_.CacheEntryNames[1]).has_value());  // a bare GUID
  EXPECT_EQ(CachedFileName("http://x.org/A.gif"), "");                 // exact address comparison
}

TEST_F(LocalisationTest, SecondPassRedirectsCachedPicturesAndWritesThePage) {
  Cache("http://x.org/img/a.gif", "a.gif");
  Cache("http://x.org/bg.jpg", "bg.jpg");
  MakeFile(root_ / "c" / "site" / "local.png");
  state_.ResourceUrls.Add("http://x.org/img/a.gif");
  FirstPass("C:\\Site\\index.htm",
            "<HTML>\n<body background=http://x.org/bg.jpg>\n<img src=a.gif><img src=img/a.gif>\n"
            "<img src=http://x.org/gone.gif><img src=local.png>\n</HTML>");
  ASSERT_EQ(state_.RemoteUrls.Items(),
            (std::vector<std::string>{"http://x.org/bg.jpg", "http://x.org/img/a.gif",
                                      "http://x.org/gone.gif"}));
  ASSERT_EQ(state_.ArchiveFiles.Items(), std::vector<std::string>{"c:\\site\\local.png"});
  const std::string bg_entry = state_.CacheEntryNames[0];
  const std::string a_entry = state_.CacheEntryNames[1];
  EXPECT_EQ(a_entry.substr(38), ".gif");

  std::string page = PrepareFullPage(state_, memo_);
  EXPECT_EQ(
      memo_.Items(),
      (std::vector<std::string>{
          "<HTML>", "<body background=\"" + bg_entry + "\">",
          "<img src=\"" + a_entry + "\"><img src=\"" + a_entry + "\">",
          "<img src=\"http://x.org/gone.gif\"><img src=\"c:\\site\\local.png\">", "</HTML>"}));

  // The page file: a fresh GUID name in the temporary folder, the lines with CR LF.
  EXPECT_EQ(page.substr(0, page.size() - 42), GetTempPathA() + "Vexil\\");
  EXPECT_TRUE(GuidFromString(page.substr(page.size() - 42, 38)).has_value());
  EXPECT_EQ(page.substr(page.size() - 4), ".htm");
  EXPECT_EQ(testing::ReadFileBytes(HostPath(page)), memo_.Text());
  EXPECT_EQ(state_.ArchiveFiles.Items(), (std::vector<std::string>{page, "c:\\site\\local.png"}));

  // A second run gets a page file of its own.
  EXPECT_NE(PrepareFullPage(state_, memo_), page);
}

TEST_F(LocalisationTest, UnwritablePageFileLeavesArchiveFilesAlone) {
  // Files where the folder should be, in the temporary folder and in its fallback place.
  MakeFile(root_ / "tmp" / "Vexil", "a file where the folder should be");
  MakeFile(root_ / "xdg-cache" / "scoop" / "Vexil", "a file where the folder should be");
  testing::ScopedEnv xdg_cache("XDG_CACHE_HOME", (root_ / "xdg-cache").string());
  memo_.SetText("<img src=a.gif>");
  state_.ArchiveFiles.Add("c:\\keep.gif");
  EXPECT_THROW(PrepareFullPage(state_, memo_), Exception);
  EXPECT_EQ(state_.ArchiveFiles.Items(), std::vector<std::string>{"c:\\keep.gif"});
}

TEST_F(LocalisationTest, FullDiskWhileWritingThePageIsAnError) {
  // A file size limit makes the disk look full after 100 bytes.
  memo_.SetText(std::string(1000, 'x'));
  state_.ArchiveFiles.Add("c:\\keep.gif");
  EXPECT_EQ(testing::RunInChild([&] {
              ::signal(SIGXFSZ, SIG_IGN);
              rlimit limit{100, 100};
              ::setrlimit(RLIMIT_FSIZE, &limit);
              try {
                PrepareFullPage(state_, memo_);
              } catch (const EWriteError&) {
                return state_.ArchiveFiles.Count() == 1 ? 0 : 2;
              } catch (...) {
                return 3;
              }
              return 1;
            }),
            0);
}

TEST_F(LocalisationTest, TempFolderIsCreatedOnEveryCall) {
  std::string folder = TempFolder();
  EXPECT_EQ(folder, GetTempPathA() + "Vexil\\");
  EXPECT_TRUE(fs::is_directory(root_ / "tmp" / "Vexil"));
  fs::remove_all(root_ / "tmp");
  EXPECT_EQ(TempFolder(), folder);
  EXPECT_TRUE(fs::is_directory(root_ / "tmp" / "Vexil"));
}

}  // namespace
}  // namespace scoop::collector
