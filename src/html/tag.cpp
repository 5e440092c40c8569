/*
 * Implements Params and Tag together. While a Tag is attached to the scanner (parser_ set), it is
 * lazy: its name and parameters are read from the HtmlParser on demand, and Params keeps only the
 * items replaced by Put, in replaced_. Add, Insert, Delete, DeleteWhere, Clear and SetMarkup first
 * call Materialize, which copies the name and the items into the tag's own strings, tells the
 * parser and detaches it. Every change ends in Tag::ParamsChanged, which fires on_change_ at once
 * or defers it while BeginUpdate is open.
 */
#include "html/tag.h"

#include <algorithm>

#include "html/html_parser.h"
#include "html/markup_split.h"
#include "platform/errors.h"
#include "platform/text.h"

namespace scoop::html {

// ---------------------------------------------------------------------------------------------
// Params

bool Params::Lazy() const { return tag_ != nullptr && tag_->Lazy(); }

// While lazy, the count comes from the parser; Put only replaces items, so it never changes this
// count.
int Params::Count() const { return Lazy() ? tag_->parser_->ParamCount() : items_.Count(); }

// Accepts 0 to Count() - 1; with three items, index 3 throws, and the message carries 3.
void Params::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) {
    throw platform::EStringListError(
        platform::FormatMessage(platform::kSListIndexError, static_cast<long long>(index)));
  }
}

// The largest replaced index is at the back, so any index above it exits without searching;
// otherwise a binary search. With replaced indexes {1, 4}, index 4 is found, while index 2 lands
// on 4 and gives null.
const std::string* Params::Replaced(int index) const {
  if (replaced_.empty() || replaced_.back().first < index) return nullptr;
  auto it = std::lower_bound(replaced_.begin(), replaced_.end(), index,
                             [](const auto& item, int i) { return item.first < i; });
  return it != replaced_.end() && it->first == index ? &it->second : nullptr;
}

// Only the lazy path checks the index here; a replacement recorded by Put takes precedence over
// the scanner's text.
std::string Params::operator[](int index) const {
  if (!Lazy()) return items_[index];
  CheckIndex(index);
  const std::string* replaced = Replaced(index);
  return replaced != nullptr ? *replaced : tag_->parser_->ParamText(index);
}

// The lazy path reads each item through operator[], so replacements are included.
std::vector<std::string> Params::Items() const {
  if (!Lazy()) return items_.Items();
  std::vector<std::string> out;
  for (int i = 0, n = Count(); i < n; ++i) out.push_back((*this)[i]);
  return out;
}

void Params::Materialize() {
  if (Lazy()) tag_->Materialize();
}

void Params::Changed(bool content_changed) {
  if (tag_ != nullptr) tag_->ParamsChanged(content_changed);
}

void Params::Put(int index, std::string value) {
  // Replacing an item by the same bytes still counts as a change (the tag is then written in
  // its rebuilt form), but leaves the scanner's reading of the text valid.
  bool differs;
  if (Lazy()) {
    CheckIndex(index);
    tag_->parser_->NotePut(index, value);
    // Rules mostly replace in increasing order: then the place is at the end.
    auto it = !replaced_.empty() && replaced_.back().first < index
                  ? replaced_.end()
                  : std::lower_bound(replaced_.begin(), replaced_.end(), index,
                                     [](const auto& item, int i) { return item.first < i; });
    if (it != replaced_.end() && it->first == index) {
      differs = it->second != value;
      it->second = std::move(value);
    } else {
      // A first replacement equal to the text is not recorded, so replaced_ stays empty and
      // LastIndexWhere keeps its cached path.
      differs = !tag_->parser_->ParamEquals(index, value);
      if (differs) replaced_.emplace(it, index, std::move(value));
    }
  } else {
    differs = items_[index] != value;
    items_.Put(index, std::move(value));
  }
  // Called even when nothing differs; differs only decides whether content_changed_ is set.
  Changed(differs);
}

int Params::Add(std::string value) {
  // The lazy list takes its count from the text, so it is copied out before any change of count.
  Materialize();
  int index = items_.Add(std::move(value));
  Changed(true);
  return index;
}

void Params::Insert(int index, std::string value) {
  Materialize();
  items_.Insert(index, std::move(value));
  Changed(true);
}

void Params::Delete(int index) {
  Materialize();
  items_.Delete(index);
  Changed(true);
}

// Builds the kept list in one pass. With five items of which two match, it returns 2 and reports a
// single change; when nothing matches, the list and the tag are left untouched.
int Params::DeleteWhere(const std::function<bool(const std::string&)>& matches) {
  Materialize();
  platform::StringList kept;
  for (const auto& item : items_) {
    if (!matches(item)) kept.Add(item);
  }
  const int deleted = items_.Count() - kept.Count();
  if (deleted > 0) {
    items_ = std::move(kept);
    Changed(true);
  }
  return deleted;
}

