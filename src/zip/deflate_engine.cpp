#include "zip/deflate_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/errors.h"
#include "zip/zip_format.h"

namespace scoop::zip {

// The per-level parameters (chain-cut length, lazy limit, stop length, chain limit; see
// Config). They are the compressor's defined settings, not tuning: the bytes each level writes
// follow from them, and archives written before are reproduced byte for byte only with these
// values. Levels 1-3 code greedily, 4-9 lazily; level 0 never reaches the compressor.
const DeflateEngine::Config DeflateEngine::kConfig[10] = {
    {0, 0, 0, 0},          // 0
    {4, 4, 8, 4},          // 1
    {4, 5, 16, 8},         // 2
    {4, 6, 32, 32},        // 3
    {4, 4, 16, 16},        // 4
    {8, 16, 32, 32},       // 5
    {8, 16, 128, 128},     // 6
    {8, 32, 128, 256},     // 7
    {32, 128, 258, 1024},  // 8
    {32, 258, 258, 4096},  // 9
};

namespace {

// The greedy coder serves these levels, the lazy one the rest.
constexpr int kLastGreedyLevel = 3;

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Number of equal leading bytes of a and b, at most `limit` (a multiple of 8). Compares eight
// bytes at a time; the first differing byte is the lowest set byte of the XOR on a
// little-endian machine, the highest on a big-endian one.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned len = 0;
  while (len < limit) {
    const uint64_t diff = Load64(a + len) ^ Load64(b + len);
    if (diff != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return len + (std::countr_zero(diff) >> 3);
      } else {
        return len + (std::countl_zero(diff) >> 3);
      }
    }
    len += 8;
  }
  return limit;
}

// Walks the hash chain from `candidate` (nearest first) while the candidates lie above `limit`
// and the budget of `chain` links lasts, and returns the longest match length found for the
// string at `strstart`, at least `best_len` (where the search starts). Sets *match_start when
// it improves on that; the nearest of equally long matches wins, and reaching `stop` ends the
// search. A candidate can only beat best_len when bytes 0..best_len all agree, so the filter
// compares the first four bytes and the four ending at best_len (while best_len is 2, bytes
// 0..2 only) before measuring. Kept out of line so the chain walk gets the registers to itself.
[[gnu::always_inline]] inline unsigned WalkChain(const uint8_t* window, const uint16_t* prev,
                                                 unsigned strstart, unsigned candidate,
                                                 unsigned best_len, unsigned limit, unsigned chain,
                                                 unsigned stop, unsigned* match_start) {
  const uint8_t* const scan = window + strstart;
  uint32_t mask = best_len >= 3 ? 0xFFFFFFFFu : 0x00FFFFFFu;
  const uint32_t scan_start = Load32(scan);
  unsigned tail = best_len >= 3 ? best_len - 3 : 0;
  uint32_t scan_end = Load32(scan + tail);
  for (;;) {
    const uint8_t* const match = window + candidate;
    // The next link is read first: the walk's time goes into this chain of loads, and one
    // issued ahead of the filter's branch survives a misprediction there.
    const unsigned next = prev[candidate];
    if ((((Load32(match + tail) ^ scan_end) | (Load32(match) ^ scan_start)) & mask) == 0) {
      const unsigned len = 2 + CommonLength(scan + 2, match + 2, DeflateEngine::kMaxMatch - 2);
      if (len > best_len) {
        *match_start = candidate;
        best_len = len;
        if (len >= stop) break;
        tail = best_len - 3;
        mask = 0xFFFFFFFFu;
        scan_end = Load32(scan + tail);
      }
    }
    candidate = next;
    if (candidate <= limit || --chain == 0) break;
  }
  return best_len;
}

[[gnu::noinline]] unsigned FindLongestMatch(const uint8_t* window, const uint16_t* prev,
                                            unsigned strstart, unsigned candidate,
                                            unsigned best_len, unsigned limit, unsigned chain,
                                            unsigned stop, unsigned* match_start) {
  return WalkChain(window, prev, strstart, candidate, best_len, limit, chain, stop, match_start);
}

