// The WebKitGTK preview under a display (run with xvfb-run): document creation, rendering ANSI
// bytes, reading the body text back, charset declarations, the download options, and the local
// files a page is served. (What a page must not reach: browser_security_test.)
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "browser/webkit/served_file_scheme.h"
#include "browser/webkit/webkit_browser_view.h"
#include "platform/errors.h"
#include "png_fixture.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::browser {
using namespace scoop::platform;
namespace {

// Each WebKit test runs only when GTK can open a display. Without one, gtk_init_check fails and
// the test is skipped rather than failed, so these tests need xvfb-run or a real display.
class WebKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no display";
  }
};

// A fresh view starts with no document, and reading its body text must not create one.
// EnsureDocument must then leave a complete about:blank page whose body text is still empty.
TEST_F(WebKitTest, EnsureDocumentOpensBlankPageOnce) {
  WebKitBrowserView view;
  EXPECT_FALSE(view.HasDocument());
  EXPECT_EQ(view.BodyOuterText(), "");  // no document: empty, and none is made
  EXPECT_FALSE(view.HasDocument());
  // The checks after this call pin the state the view must be in once it returns: ready state
  // complete, address about:blank and an empty body.
  view.EnsureDocument();
  EXPECT_TRUE(view.HasDocument());
  EXPECT_EQ(view.ReadyState(), kReadyStateComplete);
  EXPECT_EQ(view.Uri(), "about:blank");
  EXPECT_EQ(view.BodyOuterText(), "");
}

// All cases render through one view, so each case also checks that the previous page is fully
// replaced: BodyOuterText must equal the new text exactly.
TEST_F(WebKitTest, RendersPagesAndReadsTheirText) {
  struct Case {
    const char* name;
    const char* html;
    const char* text;
  };
  // The expected text is the body's outer text. Inline whitespace and the newline collapse to
  // single spaces, block boundaries and br become CR LF, and title, style and script add nothing.
  const Case cases[] = {
      {"inline markup", "<p>Hello <b>big</b>\n world</p>", "Hello big world"},
      {"line breaks become CR LF", "<div>one</div><div>two</div>a<br>b", "one\r\ntwo\r\na\r\nb"},
      {"hidden parts", "<head><title>T</title><style>p{}</style></head><body>x<script>1</script>",
       "x"},
      {"UTF-8 by default", "<p>\xE4\xB8\xAD\xE6\x96\x87</p>", "\xE4\xB8\xAD\xE6\x96\x87"},
      // The page's own declaration wins over the ANSI default: GBK bytes of the same text.
      {"declared charset", "<meta charset=\"gbk\"><p>\xD6\xD0\xCE\xC4</p>",
       "\xE4\xB8\xAD\xE6\x96\x87"},
      {"empty page", "", ""},
  };
  WebKitBrowserView view;
  for (const auto& c : cases) {
    // RenderHtmlText must return S_OK for every case, the empty page included.
    EXPECT_EQ(view.RenderHtmlText(c.html), com::S_OK) << c.name;
    EXPECT_EQ(view.BodyOuterText(), c.text) << c.name;
  }
  // The two lines come out separated by exactly one space, so whatever joins them is treated as
  // whitespace inside the paragraph.
  StringList lines{"<p>from", "lines</p>"};
  EXPECT_EQ(view.RenderHtmlLines(lines), com::S_OK);
  EXPECT_EQ(view.BodyOuterText(), "from lines");
}

// The test reads the engine's own settings before and after SetDownloadOptions(kDlctlNoScripts).
// Images and media load by default, and both read false once those option bits are given, so the
// view writes these settings from the bits it receives.
TEST_F(WebKitTest, DownloadOptionsDriveTheEngine) {
  const char* page = "<body>static<script>document.body.textContent='by script'</script>";
  WebKitBrowserView view;
  // Taken from the WebKitWebView itself, so the checks see what WebKit was told rather than what
  // the view reports.
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view.Widget()));
  // The getter is wrapped in GLib's deprecation guards because the WebKitGTK headers mark the call
  // deprecated.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_TRUE(webkit_settings_get_auto_load_images(settings));
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_TRUE(webkit_settings_get_enable_media(settings));
  view.RenderHtmlText(page);
  EXPECT_EQ(view.BodyOuterText(), "static");  // the page's script never runs; ours does

  view.SetDownloadOptions(kDlctlNoScripts);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_FALSE(webkit_settings_get_auto_load_images(settings));
  G_GNUC_END_IGNORE_DEPRECATIONS
  EXPECT_FALSE(webkit_settings_get_enable_media(settings));
  // Page scripts stay off under both option sets, so the body text is the static markup either
  // way; only the image and media switches differ.
  view.RenderHtmlText(page);
  EXPECT_EQ(view.BodyOuterText(), "static");
}

