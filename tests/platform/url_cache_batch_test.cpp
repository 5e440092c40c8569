// Many cache entries at once: a batch's files are reachable only after Commit, all together;
// an abandoned batch leaves nothing; the index keeps other addresses and refuses names that
// would point outside the cache folder.
#include "platform/url_cache_batch.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/errors.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

using testing::ScopedEnv;
using testing::TestDir;
namespace fs = std::filesystem;

// This is a two-call look-up. The first call has no buffer and must fail with
// kErrorInsufficientBuffer while reporting the needed size. Any other error counts as not cached
// and gives "".
std::string CachedFile(const std::string& url) {
  uint32_t size = 0;
  GetUrlCacheEntryInfoExA(url.c_str(), nullptr, &size, nullptr, nullptr, nullptr, 0);
  if (UrlCacheLastError() != kErrorInsufficientBuffer) return "";
  std::vector<char> buffer(size);
  auto* info = reinterpret_cast<UrlCacheEntryInfo*>(buffer.data());
  if (!GetUrlCacheEntryInfoExA(url.c_str(), info, &size, nullptr, nullptr, nullptr, 0)) return "";
  return info->lpszLocalFileName;
}

class UrlCacheBatchTest : public ::testing::Test {
 protected:
  // Writes the bytes, closes the file before Add, and then maps the address to that name in the
  // batch.
  void Put(UrlCacheBatch& batch, const std::string& url, const std::string& name,
           const std::string& bytes) {
    File file = batch.CreateFile(name);
    ASSERT_EQ(file.Write(bytes.data(), bytes.size()), bytes.size());
    file.Close();
    batch.Add(url, name);
  }
  TestDir dir_;
  // Members are built in declaration order, so dir_ exists before its path points SCOOP_URL_CACHE
  // at a folder inside it.
  ScopedEnv cache_{"SCOOP_URL_CACHE", dir_ / "cache"};
};

TEST_F(UrlCacheBatchTest, EntriesAppearTogetherAtCommitAndReplaceOlderOnes) {
  // Index lines are the address, a tab, then the name. old.png gets replaced, while keep.png must
  // survive the commit.
  dir_.Write("cache/index", "http://a.test/old.png\told.png\nhttp://a.test/keep.png\tkeep.png\n");
  UrlCacheBatch batch;
  Put(batch, "http://a.test/old.png", "0001.png", "new");
  Put(batch, "http://a.test/b.css", "0002.css", "b{}");
  EXPECT_TRUE(CachedFile("http://a.test/b.css").empty()) << "visible before Commit";
  batch.Commit();
  EXPECT_EQ(dir_.Read("cache/" + batch.Id() + "/0001.png"), "new");
  // After Commit the entry points into the batch's own folder, which is named by Id.
  EXPECT_NE(CachedFile("http://a.test/old.png").find(batch.Id()), std::string::npos);
  EXPECT_NE(CachedFile("http://a.test/b.css").find(batch.Id()), std::string::npos);
  EXPECT_NE(CachedFile("http://a.test/keep.png").find("keep.png"), std::string::npos);
  // Commit leaves no .lock file in the batch folder.
  EXPECT_FALSE(fs::exists(dir_.path() / "cache" / batch.Id() / ".lock"));
}

TEST_F(UrlCacheBatchTest, AnUncommittedBatchLeavesNothing) {
  {
    UrlCacheBatch batch;
    Put(batch, "http://a.test/x.png", "0001.png", "x");
  }
  // Once the uncommitted batch is destroyed, only index.lock may remain in the cache folder.
  for (const auto& e : fs::directory_iterator(dir_.path() / "cache")) {
    EXPECT_EQ(e.path().filename(), "index.lock") << e.path();
  }
  EXPECT_TRUE(CachedFile("http://a.test/x.png").empty());
}

TEST_F(UrlCacheBatchTest, NamesThatCouldLeaveTheFolderAreRefused) {
  UrlCacheBatch batch;
  // The test expects every name here to be refused: an empty name, a parent step, a slash, the
  // reserved .lock, an upper-case name, and a tab, which is the index separator.
  for (const char* name : {"", "../index", "a/b", ".lock", "A.PNG", "x\ty"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(batch.CreateFile(name), EOSError);
  }
  batch.CreateFile("ok.png");
  EXPECT_THROW(batch.CreateFile("ok.png"), EOSError) << "a name twice";
  dir_.Write("cache/index", "http://a.test/k\tk\n");
  // Relative escapes, absolute paths and addresses containing a line break are refused, and the
  // index text stays exactly as before.
  EXPECT_THROW(UrlCacheAddEntries({{"http://a.test/k2", "../../etc/passwd"}}), EOSError);
  EXPECT_THROW(UrlCacheAddEntries({{"http://a.test/k2", "/etc/passwd"}}), EOSError);
  EXPECT_THROW(UrlCacheAddEntries({{"http://a.test/\nk2", "k2"}}), EOSError);
  EXPECT_EQ(dir_.Read("cache/index"), "http://a.test/k\tk\n");
}

}  // namespace
}  // namespace scoop::platform
