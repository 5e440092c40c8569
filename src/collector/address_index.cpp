#include "collector/address_index.h"

namespace scoop {

AddressIndex::AddressIndex(const StringList& items) : items_(items) {
  for (int i = 0; i < items.Count(); ++i) {
    const std::string& item = items[i];
    for (size_t at = 0; at + kGram <= item.size(); ++at) {
      std::vector<int>& list = positions_[Key(item.data() + at)];
      if (list.empty() || list.back() != i) list.push_back(i);
    }
  }
}

template <typename Match>
int AddressIndex::FirstMatching(std::string_view needle, Match match) const {
  if (needle.empty()) return -1;
  if (needle.size() < kGram) {
    for (int i = 0; i < items_.Count(); ++i) {
      if (match(items_[i])) return i;
    }
    return -1;
  }
  const std::vector<int>* shortest = nullptr;
  for (size_t at = 0; at + kGram <= needle.size(); ++at) {
    auto it = positions_.find(Key(needle.data() + at));
    if (it == positions_.end()) return -1;  // no item holds this piece of the needle
    if (shortest == nullptr || it->second.size() < shortest->size()) shortest = &it->second;
  }
  for (int i : *shortest) {
    if (match(items_[i])) return i;
  }
  return -1;
}

int AddressIndex::FirstContaining(std::string_view needle) const {
  return FirstMatching(
      needle, [&](std::string_view item) { return item.find(needle) != std::string_view::npos; });
}

int AddressIndex::FirstEndingWith(std::string_view needle) const {
  return FirstMatching(needle, [&](std::string_view item) {
    size_t at = item.find(needle);
    return at != std::string_view::npos && at + needle.size() == item.size();
  });
}

}  // namespace scoop