using testing::kPng;
using testing::kPngBase64;
using testing::kPngWidth;

// Drive C: is a temporary folder holding pictures and a few traps.
class LocalPictureTest : public WebKitTest {
 protected:
  // Writes the same PNG under each name in the temporary root that SCOOP_DRIVE_C points drive C:
  // at. The names include a blank, non-ASCII bytes, a second folder, and a cache entry later
  // served for remote addresses.
  void SetUp() override {
    WebKitTest::SetUp();
    // GTEST_SKIP in the base SetUp only returns from that function. The derived SetUp must
    // therefore check IsSkipped itself before touching the filesystem.
    if (IsSkipped()) return;
    for (const char* name : {"dir/a.png", "dir/images/b.png", "dir/a b.png",
                             "dir/\xE5\x9B\xBE.png",  // Chinese, UTF-8 like the ANSI code page
                             "pic/c.png", "cache/entry1"}) {
      root_.Write(name, kPng);
    }
    // Creates a named pipe with a picture's name. Opening it for reading blocks while no writer
    // exists, which the pipe case relies on.
    ASSERT_EQ(mkfifo((root_ / "dir/pipe.png").c_str(), 0600), 0);
  }

  // Shows one picture whose address is served from file; returns its width as the page sees it
  // ("0": a broken picture).
  static std::string ShownWidth(WebKitBrowserView& view, const std::string& address,
                                std::vector<ServedFile> served) {
    // Each call replaces the served list before rendering, and ANewListReplacesTheOldOne relies on
    // that.
    view.SetServedFiles(std::move(served));
    EXPECT_EQ(view.RenderHtmlText("<img src=\"" + address + "\">"), com::S_OK) << address;
    // naturalWidth is 0 for a picture that failed to load. value_or("?") turns a failed script
    // evaluation into a value no case expects, so it shows up as a mismatch instead of a crash.
    return view.EvaluateScript("String(document.images[0].naturalWidth)").value_or("?");
  }

  // Declared before drive_c_ because members initialise in declaration order. root_.path() must be
  // ready when drive_c_ is built from it.
  testing::TestDir root_;
  testing::ScopedEnv drive_c_{"SCOOP_DRIVE_C", root_.path().string()};
};

// Listed addresses match regardless of letter case and of a trailing fragment. A remote address
// normalises ".." segments and scheme case before matching. An address that is not itself listed
// shows nothing, even when its file is listed under another address.
TEST_F(LocalPictureTest, ShowsServedFilesAndNothingElse) {
  struct Case {
    const char* name;
    std::string address;  // as the page writes it
    std::string served;   // the address listed
    std::string file;     // its file
    const char* width;    // "0": a broken picture
  };
  const Case cases[] = {
      {"backslashes", "c:\\dir\\a.png", "c:\\dir\\a.png", "c:\\dir\\a.png", kPngWidth},
      {"other letter case than listed", "C:\\DIR\\Images/B.PNG", "c:\\dir\\images/b.png",
       "c:\\dir\\images/b.png", kPngWidth},
      {"forward slashes", "c:/dir/a.png", "c:/dir/a.png", "c:/dir/a.png", kPngWidth},
      {"drive-relative", "c:pic/c.png", "c:pic/c.png", "c:pic/c.png", kPngWidth},
      {"blank in the name", "c:\\dir\\a b.png", "c:\\dir\\a b.png", "c:\\dir\\a b.png", kPngWidth},
      {"non-ASCII name", "c:\\dir\\\xE5\x9B\xBE.png", "c:\\dir\\\xE5\x9B\xBE.png",
       "c:\\dir\\\xE5\x9B\xBE.png", kPngWidth},
      {"fragment", "c:\\dir\\a.png#top", "c:\\dir\\a.png", "c:\\dir\\a.png", kPngWidth},
      // A remote address answers from its cached copy without the network: no host has a
      // name under .invalid, nothing listens on port 2.
      {"cached remote picture", "http://pictures.invalid/img/a.png",
       "http://pictures.invalid/img/a.png", "c:\\cache\\entry1", kPngWidth},
      {"cached, address written differently", "HTTP://127.0.0.1:2/img/../img/a.png",
       "http://127.0.0.1:2/img/a.png", "c:\\cache\\entry1", kPngWidth},
      {"inline picture", std::string("data:image/png;base64,") + kPngBase64, "", "", kPngWidth},
      // The file served is the listed one, never the one the address names.
      {"file listed under another address", "c:\\dir\\a.png", "c:\\dir\\b.png", "c:\\dir\\a.png",
       "0"},
      {"not listed", "c:\\dir\\a.png", "", "", "0"},
      {"listed file missing", "c:\\dir\\none.png", "c:\\dir\\none.png", "c:\\dir\\none.png", "0"},
      {"listed directory", "c:\\dir", "c:\\dir", "c:\\dir", "0"},
      {"unmapped drive", "q:\\dir\\a.png", "q:\\dir\\a.png", "q:\\dir\\a.png", "0"},
      // Neither a device nor a pipe is read: both would hang or exhaust memory.
      {"device", "z:\\dev\\zero", "z:\\dev\\zero", "z:\\dev\\zero", "0"},
      {"pipe", "c:\\dir\\pipe.png", "c:\\dir\\pipe.png", "c:\\dir\\pipe.png", "0"},
  };
  WebKitBrowserView view;
  // A case with an empty served address passes an empty list, so the view has no entries at all.
  // The data: picture still shows because it needs no lookup.
  for (const auto& c : cases) {
    std::vector<ServedFile> served;
    if (!c.served.empty()) served.push_back({c.served, c.file});
    EXPECT_EQ(ShownWidth(view, c.address, served), c.width) << c.name;
  }
}

