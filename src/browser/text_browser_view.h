// TextBrowserView: the preview without a display. It keeps the last document it was given and
// derives the body's rendered text from the HTML (see rendered_text.h for what that
// approximates). Loads complete at once; nothing is fetched from the network.
#pragma once

#include <string>

#include "browser/browser_view.h"

namespace scoop::browser {

class TextBrowserView : public BrowserView {
 public:
  TextBrowserView() = default;

  bool HasDocument() const override { return has_document_; }
  int ReadyState() const override { return kReadyStateComplete; }

  // The address opened last ("about:blank" after EnsureDocument) and the bytes loaded last.
  const std::string& Address() const { return address_; }
  const std::string& Content() const { return content_; }
  // How many loads went into the view (tests see whether a blank page was opened first).
  int NavigateCount() const { return navigate_count_; }

 protected:
  int32_t Navigate(std::string_view address, std::string* description) override;
  int32_t Load(std::string_view content, std::string* description) override;
  bool PumpOnce() override { return false; }
  int32_t ReadBodyText(std::string* utf8_text, bool* has_body, std::string* description) override;

 private:
  bool has_document_ = false;
  std::string address_;
  std::string content_;
  int navigate_count_ = 0;
};

}  // namespace scoop::browser
