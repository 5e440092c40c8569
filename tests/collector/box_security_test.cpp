// What another local user can plant beside a box or in the temporary folder, and what must not
// happen then: a file of the user's changed or cut through a link, an import hanging on a FIFO,
// a user's link to a box file replaced, a page read or swapped by someone else.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "collector/collector_state.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/string_list.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "tree/doc_tree_view.h"
#include "zip/archive_lock.h"
#include "zip/zip_writer.h"

namespace scoop::collector {
using namespace scoop::platform;
using namespace scoop::zip;
using namespace scoop::tree;
namespace {

using testing::ScopedEnv;
using testing::TestDir;
namespace fs = std::filesystem;

// Content of a file outside the box that every case checks afterwards is byte for byte unchanged.
constexpr char kPrecious[] = "the user's own file, which must stay as it is";

// SetUp copies the example box and keeps its tree and archive bytes in tree_ and archive_, so each
// case can rebuild the box as it was.
class BoxSecurityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy(std::string(SCOOP_SOURCE_DIR) + "/examples/box", dir_ / "Box");
    dir_.Write("victim", kPrecious);
    dir_.Write("page.htm", "<p>page</p>");
    tree_ = dir_.Read("Box/document.tvw");
    archive_ = dir_.Read("Box/document.dat");
    ::alarm(60);  // a hang on a FIFO ends the test instead of blocking the suite
  }
  // Cancels the alarm so it cannot fire during a later test.
  void TearDown() override { ::alarm(0); }

  std::string Box(const std::string& name) { return dir_ / ("Box/" + name); }
  // Creates a symbolic link named name inside Box that points at target.
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), Box(name).c_str()), 0);
  }
  // Replaces the box file with a FIFO of mode 0600. Opening a FIFO for reading blocks until a
  // writer appears, which is the hang these cases guard against.
  void Fifo(const std::string& name) {
    fs::remove(Box(name));
    ASSERT_EQ(::mkfifo(Box(name).c_str(), 0600), 0);
  }
  // Adds page.htm to the box archive with a 500 ms lock timeout, so a lock that cannot be taken
  // fails quickly, and returns Zip's result.
  int ZipPage() {
    ZipWriter writer;
    writer.SetLockTimeoutMs(500);
    StringList files;
    files.Add(dir_ / "page.htm");
    writer.SetZipName(Box("document.dat"));
    writer.SetFilesList(files);
    return writer.Zip();
  }
  // Loads the copy of the original tree kept outside the box, adds one top-level node and saves it
  // to the box's tree file.
  void SaveTreeWithNode() {
    DocTreeView view;
    view.LoadTreeFile(dir_ / "original.tvw");
    view.Items().AddChild(nullptr, "added");
    view.SaveTreeFile(Box("document.tvw"));
  }
  int ArchiveEntries(const std::string& path) {
    ZipReader reader;
    reader.SetZipName(path);
    return reader.LoadDirectory();
  }

  TestDir dir_;
  ScopedEnv headless_{"SCOOP_HEADLESS", "1"};
  std::string tree_, archive_;
};

