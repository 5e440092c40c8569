// The host's conversation: a clip fills the URL cache all at once and reaches the collector;
// a clip cut short or refused leaves nothing behind; the answer stays small.
#include "clip/native_host.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "clip/native_message.h"
#include "clip_messages.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::clip {
namespace {

namespace fs = std::filesystem;
using testing::AllBytes;
using testing::ClipMessages;
using testing::kAllBytes;
using testing::kHello;
using testing::ScopedEnv;
using testing::TestDir;

// Builds the outcome a handover returns when the collector stored the clip under path. Run's
// default outcome names "Travel/Hills walk", and the first test expects that text back in the
// answer's "stored" field. An empty HandoverOutcome{}, as in the cancel test, is reported as
// cancelled instead.
HandoverOutcome StoredIn(std::string path) {
  HandoverOutcome outcome;
  outcome.stored = std::move(path);
  return outcome;
}

class NativeHostTest : public ::testing::Test {
 protected:
  // Runs the host on stream with a handover that records its input; returns the answer.
  nlohmann::json Run(const std::string& stream, int* status = nullptr,
                     HandoverOutcome outcome = StoredIn("Travel/Hills walk")) {
    // Both streams are anonymous temporary files, so the host reads and writes real FILE handles
    // as it would with a browser's pipes, and nothing stays on disk after fclose.
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    // The whole stream is written and rewound before the host starts, so the host meets end of
    // file exactly where the stream ends. A stream cut short therefore looks like a browser that
    // closed the connection.
    std::fwrite(stream.data(), 1, stream.size(), in);
    std::rewind(in);
    // The handover records each input it is given in handed_ and returns the chosen outcome. Tests
    // look at handed_ to tell whether anything reached the collector.
    int s = RunNativeHost(in, out, limits_, [&](const CollectorInput& input) {
      handed_.push_back(input);
      return outcome;
    });
    if (status) *status = s;
    // After the host returns, the answer is read back as native messages capped at 1 << 20 bytes.
    // Exactly one message must be there, and the next read must report kClosed.
    std::rewind(out);
    std::string answer;
    EXPECT_EQ(ReadNativeMessage(out, 1 << 20, &answer), ReadResult::kMessage);
    std::string rest;
    EXPECT_EQ(ReadNativeMessage(out, 1 << 20, &rest), ReadResult::kClosed) << "one answer only";
    std::fclose(in);
    std::fclose(out);
    // parse throws on an answer that is not JSON, which fails the calling test.
    return nlohmann::json::parse(answer);
  }

  std::vector<std::string> CacheNames() const { return dir_.Names("cache"); }


