#include "ui/browser_host.h"

#include "ui/application.h"
#include "ui/memo.h"

namespace scoop::ui {

BrowserHost::~BrowserHost() {
  // The widget leaves the window before the view that owns it goes.
  SetView(nullptr);
  browser_.reset();
}

browser::BrowserView& BrowserHost::Browser() {
  if (!browser_) {
    browser_ = App().GetBackend().CreateBrowserView();
    Changed();  // a shown form places the new view's widget
  }
  return *browser_;
}

int32_t BrowserHost::RenderHtmlLines(const MemoLines& lines) {
  return Browser().RenderHtmlText(lines.Text());
}

int32_t BrowserHost::RenderHtmlLines(const platform::StringList& lines) {
  return Browser().RenderHtmlLines(lines);
}

std::string BrowserHost::BodyOuterText() { return Browser().BodyOuterText(); }

}  // namespace scoop::ui
