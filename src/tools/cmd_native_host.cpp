// scoop native-host: the program a browser starts when the Noteloom extension clips a page.
// It speaks native messaging on its standard input and output (one clip per run), fills the
// URL cache with the page's resources and hands the page to the collector by ProgID, as a
// browser does. The browser's own arguments (its extension's origin, a window id) are ignored.
// The process environment reaches the collector, so SCOOP_HEADLESS and SCOOP_SCRIPT drive the
// dialog without a display.
#include <cstdio>
#include <string>
#include <vector>

#include "clip/collector_handover.h"
#include "clip/native_host.h"
#include "platform/host_integration.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

int RunNativeHost(const std::vector<std::string>& args) {
  // Read before the channel is opened: a bad setting is reported on standard error only.
  clip::ClipLimits limits = clip::ClipLimits::FromEnvironment();
  std::FILE* channel = platform::TakeStandardOutputChannel();
  if (channel == nullptr) {
    std::fprintf(stderr, "scoop native-host: cannot take standard output\n");
    return 1;
  }
  int status = clip::RunNativeHost(stdin, channel, limits, clip::HandToCollector);
  std::fclose(channel);
  return status;
}

const CommandRegistration kNativeHost{
    "native-host", "native-host                   (started by the browser for the extension)",
    RunNativeHost};

}  // namespace
}  // namespace scoop::tools
