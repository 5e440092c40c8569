// Stored pages look like the page the user saw: a small site served on 127.0.0.1, rendered live
// and, after a headless import, from the entries taken out of the archive.
#include <gtest/gtest.h>

#include <filesystem>

#include "fidelity_run.h"
#include "support/file_bytes.h"
#include "support/test_dir.h"

namespace scoop::fidelity {
namespace {

namespace fs = std::filesystem;

// At least 99 % of the pixels equal; otherwise both screenshots are kept for a look.
void ExpectAlike(const PageResult& result, const std::string& name, const fs::path& keep) {
  EXPECT_GE(result.share, 0.99) << name;
  if (result.share >= 0.99) return;
  testing::WriteFileBytes(keep / (name + "-live.png"), EncodePng(result.live));
  testing::WriteFileBytes(keep / (name + "-stored.png"), EncodePng(result.stored));
  ADD_FAILURE() << "screenshots of " << name << " kept in " << keep;
}

TEST(FidelityTest, StoredPagesRenderLikeTheLivePages) {
  if (!ChromiumAvailable()) {
    GTEST_SKIP() << "headless Chromium (" << kChromium << ") is not installed";
  }
  // Chosen before the run points TMPDIR into its own folder, which goes with the test.
  const fs::path keep = fs::temp_directory_path() / "scoop-fidelity-failure";
  testing::TestDir dir;
  FidelityRun run(dir.path(), SCOOP_BIN_DIR);
  ASSERT_NE(run.site(), nullptr) << run.SetupError();
  for (const auto& page : run.site()->pages) {
    SCOPED_TRACE(page);
    PageResult result = run.Measure(page);
    ASSERT_TRUE(result.error.empty()) << result.error;
    // Every resource the page uses is an entry of its own beside the page.
    EXPECT_GT(result.entries.size(), 5u);
    ExpectAlike(result, fs::path(page).stem().string(), keep);
  }
  // The HTML mode stores the page alone, its references made absolute: while the site still
  // answers, the stored page looks like the live one too.
  PageResult html = run.Measure(run.site()->pages[0], "html");
  ASSERT_TRUE(html.error.empty()) << html.error;
  EXPECT_EQ(html.entries.size(), 1u);
  ExpectAlike(html, "html-mode", keep);
}

}  // namespace
}  // namespace scoop::fidelity
