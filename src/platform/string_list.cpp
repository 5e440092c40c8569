/*
 * Implements StringList over a vector. Every index is checked before use, and a bad one throws.
 * Every edit calls Changed() last, except a Clear of an empty list and an Assign from itself. Text
 * and SetText turn the list into CR LF text and back.
 */
#include "platform/string_list.h"

#include "platform/errors.h"
#include "platform/text.h"

namespace scoop::platform {

// limit is exclusive: reads and writes pass Count(), while Insert passes Count() + 1, so with 3
// items index 3 appends.
void StringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) {
    throw EStringListError(FormatMessage(kSListIndexError, static_cast<long long>(index)));
  }
}

const std::string& StringList::operator[](int index) const {
  CheckIndex(index, Count());
  return items_[index];
}

void StringList::Put(int index, std::string value) {
  CheckIndex(index, Count());
  items_[index] = std::move(value);
  Changed();
}

int StringList::Add(std::string value) {
  items_.push_back(std::move(value));
  Changed();
  return Count() - 1;
}

void StringList::Insert(int index, std::string value) {
  CheckIndex(index, Count() + 1);
  items_.insert(items_.begin() + index, std::move(value));
  Changed();
}

void StringList::Delete(int index) {
  CheckIndex(index, Count());
  items_.erase(items_.begin() + index);
  Changed();
}

void StringList::Clear() {
  // An empty list is left alone without a call to Changed().
  if (items_.empty()) return;
  items_.clear();
  Changed();
}

void StringList::Assign(const StringList& other) {
  if (&other == this) return;
  items_ = other.items_;
  Changed();
}

int StringList::IndexOf(std::string_view value) const {
  for (int i = 0; i < Count(); ++i) {
    if (EqualsIgnoreCase(items_[i], value)) return i;
  }
  return -1;
}

std::string StringList::Text() const {
  std::string out;
  size_t total = 0;
  // Two extra bytes per item make room for the CR LF, so the string is allocated once.
  for (const auto& item : items_) total += item.size() + 2;
  out.reserve(total);
  for (const auto& item : items_) {
    out += item;
    out += "\r\n";
  }
  return out;
}

std::vector<std::string> StringList::SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      // CR LF is one break: in "a\r\nb" the CR at 1 moves i to 3, while "a\r\rb" gives "a", "" and
      // "b".
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  // A final break leaves start at the end, so "a\n" gives just "a"; "\n" gives one empty line and
  // "" gives none.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

void StringList::SetText(std::string_view text) {
  items_ = SplitLines(text);
  Changed();
}

}  // namespace scoop::platform