// lstat does not follow links, so these helpers see the planted FIFO or link itself rather than
// its target.
bool IsFifo(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

TEST_F(BoxSecurityTest, PlantedLinksAndFifosNeitherChangeFilesNorHang) {
  dir_.Write("original.tvw", tree_);
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::function<void()> act;
    bool fails;
    std::function<void()> check;  // besides: the victim is untouched
  };
  // fails says whether act must throw an Exception. In every case the victim must stay unchanged
  // and check must hold.
  const Case cases[] = {
      {"tree lock file linked to another file",
       [&] { Link(dir_ / "victim", ".document.tvw.lock"); },
       [&] { ArchiveLock lock(Box("document.tvw"), 500); }, true,
       [&] { EXPECT_TRUE(IsLink(Box(".document.tvw.lock"))); }},
      {"archive lock file linked to another file",
       [&] { Link(dir_ / "victim", ".document.dat.lock"); }, [&] { ZipPage(); }, true,
       [&] { EXPECT_EQ(dir_.Read("Box/document.dat"), archive_); }},
      {"archive lock file is a FIFO", [&] { Fifo(".document.dat.lock"); }, [&] { ZipPage(); }, true,
       [&] { EXPECT_EQ(dir_.Read("Box/document.dat"), archive_); }},
      {"tree file is a FIFO, loading", [&] { Fifo("document.tvw"); },
       [&] {
         DocTreeView view;
         view.LoadTreeFile(Box("document.tvw"));
       },
       true, [&] { EXPECT_TRUE(IsFifo(Box("document.tvw"))); }},
      {"tree file is a FIFO, saving", [&] { Fifo("document.tvw"); }, [&] { SaveTreeWithNode(); },
       true, [&] { EXPECT_TRUE(IsFifo(Box("document.tvw"))); }},
      {"archive is a FIFO", [&] { Fifo("document.dat"); }, [&] { ZipPage(); }, true,
       [&] { EXPECT_TRUE(IsFifo(Box("document.dat"))); }},
      {"archive is a link to a device",
       [&] {
         fs::remove(Box("document.dat"));
         Link("/dev/null", "document.dat");
       },
       [&] { ZipPage(); }, true, [&] { EXPECT_TRUE(IsLink(Box("document.dat"))); }},
      {"archive is the user's link to a file elsewhere",
       [&] {
         dir_.Write("elsewhere/real.dat", archive_);
         fs::remove(Box("document.dat"));
         Link(dir_ / "elsewhere/real.dat", "document.dat");
       },
       [&] { EXPECT_EQ(ZipPage(), 1); }, false,
       [&] {
         EXPECT_TRUE(IsLink(Box("document.dat")));
         EXPECT_EQ(ArchiveEntries(dir_ / "elsewhere/real.dat"), 2);
       }},
      {"tree file is the user's link to a file elsewhere",
       [&] {
         dir_.Write("elsewhere/real.tvw", tree_);
         fs::remove(Box("document.tvw"));
         Link(dir_ / "elsewhere/real.tvw", "document.tvw");
       },
       [&] { SaveTreeWithNode(); }, false,
       [&] {
         EXPECT_TRUE(IsLink(Box("document.tvw")));
         DocTreeView view;
         view.LoadTreeFile(dir_ / "elsewhere/real.tvw");
         EXPECT_EQ(view.Items().Count(), 7);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh box with the original bytes and no elsewhere folder, so one
    // case's plants never reach the next.
    fs::remove_all(dir_.path() / "Box");
    fs::remove_all(dir_.path() / "elsewhere");
    dir_.Write("Box/document.tvw", tree_);
    dir_.Write("Box/document.dat", archive_);
    c.plant();
    bool failed = false;
    // Only Exception is caught, and its message must not be empty.
    try {
      c.act();
    } catch (const Exception& e) {
      failed = true;
      EXPECT_FALSE(e.Message().empty());
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(dir_.Read("victim"), kPrecious);
    c.check();
  }
}

// The page folder another user made first, or a link planted in its place: the pages go to a
// private folder of the user's own instead, and nothing reaches the planted place.
TEST_F(BoxSecurityTest, PageFilesGoOnlyToAFolderNobodyElseCanEnter) {
  const std::string tmp = dir_ / "tmp";
  const std::string cache = dir_ / "cache";
  const std::string foreign = dir_ / "foreign";
  ScopedEnv tmpdir("TMPDIR", tmp);
  ScopedEnv xdg("XDG_CACHE_HOME", cache);
  struct Case {
    const char* name;
    std::function<void()> plant;
    std::string expected_folder;  // host path
  };
  const Case cases[] = {
      {"nothing planted", [] {}, tmp + "/Vexil"},
      {"a folder of another user",
       [&] {
         fs::create_directories(tmp + "/Vexil");
         fs::permissions(tmp + "/Vexil", fs::perms::all);
         // Only root can give the folder to another uid. For other users the folder stays their
         // own, so tmp/Vexil is still expected.
         if (::getuid() == 0) {
           ASSERT_EQ(::chown((tmp + "/Vexil").c_str(), 65534, 65534), 0);
         }
       },
       ::getuid() == 0 ? cache + "/scoop/Vexil" : tmp + "/Vexil"},
      {"a link to another user's folder",
       [&] {
         fs::create_directories(tmp);
         fs::create_directories(foreign);
         fs::create_directory_symlink(foreign, tmp + "/Vexil");
       },
       cache + "/scoop/Vexil"},
      {"a file in its place",
       [&] {
         fs::create_directories(tmp);
         dir_.Write("tmp/Vexil", "x");
       },
       cache + "/scoop/Vexil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tmp);
    fs::remove_all(cache);
    fs::remove_all(foreign);
    c.plant();
    // TempFolder accepts tmp/Vexil when it is a real folder owned by the user, otherwise
    // scoop/Vexil under XDG_CACHE_HOME. Either way the folder must be a directory owned by the
    // user with mode 0700, so the world-open folder the user made is tightened.
    const std::string folder = TempFolder();
    EXPECT_EQ(HostPath(folder), c.expected_folder);
    struct stat st;
    ASSERT_EQ(::lstat(c.expected_folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The folder a planted link pointed to must stay empty, so nothing was written through the
    // link.
    if (fs::exists(foreign)) {
      EXPECT_TRUE(fs::is_empty(foreign));
    }
  }
  // Neither place usable: a clear error naming both, not a page in a shared place.
  fs::remove_all(tmp);
  // With plain files in both places TempFolder must throw EOSError, and its message must name both
  // paths.
  fs::remove_all(cache);
  dir_.Write("tmp/Vexil", "x");
  dir_.Write("cache/scoop/Vexil", "x");
  try {
    TempFolder();
    FAIL() << "accepted a folder that is not private";
  } catch (const EOSError& e) {
    EXPECT_NE(e.Message().find(tmp + "/Vexil"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find(cache + "/scoop/Vexil"), std::string::npos) << e.Message();
  }
}

}  // namespace
}  // namespace scoop::collector
