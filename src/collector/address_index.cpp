/*
 * Builds the three-byte index once in the constructor and answers both queries through
 * FirstMatching. FirstMatching picks the rarest sequence of the needle and checks its candidates
 * in ascending order.
 */
#include "collector/address_index.h"

namespace scoop::collector {

void AddressIndex::Positions::Add(int position) {
  // An item holding the same sequence twice is listed once. Positions 0, 1 and 200 store gaps 0, 0
  // and 198, the last as the bytes 0xC6 0x01.
  if (position == last) return;
  uint32_t gap = static_cast<uint32_t>(position - last - 1);
  while (gap >= 0x80) {
    gaps.push_back(static_cast<uint8_t>(gap | 0x80));
    gap >>= 7;
  }
  gaps.push_back(static_cast<uint8_t>(gap));
  last = position;
  ++count;
}

AddressIndex::AddressIndex(const platform::StringList& items) : items_(items) {
  for (int i = 0; i < items.Count(); ++i) {
    const std::string& item = items[i];
    for (size_t at = 0; at + kGram <= item.size(); ++at) positions_[Key(item.data() + at)].Add(i);
  }
  // The lists are final after construction, so their spare capacity is released.
  for (auto& [key, list] : positions_) list.gaps.shrink_to_fit();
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
  const Positions* shortest = nullptr;
  for (size_t at = 0; at + kGram <= needle.size(); ++at) {
    auto it = positions_.find(Key(needle.data() + at));
    // Every item containing the needle holds all of its sequences, so one absent sequence rules
    // out a match.
    if (it == positions_.end()) return -1;  // no item holds this piece of the needle
    if (shortest == nullptr || it->second.count < shortest->count) shortest = &it->second;
  }
  int position = -1;
  uint32_t gap = 0;
  int shift = 0;
  for (uint8_t byte : shortest->gaps) {
    gap |= uint32_t{byte & 0x7fu} << shift;
    if (byte & 0x80) {
      shift += 7;
      continue;
    }
    position += static_cast<int>(gap) + 1;
    // A candidate is known to share only one sequence with the needle, so match confirms the whole
    // text.
    if (match(items_[position])) return position;
    gap = 0;
    shift = 0;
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

}  // namespace scoop::collector