// The same search for levels with long chains, skipping the candidates that cannot win. Once
// the best match is 4 bytes or longer, only candidates whose first four bytes equal the current
// string's can beat it; these are exactly the members of the current string's hash chain that
// also sit on its chain of four-byte hashes (prev4). The walk follows that shorter chain and
// counts the budget in links of the three-byte chain all the same: ord numbers the insertions
// per three-byte hash, so the difference of two numbers is the count of links between them.
// Entries of the four-byte chain that merely share the hash fail the four-byte comparison and
// cost nothing from the budget. The result is identical to FindLongestMatch.
[[gnu::noinline]] unsigned FindLongestMatchSkipping(const uint8_t* window, const uint16_t* prev,
                                                    const uint16_t* prev4, const uint16_t* ord,
                                                    unsigned strstart, unsigned candidate,
                                                    unsigned best_len, unsigned limit,
                                                    unsigned chain, unsigned stop,
                                                    unsigned* match_start) {
  const uint8_t* const scan = window + strstart;
  const uint32_t scan_start = Load32(scan);
  unsigned next4;  // where the walk goes on along the four-byte chain
  if (best_len < 4) {
    // Shorter best matches are beaten by three or four equal bytes: walk the full chain until
    // a match of four or more is found.
    uint32_t mask = best_len >= 3 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    unsigned tail = best_len >= 3 ? best_len - 3 : 0;
    uint32_t scan_end = Load32(scan + tail);
    unsigned budget = chain;
    for (;;) {
      const uint8_t* const match = window + candidate;
      if (((Load32(match + tail) ^ scan_end) & mask) == 0 &&
          ((Load32(match) ^ scan_start) & mask) == 0) {
        const unsigned len = 2 + CommonLength(scan + 2, match + 2, DeflateEngine::kMaxMatch - 2);
        if (len > best_len) {
          *match_start = candidate;
          best_len = len;
          if (len >= stop) return best_len;
          tail = best_len - 3;
          mask = 0xFFFFFFFFu;
          scan_end = Load32(scan + tail);
          if (best_len >= 4) {
            next4 = prev4[candidate];
            break;
          }
        }
      }
      candidate = prev[candidate];
      if (candidate <= limit || --budget == 0) return best_len;
    }
  } else {
    next4 = prev4[strstart];
  }

  // The budget is checked at every improvement, which must lie within it, and every
  // kBudgetStride members, so that a walk past the budget ends soon.
  constexpr unsigned kBudgetStride = 8;
  unsigned tail = best_len - 3;
  uint32_t scan_end = Load32(scan + tail);
  const uint16_t scan_ord = ord[strstart];
  unsigned members = 0;
  for (unsigned q = next4; q > limit; q = prev4[q]) {
    const uint8_t* const match = window + q;
    if (Load32(match) != scan_start) continue;  // shares the hash only
    if (++members % kBudgetStride == 0 && static_cast<uint16_t>(scan_ord - ord[q] - 1) >= chain) {
      break;
    }
    if (Load32(match + tail) != scan_end) continue;
    const unsigned len = 2 + CommonLength(scan + 2, match + 2, DeflateEngine::kMaxMatch - 2);
    if (len > best_len) {
      if (static_cast<uint16_t>(scan_ord - ord[q] - 1) >= chain) break;
      *match_start = q;
      best_len = len;
      if (len >= stop) break;
      tail = best_len - 3;
      scan_end = Load32(scan + tail);
    }
  }
  return best_len;
}

// After the window slid down by its lower half: positions move down with it, and those that
// fell out of the window become 0, which no search follows. from may be to itself.
void SlideDown(uint16_t* to, const uint16_t* from, unsigned count) {
  constexpr unsigned kHalf = DeflateEngine::kWindowSize;
  for (unsigned n = 0; n < count; ++n) {
    const unsigned m = from[n];
    to[n] = static_cast<uint16_t>(m >= kHalf ? m - kHalf : 0);
  }
}

}  // namespace

