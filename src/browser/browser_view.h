// BrowserView: the preview of the collected page. It renders HTML held in memory as one
// document and gives back the text of the rendered page's body.
//
// One interface, two implementations: a WebKitGTK view for the GUI (webkit/) and a built-in
// text view for headless mode (TextBrowserView), which derives the body text from the HTML
// itself. The algorithms that do not depend on the engine (EnsureDocument, RenderHtmlLines,
// RenderHtmlStream, reading the body text) live here and call the engine through the protected
// primitives below.
//
// Statuses are the object runtime's (HRESULT, com/base.h): S_OK, S_FALSE, negative for
// failures. A failing engine call is raised as EOleSysError (message: the engine's description
// with trailing blanks and full stops removed, else the system's text for the status, else
// "OLE error %.8x") or EOleError for "Interface not supported".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "com/base.h"
#include "platform/string_list.h"

namespace scoop::browser {

// Ready state of the engine once a document is complete.
inline constexpr int kReadyStateComplete = 4;

// Download-control flags (what the page may fetch and run), the platform's published values.
inline constexpr uint32_t kDlctlDlImages = 0x10;
inline constexpr uint32_t kDlctlVideos = 0x20;
inline constexpr uint32_t kDlctlBgSounds = 0x40;
inline constexpr uint32_t kDlctlNoScripts = 0x80;
inline constexpr uint32_t kDlctlNoJava = 0x100;
inline constexpr uint32_t kDlctlNoRunActiveXCtls = 0x200;
inline constexpr uint32_t kDlctlNoDlActiveXCtls = 0x400;
inline constexpr uint32_t kDlctlDownloadOnly = 0x800;
inline constexpr uint32_t kDlctlNoFrameDownload = 0x1000;
inline constexpr uint32_t kDlctlResynchronize = 0x2000;
inline constexpr uint32_t kDlctlPragmaNoCache = 0x4000;
inline constexpr uint32_t kDlctlNoBehaviors = 0x8000;
inline constexpr uint32_t kDlctlNoMetaCharset = 0x10000;
inline constexpr uint32_t kDlctlUrlEncodingDisableUtf8 = 0x20000;
inline constexpr uint32_t kDlctlUrlEncodingEnableUtf8 = 0x40000;
inline constexpr uint32_t kDlctlForceOffline = 0x10000000;
inline constexpr uint32_t kDlctlNoClientPull = 0x20000000;
inline constexpr uint32_t kDlctlSilent = 0x40000000;
inline constexpr uint32_t kDlctlOffline = 0x80000000;
// The preview's setting: pictures, videos and background sounds. (Page scripts never run in the
// preview, whatever the options say; see the implementations.)
inline constexpr uint32_t kDefaultDownloadOptions = kDlctlDlImages | kDlctlVideos | kDlctlBgSounds;

// User-interface flags handed to the engine as host information.
inline constexpr uint32_t kDocHostUiDialog = 0x1;
inline constexpr uint32_t kDocHostUiDisableHelpMenu = 0x2;
inline constexpr uint32_t kDocHostUiNo3dBorder = 0x4;
inline constexpr uint32_t kDocHostUiScrollNo = 0x8;
inline constexpr uint32_t kDocHostUiDisableScriptInactive = 0x10;
inline constexpr uint32_t kDocHostUiOpenNewWin = 0x20;
inline constexpr uint32_t kDocHostUiDisableOffscreen = 0x40;
inline constexpr uint32_t kDocHostUiFlatScrollbar = 0x80;
inline constexpr uint32_t kDocHostUiDivBlockDefault = 0x100;
inline constexpr uint32_t kDocHostUiActivateClientHitOnly = 0x200;
inline constexpr uint32_t kDocHostUiOverrideBehaviorFactory = 0x400;
inline constexpr uint32_t kDocHostUiCodepageLinkedFonts = 0x800;
inline constexpr uint32_t kDocHostUiUrlEncodingDisableUtf8 = 0x1000;
inline constexpr uint32_t kDocHostUiUrlEncodingEnableUtf8 = 0x2000;
inline constexpr uint32_t kDocHostUiEnableFormsAutocomplete = 0x4000;
inline constexpr uint32_t kDocHostUiEnableInplaceNavigation = 0x10000;
inline constexpr uint32_t kDocHostUiImeEnableReconversion = 0x20000;

// One address a page may load from the local machine, and the file that answers it. The address
// is written as the page writes it ("c:\site\a.gif", "http://host/a.gif"); the file is a core
// path.
struct ServedFile {
  std::string address;
  std::string file;
  bool operator==(const ServedFile&) const = default;
};

class BrowserView {
 public:
  BrowserView() = default;
  BrowserView(const BrowserView&) = delete;
  BrowserView& operator=(const BrowserView&) = delete;
  virtual ~BrowserView() = default;

