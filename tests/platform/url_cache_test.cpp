/*
 * Tests look-ups and additions against an index file in the folder named by SCOOP_URL_CACHE. Each
 * index line is an address, a tab, then a local name. Relative names resolve against the cache
 * folder, letter case counts, and the first matching line wins. Lookup drives
 * GetUrlCacheEntryInfoExA in three steps: a size query that must fail with
 * kErrorInsufficientBuffer, a call one byte short that must fail the same way, and then the real
 * call. UrlCacheAdd copies a file into the cache and replaces the address's line. A refused add
 * must leave both the index and the folder as they were.
 */
#include "platform/url_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/errors.h"
#include "platform/paths.h"
#include "support/file_bytes.h"
#include "support/scoped_env.h"
#include "support/test_dir.h"

namespace scoop::platform {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

class UrlCacheTest : public ::testing::Test {
 protected:
  // Creates only the cache folder, so each test starts with no index.
  void SetUp() override { fs::create_directories(cache_); }

  // Replaces the index the way a writer does, through a new file.
  void WriteIndex(const std::string& text) {
    WriteFileBytes(cache_ / "index.new", text);
    // Because the write goes through index.new and a rename, the index is a new file each time.
    // The change test depends on this when the old and new files have the same size.
    fs::rename(cache_ / "index.new", cache_ / "index");
  }