DeflateEngine::DeflateEngine()
    : window_(new uint8_t[kWindowBufferSize + kWindowPadding]()),
      prev_(new uint16_t[kWindowBufferSize]()),
      head_(new uint16_t[kHashSize]()),
      prev4_(new uint16_t[kWindowBufferSize]()),
      head4_(new uint16_t[kHashSize]()),
      ord_(new uint16_t[kWindowBufferSize]()),
      count_(new uint16_t[kHashSize]()) {}

void DeflateEngine::SetObservers(DeflateBlockObserver on_block, DeflateItemObserver on_item) {
  on_block_ = std::move(on_block);
  on_item_ = std::move(on_item);
  coder_.SetObservers(on_block_ ? &on_block_ : nullptr, on_item_ ? &on_item_ : nullptr);
}

// Reads until n bytes arrived or the source ends, so that how the source splits its data
// never changes the output.
size_t DeflateEngine::ReadSource(uint8_t* dest, size_t n) {
  size_t got = 0;
  while (got < n) {
    const size_t r = (*read_)(dest + got, n - got);
    if (r == 0) {
      eof_ = true;
      break;
    }
    got += std::min(r, n - got);
  }
  return got;
}

void DeflateEngine::StartEntry(int level) {
  config_ = kConfig[level];
  // Bytes past the end of the source take part in comparisons before a match is clipped to
  // the lookahead; clearing them keeps each entry's output independent of the one before.
  std::memset(window_.get(), 0, kWindowBufferSize + kWindowPadding);
  std::memset(head_.get(), 0, kHashSize * sizeof(uint16_t));
  skipping_ = allow_skipping_ && config_.chain_limit >= kAdaptiveChainLimit;
  use_skipping_ = skipping_;
  adaptive_ = skipping_ && config_.chain_limit < kSkippingChainLimit;
  searches_ = 0;
  if (skipping_) {
    std::memset(head4_.get(), 0, kHashSize * sizeof(uint16_t));
    std::memset(count_.get(), 0, kHashSize * sizeof(uint16_t));
  }
  strstart_ = 0;
  block_start_ = 0;
  match_start_ = 0;
  prev_match_ = 0;
  match_length_ = level <= kLastGreedyLevel ? 0 : kMinMatch - 1;
  prev_length_ = kMinMatch - 1;
  match_available_ = false;
  eof_ = false;
  lookahead_ = static_cast<unsigned>(ReadSource(window_.get(), kWindowSize));
  if (lookahead_ == 0) {
    eof_ = true;
  } else if (lookahead_ < kMinLookahead) {
    FillWindow();
  }
  hash_ = ((static_cast<unsigned>(window_[0]) << kHashShift) ^ window_[1]) & kHashMask;
}

// Tops the lookahead up to kMinLookahead bytes, sliding the window down by half first when the
// current position has gone so far that the lower half is out of reach.
void DeflateEngine::FillWindow() {
  do {
    unsigned more = (kWindowBufferSize - lookahead_ - strstart_) & 0xFFFF;
    if (more == 0xFFFF) more = 0xFFFE;
    if (strstart_ >= kWindowSize + kMaxDistance) {
      std::memcpy(window_.get(), window_.get() + kWindowSize, kWindowSize);
      match_start_ = (match_start_ - kWindowSize) & 0xFFFF;
      strstart_ -= kWindowSize;
      block_start_ -= kWindowSize;
      SlideDown(head_.get(), head_.get(), kHashSize);
      SlideDown(prev_.get(), prev_.get() + kWindowSize, kWindowSize);
      if (skipping_) {
        SlideDown(head4_.get(), head4_.get(), kHashSize);
        SlideDown(prev4_.get(), prev4_.get() + kWindowSize, kWindowSize);
        std::memcpy(ord_.get(), ord_.get() + kWindowSize, kWindowSize * sizeof(uint16_t));
      }
      if (adaptive_) DecideSkipping();
      more += kWindowSize;
    }
    if (!eof_) {
      lookahead_ += static_cast<unsigned>(ReadSource(window_.get() + strstart_ + lookahead_, more));
    }
  } while (lookahead_ < kMinLookahead && !eof_);
}

