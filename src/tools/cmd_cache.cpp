// scoop cache: fills and shows the URL cache that the collector looks remote pictures up in.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/url_cache.h"
#include "tools/command.h"

namespace scoop::tools {
namespace {

int RunCache(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[0] == "add") {
    std::string copy = platform::UrlCacheAdd(args[1], args[2]);
    std::printf("%s\t%s\n", args[1].c_str(), copy.c_str());
    return 0;
  }
  if (args.size() == 1 && args[0] == "list") {
    for (const auto& entry : platform::UrlCacheEntries()) {
      std::printf("%s\t%s%s\n", entry.url.c_str(), entry.local_file.c_str(),
                  platform::FileExists(entry.local_file) ? "" : "\t(missing)");
    }
    return 0;
  }
  std::fprintf(stderr, "usage: scoop cache add URL FILE | scoop cache list\n");
  return 2;
}

const CommandRegistration kCache{"cache", "cache add URL FILE | cache list", RunCache};

}  // namespace
}  // namespace scoop::tools
