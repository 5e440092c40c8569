// Match finder of the deflate compressor: slides a 64 KB window over the source, finds
// earlier occurrences of the bytes at the current position through hash chains, and hands
// literals and matches to the block coder. Levels 1-3 take the longest match at each position
// (greedy); levels 4-9 hold a match back by one position in case the next is longer (lazy).
//
// Window and positions. The window holds two 32 KB halves. Source bytes are read in behind the
// current position; once the position reaches 32768 + kMaxDistance the upper half moves down
// over the lower one and every stored position drops by 32768 (positions that would go below
// 0 become 0, "none"). All positions are 16-bit.
//
// Hash chains. Every position with at least three bytes ahead is inserted under a 15-bit hash
// of those three bytes, kept up to date one byte at a time. head_ holds the latest position per
// hash, prev_ links each position to the previous one with the same hash, so a search walks
// candidates from nearest to farthest until it leaves the reach of a distance or its budget for
// the level is used up. prev_ has an entry per window position (64K) rather than per position
// modulo 32768: the walk then needs no masking between two loads. It reads the same links,
// because a search stops at positions 32506 back, before any position whose slot a newer one
// would have taken over.
//
// Skipping searches (levels 7-9, whose chains are long; level 6 while its searches are
// frequent, see DecideSkipping). Once a search holds a match of four or more bytes, only
// candidates with the same first four bytes can beat it. Those lie on a second chain per
// four-byte hash (prev4_/head4_), which the search then follows instead. The level's
// budget still counts links of the three-byte chain: ord_ numbers the insertions per three-byte
// hash (count_), so the distance between two numbers is the number of links between the
// positions. The result is the full walk's, link for link; only the skipped reads are saved.
#pragma once

#include <cstdint>
#include <memory>

#include "zip/deflate.h"
#include "zip/deflate_block_coder.h"

namespace scoop::zip {

class DeflateEngine {
 public:
  DeflateEngine();

  DeflateResult Deflate(int level, const DeflateReadFn& read, const DeflateWriteFn& write);
  void SetObservers(DeflateBlockObserver on_block, DeflateItemObserver on_item);
  // Diagnostics: with false, searches walk every candidate even at the levels with long chains.
  // The output is the same either way; tests compare the two.
  void AllowSkippingSearch(bool allow) { allow_skipping_ = allow; }

 private:
  // Per-level search parameters.
  struct Config {
    unsigned chain_cut_length;  // a previous match this long quarters the chain budget
    unsigned lazy_limit;        // levels 1-3: longest match whose positions are still inserted;
                                // levels 4-9: match length from which no lazier match is sought
    unsigned stop_length;       // a match this long ends the search
    unsigned chain_limit;       // chain links a search may follow
  };
  static const Config kConfig[10];

  void StartEntry(int level);
  void FillWindow();
  size_t ReadSource(uint8_t* dest, size_t n);
  void DeflateGreedy();
  template <bool kMaintain, bool kUse>
  bool DeflateLazy();
  void DecideSkipping();
  void FlushBlock(bool last);
  struct HotState;

  int64_t Covered() const { return static_cast<int64_t>(strstart_) - block_start_; }

 public:
  // Range of match distances, and half of the window.
  static constexpr unsigned kWindowSize = 32768;
  static constexpr unsigned kWindowMask = kWindowSize - 1;
  // The window buffer holds two windows.
  static constexpr unsigned kWindowBufferSize = 2 * kWindowSize;
  // Spare bytes after the window so that word-wise comparisons may read past its end.
  static constexpr unsigned kWindowPadding = 16;
  // 15-bit hash of three bytes, updated one byte at a time: h = ((h << 5) ^ c) & 0x7FFF.
  static constexpr unsigned kHashBits = 15;
  static constexpr unsigned kHashSize = 1u << kHashBits;
  static constexpr unsigned kHashMask = kHashSize - 1;
  static constexpr unsigned kHashShift = 5;
  static constexpr unsigned kMinMatch = 3;
  static constexpr unsigned kMaxMatch = 258;
  // Bytes kept ahead of the current position while the source lasts: a longest match plus
  // the three bytes of the next string plus one.
  static constexpr unsigned kMinLookahead = kMaxMatch + kMinMatch + 1;
  // Farthest distance searched, so that a match never reaches into bytes about to slide out.
  static constexpr unsigned kMaxDistance = kWindowSize - kMinLookahead;
  // A match of the minimum length farther back than this costs more than three literals.
  static constexpr unsigned kTooFar = 4096;

 private:
  std::unique_ptr<uint8_t[]> window_;
  std::unique_ptr<uint16_t[]> prev_;
  std::unique_ptr<uint16_t[]> head_;
  // Levels with long chains also keep a chain per four-byte hash and number the insertions per
  // three-byte hash, so that searches can skip candidates that cannot win.
  static constexpr unsigned kSkippingChainLimit = 256;
  // Levels with chains at least this long (but shorter than the above) keep the second chain
  // only while it pays: see DecideSkipping.
  static constexpr unsigned kAdaptiveChainLimit = 128;
  // Searches per window half from which the second chain is kept (about 0.18 per byte). A
  // measured threshold, not a derived one: binary data, where most searches fail early, stays
  // above it and gains from skipping; text, with fewer and longer searches, stays below it,
  // where keeping the second chain costs more than it saves (bench/deflate_bench.cpp, level 6,
  // on its text and binary inputs). The output is the same either way.
  static constexpr unsigned kSkippingSearches = 6000;
  std::unique_ptr<uint16_t[]> prev4_;
  std::unique_ptr<uint16_t[]> head4_;
  std::unique_ptr<uint16_t[]> ord_;
  std::unique_ptr<uint16_t[]> count_;
  bool skipping_ = false;      // the second chain and the numbering are kept up to date
  bool use_skipping_ = false;  // searches skip (the second chain reaches back a whole window)
  bool adaptive_ = false;      // skipping_ is decided again at every slide of the window
  unsigned searches_ = 0;      // searches since the last slide
  bool allow_skipping_ = true;
  DeflateBlockCoder coder_;

  // The current entry.
  const DeflateReadFn* read_ = nullptr;
  Config config_{};
  unsigned strstart_ = 0;     // current position
  unsigned lookahead_ = 0;    // source bytes in the window from strstart_ on
  int64_t block_start_ = 0;   // where the current block's source begins; < 0 once slid out
  unsigned hash_ = 0;         // running hash of the bytes at strstart_ .. strstart_ + 2
  unsigned match_start_ = 0;  // start of the match found by the last search
  unsigned match_length_ = 0;
  unsigned prev_match_ = 0;  // lazy coding: the match found one position earlier
  unsigned prev_length_ = 0;
  bool match_available_ = false;  // lazy coding: the byte before strstart_ is not coded yet
  bool eof_ = false;

  DeflateBlockObserver on_block_;
  DeflateItemObserver on_item_;
};

}  // namespace scoop::zip
