#include "fidelity_run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/url_cache.h"
#include "support/command.h"
#include "support/file_bytes.h"
#include "tree/doc_tree_view.h"

namespace scoop::fidelity {
using namespace scoop::platform;
using namespace scoop::tree;

namespace fs = std::filesystem;
using testing::Quote;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

namespace {

// The browser window, and so every screenshot, is kWidth by kHeight pixels; live and stored shots
// must match in size for EqualShare to count anything.
constexpr int kWidth = 800;
constexpr int kHeight = 1000;
// How long Serve waits for each further piece of a request before giving up on it.
constexpr int kIoTimeoutMs = 5000;

// The type is chosen by extension only; any other extension, or none, gets
// application/octet-stream, and a 404 answer still carries the type of the requested path.
std::string ContentType(const fs::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".html" || ext == ".htm") return "text/html; charset=utf-8";
  if (ext == ".css") return "text/css";
  if (ext == ".png") return "image/png";
  if (ext == ".ttf") return "font/ttf";
  return "application/octet-stream";
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE. False on an error or on zero bytes sent; Serve ignores the
// result.
bool SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

// A picture with stripes in two colours, so a missing or wrong picture shows.
std::string Picture(int width, int height, uint32_t a, uint32_t b, int stripe) {
  // Pixel (x, y) takes a when (x + y) / stripe is even: with stripe 6, the diagonals where x + y
  // is 0..5 are a, 6..11 are b, and so on.
  return EncodePng(
      MakeImage(width, height, [&](int x, int y) { return ((x + y) / stripe) % 2 == 0 ? a : b; }));
}

}  // namespace

// Only checks that the fixed Chromium path is executable by this process.
bool ChromiumAvailable() { return ::access(kChromium, X_OK) == 0; }

SiteServer::SiteServer(fs::path root) : root_(std::move(root)) {
  // Bound to the loopback address with port 0, so the system picks a free port, which getsockname
  // then reads back into address.
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Any failed step returns with port_ still 0 and no acceptor thread; Measure treats port 0 as
  // the failure, and Stop then only closes the socket.
  if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  // Started last, once listen_fd_ and port_ are set, since Accept reads listen_fd_.
  acceptor_ = std::thread([this] { Accept(); });
}

SiteServer::~SiteServer() { Stop(); }

void SiteServer::Stop() {
  stopping_ = true;
  // stopping_ is set before the joins so the loops of the acceptor and workers see it and end; the
  // acceptor is joined first, so no worker is added to workers_ while they are joined. Stop may
  // run twice, from Measure and the destructor, since joined threads are cleared and the fd is
  // reset to -1.
  if (acceptor_.joinable()) acceptor_.join();
  for (auto& worker : workers_) worker.join();
  workers_.clear();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
}

void SiteServer::Accept() {
  while (!stopping_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 50 ms poll lets the loop notice stopping_ soon; timeouts and poll errors just go round
    // again.
    if (::poll(&p, 1, 50) <= 0) continue;
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    // Each connection gets its own worker thread, joined only in Stop.
    if (fd >= 0) workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void SiteServer::Serve(int fd) {
  std::string request;
  char buffer[4096];
  // Reads until the blank line ending the headers, 64 KiB, a silence of kIoTimeoutMs, a closed
  // peer or a stop; any body after the headers is ignored.
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && !stopping_) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kIoTimeoutMs) <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
  }
  // Only the request line is parsed: for "GET /site/img/dq.png?v=1 HTTP/1.1" the method is GET and
  // the target, once the query is cut, /site/img/dq.png.
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method, target;
  line >> method >> target;
  target = target.substr(0, target.find_first_of("?#"));
  // relative_path drops the leading "/"; joining an absolute path would replace root_ instead of
  // going below it.
  const fs::path file = root_ / fs::path(target).relative_path();
  std::string body;
  std::string status = "404 Not Found";
  // Anything but a GET of an existing regular file, and any target containing "..", gets a 404
  // with an empty body.
  if (method == "GET" && target.find("..") == std::string::npos && fs::is_regular_file(file)) {
    body = ReadFileBytes(file);
    status = "200 OK";
  }
  // Fonts are fetched with CORS; a page stored alone (the HTML mode) is a file: document, which
  // gets the site's fonts only when the site allows any origin, as font hosts commonly do.
  SendAll(fd, "HTTP/1.1 " + status + "\r\nContent-Type: " + ContentType(file) +
                  "\r\nAccess-Control-Allow-Origin: *" +
                  "\r\nContent-Length: " + std::to_string(body.size()) +
                  "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
  ::close(fd);
}

std::optional<Site> WriteSite(const fs::path& root) {
  // The first of these font files that exists is served as the web font; with none, no site is
  // written at all.
  static const char* const kFonts[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationMono-Bold.ttf",
      "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf",
  };
  std::string font;
  for (const char* candidate : kFonts) {
    if (fs::is_regular_file(candidate)) {
      font = ReadFileBytes(candidate);
      break;
    }
  }
  if (font.empty()) return std::nullopt;

  Site site;
  const fs::path s = root / "site";
  // Writes one file below root/site and records it, relative to root, as a resource that Measure
  // puts in the URL cache and the info text.
  auto resource = [&](const std::string& name, const std::string& bytes) {
    WriteFileBytes(s / name, bytes);
    site.resources.push_back("site/" + name);
  };
  // Each picture has its own colours and stripe width, so a picture swapped for another changes
  // the screenshot as a missing one would.
  resource("img/dq.png", Picture(120, 60, 0xC03030, 0xF0D0D0, 6));
  resource("img/sq.png", Picture(120, 60, 0x30A030, 0xD0F0D0, 7));
  resource("img/uq.png", Picture(120, 60, 0x3030C0, 0xD0D0F0, 8));
  resource("img/set1.png", Picture(120, 60, 0xA0A030, 0x303010, 5));
  // The same colours at twice the size and twice the stripe width, as the 2x candidate of the same
  // srcset.
  resource("img/set2.png", Picture(240, 120, 0xA0A030, 0x303010, 10));
  resource("img/pic.png", Picture(120, 60, 0x30A0A0, 0x103030, 9));
  resource("img/styled.png", Picture(120, 60, 0xA030A0, 0x301030, 4));
  resource("img/inline.png", Picture(200, 50, 0xE08020, 0x402008, 11));
  resource("img/button.png", Picture(120, 60, 0x808080, 0x202020, 3));
  resource("img/table.png", Picture(60, 30, 0x40C080, 0xF0F0F0, 5));
  resource("img/bg.png", Picture(40, 300, 0xF4E4C8, 0xE8D0A8, 20));
  resource("img/icon.png", Picture(16, 16, 0xFF0000, 0x0000FF, 2));
  // The font's bytes are served as fid.ttf, whichever candidate file they came from.
  resource("fonts/fid.ttf", font);
  // A style sheet importing another from a different folder, which holds the web font.
  resource("css/main.css",
           "@import \"../theme/fonts.css\";\n"
           "body { background: #f8f4ec url(../img/bg.png) repeat-x; font-family: Fid, serif;\n"
           "       font-size: 22px; margin: 8px; }\n"
           "h1 { color: #224; margin: 4px 0; }\n"
           "img, input, div, table { display: block; margin: 4px 0; }\n");
  resource("theme/fonts.css",
           "@font-face { font-family: Fid; src: url('../fonts/fid.ttf') format('truetype'); }\n"
           "p { color: #733; }\n");

  // Pages are written but not recorded as resources; nothere.png, the fallback of the picture
  // element, is never written.
  WriteFileBytes(
      s / "pages/gallery.html",
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Gallery</title>\n"
      "<link rel=\"stylesheet\" href=\"../css/main.css\">\n"
      "<link rel=\"icon\" href=\"../img/icon.png\">\n"
      "<style>\n.styled { background: url('../img/styled.png') no-repeat; width: 120px; "
      "height: 60px; }\n</style></head>\n<body>\n<h1>Gallery WWW iii</h1>\n"
      "<img src=\"../img/dq.png\" width=120 height=60>\n"
      "<img src='../img/sq.png' width=120 height=60>\n"
      "<img src=../img/uq.png width=120 height=60>\n"
      "<img srcset=\"../img/set1.png 1x, ../img/set2.png 2x\" width=120 height=60>\n"
      "<picture><source srcset=\"../img/pic.png\">"
      "<img src=\"../img/nothere.png\" width=120 height=60></picture>\n"
      "<div class=\"styled\"></div>\n"
      "<div style=\"background:url(&quot;../img/inline.png&quot;);width:200px;height:50px\">"
      "</div>\n<input type=\"image\" src=\"../img/button.png\" width=120 height=60>\n"
      "<table background=\"../img/table.png\" width=240 height=60><tr><td>cell</td></tr>"
      "</table>\n<p>Text in the web font: WWW iii 0123 &amp; more</p>\n</body></html>\n");
  // Every reference resolves against the <base>, from a page in another folder.
  WriteFileBytes(
      s / "other/based.html",
      "<!DOCTYPE html>\n<html><head><base href=\"../pages/\">\n"
      "<link rel=stylesheet href=\"../css/main.css\"></head>\n<body>\n<h1>Based</h1>\n"
      "<img src=\"../img/dq.png\" width=120 height=60>\n<p><a href=\"gallery.html\">"
      "the gallery</a></p>\n"
      "<div style=\"background-image:url(../img/inline.png);width:200px;height:50px\"></div>\n"
      "<img srcset='../img/set1.png' width=120 height=60>\n</body></html>\n");
  // Paths relative to root, like the resources; the test takes pages[0], the gallery, for the HTML
  // mode.
  site.pages = {"site/pages/gallery.html", "site/other/based.html"};
  return site;
}

FidelityRun::FidelityRun(fs::path dir, fs::path scoop_bin)
    : dir_(std::move(dir)), scoop_bin_(std::move(scoop_bin)), install_(dir_) {
  // Made before registration; every browser run of Screenshot gets its folder below chromium.
  for (const char* sub : {"urlcache", "chromium"}) fs::create_directories(dir_ / sub);
  testing::CommandResult registered = install_.Register();
  // On failure site_ stays empty, so every Measure returns setup_error_ without starting a server
  // or a browser.
  if (registered.status != 0) {
    setup_error_ = "scoop register failed: " + registered.output;
    return;
  }
  // The site goes below dir_/www, the folder each Measure's SiteServer serves.
  site_ = WriteSite(dir_ / "www");
  if (!site_) setup_error_ = "no font file to serve as the web font";
}

int FidelityRun::Run(const std::string& command, const fs::path& log) {
  // Both output streams of the command are appended to the quoted log path; only the exit status
  // comes back.
  return testing::RunCommand(command + " >>" + Quote(log.string()) + " 2>&1").status;
}

std::optional<Image> FidelityRun::Screenshot(const std::string& url, const std::string& name,
                                             std::string& error) {
  // A browser that stalls on a machine under heavy load gets a second, fresh try.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    // Each attempt gets its own folder, such as chromium/live1-2 for the second try, so nothing of
    // a stalled first run is reused.
    const fs::path work = dir_ / "chromium" / (name + "-" + std::to_string(attempt));
    fs::create_directories(work / "home");
    fs::create_directories(work / "tmp");
    const fs::path shot = work / "shot.png";
    // The browser keeps its crash reports and caches below HOME and TMPDIR: both are ours. The
    // virtual time budget lets the page finish loading its fonts and pictures before the shot.
    const std::string command =
        "HOME=" + Quote((work / "home").string()) + " TMPDIR=" + Quote((work / "tmp").string()) +
        " timeout -k 5 180 " + kChromium +
        " --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --no-first-run"
        " --hide-scrollbars --force-device-scale-factor=1 --virtual-time-budget=5000"
        " --run-all-compositor-stages-before-draw --user-data-dir=" +
        Quote((work / "profile").string()) + " --screenshot=" + Quote(shot.string()) +
        " --window-size=" + std::to_string(kWidth) + "," + std::to_string(kHeight) + " " +
        Quote(url);
    // timeout signals the browser after 180 s and kills it 5 s later; the exit status only goes
    // into the error text.
    const int status = Run(command, work / "log");
    // Success is a shot that decodes, whatever the exit status.
    if (auto image = DecodePng(ReadFileBytes(shot))) return image;
    // error keeps only the latest attempt's failure with that browser log; on success it is left
    // as it was.
    error = "no screenshot of " + url + " (exit " + std::to_string(status) +
            "): " + ReadFileBytes(work / "log");
  }
  return std::nullopt;
}

