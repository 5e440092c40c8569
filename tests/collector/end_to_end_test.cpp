// Imports the way a browser does them: `scoop add-content` creates IEScoop.IEScoop through the
// registry, the library's dialog runs headless with a scripted user, and `scoop host` stands in
// for the note application's window. Archives are checked with unzip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "platform/errors.h"
#include "platform/paths.h"
#include "support/command.h"
#include "support/private_install.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"
#include "tree/doc_tree_view.h"

namespace scoop::collector {
using namespace scoop::platform;
using namespace scoop::tree;
namespace {

using testing::ScopedEnv;
using testing::TestDir;
namespace fs = std::filesystem;

using testing::Quote;

const std::string kScoop = testing::ScoopPath();

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "Pages");
    fs::copy(testing::SourcePath("examples/page"), dir_ / "Pages/Walk",
             fs::copy_options::recursive);
    fs::copy(testing::SourcePath("examples/urlcache"), dir_ / "urlcache");
    testing::CommandResult registered = install_.Register();
    ASSERT_EQ(registered.status, 0) << registered.output;
    old_archive_ = dir_.Read("Box/document.dat");
    old_tree_ = dir_.Read("Box/document.tvw");
  }

  // Runs a shell command; returns its exit status (-1 when it did not exit).
  int Run(const std::string& command) {
    return testing::RunCommand(command + " >>" + Quote(dir_ / "log") + " 2>&1").status;
  }
  // title is given to the shell as it stands (quote it when it needs quoting).
  std::string AddContent(const std::string& title, const std::string& mode,
                         const std::string& select) {
    return kScoop + " add-content --html " + Quote(dir_ / "Pages/Walk/index.htm") + " --info " +
           Quote(dir_ / "Pages/Walk/info.txt") + " --links " +
           Quote(dir_ / "Pages/Walk/links.txt") + " --title " + title + " --headless --select " +
           Quote(select) + " --mode " + mode + " --import";
  }

  std::unique_ptr<DocTreeView> Tree() {
    auto tree = std::make_unique<DocTreeView>();
    tree->LoadTreeFile(dir_ / "Box/document.tvw");
    return tree;
  }
  // Entry names as unzip lists them; unzip -t must pass.
  std::vector<std::string> ArchiveNames() {
    EXPECT_EQ(Run("unzip -tqq " + Quote(dir_ / "Box/document.dat")), 0) << dir_.Read("log");
    std::vector<std::string> names;
    std::istringstream in(
        testing::RunCommand("unzip -Z1 " + Quote(dir_ / "Box/document.dat")).output);
    for (std::string line; std::getline(in, line);) names.push_back(line);
    return names;
  }
  // What the box folder holds besides its two files and their lock files.
  std::vector<std::string> Strays() {
    static const std::set<std::string> kExpected = {"document.dat", "document.tvw",
                                                    ".document.dat.lock", ".document.tvw.lock"};
    std::vector<std::string> strays;
    for (const auto& e : fs::directory_iterator(dir_.path() / "Box")) {
      std::string name = e.path().filename().string();
      if (!kExpected.count(name)) strays.push_back(name);
    }
    return strays;
  }

  TestDir dir_;
  testing::PrivateInstall install_{dir_.path()};
  std::string old_archive_, old_tree_;
};

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
  return out;
}

