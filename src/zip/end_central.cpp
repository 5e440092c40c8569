// End of central directory record (22 bytes and the archive comment; little-endian):
//   0 signature 0x06054B50   4 this disk   6 disk where the central directory starts
//   8 entries on this disk  10 entries in all  12 central directory size
//  16 central directory offset  20 comment length  22 comment
#include "zip/end_central.h"

#include <vector>

#include "platform/little_endian.h"
#include "zip/zip_errors.h"
#include "zip/zip_format.h"

namespace scoop::zip {

using format::kEndCentralSignature;
using format::kEndCentralSize;
using platform::little_endian::Get16;
using platform::little_endian::Get32;
using platform::little_endian::Put16;
using platform::little_endian::Put32;

// Resets to an empty record with the signature in place; a record_offset_ of -1 marks that no
// record has been located in a file, which LoadZipComment checks before reading.
void EndCentral::Clear() {
  signature_ = kEndCentralSignature;
  this_disk_ = central_start_disk_ = entries_this_disk_ = total_entries_ = 0;
  central_size_ = central_offset_ = 0;
  zip_comment_length_ = 0;
  zip_comment_.reset();
  zip_comment_offset_ = 0;
  record_offset_ = -1;
  modified_ = false;
}

void EndCentral::Assign(const EndCentral& source) {
  // Returns at once on self-assignment.
  if (this == &source) return;
  signature_ = source.signature_;
  this_disk_ = source.this_disk_;
  central_start_disk_ = source.central_start_disk_;
  entries_this_disk_ = source.entries_this_disk_;
  total_entries_ = source.total_entries_;
  central_size_ = source.central_size_;
  central_offset_ = source.central_offset_;
  zip_comment_length_ = source.zip_comment_length_;
  zip_comment_ = source.zip_comment_;
  zip_comment_offset_ = source.zip_comment_offset_;
  record_offset_ = source.record_offset_;
}

void EndCentral::SetZipComment(std::optional<std::string_view> comment) {
  if (comment) {
    // A longer comment is cut to format::kMaxLength16 bytes so its length fits the 16-bit field;
    // nullopt removes the comment.
    zip_comment_ = std::string(comment->substr(0, format::kMaxLength16));
    zip_comment_length_ = static_cast<uint16_t>(zip_comment_->size());
  } else {
    zip_comment_.reset();
    zip_comment_length_ = 0;
  }
}

void EndCentral::Write(BufferedFileStream& stream) const {
  // The length field is taken from the held string, so a comment length read from a file whose
  // text was never loaded goes out as zero, with no comment bytes.
  bool with_comment = zip_comment_length_ != 0 && zip_comment_.has_value();
  uint8_t r[kEndCentralSize];
  Put32(r + 0, signature_);
  Put16(r + 4, this_disk_);
  Put16(r + 6, central_start_disk_);
  Put16(r + 8, entries_this_disk_);
  Put16(r + 10, total_entries_);
  Put32(r + 12, central_size_);
  Put32(r + 16, central_offset_);
  Put16(r + 20, with_comment ? static_cast<uint16_t>(zip_comment_->size()) : 0);
  // Any short write of the fixed record or of the comment throws ENotEnoughRoom.
  if (stream.Write(r, sizeof r) != sizeof r) throw ENotEnoughRoom(kZipNotEnoughRoom);
  if (with_comment &&
      stream.Write(zip_comment_->data(), zip_comment_->size()) != zip_comment_->size()) {
    throw ENotEnoughRoom(kZipNotEnoughRoom);
  }
}

bool EndCentral::FindEndCentral(BufferedFileStream& stream) {
  int64_t length = stream.Size();
  if (length < kEndCentralSize) {
    // An empty file is accepted as an archive with no entries, its record to be written at offset
    // 0; a nonempty file too short for a record fails.
    if (length != 0) return false;
    Clear();
    record_offset_ = 0;
    return true;
  }
  int64_t tail_size = std::min<int64_t>(format::kLongestEndRecord, length);
  std::vector<uint8_t> tail(static_cast<size_t>(tail_size));
  stream.Seek(length - tail_size, platform::SeekOrigin::kBegin);
  stream.ReadBuffer(tail.data(), tail.size());
  // Scans backwards from the last start that leaves room for a whole record, so the match nearest
  // the end of the file wins; the first-byte test skips most offsets before the 32-bit read.
  for (int64_t at = tail_size - kEndCentralSize; at >= 0; --at) {
    const uint8_t* r = tail.data() + at;
    if (r[0] != 0x50 || Get32(r) != kEndCentralSignature) continue;
    Clear();
    this_disk_ = Get16(r + 4);
    central_start_disk_ = Get16(r + 6);
    entries_this_disk_ = Get16(r + 8);
    total_entries_ = Get16(r + 10);
    central_size_ = Get32(r + 12);
    central_offset_ = Get32(r + 16);
    zip_comment_length_ = Get16(r + 20);
    // The comment offset assumes the comment runs to the end of the file: a 100-byte file with a
    // 10-byte comment gives 90.
    zip_comment_offset_ = static_cast<uint32_t>(length - zip_comment_length_);
    // Converts the offset within the tail to an absolute one, such as tail start 40 plus match 38
    // giving 78.
    record_offset_ = length - tail_size + at;
    return true;
  }
  return false;
}

void EndCentral::LoadZipComment(BufferedFileStream& stream) {
  if (record_offset_ < 0 || zip_comment_length_ == 0) return;
  int64_t from = record_offset_ + kEndCentralSize;
  int64_t available = std::max<int64_t>(0, stream.Size() - from);
  // A file cut short yields only the bytes present, and the stored length shrinks to match.
  std::string comment(static_cast<size_t>(std::min<int64_t>(available, zip_comment_length_)), '\0');
  stream.Seek(from, platform::SeekOrigin::kBegin);
  stream.ReadBuffer(comment.data(), comment.size());
  zip_comment_ = std::move(comment);
  zip_comment_length_ = static_cast<uint16_t>(zip_comment_->size());
}

}  // namespace scoop::zip