// Option 0 turns image loading off, so even a listed, readable file shows as broken. Setting
// kDefaultDownloadOptions again on the same view brings pictures back.
TEST_F(LocalPictureTest, PicturesFollowTheImageOption) {
  WebKitBrowserView view;
  const std::vector<ServedFile> served = {{"c:\\dir\\a.png", "c:\\dir\\a.png"}};
  view.SetDownloadOptions(0);
  EXPECT_EQ(ShownWidth(view, "c:\\dir\\a.png", served), "0");
  view.SetDownloadOptions(kDefaultDownloadOptions);
  EXPECT_EQ(ShownWidth(view, "c:\\dir\\a.png", served), kPngWidth);
}

TEST_F(LocalPictureTest, ANewListReplacesTheOldOne) {
  WebKitBrowserView view;
  const std::string remote = "https://pictures.invalid/a.png";
  EXPECT_EQ(ShownWidth(view, remote, {{remote, "c:\\cache\\entry1"}}), kPngWidth);
  // The second list holds only the drive path, so the remote entry from the first call is already
  // gone here.
  EXPECT_EQ(ShownWidth(view, "c:\\dir\\a.png", {{"c:\\dir\\a.png", "c:\\dir\\a.png"}}), kPngWidth);
  // Neither address of the earlier lists answers any more.
  EXPECT_EQ(ShownWidth(view, remote, {}), "0");
  EXPECT_EQ(ShownWidth(view, "c:\\dir\\a.png", {}), "0");
}

// Relative references inside a served style sheet resolve against the sheet's listed http address,
// not against its cache file. Each resolved address must itself be listed to load.
TEST_F(LocalPictureTest, CachedStyleSheetsReachWhatTheyNameRelativeToTheirAddress) {
  // entry2 imports more.css with a query and points a background at ../img/a.png. Against
  // /css/site.css these resolve to the second and third listed addresses.
  root_.Write("cache/entry2", "@import url(more.css?v=1); .x { background: url(../img/a.png) }");
  root_.Write("cache/entry3", "body { color: rgb(1, 2, 3) }");
  WebKitBrowserView view;
  view.SetServedFiles({{"http://pictures.invalid/css/site.css", "c:\\cache\\entry2"},
                       {"http://pictures.invalid/css/more.css?v=1", "c:\\cache\\entry3"},
                       {"http://pictures.invalid/img/a.png", "c:\\cache\\entry1"}});
  ASSERT_EQ(
      view.RenderHtmlText("<link rel=\"stylesheet\" href=\"http://pictures.invalid/css/site.css\">"
                          "<div class=\"x\">x</div>"),
      com::S_OK);
  // rgb(1, 2, 3) can only come from entry3, so the import was fetched under its query-bearing
  // address.
  EXPECT_EQ(view.EvaluateScript("getComputedStyle(document.body).color"), "rgb(1, 2, 3)");
  // The computed value shows the resolved picture address under a scoop-http scheme, so the page
  // sees rewritten addresses for served http resources.
  EXPECT_EQ(view.EvaluateScript("getComputedStyle(document.querySelector('.x')).backgroundImage"),
            "url(\"scoop-http://pictures.invalid/img/a.png\")");
}