TEST_F(EndToEndTest, TheHostReceivesExactlyTheFourValues) {
  struct Case {
    const char* mode;
    const char* select;
    const char* folder_id;  // Content of the folder that receives the node
    const char* mode_value;
    int node_index;  // absolute index of the new node afterwards
  };
  const Case cases[] = {
      {"all", "Travel/Hills and lakes", "{7C2D9E41-0A5B-4C68-B3F1-2E9D8A6C4B07}", "1", 2},
      {"text", "Travel/Packing list", "{1E6A3C90-4B7D-4F21-9A3E-5C8B0D2F7E14}", "0", 4},
      {"html", "Inbox", "{A3D85F0C-27B4-4E19-8D6A-5C0E92F7B341}", "1", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string host_log = dir_ / (std::string("host-") + c.mode);
    std::string start = kScoop + " host --count 1 > " + Quote(host_log) + " 2>&1 & echo $!";
    const int host_pid = std::atoi(testing::RunCommand(start).output.c_str());
    ASSERT_GT(host_pid, 0);
    for (int i = 0; i < 100 && dir_.Read(fs::path(host_log).filename()).empty(); ++i) {
      ::usleep(50000);
    }
    ASSERT_EQ(Run(AddContent("'A walk'", c.mode, c.select)), 0) << dir_.Read("log");
    for (int i = 0; i < 100 && ::kill(host_pid, 0) == 0; ++i) ::usleep(50000);

    auto tree = Tree();
    DocTreeNode* node = tree->Items().Item(c.node_index);
    ASSERT_EQ(node->Text(), "A walk");
    std::string text = std::string(c.folder_id) + "\r\nA walk\r\n" + c.mode_value + "\r\n" +
                       node->Content() + "\r\n";
    std::string expected =
        "host: ready as window class Tervaclume\n"
        "notification 1: cbData " +
        std::to_string(text.size() + 1) + ", text " + std::to_string(text.size()) +
        " bytes\n"
        "  folder: " +
        c.folder_id +
        "\n"
        "  title: A walk\n"
        "  mode: " +
        c.mode_value +
        "\n"
        "  content: \"" +
        Escaped(node->Content()) + "\"\n";
    EXPECT_EQ(dir_.Read(fs::path(host_log).filename()), expected);
    // In the archive modes the content is entry names, the page first.
    if (std::string(c.mode) != "text") {
      EXPECT_EQ(node->Content().find(".htm\r\n"), 38u);
    }
  }
}

TEST_F(EndToEndTest, WithoutAHostEverythingIsStoredAndNothingIsSent) {
  ASSERT_EQ(Run(AddContent("Quiet", "html", "Nature")), 0) << dir_.Read("log");
  auto tree = Tree();
  EXPECT_EQ(tree->Items().Item(5)->Text(), "Quiet");
  EXPECT_EQ(ArchiveNames().size(), 2u);
  EXPECT_EQ(dir_.Read("log").find("Tervaclume"), std::string::npos);
}

// A child process that runs body over and over until it is stopped; stands for load on the
// machine or for the host reading the box while imports run.
class Busy {
 public:
  explicit Busy(std::function<void()> body) {
    pid_ = ::fork();
    if (pid_ == 0) {
      for (;;) body();
    }
  }
  ~Busy() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_;
};

// Four browser windows import 25 pages each into one box at the same time, while two processes
// keep the processors busy and a third reads the tree file the way the host does (opened
// without sharing), which makes the imports meet a held file. No page may be lost, and no node
// may name an entry that the archive does not hold. SCOOP_STRESS_ROUNDS repeats it on a fresh
// box (one round by default, to keep the suite's time reasonable).
TEST_F(EndToEndTest, ConcurrentImportsUnderLoadLoseNoNodeAndNoEntry) {
  const int kProcesses = 4;
  const int kPages = 25;
  const char* rounds_value = std::getenv("SCOOP_STRESS_ROUNDS");
  const int kRounds = rounds_value ? std::max(1, std::atoi(rounds_value)) : 1;
  const std::string tree_file = dir_ / "Box/document.tvw";
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir_.Write("Box/document.dat", old_archive_);
    dir_.Write("Box/document.tvw", old_tree_);
    dir_.Write("log", "");
    std::string loops;
    for (int p = 0; p < kProcesses; ++p) {
      std::string who = "W" + std::to_string(p) + "-";
      loops += "(for i in $(seq " + std::to_string(kPages) + "); do " +
               AddContent(who + "$i", "all", "Travel/Hills and lakes") +
               " || echo FAILED; done) & ";
    }
    {
      std::atomic<unsigned> spin{0};
      Busy load1([&] { spin.fetch_add(1, std::memory_order_relaxed); });
      Busy load2([&] { spin.fetch_add(1, std::memory_order_relaxed); });
      Busy host([&] {
        try {
          DocTreeView view;
          view.LoadTreeFile(tree_file);
        } catch (const Exception&) {
        }
        ::usleep(20000);
      });
      ASSERT_EQ(Run(loops + "wait"), 0);
    }
    const std::string log = dir_.Read("log");
    EXPECT_EQ(log.find("FAILED"), std::string::npos) << log;

    auto tree = Tree();
    EXPECT_EQ(tree->Items().Count(), 6 + kProcesses * kPages);
    DocTreeNode* folder = tree->Items().Item(1);
    ASSERT_EQ(folder->Text(), "Hills and lakes");
    std::set<std::string> titles;
    for (DocTreeNode* n = folder->FirstChild(); n != nullptr; n = n->NextSibling()) {
      titles.insert(n->Text());
    }
    for (int p = 0; p < kProcesses; ++p) {
      for (int i = 1; i <= kPages; ++i) {
        std::string title = "W" + std::to_string(p) + "-" + std::to_string(i);
        EXPECT_EQ(titles.count(title), 1u) << title << " lost";
      }
    }
    // Every entry that a node names is in the archive, and every entry belongs to a node:
    // each page brings four (the page, two local pictures, the cached one).
    auto names = ArchiveNames();
    std::set<std::string> archived(names.begin(), names.end());
    std::set<std::string> named;
    for (DocTreeNode* n = tree->Items().FirstNode(); n != nullptr; n = n->GetNext()) {
      if (n->Kind() != "htmlfiles") continue;
      std::istringstream lines(n->Content());
      for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        named.insert(line);
        EXPECT_EQ(archived.count(line), 1u) << n->Text() << " names missing entry " << line;
      }
    }
    EXPECT_EQ(names.size(), 1u + 4 * kProcesses * kPages);
    EXPECT_EQ(archived.size(), names.size());  // no entry twice
    EXPECT_EQ(named.size(), archived.size());
    EXPECT_EQ(Strays(), std::vector<std::string>{});
    // The page files went once stored.
    EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp/Vexil"));
  }
}