  TestDir dir_;
  // Members are built in declaration order, so dir_ exists when the cache path inside it is
  // formed. Every host run in this fixture therefore uses a private cache folder.
  ScopedEnv cache_{"SCOOP_URL_CACHE", dir_ / "cache"};
  ClipLimits limits_;
  std::vector<CollectorInput> handed_;
};

TEST_F(NativeHostTest, AClipFillsTheCacheAtOnceAndReachesTheCollector) {
  ClipMessages m("https://example.test/walk.html");
  // The link text mixes "\r\n" and a bare "\n". The expected links show the host ends every line
  // with "\r\n".
  m.Html("<img src=\"https://example.test/a.png\">")
      .Links("https://example.test/next\r\nhttps://x.test/\n");
  m.Resource("https://example.test/a.png", kHello);
  m.Resource("https://example.test/bytes.bin?x=1", kAllBytes);
  // A failed resource is never stored. It only appears in the answer's failed list with its
  // reason, which is why resources counts 2 of the three URLs.
  m.Failed("https://example.test/gone.png", "HTTP 404 Not Found");
  m.End();
  int status = -1;
  nlohmann::json answer = Run(m.Stream(), &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(answer["ok"], true);
  EXPECT_EQ(answer["stored"], "Travel/Hills walk");
  EXPECT_EQ(answer["cancelled"], false);
  EXPECT_EQ(answer["resources"], 2);
  EXPECT_EQ(answer["failed"],
            nlohmann::json::parse(
                R"([{"url":"https://example.test/gone.png","reason":"HTTP 404 Not Found"}])"));
  EXPECT_TRUE(answer["error"].is_null());

  ASSERT_EQ(handed_.size(), 1u);
  EXPECT_EQ(handed_[0].html, "<img src=\"https://example.test/a.png\">");
  // info holds the page URL, then each stored resource URL, each ending in "\r\n". The failed URL
  // is absent.
  EXPECT_EQ(handed_[0].info,
            "https://example.test/walk.html\r\nhttps://example.test/a.png\r\n"
            "https://example.test/bytes.bin?x=1\r\n");
  EXPECT_EQ(handed_[0].links, "https://example.test/next\r\nhttps://x.test/\r\n");
  EXPECT_EQ(handed_[0].title, "Hills walk");

  // Every resource byte for byte, reachable through the index, the texts beside them.
  std::map<std::string, std::string> index;
  // Each index line is a URL, a tab, then a path relative to the cache. The loop splits each line
  // at its first tab.
  std::ifstream lines(dir_.path() / "cache/index");
  for (std::string line; std::getline(lines, line);) {
    index[line.substr(0, line.find('\t'))] = line.substr(line.find('\t') + 1);
  }
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(dir_.Read("cache/" + index["https://example.test/a.png"]), "hello");
  EXPECT_EQ(dir_.Read("cache/" + index["https://example.test/bytes.bin?x=1"]), AllBytes());
  // The clip's folder is the part of a.png's cache path before the first '/'. page.htm and
  // info.txt sit in that folder beside the resources.
  const std::string folder =
      index["https://example.test/a.png"].substr(0, index["https://example.test/a.png"].find('/'));
  EXPECT_EQ(dir_.Read("cache/" + folder + "/page.htm"), handed_[0].html);
  EXPECT_EQ(dir_.Read("cache/" + folder + "/info.txt"), handed_[0].info);
  // After success the cache holds only the clip folder, the index and its lock file, so no work
  // folder is left over.
  EXPECT_EQ(CacheNames(), (std::vector<std::string>{folder, "index", "index.lock"}));
}

TEST_F(NativeHostTest, ACancelledDialogIsReportedAsSuch) {
  // HandoverOutcome{} carries no stored path. The host still answers ok, with stored null and
  // cancelled true.
  nlohmann::json answer = Run(ClipMessages().Html("x").End().Stream(), nullptr, HandoverOutcome{});
  EXPECT_EQ(answer["ok"], true);
  EXPECT_TRUE(answer["stored"].is_null());
  EXPECT_EQ(answer["cancelled"], true);
}

TEST_F(NativeHostTest, AClipCutShortOrRefusedLeavesNothingBehind) {
  const std::string full =
      ClipMessages().Html("<p>page</p>").Resource("http://example.test/a.png", kHello).Stream();
  struct Case {
    const char* name;
    std::string stream;
    const char* error;
  };
  // A four-byte length prefix with no body after it, announcing a message beyond the limits,
  // appended after an otherwise valid stream.
  std::string huge_header = "\xff\xff\xff\x7f";
  // Each case names the error text it must produce. full has no End, so the stream stops between
  // messages. The 12 appended bytes start a message whose prefix promises more than the eight
  // bytes that follow. The bad-base64 case stores one resource first, so it checks that stored
  // bytes are also removed.
  const Case cases[] = {
      {"browser gone between messages", full, "closed the connection before the clip was complete"},
      {"browser gone inside a message", full + std::string("\x40\x00\x00\x00{\"kind\"", 12),
       "inside a message"},
      {"browser gone inside a resource",
       ClipMessages().Html("x").Resource("http://example.test/a.png", "aGVs", false).Stream(),
       "before the clip was complete"},
      {"bad base64 after a stored resource",
       ClipMessages()
           .Html("x")
           .Resource("http://example.test/a.png", kHello)
           .Resource("http://example.test/b.png", "!!!!")
           .End()
           .Stream(),
       "not valid base64"},
      {"a message far too large", full + huge_header, "pieces larger than"},
      {"a page that is no web page",
       ClipMessages("file:///home/user/.ssh/id_rsa").Html("x").End().Stream(), "Only web pages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    nlohmann::json answer = Run(c.stream, &status);
    // Every refused or cut-short clip ends with status 1 and ok false.
    EXPECT_EQ(status, 1);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_NE(answer["error"].get<std::string>().find(c.error), std::string::npos) << answer.dump();
    EXPECT_TRUE(handed_.empty()) << "nothing may reach the collector";
    // Only index.lock may remain: no resource, folder or index line from the failed clip.
    for (const auto& name : CacheNames()) {
      EXPECT_TRUE(name == "index.lock") << "left in the cache: " << name;
    }
  }
}

TEST_F(NativeHostTest, AFolderLeftByADeadHostIsSweptAndALiveOneKept) {
  // A dead host's folder: its lock file is there but nobody holds it.
  dir_.Write("cache/clip-dead.part/.lock", "");
  dir_.Write("cache/clip-dead.part/0001.png", "half");
  // A live one: another host still fills it.
  dir_.Write("cache/clip-live.part/.lock", "");
  // The exclusive flock held here marks the live folder's lock as taken while the host runs.
  int held = ::open((dir_.path() / "cache/clip-live.part/.lock").c_str(), O_RDWR);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // During the run the host removes the folder whose lock nobody holds and keeps the locked one.
  Run(ClipMessages().Html("x").End().Stream());
  EXPECT_FALSE(fs::exists(dir_.path() / "cache/clip-dead.part"));
  EXPECT_TRUE(fs::exists(dir_.path() / "cache/clip-live.part/.lock"));
  ::close(held);
}

TEST_F(NativeHostTest, TheAnswerStaysFarBelowWhatBrowsersAccept) {
  ClipMessages m;
  m.Html("x");
  const std::string long_url = "http://example.test/" + std::string(2000, 'a');
  // 1200 failures, each with a URL of over 2000 characters and a 500-character reason, far exceed
  // kMaxAnswerBytes if all are listed.
  for (int i = 0; i < 1200; ++i) m.Failed(long_url + std::to_string(i), std::string(500, 'r'));
  m.End();
  nlohmann::json answer = Run(m.Stream());
  EXPECT_LE(answer.dump().size(), kMaxAnswerBytes);
  // failedCount still reports all 1200. The failed list is cut to somewhere between 50 and 400
  // entries so the dumped answer fits.
  EXPECT_EQ(answer["failedCount"], 1200);
  EXPECT_GT(answer["failed"].size(), 50u);
  EXPECT_LT(answer["failed"].size(), 400u);
}

}  // namespace
}  // namespace scoop::clip
