// Huffman code construction for one deflate block: from symbol frequencies to length-limited
// canonical codes, plus the bit counts the block coder uses to choose the block type.
#pragma once

#include <cstdint>

namespace scoop::zip {

// Describes one alphabet: its size, its code-length limit, its extra bits and, when the
// format has fixed codes for it, their lengths (used to cost the block in fixed codes).
struct DeflateAlphabet {
  int symbols;                   // number of symbols (286, 30 or 19)
  int max_length;                // longest code allowed (15, or 7 for code-length codes)
  int extra_base;                // first symbol that carries extra bits
  const uint8_t* extra_bits;     // extra bits per symbol from extra_base on
  const uint8_t* fixed_lengths;  // fixed code lengths per symbol, or nullptr
};

// The largest alphabet (literal/length) decides the room needed for the internal nodes.
inline constexpr int kDeflateMaxSymbols = 286;
inline constexpr int kDeflateHeapSize = 2 * kDeflateMaxSymbols + 1;
// Longest code the format allows for any alphabet.
inline constexpr int kDeflateMaxCodeBits = 15;

class DeflateHuffman {
 public:
  // Builds codes for `alphabet` from `freq` (one count per symbol; a symbol the tree has to
  // add to reach two leaves gets count 1 written back). Writes each symbol's code length to
  // `lengths` (0 for unused symbols) and its bit-reversed code to `codes`, adds the block's
  // cost in these codes to `optimal_bits` and, for an alphabet with fixed codes, its cost in
  // fixed codes to `fixed_bits`. Returns the largest symbol with a code.
  int Build(const DeflateAlphabet& alphabet, uint16_t* freq, uint8_t* lengths, uint16_t* codes,
            int64_t& optimal_bits, int64_t& fixed_bits);

  // Canonical codes for given lengths of symbols 0..max_symbol, bit-reversed for sending:
  // codes of each length follow on from the shorter lengths, in symbol order.
  static constexpr void AssignCodes(const uint8_t* lengths, int max_symbol, uint16_t* codes) {
    int count[kDeflateMaxCodeBits + 1] = {};
    for (int n = 0; n <= max_symbol; ++n) ++count[lengths[n]];
    count[0] = 0;
    unsigned next[kDeflateMaxCodeBits + 1] = {};
    unsigned code = 0;
    for (int bits = 1; bits <= kDeflateMaxCodeBits; ++bits) {
      code = (code + count[bits - 1]) << 1;
      next[bits] = code;
    }
    for (int n = 0; n <= max_symbol; ++n) {
      const int len = lengths[n];
      if (len != 0) codes[n] = Reverse(next[len]++, len);
    }
  }

  // Reverses the low `bits` bits of `code`.
  static constexpr uint16_t Reverse(unsigned code, int bits) {
    unsigned result = 0;
    for (int i = 0; i < bits; ++i) {
      result = (result << 1) | (code & 1);
      code >>= 1;
    }
    return static_cast<uint16_t>(result);
  }

 private:
  bool Smaller(int a, int b) const {
    return freq_[a] < freq_[b] || (freq_[a] == freq_[b] && depth_[a] <= depth_[b]);
  }
  void SiftDown(int k);
  void AssignLengths(const DeflateAlphabet& alphabet, int max_code, int64_t& optimal_bits,
                     int64_t& fixed_bits);

  // Node arrays: symbols first, internal nodes numbered from the symbol count upwards.
  uint32_t freq_[kDeflateHeapSize];
  int parent_[kDeflateHeapSize];
  int node_length_[kDeflateHeapSize];
  int depth_[kDeflateHeapSize];
  // heap_[1..heap_len_] is the min-heap; heap_[heap_max_..] collects nodes as they leave it,
  // so that reading upwards from heap_max_ visits the root, then ever lighter nodes.
  int heap_[kDeflateHeapSize];
  int heap_len_ = 0;
  int heap_max_ = 0;
  int length_count_[kDeflateMaxCodeBits + 1];
};

}  // namespace scoop::zip
