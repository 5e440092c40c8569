// bench_html_adversarial: hostile pages against one gumbo parse of the same bytes, measured in
// the same run. Each page is about 10 MB of a shape that makes tags overlap (every "<" before
// the next ">" opens a tag ending there) or quotes and brackets pile up; the collector runs its
// first pass (before the dialog shows), its second pass and, for some pages, the headless text
// view over it. A page's figure is its slowest stage divided by gumbo's parse of the same
// bytes, each the best of three runs; the benchmark prints the worst:
//   bench html_adversarial: <worst stage time / gumbo time> (target <= 2)
// A million nested elements are measured against gumbo's parse of a flat page of the same size:
// gumbo's own tree building is quadratic in the nesting depth, which the text view avoids by
// flattening nesting beyond a browser's cap.
#include <gumbo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "browser/rendered_text.h"
#include "collector/collector_state.h"
#include "collector/localisation.h"
#include "platform/string_list.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kPageBytes = 10 * 1024 * 1024;
constexpr size_t kNestedBytes = 5 * 1000 * 1000;  // a million nested <div>

struct Shape {
  const char* name;
  std::string html;
  bool text_view;  // also time the headless text view
  // What gumbo parses as the peer, when not html itself: a flat page of the same size for
  // deep nesting, since gumbo's own tree building is quadratic in the nesting depth.
  std::string peer = {};
};

std::string Repeat(std::string_view head, std::string_view unit, std::string_view tail,
                   size_t bytes) {
  std::string out(head);
  out.reserve(bytes + unit.size() + tail.size());
  while (out.size() < bytes) out += unit;
  out += tail;
  return out;
}

std::vector<Shape> Shapes() {
  return {
      {"open brackets", Repeat("", "<", ">", kPageBytes), true},
      {"unclosed pictures", Repeat("", "<img src=\"a.png\" ", "</body></html>", kPageBytes), true},
      {"quotes", Repeat("", "<a \"", ">", kPageBytes), false},
      {"alternating quotes", Repeat("", "<img x '<img src=a.png '", ">", kPageBytes), false},
      {"one long tag", Repeat("<img", " src=a.png", ">", kPageBytes), false},
      {"brackets inside quotes", Repeat("<img src=\"", "<", "\">", kPageBytes), false},
      {"mixed kinds",
       Repeat("", "<img src=a.png <a href=b.htm <body background=a.png ", ">", kPageBytes), false},
      {"style sheet links", Repeat("", "<link rel=stylesheet href=s.css ", ">", kPageBytes), false},
      {"base runs", Repeat("", "<base href=a/ ", ">", kPageBytes), false},
      {"style attributes", Repeat("", "<div style=\"background:url(a.png)\" ", ">", kPageBytes),
       false},
      {"nested elements", Repeat("", "<div>", "x", kNestedBytes), true,
       Repeat("", "<div></div>", "x", kNestedBytes)},
      {"nested paragraphs", Repeat("", "<div>x<p>y<span> z", "", kNestedBytes), true,
       Repeat("", "<div>x<p>y<span> z</span></p></div>", "", kNestedBytes)},
  };
}

// Processor time of this process: the machine running the benchmarks is often busy with other
// work, which would stretch wall-clock times unevenly between the two sides.
double CpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(const std::function<void()>& run) {
  const double start = CpuSeconds();
  run();
  return CpuSeconds() - start;
}

constexpr int kRuns = 3;

struct Times {
  double first = 0;
  double second = 0;
  double text = 0;
  double gumbo = 0;
};

// One run of every stage over the shape's page, from a fresh dialog state.
Times Measure(const Shape& shape) {
  Times t;
  scoop::collector::CollectorState state;
  state.PageUrl = "http://walks.example.org/valley/index.htm";
  state.ResourceUrls.Add("http://walks.example.org/valley/a.png");
  state.LinkUrls.Add("http://walks.example.org/valley/b.htm");
  scoop::platform::StringList memo;
  memo.SetText(shape.html);
  t.first = Seconds([&] { scoop::collector::ResolveReferences(state, memo); });
  t.second = Seconds([&] { scoop::collector::PrepareFullPage(state, memo); });
  if (shape.text_view) {
    t.text = Seconds([&] {
      bool has_body = false;
      scoop::browser::RenderedBodyText(shape.html, &has_body);
    });
  }
  const std::string& peer = shape.peer.empty() ? shape.html : shape.peer;
  t.gumbo = Seconds([&] {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, peer.data(), peer.size());
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  });
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  // An argument runs only the shapes whose name contains it (for profiling one shape).
  const std::string only = argc > 1 ? argv[1] : "";
  const fs::path scratch =
      fs::temp_directory_path() / ("bench_html_adversarial_" + std::to_string(::getpid()));
  fs::create_directories(scratch / "cache");
  fs::create_directories(scratch / "tmp");
  ::setenv("SCOOP_URL_CACHE", (scratch / "cache").c_str(), 1);
  ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  std::ofstream(scratch / "cache" / "a.png", std::ios::binary) << "PNG";
  std::ofstream(scratch / "cache" / "index", std::ios::binary)
      << "http://walks.example.org/valley/a.png\ta.png\n";

  double worst = 0;
  for (const Shape& shape : Shapes()) {
    if (std::string_view(shape.name).find(only) == std::string_view::npos) continue;
    // Each stage's best of a few runs: the machine is often busy with other work, which
    // stretches single runs unevenly.
    double first = 1e9, second = 1e9, text = 0, gumbo = 1e9;
    for (int run = 0; run < kRuns; ++run) {
      const Times t = Measure(shape);
      first = std::min(first, t.first);
      second = std::min(second, t.second);
      text = run == 0 ? t.text : std::min(text, t.text);
      gumbo = std::min(gumbo, t.gumbo);
    }
    const double ratio = std::max({first, second, text}) / gumbo;
    worst = std::max(worst, ratio);
    std::printf(
        "%-24s %5.1f MB: first pass %.3f s, second pass %.3f s, text view %.3f s, "
        "gumbo %.3f s: %.2f\n",
        shape.name, shape.html.size() / 1048576.0, first, second, text, gumbo, ratio);
    std::fflush(stdout);
  }
  fs::remove_all(scratch);
  std::printf("bench html_adversarial: %.3f (target <= 2)\n", worst);
  return 0;
}
