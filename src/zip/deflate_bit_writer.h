// Bit output of the deflate compressor. Deflate packs its codes least significant bit first;
// bits gather in a 64-bit register and leave it four bytes at a time (low byte first) into a
// small output buffer, which is handed to the caller's write routine when it fills up, before a
// stored copy and at the end of the entry. The bytes produced are exactly those of packing the
// same bits through a 16-bit register two bytes at a time; only the cost differs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zip/deflate.h"

namespace scoop::zip {

class DeflateBitWriter {
 public:
  // Compressed bytes wait here before they are handed to the write routine.
  static constexpr size_t kOutputBufferSize = 1024;

  // Starts a new entry writing through `write` (not owned; must outlive the entry).
  void Start(const DeflateWriteFn* write) {
    write_ = write;
    bits_ = 0;
    bit_count_ = 0;
    out_len_ = 0;
    total_ = 0;
  }

  // Appends the low `count` bits of `value` (count <= 32; higher bits of value must be 0).
  void PutBits(uint32_t value, unsigned count) {
    bits_ |= static_cast<uint64_t>(value) << bit_count_;
    bit_count_ += count;
    if (bit_count_ >= 32) SpillWord();
  }

  // Pads with zero bits to a byte boundary and moves the whole bytes to the output buffer.
  void AlignToByte() {
    while (bit_count_ > 0) {
      PutByte(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      bit_count_ = bit_count_ > 8 ? bit_count_ - 8 : 0;
    }
    bits_ = 0;
  }

  // Hands `n` bytes straight to the write routine after everything buffered. The bit register
  // must be byte-aligned (AlignToByte).
  void PutAlignedBytes(const uint8_t* data, size_t n) {
    Drain();
    if (n == 0) return;
    (*write_)(data, n);
    total_ += n;
  }

  // Hands the output buffer to the write routine.
  void Drain() {
    if (out_len_ == 0) return;
    (*write_)(out_, out_len_);
    total_ += out_len_;
    out_len_ = 0;
  }

  // Bytes handed to the write routine so far in this entry.
  uint64_t BytesWritten() const { return total_; }
  // True when not a single bit has been produced for this entry.
  bool Untouched() const { return total_ == 0 && out_len_ == 0 && bit_count_ == 0; }

 private:
  void SpillWord() {
    if (out_len_ + 4 > kOutputBufferSize) Drain();
    const uint32_t word = static_cast<uint32_t>(bits_);
    out_[out_len_] = static_cast<uint8_t>(word);
    out_[out_len_ + 1] = static_cast<uint8_t>(word >> 8);
    out_[out_len_ + 2] = static_cast<uint8_t>(word >> 16);
    out_[out_len_ + 3] = static_cast<uint8_t>(word >> 24);
    out_len_ += 4;
    bits_ >>= 32;
    bit_count_ -= 32;
  }

  void PutByte(uint8_t byte) {
    if (out_len_ + 1 > kOutputBufferSize) Drain();
    out_[out_len_++] = byte;
  }

  const DeflateWriteFn* write_ = nullptr;
  uint64_t bits_ = 0;       // pending bits, least significant first
  unsigned bit_count_ = 0;  // number of pending bits (< 32 between calls)
  size_t out_len_ = 0;      // bytes waiting in out_
  uint64_t total_ = 0;      // bytes handed to write_
  uint8_t out_[kOutputBufferSize];
};

}  // namespace scoop::zip
