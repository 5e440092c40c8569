// AddressIndex: fast "first item that contains this text" over a fixed list of addresses.
//
// The first localisation pass completes every picture and link reference of a page against the
// address lists the browser handed over; a large page brings thousands of references and
// thousands of addresses, and scanning the whole list per reference grows with their product.
// The index keeps, for every three-byte sequence, the ascending positions of the items holding
// it. A query walks the shortest such list among the sequences of the text looked for and
// checks each candidate in order, so the first candidate that matches is the first item overall.
// Texts shorter than three bytes fall back to a plain scan.
//
// Address lists can be hundreds of megabytes, and nearly every byte starts a sequence, so the
// position lists are kept small: each holds the gaps between ascending positions as variable-
// length numbers, one byte for the common gap of one item. The index then takes about as many
// bytes as the text it indexes (four times that with plain integers, plus the lists' spare
// capacity).
//
// The list is referred to, not copied: it must outlive the index and stay unchanged.
// Comparisons are exact (letter case counts).
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/string_list.h"

namespace scoop::collector {

class AddressIndex {
 public:
  explicit AddressIndex(const platform::StringList& items);

  // Position of the first item that contains needle, or -1. An empty needle matches nothing.
  int FirstContaining(std::string_view needle) const;

  // Position of the first item in which the first occurrence of needle ends the item, or -1.
  // An empty needle matches nothing.
  int FirstEndingWith(std::string_view needle) const;

 private:
  static constexpr size_t kGram = 3;
  static uint32_t Key(const char* at) {
    return (uint32_t{static_cast<uint8_t>(at[0])} << 16) |
           (uint32_t{static_cast<uint8_t>(at[1])} << 8) | uint32_t{static_cast<uint8_t>(at[2])};
  }
  // Ascending item positions, each stored as (gap to the previous one - 1) in 7-bit groups,
  // low group first, the high bit marking that another group follows.
  struct Positions {
    std::vector<uint8_t> gaps;
    int count = 0;
    int last = -1;
    void Add(int position);
  };
  template <typename Match>
  int FirstMatching(std::string_view needle, Match match) const;

  const platform::StringList& items_;
  std::unordered_map<uint32_t, Positions> positions_;
};

}  // namespace scoop::collector
