// bench_page_fidelity: how much stored pages look like the pages the user saw. Each page of the
// fidelity site is rendered live by headless Chromium and again from the entries of its
// all-mode import; the figure is the lowest share of equal pixels over the pages. Prints
//   bench page_fidelity: <lowest share> (target >= 0.99)
// With SCOOP_FIDELITY_KEEP=DIR, the screenshots are written into DIR for a look.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fidelity_run.h"

namespace fs = std::filesystem;
using namespace scoop::fidelity;

int main() {
  if (!ChromiumAvailable()) {
    std::printf("page_fidelity: skipped, %s is not installed\n", kChromium);
    return 0;
  }
  char pattern[] = "/tmp/bench-page-fidelity-XXXXXX";
  const fs::path dir = ::mkdtemp(pattern);
  double lowest = 1;
  int status = 0;
  {
    FidelityRun run(dir, SCOOP_BIN_DIR);
    if (run.site() == nullptr) {
      std::printf("page_fidelity: %s\n", run.SetupError().c_str());
      lowest = 0;
      status = 1;
    } else {
      const char* keep = std::getenv("SCOOP_FIDELITY_KEEP");
      for (const auto& page : run.site()->pages) {
        PageResult result = run.Measure(page);
        if (!result.error.empty()) std::printf("%s: %s\n", page.c_str(), result.error.c_str());
        std::printf("%s: %.4f of the pixels equal, %zu entries\n", page.c_str(), result.share,
                    result.entries.size());
        lowest = std::min(lowest, result.share);
        if (keep != nullptr) {
          const std::string name = fs::path(page).stem().string();
          fs::create_directories(keep);
          std::ofstream(fs::path(keep) / (name + "-live.png"), std::ios::binary)
              << EncodePng(result.live);
          std::ofstream(fs::path(keep) / (name + "-stored.png"), std::ios::binary)
              << EncodePng(result.stored);
        }
      }
    }
  }
  fs::remove_all(dir);
  std::printf("bench page_fidelity: %.4f (target >= 0.99)\n", lowest);
  return status;
}
