#include "zip/deflate_block_coder.h"

#include <algorithm>
#include <iterator>

namespace scoop::zip {

namespace {

// Block types, sent in the two bits after the last-block bit.
constexpr unsigned kStoredBlock = 0;
constexpr unsigned kFixedBlock = 1;
constexpr unsigned kDynamicBlock = 2;
// A stored block's length is a 16-bit field.
constexpr int64_t kMaxStoredBlock = 65535;

// The tables below are those of the deflate format itself (RFC 1951, section 3.2.5 for the
// length and distance codes, 3.2.7 for the code-length alphabet and its order); a decoder
// reads the data with the same ones.
// Extra bits per length code (symbols 257..285).
constexpr uint8_t kLengthExtraBits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                          2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Smallest match length - 3 of each length code.
constexpr uint8_t kLengthBase[29] = {0,  1,  2,  3,   4,   5,   6,   7,   8,  10,
                                     12, 14, 16, 20,  24,  28,  32,  40,  48, 56,
                                     64, 80, 96, 112, 128, 160, 192, 224, 255};
// Extra bits per distance code.
constexpr uint8_t kDistanceExtraBits[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                            6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Smallest distance - 1 of each distance code.
constexpr uint16_t kDistanceBase[30] = {
    0,   1,   2,   3,   4,   6,    8,    12,   16,   24,   32,   48,   64,    96,    128,
    192, 256, 384, 512, 768, 1024, 1536, 2048, 3072, 4096, 6144, 8192, 12288, 16384, 24576};
// Extra bits of the code-length symbols: 16 repeats the previous length 3-6 times, 17 and 18
// give runs of zeros of 3-10 and 11-138.
constexpr uint8_t kCodeLengthExtraBits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 2, 3, 7};
constexpr int kRepeatPrevious = 16;
constexpr int kRepeatZeros3 = 17;
constexpr int kRepeatZeros11 = 18;
// Order in which the code-length code lengths are sent.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};
// A length that never occurs, used to end the last run of a length list.
constexpr uint8_t kRunGuard = 0xFF;

}  // namespace

constexpr DeflateBlockCoder::Tables DeflateBlockCoder::BuildTables() {
  Tables t{};
  for (int code = 0; code < 28; ++code) {
    for (int n = 0; n < (1 << kLengthExtraBits[code]); ++n) {
      t.length_code[kLengthBase[code] + n] = static_cast<uint8_t>(code);
    }
  }
  t.length_code[255] = 28;  // length 258 has a code of its own
  for (int code = 0; code < 16; ++code) {
    for (int n = 0; n < (1 << kDistanceExtraBits[code]); ++n) {
      t.distance_code[kDistanceBase[code] + n] = static_cast<uint8_t>(code);
    }
  }
  for (int code = 16; code < 30; ++code) {
    for (int n = 0; n < (1 << (kDistanceExtraBits[code] - 7)); ++n) {
      t.distance_code[256 + (kDistanceBase[code] >> 7) + n] = static_cast<uint8_t>(code);
    }
  }
  // Fixed codes: literals 0-143 8 bits, 144-255 9 bits, 256-279 7 bits, 280-287 8 bits;
  // distances 5 bits.
  for (int n = 0; n < kFixedLiteralSymbols; ++n) {
    t.fixed_literal_lengths[n] = n < 144 ? 8 : n < 256 ? 9 : n < 280 ? 7 : 8;
  }
  DeflateHuffman::AssignCodes(t.fixed_literal_lengths, kFixedLiteralSymbols - 1,
                              t.fixed_literal_codes);
  for (int n = 0; n < kDistanceSymbols; ++n) {
    t.fixed_distance_lengths[n] = 5;
    t.fixed_distance_codes[n] = DeflateHuffman::Reverse(n, 5);
  }
  return t;
}

// Built at compile time.
constinit const DeflateBlockCoder::Tables DeflateBlockCoder::kTables =
    DeflateBlockCoder::BuildTables();

DeflateBlockCoder::DeflateBlockCoder()
    : lit_buf_(new uint16_t[kLiteralBufferSize]()), dist_buf_(new uint16_t[kLiteralBufferSize]()) {}

void DeflateBlockCoder::StartEntry(int level, const DeflateWriteFn* write) {
  check_early_end_ = level >= 3;
  out_.Start(write);
  verdict_ = 2;
  stored_whole_ = false;
  StartBlock();
}

void DeflateBlockCoder::StartBlock() {
  std::fill(std::begin(lit_freq_), std::end(lit_freq_), 0);
  std::fill(std::begin(dist_freq_), std::end(dist_freq_), 0);
  std::fill(std::begin(bl_freq_), std::end(bl_freq_), 0);
  lit_freq_[kEndOfBlock] = 1;
  optimal_bits_ = 0;
  fixed_bits_ = 0;
  last_lit_ = 0;
  last_dist_ = 0;
}

// Every 4096 items, a block that is mostly literals and already squeezes its input to less
// than half is ended, so that the next part of the input gets codes of its own.
bool DeflateBlockCoder::WorthEndingEarly(int64_t covered) const {
  uint64_t bound = static_cast<uint64_t>(last_lit_) * 8;
  for (int code = 0; code < kDistanceSymbols; ++code) {
    bound += static_cast<uint64_t>(dist_freq_[code]) * (5 + kDistanceExtraBits[code]);
  }
  bound >>= 3;
  return last_dist_ < last_lit_ / 2 && static_cast<int64_t>(bound) < covered / 2;
}

// Text when bytes 0-6 and 128-255 are at most a quarter as frequent as bytes 7-127.
void DeflateBlockCoder::DecideTextOrBinary() {
  uint64_t bin = 0;
  uint64_t ascii = 0;
  for (int n = 0; n < 7; ++n) bin += lit_freq_[n];
  for (int n = 7; n < 128; ++n) ascii += lit_freq_[n];
  for (int n = 128; n < 256; ++n) bin += lit_freq_[n];
  verdict_ = bin <= ascii / 4 ? 1 : 0;
}

namespace {

// The code description sends each length list as runs: a length of its own, 16 to repeat the
// previous length 3-6 times, 17/18 for 3-10/11-138 zeros. Counting the symbols and sending them
// walk the list the same way, so one walk serves both: it calls emit(symbol, extra, extra_bits)
// for each symbol in send order. The caller puts a guard after the last code so the final run
// always ends there.
template <typename Emit>
void WalkLengthRuns(const uint8_t* lengths, int max_code, Emit emit) {
  int prev_len = -1;
  int next_len = lengths[0];
  int count = 0;
  int max_count = next_len == 0 ? 138 : 7;
  int min_count = next_len == 0 ? 3 : 4;
  for (int n = 0; n <= max_code; ++n) {
    const int cur_len = next_len;
    next_len = lengths[n + 1];
    if (++count < max_count && cur_len == next_len) continue;
    if (count < min_count) {
      do emit(cur_len, 0, 0);
      while (--count != 0);
    } else if (cur_len != 0) {
      if (cur_len != prev_len) {
        emit(cur_len, 0, 0);
        --count;
      }
      emit(kRepeatPrevious, count - 3, 2);
    } else if (count <= 10) {
      emit(kRepeatZeros3, count - 3, 3);
    } else {
      emit(kRepeatZeros11, count - 11, 7);
    }
    count = 0;
    prev_len = cur_len;
    if (next_len == 0) {
      max_count = 138, min_count = 3;
    } else if (cur_len == next_len) {
      max_count = 6, min_count = 3;
    } else {
      max_count = 7, min_count = 4;
    }
  }
}

}  // namespace

void DeflateBlockCoder::ScanLengths(const uint8_t* lengths, int max_code) {
  WalkLengthRuns(lengths, max_code, [this](int symbol, int, int) { ++bl_freq_[symbol]; });
}

void DeflateBlockCoder::SendLengths(const uint8_t* lengths, int max_code) {
  WalkLengthRuns(lengths, max_code, [this](int symbol, int extra, int extra_bits) {
    SendCodeLengthSymbol(symbol);
    if (extra_bits != 0) out_.PutBits(extra, extra_bits);
  });
}

// Builds the code for the code description and returns the index, in send order, of the last
// code-length code that is used (at least 3, since four are always sent).
int DeflateBlockCoder::BuildCodeLengthTree() {
  lit_lengths_[lit_max_code_ + 1] = kRunGuard;
  dist_lengths_[dist_max_code_ + 1] = kRunGuard;
  ScanLengths(lit_lengths_, lit_max_code_);
  ScanLengths(dist_lengths_, dist_max_code_);
  static constexpr DeflateAlphabet kCodeLengthAlphabet = {kCodeLengthSymbols, 7, 0,
                                                          kCodeLengthExtraBits, nullptr};
  int64_t unused_fixed = 0;
  huffman_.Build(kCodeLengthAlphabet, bl_freq_, bl_lengths_, bl_codes_, optimal_bits_,
                 unused_fixed);
  int max_index = kCodeLengthSymbols - 1;
  for (; max_index >= 3; --max_index) {
    if (bl_lengths_[kCodeLengthOrder[max_index]] != 0) break;
  }
  // Three counts (5 + 5 + 4 bits) and 3 bits per code-length code sent.
  optimal_bits_ += 3 * (max_index + 1) + 5 + 5 + 4;
  return max_index;
}

void DeflateBlockCoder::SendTrees(int lit_codes, int dist_codes, int bl_codes) {
  out_.PutBits(lit_codes - 257, 5);
  out_.PutBits(dist_codes - 1, 5);
  out_.PutBits(bl_codes - 4, 4);
  for (int rank = 0; rank < bl_codes; ++rank) {
    out_.PutBits(bl_lengths_[kCodeLengthOrder[rank]], 3);
  }
  SendLengths(lit_lengths_, lit_codes - 1);
  SendLengths(dist_lengths_, dist_codes - 1);
}

// Sends the block's items in the given codes, then the end-of-block code. A match is its length
// symbol with its extra bits, then its distance symbol with its extra bits, each pair put out
// in one go; both come from tables made for the block, so an item costs two look-ups.
void DeflateBlockCoder::CompressItems(const uint8_t* lit_lengths, const uint16_t* lit_codes,
                                      const uint8_t* dist_lengths, const uint16_t* dist_codes) {
  // Per literal: code | length << 24. Per match length - 3: length code with extra bits.
  uint32_t literal[256];
  uint32_t length[256];
  for (unsigned n = 0; n < 256; ++n) {
    literal[n] = lit_codes[n] | static_cast<uint32_t>(lit_lengths[n]) << 24;
    const unsigned code = LengthCode(n);
    const unsigned symbol = kEndOfBlock + 1 + code;
    length[n] = (lit_codes[symbol] | ((n - kLengthBase[code]) << lit_lengths[symbol])) |
                static_cast<uint32_t>(lit_lengths[symbol] + kLengthExtraBits[code]) << 24;
  }
  for (unsigned lx = 0; lx < last_lit_; ++lx) {
    const unsigned lc = lit_buf_[lx];
    const unsigned distance = dist_buf_[lx];
    if (distance == 0) {
      out_.PutBits(literal[lc] & 0xFFFFFF, literal[lc] >> 24);
    } else {
      out_.PutBits(length[lc] & 0xFFFFFF, length[lc] >> 24);
      const unsigned dist = distance - 1;
      const unsigned dcode = DistanceCode(dist);
      out_.PutBits(dist_codes[dcode] | ((dist - kDistanceBase[dcode]) << dist_lengths[dcode]),
                   dist_lengths[dcode] + kDistanceExtraBits[dcode]);
    }
  }
  out_.PutBits(lit_codes[kEndOfBlock], lit_lengths[kEndOfBlock]);
}

void DeflateBlockCoder::FlushBlock(const uint8_t* source, int64_t source_len, bool last) {
  if (verdict_ == 2) DecideTextOrBinary();

  static const DeflateAlphabet kLiteralAlphabet = {kLiteralSymbols, kDeflateMaxCodeBits,
                                                   kEndOfBlock + 1, kLengthExtraBits,
                                                   kTables.fixed_literal_lengths};
  static const DeflateAlphabet kDistanceAlphabet = {
      kDistanceSymbols, kDeflateMaxCodeBits, 0, kDistanceExtraBits, kTables.fixed_distance_lengths};
  lit_max_code_ = huffman_.Build(kLiteralAlphabet, lit_freq_, lit_lengths_, lit_codes_,
                                 optimal_bits_, fixed_bits_);
  dist_max_code_ = huffman_.Build(kDistanceAlphabet, dist_freq_, dist_lengths_, dist_codes_,
                                  optimal_bits_, fixed_bits_);
  const int bl_max_index = BuildCodeLengthTree();

  // Sizes in bytes with the 3 header bits, rounded up.
  const int64_t optimal_bytes = (optimal_bits_ + 3 + 7) >> 3;
  const int64_t fixed_bytes = (fixed_bits_ + 3 + 7) >> 3;
  const int64_t best = std::min(optimal_bytes, fixed_bytes);

  if (last && out_.Untouched() && source != nullptr && source_len <= best) {
    // The whole entry fits in this block and is no bigger as it stands: store it as is.
    ReportBlock(0, last, source_len);
    out_.PutAlignedBytes(source, static_cast<size_t>(source_len));
    stored_whole_ = true;
  } else if (source != nullptr && source_len + 4 <= best && source_len <= kMaxStoredBlock) {
    ReportBlock(1, last, source_len);
    out_.PutBits((kStoredBlock << 1) | (last ? 1 : 0), 3);
    out_.AlignToByte();
    const uint32_t len = static_cast<uint32_t>(source_len);
    out_.PutBits(len | ((~len & 0xFFFF) << 16), 32);
    out_.PutAlignedBytes(source, static_cast<size_t>(source_len));
  } else if (fixed_bytes == best) {
    ReportBlock(2, last, source_len);
    out_.PutBits((kFixedBlock << 1) | (last ? 1 : 0), 3);
    CompressItems(kTables.fixed_literal_lengths, kTables.fixed_literal_codes,
                  kTables.fixed_distance_lengths, kTables.fixed_distance_codes);
  } else {
    ReportBlock(3, last, source_len);
    out_.PutBits((kDynamicBlock << 1) | (last ? 1 : 0), 3);
    SendTrees(lit_max_code_ + 1, dist_max_code_ + 1, bl_max_index + 1);
    // The run guards sit on unused symbols; give them back their length 0 before coding.
    lit_lengths_[lit_max_code_ + 1] = 0;
    dist_lengths_[dist_max_code_ + 1] = 0;
    CompressItems(lit_lengths_, lit_codes_, dist_lengths_, dist_codes_);
  }
  StartBlock();
  if (last) {
    out_.AlignToByte();
    out_.Drain();
  }
}

void DeflateBlockCoder::ReportBlock(int type, bool last, int64_t source_len) {
  if (on_block_ == nullptr && on_item_ == nullptr) return;
  DeflateBlockInfo info;
  info.type = type;
  info.last = last;
  info.source_bytes = static_cast<uint64_t>(source_len);
  info.matches = last_dist_;
  info.literals = last_lit_ - last_dist_;
  if (on_block_ != nullptr && *on_block_) (*on_block_)(info);
  if (on_item_ == nullptr || !*on_item_) return;
  for (unsigned lx = 0; lx < last_lit_; ++lx) {
    if (dist_buf_[lx] != 0) {
      (*on_item_)(lit_buf_[lx] + 3u, dist_buf_[lx]);
    } else {
      (*on_item_)(1, 0);
    }
  }
}

}  // namespace scoop::zip
