// How the fidelity tests and the page_fidelity benchmark measure how much a stored page looks
// like the page the user saw.
//
// A small site (pictures referenced in every way a page can, style sheets importing each other
// from different folders, a web font, a background picture, a <base href>) is served on
// 127.0.0.1. Headless Chromium renders a page live; the page is handed to `scoop add-content`
// with its address, every resource address in the info text and every resource in the URL cache,
// and imported headless in the all mode into a copy of the example box; the import's entries are
// taken out of the archive into an empty folder; with the server stopped, Chromium renders the
// stored page from there. The two screenshots are compared pixel by pixel.
//
// FidelityRun sets the environment of the processes it starts (registry, drive C:, URL cache,
// temporary folder, headless mode) in its own process while it lives; use one at a time.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "png_image.h"
#include "support/private_install.h"

namespace scoop::fidelity {

inline constexpr char kChromium[] = "/usr/lib/chromium/chromium";

bool ChromiumAvailable();

// Serves the files below a folder over HTTP/1.1 on 127.0.0.1, one thread per connection, until
// stopped. Only GET of existing files; every answer closes its connection.
class SiteServer {
 public:
  explicit SiteServer(std::filesystem::path root);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  int Port() const { return port_; }
  // Stops accepting and waits for the connections being served.
  void Stop();

 private:
  void Accept();
  void Serve(int fd);

  std::filesystem::path root_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// The test site below root/site. Pages and resources are paths relative to root.
struct Site {
  std::vector<std::string> pages;
  std::vector<std::string> resources;
};
// nullopt when the machine has no font file to serve as the web font.
std::optional<Site> WriteSite(const std::filesystem::path& root);

struct PageResult {
  double share = 0;                  // equal pixels of live and stored page
  std::string error;                 // what failed, empty when both pages rendered
  std::vector<std::string> entries;  // the import's entry names, page first
  Image live;
  Image stored;
};

class FidelityRun {
 public:
  // dir: an empty folder the run owns, made a private installation of the collector.
  // scoop_bin: the folder of `scoop`.
  FidelityRun(std::filesystem::path dir, std::filesystem::path scoop_bin);

  const Site* site() const { return site_ ? &*site_ : nullptr; }
  const std::string& SetupError() const { return setup_error_; }

  // Measures one page of the site (a path relative to the site root's parent), imported in the
  // given mode: "all" (the stored page rendered with the server stopped) or "html" (the page
  // alone, rendered while the server still answers for its pictures).
  PageResult Measure(const std::string& page, const std::string& mode = "all");

 private:
  std::optional<Image> Screenshot(const std::string& url, const std::string& name,
                                  std::string& error);
  // Runs a shell command, its output appended to log (by default the run's own log file).
  int Run(const std::string& command, const std::filesystem::path& log);
  int Run(const std::string& command) { return Run(command, dir_ / "log"); }

  std::filesystem::path dir_;
  std::filesystem::path scoop_bin_;
  testing::PrivateInstall install_;
  std::optional<Site> site_;
  std::string setup_error_;
  int imports_ = 0;
};

}  // namespace scoop::fidelity
