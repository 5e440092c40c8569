#include "collector/localisation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collector/collector_state.h"
#include "platform/errors.h"
#include "platform/guid.h"
#include "platform/paths.h"
#include "platform/temp.h"
#include "platform/text.h"
#include "platform/url_cache.h"

namespace scoop {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------------
// String rules

TEST(LocalisationRulesTest, AttributeValue) {
  struct {
    const char* p;
    const char* value;
  } cases[] = {
      {"src=a.gif", "a.gif"},     {"SRC = \"a b.gif\" x", "a b.gif"},
      {"src=\"a.gif", ""},         // no closing quote: empty
      {"src='a.gif'", "'a.gif'"},  // single quotes stay
      {"nowrap", "nowrap"},        // no "=": the whole parameter
      {"a=b=c", "b=c"},           {"src=", ""},
      {"src=\"\"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AttributeValue(c.p), c.value) << c.p;
  EXPECT_EQ(RewrittenAttribute("src", "a b.gif"), "src=\"a b.gif\"");
}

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

class LocalisationTest : public testing::Test {
 protected:
  void SetUp() override {
    // Captured once: the tests point TMPDIR into their own scratch folder.
    static const fs::path scratch = fs::temp_directory_path();
    root_ = scratch / ("localisation_test_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    for (const char* dir : {"c", "cache", "tmp"}) fs::create_directories(root_ / dir);
    ::setenv("SCOOP_DRIVE_C", (root_ / "c").c_str(), 1);
    ::setenv("SCOOP_URL_CACHE", (root_ / "cache").c_str(), 1);
    ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(root_); }

  void MakeFile(const fs::path& path, const std::string& text = "x") {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Cache(const std::string& url, const std::string& name) {
    MakeFile(root_ / "cache-src" / name, "picture " + url);
    return UrlCacheAdd(url, (root_ / "cache-src" / name).string());
  }
  static std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the first pass over a page given as one text and returns the rewritten text.
  std::string FirstPass(const std::string& page_url, const std::string& html) {
    state_.PageUrl = page_url;
    memo_.SetText(html);
    ResolveReferences(state_, memo_);
    return MemoText(memo_);
  }

  fs::path root_;
  CollectorState state_;
  StringList memo_;
};

TEST_F(LocalisationTest, BaseFromForwardSlashAddressIsTheDrive) {
  // The forward slashes are no separators: Base is "c:", so pic/a.gif is looked for as
  // c:pic/a.gif, at the root of the drive.
  MakeFile(root_ / "c" / "pic" / "a.gif");
  std::string out = FirstPass("file:///C:/Site/index.htm", "<img src=pic/a.gif>");
  EXPECT_EQ(state_.PageUrl, "c:/site/index.htm");
  EXPECT_EQ(out, "<img src=\"c:pic/a.gif\">");
  EXPECT_EQ(state_.ArchiveFiles.Items(), std::vector<std::string>{"c:pic/a.gif"});
  EXPECT_TRUE(state_.RemoteUrls.Empty());
}

TEST_F(LocalisationTest, BackslashAddressFindsLocalFilesInAnyLetterCase) {
  MakeFile(root_ / "c" / "Site" / "PIC" / "A.GIF");
  MakeFile(root_ / "c" / "Site" / "bg.png");
  std::string out = FirstPass("C:\\Site\\index.htm",
                              "<body background=bg.png><IMG alt=x SRC=pic/a.gif>"
                              "<img src='pic/A.gif'><img src=\"PIC/a.GIF\">");
  EXPECT_EQ(out,
            "<body background=\"c:\\site\\bg.png\">"
            "<IMG alt=x src=\"c:\\site\\pic/a.gif\">"
            "<img src=\"'pic/A.gif'\">"  // single quotes stay part of the value: no file
            "<img src=\"c:\\site\\PIC/a.GIF\">");
  // The same file under another spelling is added once.
  EXPECT_EQ(state_.ArchiveFiles.Items(),
            (std::vector<std::string>{"c:\\site\\bg.png", "c:\\site\\pic/a.gif"}));
  EXPECT_EQ(state_.RemoteUrls.Items(), std::vector<std::string>{"'pic/A.gif'"});
}

TEST_F(LocalisationTest, CompletesPicturesFromResourceUrlsAndCollectsRemoteOnes) {
  state_.ResourceUrls.Add("http://x.org/page.htm");
  state_.ResourceUrls.Add("http://x.org/img/a.gif?v=2");  // first item containing a.gif wins
  state_.ResourceUrls.Add("http://x.org/img/a.gif");
  state_.ResourceUrls.Add("http://x.org/img/b.png");
  state_.LinkUrls.Add("http://b.htm/b.htm");  // b.htm first occurs in the middle: no match
  state_.LinkUrls.Add("http://w.org/d/b.htm");
  std::string out =
      FirstPass("http://x.org/page.htm",
                "<p   class=x><IMG SRC=a.gif><img src=b.png><img src=\"HTTP://X.ORG/IMG/B.PNG\">"
                "<img dynsrc=d.avi lowsrc=l.gif xsrc=q.gif><td background=t.gif>"
                "<tbody background=tb.gif><a href=b.htm><A HREF=\"c.htm\" name=n><abbr href=z>"
                "<img src=\"open.gif>");
  EXPECT_EQ(out,
            "<p   class=x>"  // untouched tags stay byte for byte
            "<IMG src=\"http://x.org/img/a.gif?v=2\">"
            "<img src=\"http://x.org/img/b.png\">"
            "<img src=\"HTTP://X.ORG/IMG/B.PNG\">"
            "<img dynsrc=d.avi lowsrc=l.gif src=\"q.gif\">"  // src at character 2 counts
            "<td background=t.gif>"
            "<tbody background=\"tb.gif\">"  // the name contains "body"
            "<a href=\"http://w.org/d/b.htm\">"
            "<A href=\"c.htm\" name=n>"  // no match: still rewritten with double quotes
            "<abbr href=z>"
            "<img src=\"\">");  // quoted value without closing quote
  EXPECT_EQ(state_.RemoteUrls.Items(),
            (std::vector<std::string>{"http://x.org/img/a.gif?v=2", "http://x.org/img/b.png",
                                      "q.gif", "tb.gif", ""}));
  EXPECT_TRUE(state_.ArchiveFiles.Empty());
  EXPECT_EQ(state_.CacheFiles.Count(), 5);
  EXPECT_EQ(state_.CacheEntryNames.Count(), 5);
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
  EXPECT_EQ(memo_.Items(),
            (std::vector<std::string>{"<HTML>", "<img", " src=\"a.gif\" alt=x>", "</HTML>"}));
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
  EXPECT_EQ(ReadFile(HostPath(page)), memo_.Text());
  EXPECT_EQ(state_.ArchiveFiles.Items(), (std::vector<std::string>{page, "c:\\site\\local.png"}));

  // A second run gets a page file of its own.
  EXPECT_NE(PrepareFullPage(state_, memo_), page);
}

TEST_F(LocalisationTest, UnwritablePageFileLeavesArchiveFilesAlone) {
  MakeFile(root_ / "tmp" / "Vexil", "a file where the folder should be");
  memo_.SetText("<img src=a.gif>");
  state_.ArchiveFiles.Add("c:\\keep.gif");
  EXPECT_THROW(PrepareFullPage(state_, memo_), Exception);
  EXPECT_EQ(state_.ArchiveFiles.Items(), std::vector<std::string>{"c:\\keep.gif"});
}

TEST_F(LocalisationTest, FullDiskWhileWritingThePageIsAnError) {
  // A file size limit makes the disk look full after 100 bytes.
  memo_.SetText(std::string(1000, 'x'));
  state_.ArchiveFiles.Add("c:\\keep.gif");
  pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      PrepareFullPage(state_, memo_);
    } catch (const EWriteError&) {
      ::_exit(state_.ArchiveFiles.Count() == 1 ? 0 : 2);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
}  // namespace scoop
