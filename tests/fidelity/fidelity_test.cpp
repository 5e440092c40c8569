// Stored pages look like the page the user saw: a small site served on 127.0.0.1, rendered live
// and, after a headless import in the all mode, from the entries taken out of the archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fidelity_run.h"
#include "test_dir.h"

namespace scoop::fidelity {
namespace {

namespace fs = std::filesystem;

TEST(FidelityTest, StoredPagesRenderLikeTheLivePages) {
  if (!ChromiumAvailable()) {
    GTEST_SKIP() << "headless Chromium (" << kChromium << ") is not installed";
  }
  testing::TestDir dir;
  FidelityRun run(dir.path(), SCOOP_BIN_DIR, SCOOP_SOURCE_DIR);
  ASSERT_NE(run.site(), nullptr) << run.SetupError();
  for (const auto& page : run.site()->pages) {
    SCOPED_TRACE(page);
    PageResult result = run.Measure(page);
    ASSERT_TRUE(result.error.empty()) << result.error;
    // Every resource the page uses is an entry of its own beside the page.
    EXPECT_GT(result.entries.size(), 5u);
    EXPECT_GE(result.share, 0.99);
    if (result.share < 0.99) {
      // Kept for a look when the pages differ.
      const fs::path keep = fs::temp_directory_path() / "scoop-fidelity-failure";
      fs::create_directories(keep);
      const std::string name = fs::path(page).stem().string();
      std::ofstream(keep / (name + "-live.png"), std::ios::binary) << EncodePng(result.live);
      std::ofstream(keep / (name + "-stored.png"), std::ios::binary) << EncodePng(result.stored);
      ADD_FAILURE() << "screenshots kept in " << keep;
    }
  }
}

}  // namespace
}  // namespace scoop::fidelity
