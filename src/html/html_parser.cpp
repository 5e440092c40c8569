#include "html/html_parser.h"

#include <algorithm>

namespace scoop::html {

namespace {

constexpr char kOpen = '<';
constexpr char kClose = '>';

}  // namespace

HtmlParser::HtmlParser() : tag_(std::make_unique<html::Tag>()) { SetSource(std::string()); }

void HtmlParser::SetSource(std::string source) {
  text_.Assign(std::move(source));
  close_valid_ = false;
  position_ = 0;
  tag_->SetOnChange(nullptr);
  tag_->SetMarkup("");
  tag_->SetOnChange([this] { TagChanged(); });
  tag_start_ = 0;
  tag_length_ = 0;
  text_start_ = 0;
  text_end_ = -1;
}

std::string HtmlParser::TakeSource() {
  std::string source = text_.Release();
  SetSource(std::string());
  return source;
}

std::string HtmlParser::TextBefore() const {
  if (text_end_ < text_start_) return {};
  return text_.Substr(static_cast<size_t>(text_start_ - 1),
                      static_cast<size_t>(text_end_ - text_start_ + 1));
}

int64_t HtmlParser::FindFrom(char c, int64_t from) const {
  size_t at = text_.Find(c, static_cast<size_t>(from - 1));
  return at == GapBuffer::kNpos ? 0 : static_cast<int64_t>(at) + 1;
}

int64_t HtmlParser::FindClose(int64_t from) {
  if (close_valid_ && from >= close_from_ && (close_at_ == 0 || from <= close_at_)) {
    return close_at_;
  }
  close_valid_ = true;
  close_from_ = from;
  close_at_ = FindFrom(kClose, from);
  return close_at_;
}

bool HtmlParser::NextTag() {
  const int64_t length = static_cast<int64_t>(text_.Size());
  if (length == 0) return false;
  if (tag_start_ != 0) ++position_;
  position_ = std::clamp<int64_t>(position_, 1, length);

  const int64_t lt = FindFrom(kOpen, position_);
  const int64_t first_close = FindClose(position_);
  int64_t gt = 0;
  if (lt != 0) gt = (first_close >= lt) ? first_close : FindClose(lt);
  const bool found = gt != 0;

  // A ">" before the next "<" closes the previous tag; the text run starts after it.
  const int64_t lt_or_end = lt != 0 ? lt : length + 1;
  text_start_ = (first_close != 0 && first_close < lt_or_end) ? first_close + 1 : position_;

  if (found) {
    position_ = lt;
    tag_start_ = lt;
    tag_length_ = gt - lt + 1;
    text_end_ = lt - 1;
  } else {
    position_ = length;
    tag_start_ = 0;
    tag_length_ = 1;
    text_end_ = length;
  }
  ParseCurrentMarkup();
  return found;
}

void HtmlParser::ParseCurrentMarkup() {
  tag_->SetOnChange(nullptr);
  if (tag_start_ != 0) {
    // tag_start_ is 1-based, so as a 0-based offset it is the byte after the "<".
    tag_->SetMarkup(
        text_.Substr(static_cast<size_t>(tag_start_), static_cast<size_t>(tag_length_ - 2)));
  } else {
    tag_->SetMarkup("");
  }
  tag_->SetOnChange([this] { TagChanged(); });
}

void HtmlParser::TagChanged() {
  if (tag_start_ == 0) return;
  const std::string markup = tag_->Markup();
  const int64_t new_length = static_cast<int64_t>(markup.size()) + 2;
  text_.Replace(static_cast<size_t>(tag_start_), static_cast<size_t>(tag_length_ - 2), markup);
  if (text_start_ > tag_start_) text_start_ += new_length - tag_length_;
  tag_length_ = new_length;

  // The next search starts one byte after this "<"; the first ">" from there is either inside
  // the new markup (a rewritten value may hold one) or the tag's own closing bracket.
  const size_t inner = markup.find(kClose);
  close_valid_ = true;
  close_from_ = tag_start_ + 1;
  close_at_ = inner != std::string::npos ? tag_start_ + 1 + static_cast<int64_t>(inner)
                                         : tag_start_ + tag_length_ - 1;
}

}  // namespace scoop::html