// Runs for each way the archive's old entries reach the new archive: the kernel's copy (whose
// own operations fail too, in a sweep of their own) and the copy through the writer's buffers.
TEST_F(EndToEndTest, ACrashOrAFullDiskAtAnyWriteLosesNothing) {
  struct Path {
    const char* copy_mode;  // SCOOP_FILE_COPY
    const char* fault;      // the switch that fails the N-th operation
    int least_swept;        // operations of that kind the import makes at least
  } paths[] = {
      {"", "SCOOP_FAULT_WRITE", 6},
      {"", "SCOOP_FAULT_COPY", 1},
      {"plain", "SCOOP_FAULT_WRITE", 6},
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(std::string("SCOOP_FILE_COPY=") + path.copy_mode + " " + path.fault);
    ScopedEnv copy_mode("SCOOP_FILE_COPY", path.copy_mode);
    int swept = 0;
    for (int n = 1; n < 500; ++n) {
      bool past_the_end = true;
      for (const char* kind : {"crash", "full"}) {
        SCOPED_TRACE(std::to_string(n) + ":" + kind);
        dir_.Write("Box/document.dat", old_archive_);
        dir_.Write("Box/document.tvw", old_tree_);
        ScopedEnv fault(path.fault, std::to_string(n) + ":" + kind);
        int status = Run(AddContent("Crash", "all", "Travel"));
        if (std::string(kind) == "crash" && status == 86) past_the_end = false;
        // The archive is the old one or the complete new one; so is the tree.
        std::vector<std::string> names = ArchiveNames();
        bool archive_old = dir_.Read("Box/document.dat") == old_archive_;
        EXPECT_TRUE(archive_old || names.size() == 5u) << names.size();
        bool tree_old = dir_.Read("Box/document.tvw") == old_tree_;
        if (!tree_old) {
          auto tree = Tree();
          EXPECT_EQ(tree->Items().Count(), 7);
          EXPECT_EQ(tree->Items().Item(0)->LastChild()->Text(), "Crash");
          EXPECT_FALSE(archive_old);  // the node never comes before its files
        }
        EXPECT_EQ(Strays(), std::vector<std::string>{});
      }
      if (past_the_end) break;
      ++swept;
    }
    EXPECT_GE(swept, path.least_swept);  // the sweep reached into the import's operations
  }
}

}  // namespace
}  // namespace scoop::collector
