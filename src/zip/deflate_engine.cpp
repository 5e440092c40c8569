#include "zip/deflate_engine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "platform/errors.h"

namespace scoop {

// Levels 1-3 code greedily, 4-9 lazily; level 0 never reaches the compressor.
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

inline uint16_t Load16(const uint8_t* p) {
  uint16_t v;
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

}  // namespace

DeflateEngine::DeflateEngine()
    : window_(new uint8_t[kWindowBufferSize + kWindowPadding]()),
      prev_(new uint16_t[kWindowSize]()),
      head_(new uint16_t[kHashSize]()) {}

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
  PrimeHash(0);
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
      for (unsigned n = 0; n < kHashSize; ++n) {
        const unsigned m = head_[n];
        head_[n] = static_cast<uint16_t>(m >= kWindowSize ? m - kWindowSize : 0);
      }
      for (unsigned n = 0; n < kWindowSize; ++n) {
        const unsigned m = prev_[n];
        prev_[n] = static_cast<uint16_t>(m >= kWindowSize ? m - kWindowSize : 0);
      }
      more += kWindowSize;
    }
    if (!eof_) {
      lookahead_ += static_cast<unsigned>(ReadSource(window_.get() + strstart_ + lookahead_, more));
    }
  } while (lookahead_ < kMinLookahead && !eof_);
}

// Walks the hash chain from `candidate` and returns the longest match length found (at least
// prev_length_, which is where the search starts), setting match_start_ when it improves on
// that. A candidate is measured only when the two bytes at the end of the best match so far and
// its first two bytes agree, which throws out most of them with two comparisons.
unsigned DeflateEngine::LongestMatch(unsigned candidate) {
  unsigned chain = config_.chain_limit;
  if (prev_length_ >= config_.chain_cut_length) chain >>= 2;
  const uint8_t* const window = window_.get();
  const uint8_t* const scan = window + strstart_;
  const unsigned limit = strstart_ > kMaxDistance ? strstart_ - kMaxDistance : 0;
  const unsigned stop = config_.stop_length;
  unsigned best_len = prev_length_;
  const uint16_t scan_start = Load16(scan);
  uint16_t scan_end = Load16(scan + best_len - 1);
  do {
    const uint8_t* const match = window + candidate;
    if (Load16(match + best_len - 1) != scan_end || Load16(match) != scan_start) continue;
    const unsigned len = 2 + CommonLength(scan + 2, match + 2, kMaxMatch - 2);
    if (len > best_len) {
      match_start_ = candidate;
      best_len = len;
      if (len >= stop) break;
      scan_end = Load16(scan + best_len - 1);
    }
  } while ((candidate = prev_[candidate & kWindowMask]) > limit && --chain != 0);
  return best_len;
}

void DeflateEngine::FlushBlock(bool last) {
  const uint8_t* source = block_start_ >= 0 ? window_.get() + block_start_ : nullptr;
  coder_.FlushBlock(source, Covered(), last);
}

// Greedy coding: take the longest match at each position, or a literal when there is none.
// Positions inside a match are inserted into the chains only for short matches; after a long
// one the hash simply restarts behind it.
void DeflateEngine::DeflateGreedy() {
  while (lookahead_ != 0) {
    const unsigned end = strstart_ + lookahead_;
    unsigned candidate = 0;
    if (lookahead_ >= kMinMatch) candidate = InsertString(strstart_);
    if (candidate != 0 && strstart_ - candidate <= kMaxDistance) {
      match_length_ = std::min(LongestMatch(candidate), lookahead_);
    }
    bool flush;
    if (match_length_ >= kMinMatch) {
      flush = coder_.TallyMatch(strstart_ - match_start_, match_length_, Covered());
      lookahead_ -= match_length_;
      if (match_length_ <= config_.lazy_limit) {
        InsertRange(strstart_ + 1, strstart_ + match_length_ - 1, end);
        strstart_ += match_length_;
      } else {
        strstart_ += match_length_;
        PrimeHash(strstart_);
      }
      match_length_ = 0;
    } else {
      flush = coder_.TallyLiteral(window_[strstart_], Covered());
      ++strstart_;
      --lookahead_;
    }
    if (flush) {
      FlushBlock(false);
      block_start_ = strstart_;
    }
    if (lookahead_ < kMinLookahead) FillWindow();
  }
  FlushBlock(true);
}

// Lazy coding: a match found at one position is held back until the next position has been
// searched too; if that one finds a longer match, the byte is sent as a literal and the longer
// match waits in turn.
void DeflateEngine::DeflateLazy() {
  while (lookahead_ != 0) {
    const unsigned end = strstart_ + lookahead_;
    unsigned candidate = 0;
    if (lookahead_ >= kMinMatch) candidate = InsertString(strstart_);
    prev_length_ = match_length_;
    prev_match_ = match_start_;
    match_length_ = kMinMatch - 1;
    if (candidate != 0 && prev_length_ < config_.lazy_limit &&
        strstart_ - candidate <= kMaxDistance) {
      match_length_ = std::min(LongestMatch(candidate), lookahead_);
      if (match_length_ == kMinMatch && strstart_ - match_start_ > kTooFar) {
        match_length_ = kMinMatch - 1;
      }
    }
    if (prev_length_ >= kMinMatch && match_length_ <= prev_length_) {
      const bool flush = coder_.TallyMatch(strstart_ - 1 - prev_match_, prev_length_, Covered());
      lookahead_ -= prev_length_ - 1;
      const unsigned last_inserted = strstart_ + prev_length_ - 2;
      InsertRange(strstart_ + 1, last_inserted, end);
      strstart_ = last_inserted + 1;
      match_available_ = false;
      match_length_ = kMinMatch - 1;
      if (flush) {
        FlushBlock(false);
        block_start_ = strstart_;
      }
    } else if (match_available_) {
      if (coder_.TallyLiteral(window_[strstart_ - 1], Covered())) {
        FlushBlock(false);
        block_start_ = strstart_;
      }
      ++strstart_;
      --lookahead_;
    } else {
      match_available_ = true;
      ++strstart_;
      --lookahead_;
    }
    if (lookahead_ < kMinLookahead) FillWindow();
  }
  if (match_available_) coder_.TallyLiteral(window_[strstart_ - 1], Covered());
  FlushBlock(true);
}

DeflateResult DeflateEngine::Deflate(int level, const DeflateReadFn& read,
                                     const DeflateWriteFn& write) {
  if (level < 1 || level > 9) {
    throw Exception("Invalid compression level " + std::to_string(level));
  }
  read_ = &read;
  coder_.StartEntry(level, &write);
  StartEntry(level);
  if (level <= kLastGreedyLevel) {
    DeflateGreedy();
  } else {
    DeflateLazy();
  }
  read_ = nullptr;
  DeflateResult result;
  result.compressed_size = coder_.BytesWritten();
  result.compression_method = coder_.StoredWhole() ? 0 : 8;
  result.speed_bits = Deflater::SpeedBits(level);
  result.internal_attributes = coder_.TextVerdict();
  return result;
}

}  // namespace scoop