  // Makes sure the view holds a document: when it has none, opens "about:blank" and waits
  // (dispatching pending events, at most WaitLimitMs) until the engine reports it complete.
  // Throws EOleSysError when the engine refuses to open the address.
  void EnsureDocument();

  // Opens an address. Throws EOleSysError when the engine refuses it.
  void NavigateTo(std::string_view address);

  // Renders the bytes (ANSI; the page's own declarations may name another character set) as
  // one document and returns the status of the load. Starting a load does not mean the page is
  // complete. Throws what EnsureDocument throws.
  int32_t RenderHtmlStream(std::string_view content);

  // Renders a list of lines: every line followed by CR LF. Returns S_FALSE, without a message,
  // when the load fails; a failure to get a document (EnsureDocument) is raised.
  int32_t RenderHtmlLines(const platform::StringList& lines);
  // The same for a text box's whole text, handed over unchanged (lines separated by CR LF, no
  // break added at the end).
  int32_t RenderHtmlText(std::string_view text);

  // The rendered text of the document's body (its outerText, the same as its innerText): ANSI,
  // lines separated by CR LF. Empty when the view has no document yet or the document has no
  // body. Waits (bounded) for a load in progress to finish first. Throws EOleSysError when the
  // engine fails to produce the text.
  std::string BodyOuterText();

  // What the page may fetch and run (kDlctl* flags). Changing it takes effect for the next load
  // (the engine is told at once).
  uint32_t DownloadOptions() const { return download_options_; }
  void SetDownloadOptions(uint32_t options);
  // User-interface flags (kDocHostUi*), kept as host information.
  uint32_t UserInterfaceOptions() const { return user_interface_options_; }
  void SetUserInterfaceOptions(uint32_t options);

  // The only local files the page may reach: each listed address is answered from its file
  // (a remote address from its copy in the URL cache, so it shows without the network). Every
  // other local address stays unreachable. Applies to the next render; empty by default.
  const std::vector<ServedFile>& ServedFiles() const { return served_files_; }
  void SetServedFiles(std::vector<ServedFile> files);

  // Bound for the waits above, in milliseconds.
  int WaitLimitMs() const { return wait_limit_ms_; }
  void SetWaitLimitMs(int ms) { wait_limit_ms_ = ms; }

  // Engine primitives, public so tests and the back end can look at the state.
  virtual bool HasDocument() const = 0;
  virtual int ReadyState() const = 0;

 protected:
  // Opens an address; returns a status (failure: the engine refused it). `description` receives
  // the engine's own text for a failure, when it has one.
  virtual int32_t Navigate(std::string_view address, std::string* description) = 0;
  // Loads bytes into the current document; returns a status.
  virtual int32_t Load(std::string_view content, std::string* description) = 0;
  // Runs pending events once; returns false when there was nothing to run.
  virtual bool PumpOnce() = 0;
  // Produces the body's rendered text (UTF-8, any line breaks); nullopt-like: returns false in
  // `has_body` when there is no body. Returns a status.
  virtual int32_t ReadBodyText(std::string* utf8_text, bool* has_body,
                               std::string* description) = 0;
  // The engine is told that the options changed.
  virtual void OptionsChanged() {}
  // The engine is told that the served files changed.
  virtual void ServedFilesChanged() {}

  // Pumps events until ReadyState() is complete or the wait limit passes; true when complete.
  bool WaitUntilComplete();

 private:
  uint32_t download_options_ = kDefaultDownloadOptions;
  uint32_t user_interface_options_ = 0;
  int wait_limit_ms_ = 10000;
  std::vector<ServedFile> served_files_;
};

// Raises a failure status as the OLE error the view reports: the description with trailing
// blanks and full stops removed; when that is empty, the system's text for the status, else
// "OLE error %.8x".
[[noreturn]] void RaiseOleError(int32_t status, std::string_view description);

// Line breaks of any kind (CR LF, lone CR, lone LF) become CR LF.
std::string NormalizeLineBreaks(std::string_view text);

}  // namespace scoop::browser
