#include "html/tag.h"

#include "platform/text.h"

namespace scoop::html {

namespace {

constexpr char kSpace = ' ';
constexpr char kDoubleQuote = '"';
constexpr char kSingleQuote = '\'';

}  // namespace

void Params::Changed() {
  StringList::Changed();
  if (tag_ != nullptr) tag_->ParamsChanged();
}

Tag::Tag() : params_(this) {}

std::string Tag::Name() const { return UpperCase(name_); }

void Tag::ParamsChanged() {
  if (update_count_ > 0) {
    change_pending_ = true;
  } else if (on_change_) {
    on_change_();
  }
}

void Tag::EndUpdate() {
  if (update_count_ == 0 || --update_count_ > 0 || !change_pending_) return;
  change_pending_ = false;
  if (on_change_) on_change_();
}

std::string Tag::Markup() const {
  size_t size = name_.size();
  for (const auto& item : params_) size += 1 + item.size();
  std::string out;
  out.reserve(size);
  out += name_;
  for (const auto& item : params_) {
    out += kSpace;
    out += item;
  }
  return out;
}

void Tag::SetMarkup(std::string_view s) {
  size_t i = s.find(kSpace);
  if (i == std::string_view::npos) i = s.size();
  name_ = std::string(s.substr(0, i));
  params_.Clear();

  // start is the first byte of the parameter being collected; a parameter ends at a space outside
  // quotes or at the quote that closes a quoted run, and includes that closing byte.
  size_t start = i + 1;
  auto end_parameter = [&](size_t at) {
    if (start < s.size()) {
      std::string item = Trim(s.substr(start, at + 1 - start));
      if (!item.empty()) params_.Add(std::move(item));
    }
    start = at + 1;
  };
  bool in_double = false;
  bool in_single = false;
  for (size_t at = start; at < s.size(); ++at) {
    const char c = s[at];
    if (c == kDoubleQuote) {
      if (!in_single) in_double = !in_double;
      if (!in_double && !in_single) end_parameter(at);
    } else if (c == kSingleQuote) {
      if (!in_double) in_single = !in_single;
      if (!in_double && !in_single) end_parameter(at);
    } else if (c == kSpace && !in_double && !in_single) {
      end_parameter(at);
    }
  }
  if (start < s.size()) end_parameter(s.size() - 1);
}

}  // namespace scoop::html
