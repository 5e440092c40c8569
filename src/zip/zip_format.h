// The zip format's fixed numbers as this system writes and reads them: record signatures, the
// fixed sizes of the records, flag bits, compression methods and the limits of its 16- and
// 32-bit fields. The records' layouts are described beside their code (zip_header_info.cpp,
// end_central.cpp). All numbers in the records are little-endian.
#pragma once

#include <cstdint>

namespace scoop::zip::format {

// Signatures: the first four bytes of each record, "PK" and two record numbers.
inline constexpr uint32_t kLocalHeaderSignature = 0x04034B50;     // local file header
inline constexpr uint32_t kCentralHeaderSignature = 0x02014B50;   // central directory header
inline constexpr uint32_t kEndCentralSignature = 0x06054B50;      // end of central directory
inline constexpr uint32_t kDataDescriptorSignature = 0x08074B50;  // optional, before a descriptor

// Fixed sizes of the records, before their variable fields (name, extra field, comment).
inline constexpr int kLocalHeaderSize = 30;
inline constexpr int kCentralHeaderSize = 46;
inline constexpr int kEndCentralSize = 22;
// A data descriptor after an entry's data: CRC-32, compressed and uncompressed size (and the
// optional signature before them, not counted here).
inline constexpr int kDataDescriptorSize = 12;

// General purpose bit flags.
inline constexpr uint16_t kFlagEncrypted = 0x0001;       // the data is encrypted
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;  // CRC and sizes follow the data
// Bits 1-2 of a deflated entry: how hard the compressor tried (informative only).
inline constexpr uint16_t kFlagDeflateMaximum = 0x0002;  // maximum compression
inline constexpr uint16_t kFlagDeflateFast = 0x0004;     // fast compression

// Compression methods.
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;

// Largest value of a 16-bit length field (name, extra field, comment).
inline constexpr uint32_t kMaxLength16 = 0xFFFF;
// Largest value of a 32-bit size or offset field: the largest archive and entry.
inline constexpr int64_t kMaxSize32 = 0xFFFFFFFFLL;
// A size or offset field holding this value says "see the 64-bit extension" (Zip64), which this
// system does not carry.
inline constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
// The end record is at most this far from the end of the file: itself and the longest comment.
inline constexpr int kLongestEndRecord = kEndCentralSize + static_cast<int>(kMaxLength16);

}  // namespace scoop::zip::format