// At levels whose chains are of middle length the second chain costs about as much to keep up
// as it saves where matches are long and searches rare (text), and saves much more where they
// are short and searches frequent (binary data). So at each slide the number of searches since
// the last one decides whether to keep it for the next window half. Once dropped, it is rebuilt
// from scratch: kept up to date for one window half, it covers every position a search can
// reach from the next slide on, and only then do searches use it. The output is the same in
// every mode; only the time differs.
void DeflateEngine::DecideSkipping() {
  const bool wanted = searches_ >= kSkippingSearches;
  searches_ = 0;
  if (!wanted) {
    skipping_ = false;
    use_skipping_ = false;
  } else if (!skipping_) {
    // Chains left from before point at positions that have moved since; start empty.
    std::memset(head4_.get(), 0, kHashSize * sizeof(uint16_t));
    skipping_ = true;
    use_skipping_ = false;
  } else {
    use_skipping_ = true;
  }
}

void DeflateEngine::FlushBlock(bool last) {
  const uint8_t* source = block_start_ >= 0 ? window_.get() + block_start_ : nullptr;
  coder_.FlushBlock(source, Covered(), last);
}

// The coding loops keep the match finder's state in local variables (a HotState) and hand it
// back to the members only around the rare calls that need it (block flush, window fill), so
// that the compiler can hold it in registers across the many stores into the tables.
struct DeflateEngine::HotState {
  explicit HotState(DeflateEngine& e)
      : engine(e),
        window(e.window_.get()),
        head(e.head_.get()),
        prev(e.prev_.get()),
        head4(e.head4_.get()),
        prev4(e.prev4_.get()),
        ord(e.ord_.get()),
        count(e.count_.get()),
        chain_limit(e.config_.chain_limit),
        chain_cut_length(e.config_.chain_cut_length),
        stop_length(e.config_.stop_length),
        lazy_limit(e.config_.lazy_limit) {
    Load();
  }
  void Load() {
    strstart = engine.strstart_;
    lookahead = engine.lookahead_;
    block_start = engine.block_start_;
    hash = engine.hash_;
    match_start = engine.match_start_;
    match_length = engine.match_length_;
    prev_match = engine.prev_match_;
    prev_length = engine.prev_length_;
    match_available = engine.match_available_;
    searches = engine.searches_;
  }
  void Store() const {
    engine.strstart_ = strstart;
    engine.lookahead_ = lookahead;
    engine.block_start_ = block_start;
    engine.hash_ = hash;
    engine.match_start_ = match_start;
    engine.match_length_ = match_length;
    engine.prev_match_ = prev_match;
    engine.prev_length_ = prev_length;
    engine.match_available_ = match_available;
    engine.searches_ = searches;
  }
  int64_t Covered() const { return static_cast<int64_t>(strstart) - block_start; }