// Lookup lower-cases the scheme and host, drops the default port, ignores the fragment and matches
// the path case-insensitively, treating percent-encoded and raw UTF-8 alike. A query is part of
// the key, and slash kinds in a drive path must match. The empty address and the entry with no
// file never match.
TEST(ServedFileTableTest, LooksAddressesUpAsTheEngineWritesThem) {
  ServedFileTable table;
  table.Set({{"c:\\Site\\pic/a b.gif", "c:\\site\\pic\\a b.gif"},
             {"HTTP://Example.COM:80/img/x.png", "z:\\cache\\1"},
             {"http://example.com/img/X.png", "z:\\cache\\second"},  // same address: first wins
             {"http://example.com/\xE5\x9B\xBE.png", "z:\\cache\\2"},
             {"", "z:\\cache\\3"},
             {"http://example.com/none.png", ""}});
  struct Case {
    const char* uri;
    std::optional<std::string> file;
  };
  const Case cases[] = {
      {"c:\\Site\\pic/a b.gif", "c:\\site\\pic\\a b.gif"},
      {"c:\\site\\PIC/A B.GIF#x", "c:\\site\\pic\\a b.gif"},
      {"http://example.com/img/x.png", "z:\\cache\\1"},
      {"http://example.com/%E5%9B%BE.png", "z:\\cache\\2"},
      {"http://example.com/img/x.png?v=2", std::nullopt},
      {"c:\\site\\pic\\a b.gif", std::nullopt},
      {"http://example.com/none.png", std::nullopt},
      {"", std::nullopt},
  };
  // Lookup returns nullopt, never an empty path, for unlisted addresses and for the entry whose
  // file is empty.
  for (const auto& c : cases) EXPECT_EQ(table.Lookup(c.uri), c.file) << c.uri;
  // RedirectedAddresses holds only the usable http entries, once each, lower-cased with the
  // non-ASCII path percent-encoded. The drive path, the duplicate, the empty address and the entry
  // without a file are absent. Sorting makes the check independent of table order.
  std::vector<std::string> redirected = table.RedirectedAddresses();
  std::sort(redirected.begin(), redirected.end());
  EXPECT_EQ(redirected, (std::vector<std::string>{"http://example.com/%e5%9b%be.png",
                                                  "http://example.com/img/x.png"}));
}

// MimeTypeFor uses the file's extension when it is a known one, otherwise the address's extension
// with query and fragment stripped, and falls back to application/octet-stream. Extensions match
// case-insensitively and only in the last segment after either slash kind; html and a bare
// trailing dot count as unknown.
TEST(ServedFileSchemeTest, GuessesTheTypeFromTheFileThenTheAddress) {
  struct Case {
    const char* file;
    const char* address;
    const char* type;
  };
  const Case cases[] = {
      {"c:/a.png", "", "image/png"},
      {"c:\\a.GIF", "", "image/gif"},
      {"c:a.jpg", "", "image/jpeg"},
      {"c:/x/a.JPEG", "", "image/jpeg"},
      {"c:/a.svg", "", "image/svg+xml"},
      {"c:/a.css", "", "text/css"},
      {"c:/a.woff2", "", "font/woff2"},
      {"z:\\cache\\entry1", "http://host/x/a.png?v=1#f", "image/png"},
      {"z:\\cache\\a.gif", "http://host/x/a.png", "image/gif"},  // the file's own type first
      {"c:/a.html", "", "application/octet-stream"},
      {"c:/x.png/a", "", "application/octet-stream"},  // the dot belongs to a folder
      {"c:\\x.png\\a", "http://host/x.png/", "application/octet-stream"},
      {"c:/a.", "", "application/octet-stream"},
      {"c:/png", "", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(ServedFileScheme::MimeTypeFor(c.file, c.address), c.type) << c.file;
  }
}

// Finds a meta charset attribute or an http-equiv content charset, in any attribute order and
// letter case, and returns the name lower-cased. A UTF-8 byte-order mark yields "UTF-8". charset=
// text outside a meta tag is ignored.
TEST(DeclaredCharsetTest, FindsThePagesOwnDeclaration) {
  struct Case {
    const char* page;
    const char* charset;
  };
  const Case cases[] = {
      {"<meta charset=\"gbk\"><p>x", "gbk"},
      {"<META CHARSET=Big5>", "big5"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">", "gb2312"},
      {"<meta content='text/html;charset = windows-1251' http-equiv='Content-Type'/>",
       "windows-1251"},
      {"\xEF\xBB\xBF<p>x", "UTF-8"},
      {"<meta name=\"viewport\" content=\"width=device-width\"><p>charset=x</p>", ""},
      {"<p>no declaration</p>", ""},
  };
  // An empty result means no declaration was found.
  for (const auto& c : cases) EXPECT_EQ(DeclaredCharset(c.page), c.charset) << c.page;
  // Only the first 1024 bytes count.
  EXPECT_EQ(DeclaredCharset(std::string(1100, ' ') + "<meta charset=gbk>"), "");
}

}  // namespace
}  // namespace scoop::browser