void Params::Clear() {
  // An empty list returns early, with no copying and no change reported.
  if (Count() == 0) return;
  Materialize();
  items_.Clear();
  Changed(true);
}

void Params::VisitEach(int rule, const std::function<void(int)>& visit) {
  if (Lazy()) {
    tag_->parser_->VisitParams(rule, visit);
  } else {
    // Visits every index in order, re-reading Count on each pass.
    for (int i = 0; i < Count(); ++i) visit(i);
  }
}

int Params::LastIndexWhere(int query, const std::function<bool(const std::string&)>& matches) {
  // The parser's remembered answers come from the text alone, so they serve only while no Put
  // replacement is recorded; otherwise the items are scanned from the end.
  if (Lazy() && replaced_.empty()) return tag_->parser_->LastParamWhere(query, matches);
  for (int i = Count() - 1; i >= 0; --i) {
    if (matches((*this)[i])) return i;
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Tag

Tag::Tag() : params_(this) {}

// Resets the state kept for one current tag. With a parser, name_read_ is false, so the name is
// fetched on the first RawName; with null, the empty name stands. update_count_ is not reset.
void Tag::AttachTo(HtmlParser* parser) {
  parser_ = parser;
  name_.clear();
  name_read_ = parser == nullptr;
  content_changed_ = false;
  params_.items_.Clear();
  params_.replaced_.clear();
  change_pending_ = false;
}

void Tag::Materialize() {
  if (!Lazy()) return;
  // The name is read while parser_ is still set, because reading it needs the parser.
  RawName();
  platform::StringList items;
  for (int i = 0, n = params_.Count(); i < n; ++i) {
    const std::string* replaced = params_.Replaced(i);
    items.Add(replaced != nullptr ? *replaced : parser_->ParamText(i));
  }
  params_.items_ = std::move(items);
  params_.replaced_.clear();
  parser_->NoteMaterialized();
  // Cleared last, so that Count and ParamText in the loop above still read from the scanner.
  parser_ = nullptr;
}

const std::string& Tag::RawName() const {
  // name_ and name_read_ are mutable, so const readers can fill this cache.
  if (!name_read_) {
    name_ = parser_->NameText();
    name_read_ = true;
  }
  return name_;
}

std::string Tag::Name() const { return platform::UpperCase(RawName()); }

bool Tag::NameContains(std::string_view lower_word) const {
  if (Lazy()) return parser_->NameContains(lower_word);
  return platform::LowerCase(name_).find(lower_word) != std::string::npos;
}

bool Tag::NameIs(std::string_view lower_word) const {
  if (Lazy()) return parser_->NameIs(lower_word);
  return platform::LowerCase(platform::Trim(name_)) == lower_word;
}

void Tag::ParamsChanged(bool content_changed) {
  if (content_changed) content_changed_ = true;
  // Inside BeginUpdate/EndUpdate the change is only marked; content_changed_ stays set once set.
  if (update_count_ > 0) {
    change_pending_ = true;
  } else if (on_change_) {
    on_change_();
  }
}

void Tag::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing; only the outermost fires, and only
  // if a change is pending.
  if (update_count_ == 0 || --update_count_ > 0 || !change_pending_) return;
  change_pending_ = false;
  if (on_change_) on_change_();
}

std::string Tag::Markup() const {
  std::string out = RawName();
  auto append = [&out](const std::string& item) {
    out += markup::kSpace;
    out += item;
  };
  if (Lazy()) {
    for (const auto& item : params_.Items()) append(item);
  } else {
    for (const auto& item : params_.items_) append(item);
  }
  return out;
}

// Example: "img src='a b.gif' x" gives name "img"; the first parameter ends at the closing quote
// (16), giving "src='a b.gif'"; the lone space after it trims to nothing and is dropped; then
// comes "x". Without any space, the whole string is the name and there are no parameters.
void Tag::SetMarkup(std::string_view s) {
  Materialize();
  size_t i = s.find(markup::kSpace);
  if (i == std::string_view::npos) i = s.size();
  name_ = std::string(s.substr(0, i));
  params_.Clear();
  for (size_t start = i + 1; start < s.size();) {
    const size_t end = markup::ParameterEnd(s.data(), 0, start, s.size());
    const size_t next = end < s.size() ? end + 1 : s.size();
    std::string item = platform::Trim(s.substr(start, next - start));
    if (!item.empty()) params_.Add(std::move(item));
    start = next;
  }
}

}  // namespace scoop::html
