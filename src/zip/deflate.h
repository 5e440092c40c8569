// The archive's own deflate compressor: turns the source bytes of one archive entry into raw
// deflate data (RFC 1951, no wrapper) and settles the header fields that depend on it.
//
// Usage, once per Zip run:
//
//   Deflater deflater;                      // allocates the work buffers, reused per entry
//   for (each entry) {
//     DeflateResult r = deflater.Deflate(level, read, write);
//     header.SetCompressedSize(static_cast<uint32_t>(r.compressed_size));
//     header.SetCompressionMethod(r.compression_method);
//     header.SetBitFlag(header.BitFlag() | r.speed_bits);
//     header.SetInternalAttributes(r.internal_attributes);
//   }
//
// Callback contract:
//  - read(dest, n) copies up to n (> 0) source bytes to dest and returns how many it copied
//    (never more than n). 0 means the source has ended; it is not asked again for this entry.
//    A short count that is not 0 is fine (the compressor asks again for the rest). read is the
//    caller's hook for the CRC and progress events: every source byte passes through it exactly
//    once, in order.
//  - write(data, n) must take all n bytes or throw (ENotEnoughRoom); it may pump messages.
//    Bytes are handed over in order and never taken back.
//  - Neither callback is ever asked to rewind or seek. When the whole entry turns out cheapest
//    stored as is (compression_method 0), the source bytes are still held in memory and are
//    written straight after the local header; no compressed byte precedes them.
//
// Exceptions thrown by a callback leave Deflate at once and reach the caller unchanged; the
// Deflater stays usable for the next entry. A level outside 1..9 throws scoop::platform::Exception.
// The compressor has no failures of its own.
//
// The output is a pure function of the level and the source bytes: it does not depend on how
// read splits the data, on earlier entries, or on the order of calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace scoop::zip {

// Delivers up to n source bytes into dest; 0 = end of source.
using DeflateReadFn = std::function<size_t(uint8_t* dest, size_t n)>;
// Takes all n bytes of compressed output or throws.
using DeflateWriteFn = std::function<void(const uint8_t* data, size_t n)>;

// What the entry's header needs after Deflate.
struct DeflateResult {
  uint64_t compressed_size = 0;      // bytes handed to write for this entry
  uint16_t compression_method = 8;   // 8 deflated, 0 stored as is (compressed = source size)
  uint16_t speed_bits = 0;           // OR into BitFlag: 4 at levels 1-2, 2 at levels 8-9
  uint16_t internal_attributes = 1;  // 1 text, 0 binary, judged from the first block
};

// Optional view of the block structure, for diagnostics and tests: called once per block with
// its type (0 stored as is / whole entry, 1 stored block, 2 fixed codes, 3 dynamic codes) and
// the items it coded: a match as (length, distance), a literal as (1, 0).
struct DeflateBlockInfo {
  int type = 0;
  bool last = false;
  uint64_t source_bytes = 0;  // input bytes the block covers
  uint32_t literals = 0;
  uint32_t matches = 0;
};
using DeflateBlockObserver = std::function<void(const DeflateBlockInfo& block)>;
using DeflateItemObserver = std::function<void(uint32_t length, uint32_t distance)>;

class DeflateEngine;

class Deflater {
 public:
  // Allocates the work buffers (about 800 KB). May throw std::bad_alloc.
  Deflater();
  ~Deflater();
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Compresses one entry at `level` (1..9). See the contract above.
  DeflateResult Deflate(int level, const DeflateReadFn& read, const DeflateWriteFn& write);

  // The BitFlag speed bits for a level: 4 at levels 1 and 2, 2 at 8 and 9, else 0.
  static uint16_t SpeedBits(int level);

  // Diagnostics: observers called for every block / every coded item of later entries.
  // Pass empty functions to switch them off. They cost nothing when unset.
  void SetObservers(DeflateBlockObserver on_block, DeflateItemObserver on_item);

 private:
  std::unique_ptr<DeflateEngine> engine_;
};

}  // namespace scoop::zip
