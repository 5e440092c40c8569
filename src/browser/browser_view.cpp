/*
 * Implements the engine-independent side of BrowserView. Rendering calls EnsureDocument, which
 * opens "about:blank" and waits through WaitUntilComplete, then hands the bytes to the engine's
 * Load. BodyOuterText waits in the same bounded way, reads the body as UTF-8, converts it to ANSI
 * and turns every line break into CR LF. The setters store the value first and then call the
 * engine's hook, so the hook sees the new setting.
 */
#include "browser/browser_view.h"

#include <chrono>
#include <thread>

#include "com/error_info.h"
#include "platform/code_page.h"
#include "platform/errors.h"

namespace scoop::browser {

void RaiseOleError(int32_t status, std::string_view description) {
  std::string message(description);
  // Trims trailing blanks and full stops, e.g. "Access denied. \r\n" becomes "Access denied"; a
  // description of only such characters falls back to the system's text.
  while (!message.empty() && (message.back() == ' ' || message.back() == '.' ||
                              message.back() == '\r' || message.back() == '\n')) {
    message.pop_back();
  }
  if (message.empty()) message = com::OleErrorMessage(status);
  throw platform::EOleSysError(message, status);
}

std::string NormalizeLineBreaks(std::string_view text) {
  std::string out;
  // Reserves one extra byte per 16 input bytes for the CRs that lone LFs gain.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // A CR LF pair is treated as one break, so "a\r\nb\rc\n" gives "a\r\nb\r\nc\r\n".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

bool BrowserView::WaitUntilComplete() {
  // The deadline is fixed once; a limit of 0 gives false at once unless the document is already
  // complete.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms_);
  while (ReadyState() != kReadyStateComplete) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Nothing pending: the engine works in other threads or processes; give it a moment.
    if (!PumpOnce()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void BrowserView::NavigateTo(std::string_view address) {
  std::string description;
  int32_t status = Navigate(address, &description);
  if (com::FAILED(status)) RaiseOleError(status, description);
}

void BrowserView::EnsureDocument() {
  if (HasDocument()) return;
  NavigateTo("about:blank");
  // A blank page that does not complete in time is not an error of its own: the content load
  // that follows replaces it anyway.
  WaitUntilComplete();
}

int32_t BrowserView::RenderHtmlStream(std::string_view content) {
  EnsureDocument();
  std::string description;
  return Load(content, &description);
}

int32_t BrowserView::RenderHtmlLines(const platform::StringList& lines) {
  // This call sits outside the try, so a failure to get a document propagates instead of becoming
  // S_FALSE.
  if (!HasDocument()) EnsureDocument();
  std::string text;
  try {
    text = lines.Text();
  } catch (const std::exception&) {
    return com::S_FALSE;
  }
  return RenderHtmlText(text);
}

int32_t BrowserView::RenderHtmlText(std::string_view text) {
  if (!HasDocument()) EnsureDocument();
  try {
    int32_t status = RenderHtmlStream(text);
    // Any failing load status is reported as S_FALSE.
    return com::FAILED(status) ? com::S_FALSE : status;
  } catch (const std::exception&) {
    return com::S_FALSE;
  }
}

std::string BrowserView::BodyOuterText() {
  if (!HasDocument()) return std::string();
  // A timeout is not an error here; whatever text the engine has so far is read.
  WaitUntilComplete();
  std::string utf8;
  bool has_body = false;
  std::string description;
  int32_t status = ReadBodyText(&utf8, &has_body, &description);
  if (com::FAILED(status)) RaiseOleError(status, description);
  if (!has_body) return std::string();
  return NormalizeLineBreaks(platform::Utf8ToAnsi(utf8));
}

void BrowserView::SetDownloadOptions(uint32_t options) {
  download_options_ = options;
  OptionsChanged();
}

void BrowserView::SetServedFiles(std::vector<ServedFile> files) {
  served_files_ = std::move(files);
  ServedFilesChanged();
}

void BrowserView::SetUserInterfaceOptions(uint32_t options) {
  user_interface_options_ = options;
  OptionsChanged();
}

}  // namespace scoop::browser
