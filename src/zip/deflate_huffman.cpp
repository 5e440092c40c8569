#include "zip/deflate_huffman.h"

#include <algorithm>
#include <iterator>

namespace scoop::zip {

// Restores heap order below position k. Ties in frequency go to the shallower subtree, which
// keeps the finished tree flat and the code lengths short.
void DeflateHuffman::SiftDown(int k) {
  const int v = heap_[k];
  int j = k << 1;
  while (j <= heap_len_) {
    if (j < heap_len_ && Smaller(heap_[j + 1], heap_[j])) ++j;
    if (Smaller(v, heap_[j])) break;
    heap_[k] = heap_[j];
    k = j;
    j <<= 1;
  }
  heap_[k] = v;
}

int DeflateHuffman::Build(const DeflateAlphabet& alphabet, uint16_t* freq, uint8_t* lengths,
                          uint16_t* codes, int64_t& optimal_bits, int64_t& fixed_bits) {
  const int symbols = alphabet.symbols;
  heap_len_ = 0;
  heap_max_ = kDeflateHeapSize;
  int max_code = -1;
  for (int n = 0; n < symbols; ++n) {
    freq_[n] = freq[n];
    depth_[n] = 0;
    if (freq[n] != 0) {
      heap_[++heap_len_] = max_code = n;
    }
  }
  // A code needs two leaves. The stand-ins cost one bit each in the counts below but are
  // never sent, so their cost is taken off in advance.
  while (heap_len_ < 2) {
    const int added = max_code < 2 ? ++max_code : 0;
    heap_[++heap_len_] = added;
    freq[added] = freq_[added] = 1;
    depth_[added] = 0;
    optimal_bits -= 1;
    if (alphabet.fixed_lengths != nullptr) fixed_bits -= alphabet.fixed_lengths[added];
  }
  for (int n = heap_len_ / 2; n >= 1; --n) SiftDown(n);

  // Join the two lightest nodes until one is left. Each leaves the heap into the upper end of
  // heap_, so that heap_[heap_max_..] lists the nodes from the root down in reverse order of
  // removal.
  int node = symbols;
  do {
    const int n = heap_[1];
    heap_[1] = heap_[heap_len_--];
    SiftDown(1);
    const int m = heap_[1];
    heap_[--heap_max_] = n;
    heap_[--heap_max_] = m;
    freq_[node] = freq_[n] + freq_[m];
    depth_[node] = std::max(depth_[n], depth_[m]) + 1;
    parent_[n] = parent_[m] = node;
    heap_[1] = node++;
    SiftDown(1);
  } while (heap_len_ >= 2);
  heap_[--heap_max_] = heap_[1];

  AssignLengths(alphabet, max_code, optimal_bits, fixed_bits);
  for (int n = 0; n < symbols; ++n) {
    lengths[n] = n <= max_code && freq_[n] != 0 ? static_cast<uint8_t>(node_length_[n]) : 0;
  }
  AssignCodes(lengths, max_code, codes);
  return max_code;
}

// Gives every leaf its depth as code length, capped at the alphabet's limit, and repairs the
// code when the cap cut into it. The repair works on the count of leaves per length: each round
// moves one leaf from the deepest level that still has room one level down and hangs one
// capped leaf beside it, which removes the surplus of two nodes below the limit. Afterwards the
// lengths are dealt out again from the longest down, lightest leaves first.
void DeflateHuffman::AssignLengths(const DeflateAlphabet& alphabet, int max_code,
                                   int64_t& optimal_bits, int64_t& fixed_bits) {
  const int max_length = alphabet.max_length;
  std::fill(std::begin(length_count_), std::end(length_count_), 0);
  node_length_[heap_[heap_max_]] = 0;  // the root
  int overflow = 0;
  int h;
  for (h = heap_max_ + 1; h < kDeflateHeapSize; ++h) {
    const int n = heap_[h];
    int bits = node_length_[parent_[n]] + 1;
    if (bits > max_length) {
      bits = max_length;
      ++overflow;
    }
    node_length_[n] = bits;
    if (n > max_code) continue;  // internal node
    ++length_count_[bits];
    const int extra = n >= alphabet.extra_base ? alphabet.extra_bits[n - alphabet.extra_base] : 0;
    optimal_bits += static_cast<int64_t>(freq_[n]) * (bits + extra);
    if (alphabet.fixed_lengths != nullptr) {
      fixed_bits += static_cast<int64_t>(freq_[n]) * (alphabet.fixed_lengths[n] + extra);
    }
  }
  if (overflow == 0) return;

  do {
    int bits = max_length - 1;
    while (length_count_[bits] == 0) --bits;
    --length_count_[bits];
    length_count_[bits + 1] += 2;
    --length_count_[max_length];
    overflow -= 2;
  } while (overflow > 0);

  h = kDeflateHeapSize;
  for (int bits = max_length; bits != 0; --bits) {
    int n = length_count_[bits];
    while (n != 0) {
      const int m = heap_[--h];
      if (m > max_code) continue;
      if (node_length_[m] != bits) {
        optimal_bits += static_cast<int64_t>(bits - node_length_[m]) * freq_[m];
        node_length_[m] = bits;
      }
      --n;
    }
  }
}

}  // namespace scoop::zip