  // Inserts the string at position s into its hash chain and returns the previous head of
  // that chain (0 for none).
  template <bool kSkipping>
  unsigned InsertString(unsigned s) {
    hash = ((hash << kHashShift) ^ window[s + 2]) & kHashMask;
    const unsigned old_head = head[hash];
    prev[s] = static_cast<uint16_t>(old_head);
    head[hash] = static_cast<uint16_t>(s);
    if constexpr (kSkipping) {
      ord[s] = ++count[hash];
      // Multiplicative (Fibonacci) hashing: 0x9E3779B1 is the prime nearest to 2^32 divided
      // by the golden ratio, whose product spreads the four bytes over the top kHashBits bits.
      const unsigned h4 = (Load32(window + s) * 0x9E3779B1u) >> (32 - kHashBits);
      prev4[s] = head4[h4];
      head4[h4] = static_cast<uint16_t>(s);
    }
    return old_head;
  }
  // Asks the cache for the head the next position will use while this one is searched.
  void PrefetchNextHead(unsigned s) const {
    __builtin_prefetch(head + (((hash << kHashShift) ^ window[s + 3]) & kHashMask));
  }
  // Inserts the strings at positions from..to (inclusive) that still have three bytes before
  // `end`, the end of the source bytes in the window.
  template <bool kSkipping>
  void InsertRange(unsigned from, unsigned to, unsigned end) {
    if (end < kMinMatch) return;
    if (to > end - kMinMatch) to = end - kMinMatch;
    for (unsigned s = from; s <= to; ++s) InsertString<kSkipping>(s);
  }
  void PrimeHash(unsigned s) {
    hash = ((static_cast<unsigned>(window[s]) << kHashShift) ^ window[s + 1]) & kHashMask;
  }

  template <bool kSkipping, bool kInline = false>
  unsigned LongestMatch(unsigned candidate) {
    unsigned chain = chain_limit;
    if (prev_length >= chain_cut_length) chain >>= 2;
    const unsigned limit = strstart > kMaxDistance ? strstart - kMaxDistance : 0;
    if constexpr (kInline) {
      return WalkChain(window, prev, strstart, candidate, prev_length, limit, chain, stop_length,
                       &match_start);
    } else if constexpr (kSkipping) {
      return FindLongestMatchSkipping(window, prev, prev4, ord, strstart, candidate, prev_length,
                                      limit, chain, stop_length, &match_start);
    } else {
      return FindLongestMatch(window, prev, strstart, candidate, prev_length, limit, chain,
                              stop_length, &match_start);
    }
  }

  void Flush() {
    Store();
    engine.FlushBlock(false);
    engine.block_start_ = engine.strstart_;
    Load();
  }
  void Fill() {
    Store();
    engine.FillWindow();
    Load();
  }

  DeflateEngine& engine;
  uint8_t* const window;
  uint16_t* const head;
  uint16_t* const prev;
  uint16_t* const head4;
  uint16_t* const prev4;
  uint16_t* const ord;
  uint16_t* const count;
  const unsigned chain_limit;
  const unsigned chain_cut_length;
  const unsigned stop_length;
  const unsigned lazy_limit;
  unsigned strstart;
  unsigned lookahead;
  int64_t block_start;
  unsigned hash;
  unsigned match_start;
  unsigned match_length;
  unsigned prev_match;
  unsigned prev_length;
  bool match_available;
  unsigned searches;
};

// Greedy coding: take the longest match at each position, or a literal when there is none.
// Positions inside a match are inserted into the chains only for short matches; after a long
// one the hash simply restarts behind it.
void DeflateEngine::DeflateGreedy() {
  HotState st(*this);
  DeflateBlockCoder& coder = coder_;
  while (st.lookahead != 0) {
    const unsigned end = st.strstart + st.lookahead;
    unsigned candidate = 0;
    if (st.lookahead >= kMinMatch) {
      candidate = st.InsertString<false>(st.strstart);
      st.PrefetchNextHead(st.strstart);
    }
    if (candidate != 0 && st.strstart - candidate <= kMaxDistance) {
      st.match_length = std::min(st.LongestMatch<false, true>(candidate), st.lookahead);
    }
    bool flush;
    if (st.match_length >= kMinMatch) {
      flush = coder.TallyMatch(st.strstart - st.match_start, st.match_length, st.Covered());
      st.lookahead -= st.match_length;
      if (st.match_length <= st.lazy_limit) {
        st.InsertRange<false>(st.strstart + 1, st.strstart + st.match_length - 1, end);
        st.strstart += st.match_length;
      } else {
        st.strstart += st.match_length;
        st.PrimeHash(st.strstart);
      }
      st.match_length = 0;
    } else {
      flush = coder.TallyLiteral(st.window[st.strstart], st.Covered());
      ++st.strstart;
      --st.lookahead;
    }
    if (flush) st.Flush();
    if (st.lookahead < kMinLookahead) st.Fill();
  }
  st.Store();
  FlushBlock(true);
}

