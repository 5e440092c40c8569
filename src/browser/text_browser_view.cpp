#include "browser/text_browser_view.h"

#include "browser/rendered_text.h"
#include "platform/code_page.h"

namespace scoop::browser {

int32_t TextBrowserView::Navigate(std::string_view address, std::string* description) {
  // Only the blank page can be shown without a network; any other address gives a blank
  // document too, as a browser shows for a page it cannot reach.
  address_ = std::string(address);
  content_.clear();
  has_document_ = true;
  ++navigate_count_;
  return com::S_OK;
}

int32_t TextBrowserView::Load(std::string_view content, std::string* description) {
  content_ = std::string(content);
  has_document_ = true;
  return com::S_OK;
}

int32_t TextBrowserView::ReadBodyText(std::string* utf8_text, bool* has_body,
                                      std::string* description) {
  *utf8_text = RenderedBodyText(platform::AnsiToUtf8(content_), has_body);
  return com::S_OK;
}

}  // namespace scoop::browser