PageResult FidelityRun::Measure(const std::string& page, const std::string& mode) {
  PageResult result;
  if (!site_) {
    result.error = setup_error_;
    return result;
  }
  // A new number per call names the imported node and the input, stored and browser folders, so
  // two calls never share them.
  const int n = ++imports_;
  const std::string title = "Fidelity " + std::to_string(n);
  const fs::path www = dir_ / "www";
  // A fresh server per page; its destructor stops it when Measure returns, on every path.
  SiteServer server(www);
  if (server.Port() == 0) {
    result.error = "cannot listen on 127.0.0.1";
    return result;
  }
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port()) + "/";
  auto live = Screenshot(origin + page, "live" + std::to_string(n), result.error);
  if (!live) return result;
  result.live = std::move(*live);

  // Handed over as a browser does: the page's source and address, every resource address in
  // the info text and every resource in the URL cache.
  std::string info = origin + page + "\n";
  for (const auto& r : site_->resources) {
    // Each resource's address is mapped in the URL cache to its file below www, so the import can
    // find it there by address.
    UrlCacheAdd(origin + r, (www / r).string());
    info += origin + r + "\n";
  }
  const fs::path input = dir_ / ("input" + std::to_string(n));
  WriteFileBytes(input / "info.txt", info);
  // An empty links file: no link addresses are handed over.
  WriteFileBytes(input / "links.txt", "");
  const std::string scoop = Quote((scoop_bin_ / "scoop").string());
  // The page's HTML is read from its file below www; the import's output goes to the run's default
  // log, which the error text then reads.
  if (Run(scoop + " add-content --html " + Quote((www / page).string()) + " --info " +
          Quote((input / "info.txt").string()) + " --links " +
          Quote((input / "links.txt").string()) + " --title " + Quote(title) +
          " --headless --select Inbox --mode " + mode + " --import") != 0) {
    result.error = "the import failed: " + ReadFileBytes(dir_ / "log");
    return result;
  }
  // In the all mode the stored page must render from its extracted entries alone, so the server
  // stops here; in the html mode it keeps answering for the stored page's references until Measure
  // returns.
  if (mode == "all") server.Stop();

  DocTreeView tree;
  // Every node whose text is this call's title gives its content lines as entries.
  tree.LoadTreeFile((dir_ / "Box/document.tvw").string());
  for (DocTreeNode* node = tree.Items().FirstNode(); node != nullptr; node = node->GetNext()) {
    if (node->Text() != title) continue;
    std::istringstream lines(node->Content());
    for (std::string line; std::getline(lines, line);) {
      // Lines may end in CRLF: the CR is cut and empty lines are skipped.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) result.entries.push_back(line);
    }
  }
  if (result.entries.empty()) {
    result.error = "the import made no node with entries";
    return result;
  }
  // Taken out of the archive side by side into an empty folder, as the note application does.
  const fs::path out = dir_ / ("stored" + std::to_string(n));
  // Only the listed entries are extracted, overwriting without asking, into this call's own
  // folder, so files of another page cannot fill a reference the import missed.
  fs::create_directories(out);
  std::string names;
  for (const auto& e : result.entries) names += " " + Quote(e);
  if (Run("unzip -qq -o " + Quote((dir_ / "Box/document.dat").string()) + names + " -d " +
          Quote(out.string())) != 0) {
    result.error = "unzip failed: " + ReadFileBytes(dir_ / "log");
    return result;
  }
  // The first entry is the page; it is opened as a file: address in the extracted folder.
  auto stored = Screenshot("file://" + (out / result.entries[0]).string(),
                           "stored" + std::to_string(n), result.error);
  if (!stored) return result;
  result.stored = std::move(*stored);
  // Both shots come from the same window size, so the share is taken over the same pixels;
  // differing sizes would give 0.
  result.share = EqualShare(result.live, result.stored);
  return result;
}

}  // namespace scoop::fidelity