  // The two-call look-up; the local file name, or nullopt with the last error in *error.
  std::optional<std::string> Lookup(const std::string& url, uint32_t* error = nullptr) {
    uint32_t size = 0;
    if (GetUrlCacheEntryInfoExA(url.c_str(), nullptr, &size, nullptr, nullptr, nullptr, 0)) {
      ADD_FAILURE() << "first call without a buffer succeeded";
    }
    if (error) *error = UrlCacheLastError();
    // Any other error ends the look-up as a miss, after the error has been stored for the caller.
    if (UrlCacheLastError() != kErrorInsufficientBuffer) return std::nullopt;
    EXPECT_GT(size, sizeof(UrlCacheEntryInfo));
    // size / 8 + 1 elements give at least size bytes, aligned to 8 for the struct. For example, a
    // size of 100 gives 13 elements, which is 104 bytes.
    auto buffer = std::make_unique<uint64_t[]>(size / 8 + 1);
    auto* info = reinterpret_cast<UrlCacheEntryInfo*>(buffer.get());
    // If one byte short fails, the reported size is the minimum needed and carries no padding.
    uint32_t short_size = size - 1;  // one byte short is still too small
    EXPECT_FALSE(
        GetUrlCacheEntryInfoExA(url.c_str(), info, &short_size, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(UrlCacheLastError(), kErrorInsufficientBuffer);
    if (!GetUrlCacheEntryInfoExA(url.c_str(), info, &size, nullptr, nullptr, nullptr, 0)) {
      ADD_FAILURE() << "second call failed";
      return std::nullopt;
    }
    // The returned entry repeats the address that was asked for.
    EXPECT_STREQ(info->lpszSourceUrlName, url.c_str());
    return std::string(info->lpszLocalFileName);
  }

  testing::TestDir temp_;
  const fs::path root_ = temp_.path();
  const fs::path cache_ = root_ / "cache";
  // Declared last so that cache_ is already set when the variable is pointed at it.
  testing::ScopedEnv cache_env_{"SCOOP_URL_CACHE", cache_.string()};
};

TEST_F(UrlCacheTest, LooksUpExactAddresses) {
  WriteFileBytes(cache_ / "a[1].gif", "GIF");
  WriteFileBytes(root_ / "elsewhere.png", "PNG");
  // The index mixes CRLF and LF line ends. It has a line with no tab, which must be ignored, an
  // absolute name, and a repeated address.
  WriteIndex(
      "http://x.org/a.gif\ta[1].gif\r\n"
      "no tab on this line\n"
      "http://x.org/b.png\t" +
      (root_ / "elsewhere.png").string() +
      "\n"
      "http://x.org/a.gif\tsecond.gif\n");

  struct Case {
    const char* url;
    std::optional<fs::path> host;
  } cases[] = {
      {"http://x.org/a.gif", cache_ / "a[1].gif"},      // first line wins, relative to the folder
      {"http://x.org/b.png", root_ / "elsewhere.png"},  // absolute names stay as they are
      {"HTTP://X.ORG/A.GIF", std::nullopt},             // letter case counts
      {"http://x.org/a.gif ", std::nullopt},
      {"no tab on this line", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    uint32_t error = 0;
    auto local = Lookup(c.url, &error);
    if (c.host) {
      ASSERT_TRUE(local.has_value());
      // Local names come back as Windows paths on drive Z:, and HostPath maps them to the host.
      EXPECT_EQ(local->substr(0, 3), "Z:\\");  // a core path
      EXPECT_EQ(fs::path(HostPath(*local)), *c.host);
    } else {
      EXPECT_FALSE(local.has_value());
      // Every miss reports kErrorFileNotFound, whatever its cause.
      EXPECT_EQ(error, kErrorFileNotFound);
    }
  }
}

TEST_F(UrlCacheTest, MissingIndexOrFolderIsNotCached) {
  uint32_t error = 0;
  EXPECT_FALSE(Lookup("http://x.org/a.gif", &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  // A cache folder that does not exist is a miss too, and it lists no entries.
  testing::ScopedEnv elsewhere("SCOOP_URL_CACHE", (root_ / "no such folder").string());
  EXPECT_FALSE(Lookup("http://x.org/a.gif", &error));
  EXPECT_EQ(error, kErrorFileNotFound);
  EXPECT_TRUE(UrlCacheEntries().empty());
}

TEST_F(UrlCacheTest, SeesAnIndexChangedBehindItsBack) {
  WriteIndex("http://x.org/a.gif\tone.gif\n");
  ASSERT_TRUE(Lookup("http://x.org/a.gif"));
  EXPECT_EQ(fs::path(HostPath(*Lookup("http://x.org/a.gif"))).filename(), "one.gif");
  // The look-up must notice the replacement even though the file size is unchanged.
  WriteIndex("http://x.org/a.gif\ttwo.gif\n");  // same size, new file
  EXPECT_EQ(fs::path(HostPath(*Lookup("http://x.org/a.gif"))).filename(), "two.gif");
}

TEST_F(UrlCacheTest, AddCopiesAndReplacesTheAddressesLine) {
  WriteFileBytes(root_ / "Photo.JPG", "first");
  WriteFileBytes(root_ / "other.png", "second");
  WriteIndex("http://keep.org/k.gif\tk.gif\nhttp://x.org/p\told.jpg\n");

  std::string copy = UrlCacheAdd("http://x.org/p", (root_ / "Photo.JPG").string());
  EXPECT_EQ(ReadFileBytes(HostPath(copy)), "first");
  // The copy lands directly in the cache folder, and its extension is lowered from .JPG to .jpg.
  EXPECT_EQ(fs::path(HostPath(copy)).parent_path(), cache_);
  EXPECT_EQ(fs::path(HostPath(copy)).extension(), ".jpg");
  std::string copy2 = UrlCacheAdd("http://x.org/p", (root_ / "other.png").string());
  // A second add for the same address makes a new copy under a different name.
  EXPECT_NE(copy, copy2);

  auto entries = UrlCacheEntries();
  // The address keeps a single line pointing at the newest copy, and the other line stays first.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].url, "http://keep.org/k.gif");
  EXPECT_EQ(entries[1].url, "http://x.org/p");
  EXPECT_EQ(entries[1].local_file, copy2);
  EXPECT_EQ(*Lookup("http://x.org/p"), copy2);
}

TEST_F(UrlCacheTest, RefusedAddLeavesTheIndexAlone) {
  const std::string index = "http://keep.org/k.gif\tk.gif\n";
  WriteIndex(index);
  WriteFileBytes(root_ / "a.gif", "x");
  // A tab or a line break in the address would break the index format, so the add is refused.
  EXPECT_THROW(UrlCacheAdd("http://x.org/a\tb", (root_ / "a.gif").string()), EOSError);
  EXPECT_THROW(UrlCacheAdd("http://x.org/a\nb", (root_ / "a.gif").string()), EOSError);
  EXPECT_THROW(UrlCacheAdd("", (root_ / "a.gif").string()), EOSError);
  EXPECT_THROW(UrlCacheAdd("http://x.org/a", (root_ / "missing.gif").string()), EFOpenError);
  // A folder given as the source raises EFOpenError, just as a missing file does.
  EXPECT_THROW(UrlCacheAdd("http://x.org/a", root_.string()), EFOpenError);  // a folder
  EXPECT_EQ(ReadFileBytes(cache_ / "index"), index);
  size_t files = 0;
  // index.lock is not counted, since the lock file may remain after an add.
  for (auto& e : fs::directory_iterator(cache_)) files += e.path().filename() != "index.lock";
  EXPECT_EQ(files, 1u);  // only the index: no stray copies
}

}  // namespace
}  // namespace scoop::platform