// Lazy coding: a match found at one position is held back until the next position has been
// searched too; if that one finds a longer match, the byte is sent as a literal and the longer
// match waits in turn.
//
// kMaintain keeps the second chain of the skipping search up to date, kUse searches with it.
// Returns false when a slide of the window changed the mode, so that the caller goes on in the
// other one; true at the end of the source.
template <bool kMaintain, bool kUse>
bool DeflateEngine::DeflateLazy() {
  HotState st(*this);
  DeflateBlockCoder& coder = coder_;
  while (st.lookahead != 0) {
    const unsigned end = st.strstart + st.lookahead;
    unsigned candidate = 0;
    if (st.lookahead >= kMinMatch) {
      candidate = st.template InsertString<kMaintain>(st.strstart);
      st.PrefetchNextHead(st.strstart);
    }
    st.prev_length = st.match_length;
    st.prev_match = st.match_start;
    st.match_length = kMinMatch - 1;
    if (candidate != 0 && st.prev_length < st.lazy_limit &&
        st.strstart - candidate <= kMaxDistance) {
      ++st.searches;
      st.match_length = std::min(st.template LongestMatch<kUse>(candidate), st.lookahead);
      if (st.match_length == kMinMatch && st.strstart - st.match_start > kTooFar) {
        st.match_length = kMinMatch - 1;
      }
    }
    if (st.prev_length >= kMinMatch && st.match_length <= st.prev_length) {
      const bool flush =
          coder.TallyMatch(st.strstart - 1 - st.prev_match, st.prev_length, st.Covered());
      st.lookahead -= st.prev_length - 1;
      const unsigned last_inserted = st.strstart + st.prev_length - 2;
      st.template InsertRange<kMaintain>(st.strstart + 1, last_inserted, end);
      st.strstart = last_inserted + 1;
      st.match_available = false;
      st.match_length = kMinMatch - 1;
      if (flush) st.Flush();
    } else if (st.match_available) {
      if (coder.TallyLiteral(st.window[st.strstart - 1], st.Covered())) st.Flush();
      ++st.strstart;
      --st.lookahead;
    } else {
      st.match_available = true;
      ++st.strstart;
      --st.lookahead;
    }
    if (st.lookahead < kMinLookahead) {
      st.Fill();
      if (skipping_ != kMaintain || use_skipping_ != kUse) {
        st.Store();
        return false;
      }
    }
  }
  if (st.match_available) coder.TallyLiteral(st.window[st.strstart - 1], st.Covered());
  st.Store();
  FlushBlock(true);
  return true;
}

DeflateResult DeflateEngine::Deflate(int level, const DeflateReadFn& read,
                                     const DeflateWriteFn& write) {
  if (level < 1 || level > 9) {
    throw platform::Exception("Invalid compression level " + std::to_string(level));
  }
  read_ = &read;
  coder_.StartEntry(level, &write);
  StartEntry(level);
  if (level <= kLastGreedyLevel) {
    DeflateGreedy();
  } else {
    bool done = false;
    while (!done) {
      if (use_skipping_) {
        done = DeflateLazy<true, true>();
      } else if (skipping_) {
        done = DeflateLazy<true, false>();
      } else {
        done = DeflateLazy<false, false>();
      }
    }
  }
  read_ = nullptr;
  DeflateResult result;
  result.compressed_size = coder_.BytesWritten();
  result.compression_method =
      coder_.StoredWhole() ? format::kMethodStored : format::kMethodDeflated;
  result.speed_bits = Deflater::SpeedBits(level);
  result.internal_attributes = coder_.TextVerdict();
  return result;
}

}  // namespace scoop::zip
