// BrowserHost: the place of the browser preview on a form. It owns the BrowserView, made on
// first use by the application's back end (WebKit in the GUI, the text view headless), and
// destroys it with itself (the view switches page scripts off first).
#pragma once

#include <memory>
#include <string>

#include "browser/browser_view.h"
#include "ui/control.h"

namespace scoop::ui {

class MemoLines;

class BrowserHost : public Control {
 public:
  using Control::Control;
  ~BrowserHost() override;

  // The view, made on first use. May throw what the back end throws when making it.
  browser::BrowserView& Browser();
  bool HasBrowser() const { return browser_ != nullptr; }

  // A text box's lines: its whole text unchanged. Returns S_FALSE when the load fails; a
  // failure to get a document is raised.
  int32_t RenderHtmlLines(const MemoLines& lines);
  // A plain list: every line followed by CR LF.
  int32_t RenderHtmlLines(const platform::StringList& lines);
  // The rendered body text (ANSI, CR LF); see BrowserView::BodyOuterText.
  std::string BodyOuterText();

 private:
  std::unique_ptr<browser::BrowserView> browser_;
};

}  // namespace scoop::ui
