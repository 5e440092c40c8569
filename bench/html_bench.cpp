// bench_html: the first localisation pass over a large page against one parse of the same page
// by gumbo, measured in the same run. The pass walks every tag, rewrites 20,000 picture and link
// references in place, completes them against the browser's address lists, checks for local
// files and looks the pictures up in the URL cache; gumbo builds a full document tree. Prints
//   bench html: <pass time / gumbo time> (target <= 0.5)
#include <gumbo.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "collector/collector_state.h"
#include "collector/localisation.h"
#include "platform/string_list.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kPageBytes = 10 * 1024 * 1024;
constexpr int kPictures = 10000;
constexpr int kLinks = 10000;
constexpr int kCachedPictures = 1000;
constexpr int kRounds = 3;

const char kFiller[] =
    "Walking up the valley we passed the old mill, the orchards and the chapel; the path "
    "climbs gently at first and then in tight turns through the pines until the lake comes "
    "into view. ";

struct Page {
  std::string html;
  std::vector<std::string> info;
  std::vector<std::string> links;
};

// Blocks of text with the usual markup, each holding one picture and one link: half the
// pictures relative (completed from the address list), half absolute; the links relative.
Page MakePage() {
  Page page;
  page.info.push_back("http://walks.example.org/valley/index.htm");
  const int blocks = std::max(kPictures, kLinks);
  const size_t per_block = kPageBytes / blocks;
  std::string& html = page.html;
  html.reserve(kPageBytes + 4096);
  html += "<html>\r\n<head><title>Walks</title></head>\r\n<body background=\"img/bg.png\">\r\n";
  for (int i = 0; i < blocks; ++i) {
    const size_t start = html.size();
    std::string n = std::to_string(i);
    html += "<div class=\"entry\" id=\"e" + n + "\">\r\n<h2>Stage " + n + "</h2>\r\n<p>";
    if (i < kPictures) {
      std::string full = "http://photos.example.org/valley/img/p" + n + ".jpg";
      page.info.push_back(full);
      if (i % 2 == 0) {
        html += "<img src=\"img/p" + n + ".jpg\" alt=\"Stage " + n + "\" width=320 height=200>";
      } else {
        html += "<IMG SRC=" + full + " alt='Stage " + n + "'>";
      }
    }
    html += "\r\n<span class=\"note\">";
    while (html.size() - start + 120 < per_block) html += kFiller;
    html += "</span>";
    if (i < kLinks) {
      page.links.push_back("http://walks.example.org/valley/stage" + n + ".htm");
      html += "<a href=\"stage" + n + ".htm\" title=\"Stage " + n + "\">next</a>";
    }
    html += "</p>\r\n</div>\r\n";
  }
  html += "</body>\r\n</html>\r\n";
  return page;
}

void FillCache(const fs::path& dir, const Page& page) {
  fs::create_directories(dir);
  std::ofstream index(dir / "index", std::ios::binary);
  for (int i = 0; i < kCachedPictures; ++i) {
    std::string name = "p" + std::to_string(i) + "[1].jpg";
    std::ofstream(dir / name, std::ios::binary) << "JPEG";
    index << page.info[1 + i * (kPictures / kCachedPictures)] << '\t' << name << '\n';
  }
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const fs::path scratch = fs::temp_directory_path() / ("bench_html_" + std::to_string(::getpid()));
  fs::create_directories(scratch);
  ::setenv("SCOOP_URL_CACHE", (scratch / "cache").c_str(), 1);
  const Page page = MakePage();
  FillCache(scratch / "cache", page);

  double pass_best = 1e9;
  size_t remote = 0;
  for (int round = 0; round < kRounds; ++round) {
    scoop::collector::CollectorState state;
    for (const auto& line : page.info)
      state.ResourceUrls.Add(scoop::collector::CleanResourceUrl(line));
    for (const auto& link : page.links) state.LinkUrls.Add(link);
    state.PageUrl = page.info[0];
    scoop::platform::StringList memo;
    memo.SetText(page.html);
    auto start = Clock::now();
    scoop::collector::ResolveReferences(state, memo);
    pass_best = std::min(pass_best, SecondsSince(start));
    remote = state.RemoteUrls.Count();
  }

  double gumbo_best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = Clock::now();
    GumboOutput* output =
        gumbo_parse_with_options(&kGumboDefaultOptions, page.html.data(), page.html.size());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    gumbo_best = std::min(gumbo_best, SecondsSince(start));
  }
  fs::remove_all(scratch);

  std::printf("page %.1f MB, %d pictures, %d links, %zu remote addresses\n",
              page.html.size() / 1048576.0, kPictures, kLinks, remote);
  std::printf("first pass %.3f s, gumbo parse %.3f s\n", pass_best, gumbo_best);
  std::printf("bench html: %.3f (target <= 0.5)\n", pass_best / gumbo_best);
  return 0;
}
