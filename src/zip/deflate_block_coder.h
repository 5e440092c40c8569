// Block coder of the deflate compressor: collects the literals and matches the match finder
// records (the tally), decides when a block should end, and writes each block as a stored,
// fixed-code or dynamic-code block, whichever is shortest, or the whole entry as plain bytes
// when even that is not worth it.
#pragma once

#include <cstdint>
#include <memory>

#include "zip/deflate.h"
#include "zip/deflate_bit_writer.h"
#include "zip/deflate_huffman.h"

namespace scoop::zip {

class DeflateBlockCoder {
 public:
  // Symbols of the literal/length alphabet: 256 literals, end of block, 29 length codes.
  static constexpr int kLiteralSymbols = 286;
  static constexpr int kEndOfBlock = 256;
  // Fixed literal/length codes cover two more (unused) symbols.
  static constexpr int kFixedLiteralSymbols = 288;
  static constexpr int kDistanceSymbols = 30;
  static constexpr int kCodeLengthSymbols = 19;
  // Items (literals or matches) one block may hold, and matches.
  static constexpr unsigned kLiteralBufferSize = 32768;
  static constexpr unsigned kDistanceBufferSize = 32768;

  // Maps a match length - 3 (0..255) to its length code (0..28).
  static uint8_t LengthCode(unsigned length_minus_3) { return kTables.length_code[length_minus_3]; }
  // Maps a match distance - 1 (0..32767) to its distance code (0..29).
  static uint8_t DistanceCode(unsigned distance_minus_1) {
    return distance_minus_1 < 256 ? kTables.distance_code[distance_minus_1]
                                  : kTables.distance_code[256 + (distance_minus_1 >> 7)];
  }

  DeflateBlockCoder();

  // Starts an entry: clears counts and the bit output. `level` 1..9 decides whether blocks
  // may end early.
  void StartEntry(int level, const DeflateWriteFn* write);

  // Records a literal. `covered` is the number of source bytes since the block began.
  // Returns true when the block should be flushed now.
  bool TallyLiteral(uint8_t literal, int64_t covered) {
    lit_buf_[last_lit_] = literal;
    dist_buf_[last_lit_] = 0;
    ++lit_freq_[literal];
    return EndItem(covered);
  }

  // Records a match of `length` (3..258) at `distance` (1..32768).
  bool TallyMatch(unsigned distance, unsigned length, int64_t covered) {
    const unsigned lc = length - 3;
    lit_buf_[last_lit_] = static_cast<uint16_t>(lc);
    dist_buf_[last_lit_] = static_cast<uint16_t>(distance);
    ++last_dist_;
    ++lit_freq_[kEndOfBlock + 1 + LengthCode(lc)];
    ++dist_freq_[DistanceCode(distance - 1)];
    return EndItem(covered);
  }

  // Writes the items collected so far as one block. `source` points at the block's source
  // bytes when they are still in memory (else nullptr), `source_len` is their count.
  void FlushBlock(const uint8_t* source, int64_t source_len, bool last);

  // Results for the entry, valid after the last block.
  uint64_t BytesWritten() const { return out_.BytesWritten(); }
  bool StoredWhole() const { return stored_whole_; }
  uint16_t TextVerdict() const { return verdict_; }

  void SetObservers(const DeflateBlockObserver* on_block, const DeflateItemObserver* on_item) {
    on_block_ = on_block;
    on_item_ = on_item;
  }

 private:
  // Format tables, built once.
  struct Tables {
    uint8_t length_code[256];
    uint8_t distance_code[512];
    uint8_t fixed_literal_lengths[kFixedLiteralSymbols];
    uint16_t fixed_literal_codes[kFixedLiteralSymbols];
    uint8_t fixed_distance_lengths[kDistanceSymbols];
    uint16_t fixed_distance_codes[kDistanceSymbols];
  };
  static const Tables kTables;
  static constexpr Tables BuildTables();

  bool EndItem(int64_t covered) {
    ++last_lit_;
    if (check_early_end_ && (last_lit_ & 0xFFF) == 0 && WorthEndingEarly(covered)) return true;
    return last_lit_ == kLiteralBufferSize - 1 || last_dist_ == kDistanceBufferSize;
  }
  bool WorthEndingEarly(int64_t covered) const;
  void StartBlock();
  void DecideTextOrBinary();
  int BuildCodeLengthTree();
  void ScanLengths(const uint8_t* lengths, int max_code);
  void SendLengths(const uint8_t* lengths, int max_code);
  void SendCodeLengthSymbol(int symbol) { out_.PutBits(bl_codes_[symbol], bl_lengths_[symbol]); }
  void SendTrees(int lit_codes, int dist_codes, int bl_codes);
  void CompressItems(const uint8_t* lit_lengths, const uint16_t* lit_codes,
                     const uint8_t* dist_lengths, const uint16_t* dist_codes);
  void ReportBlock(int type, bool last, int64_t source_len);

  DeflateBitWriter out_;
  DeflateHuffman huffman_;
  bool check_early_end_ = false;

  // Tally of the current block, one entry per item in each buffer: the literal or the match
  // length - 3, and the match distance (0 for a literal). 16-bit entries throughout, so that
  // the stores cannot be taken for changes of the coder's counters.
  std::unique_ptr<uint16_t[]> lit_buf_;
  std::unique_ptr<uint16_t[]> dist_buf_;
  unsigned last_lit_ = 0;   // items
  unsigned last_dist_ = 0;  // matches among them

  // Symbol counts of the block (at most 32768 items, so 16 bits suffice).
  uint16_t lit_freq_[kLiteralSymbols];
  uint16_t dist_freq_[kDistanceSymbols];
  uint16_t bl_freq_[kCodeLengthSymbols];
  // Code lengths; one spare slot each for the run guard of the code description.
  uint8_t lit_lengths_[kLiteralSymbols + 1];
  uint16_t lit_codes_[kLiteralSymbols];
  uint8_t dist_lengths_[kDistanceSymbols + 1];
  uint16_t dist_codes_[kDistanceSymbols];
  uint8_t bl_lengths_[kCodeLengthSymbols];
  uint16_t bl_codes_[kCodeLengthSymbols];
  int lit_max_code_ = 0;
  int dist_max_code_ = 0;
  int64_t optimal_bits_ = 0;  // block in dynamic codes with their description
  int64_t fixed_bits_ = 0;    // block in fixed codes

  uint16_t verdict_ = 2;  // 2 until the first block decides: 1 text, 0 binary
  bool stored_whole_ = false;

  const DeflateBlockObserver* on_block_ = nullptr;
  const DeflateItemObserver* on_item_ = nullptr;
};

}  // namespace scoop::zip
