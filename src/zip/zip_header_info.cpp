// Entry headers as this system writes and reads them. All numbers little-endian.
//
// Local file header (30 bytes, then the stored name; no extra field is ever written here, but
// an entry carried over from an older archive is followed by its old local extra field):
//   0 signature 0x04034B50   4 version needed   6 bit flag   8 method
//  10 time  12 date  14 CRC-32  18 compressed size  22 uncompressed size
//  26 name length  28 extra field length  30 name
//
// Central directory header (46 bytes, then the stored name and the comment):
//   0 signature 0x02014B50   4 version made by   6 version needed   8 bit flag  10 method
//  12 time  14 date  16 CRC-32  20 compressed size  24 uncompressed size  28 name length
//  30 extra field length (always written as 0)  32 comment length  34 disk number start
//  36 internal attributes  38 external attributes  42 local header offset  46 name, comment
#include "zip/zip_header_info.h"

#include <ctime>
#include <vector>

#include "platform/code_page.h"
#include "platform/dos_time.h"
#include "platform/little_endian.h"
#include "platform/text.h"
#include "zip/zip_errors.h"
#include "zip/zip_format.h"

namespace scoop::zip {

using format::kCentralHeaderSignature;
using format::kCentralHeaderSize;
using format::kLocalHeaderSignature;
using format::kLocalHeaderSize;
using format::kMaxLength16;
using format::kMaxSize32;
using platform::little_endian::Get16;
using platform::little_endian::Get32;
using platform::little_endian::Put16;
using platform::little_endian::Put32;

namespace {

// Initial values of a cleared record.
constexpr uint16_t kDefaultVersion = 20;  // MS-DOS host, format 2.0
constexpr uint16_t kDefaultMethod = format::kMethodDeflated;
constexpr uint32_t kDefaultCrc = 0xFFFFFFFF;         // "not computed yet"
constexpr uint16_t kDefaultInternalAttributes = 1;   // text
constexpr uint32_t kDefaultExternalAttributes = 32;  // archive bit

// Every write in this file goes through here, so a stream that takes fewer bytes than given (a
// full disk) becomes ENotEnoughRoom rather than a truncated record.
void WriteAll(BufferedFileStream& stream, const void* data, size_t size) {
  if (stream.Write(data, size) != size) throw ENotEnoughRoom(kZipNotEnoughRoom);
}

// Converts the code page first and swaps separators afterwards: "docs\a.txt" is stored as
// "docs/a.txt". SetFromStoredName undoes both steps in reverse order.
std::string ToStored(std::string_view name) {
  std::string stored = platform::AnsiToOem(name);
  for (char& c : stored) {
    if (c == '\\') c = '/';
  }
  return stored;
}

}  // namespace

// Unpacks the six bit fields (seconds halved in bits 0-4, minutes 5-10, hours 11-15, day 16-20,
// month 21-24, years since 1980 in 25-31), clamps each to its range and repacks only when one
// moved.
uint32_t ValidDosTime(uint32_t dos) {
  uint32_t seconds2 = dos & 31;
  uint32_t minutes = (dos >> 5) & 63;
  uint32_t hours = (dos >> 11) & 31;
  uint32_t day = (dos >> 16) & 31;
  uint32_t month = (dos >> 21) & 15;
  uint32_t year = (dos >> 25) & 127;
  bool changed = false;
  auto clamp = [&changed](uint32_t& field, uint32_t low, uint32_t high) {
    if (field < low) {
      field = low;
      changed = true;
    } else if (field > high) {
      field = high;
      changed = true;
    }
  };
  clamp(hours, 0, 23);
  clamp(minutes, 0, 59);
  clamp(seconds2, 0, 29);       // 59 seconds at most
  clamp(year, 0, 2099 - 1980);  // 2099 at most
  clamp(month, 1, 12);
  clamp(day, 1, 31);
  if (!changed) return dos;
  // Example: 0 has day 0 and month 0, both clamp to 1, and the repack gives (1 << 21) | (1 << 16)
  // = 0x00210000, midnight on 1 January 1980.
  return (year << 25) | (month << 21) | (day << 16) | (hours << 11) | (minutes << 5) | seconds2;
}

int64_t CalendarTimeOf(uint32_t dos) {
  auto t = platform::UnixFromDosTime(ValidDosTime(dos));
  return t ? static_cast<int64_t>(*t) : static_cast<int64_t>(std::time(nullptr));
}

// The name parts are emptied and the name length zeroed together, so FileNameLength matches them
// from the start.
void ZipHeaderInfo::Clear() {
  version_made_by_ = kDefaultVersion;
  version_needed_ = kDefaultVersion;
  bit_flag_ = 0;
  compression_method_ = kDefaultMethod;
  last_mod_date_time_ = 0;
  crc32_ = kDefaultCrc;
  compressed_size_ = 0;
  uncompressed_size_ = 0;
  file_name_length_ = 0;
  central_extra_length_ = 0;
  local_extra_length_ = 0;
  file_comment_length_ = 0;
  disk_number_start_ = 0;
  internal_attributes_ = kDefaultInternalAttributes;
  external_attributes_ = kDefaultExternalAttributes;
  local_header_offset_ = 0;
  central_header_offset_ = 0;
  file_name_.clear();
  directory_.clear();
  file_comment_.reset();
}

void ZipHeaderInfo::Assign(const ZipHeaderInfo& source) {
  if (this == &source) return;
  version_made_by_ = source.version_made_by_;
  version_needed_ = source.version_needed_;
  bit_flag_ = source.bit_flag_;
  compression_method_ = source.compression_method_;
  last_mod_date_time_ = source.last_mod_date_time_;
  crc32_ = source.crc32_;
  compressed_size_ = source.compressed_size_;
  uncompressed_size_ = source.uncompressed_size_;
  central_extra_length_ = source.central_extra_length_;
  local_extra_length_ = source.local_extra_length_;
  file_comment_length_ = source.file_comment_length_;
  disk_number_start_ = source.disk_number_start_;
  internal_attributes_ = source.internal_attributes_;
  external_attributes_ = source.external_attributes_;
  local_header_offset_ = source.local_header_offset_;
  central_header_offset_ = source.central_header_offset_;
  // The name parts are copied as they are, not through the setters: a directory read from an
  // archive may end in ":" ("c:x.txt"), and the setter would append "\" to it, so a carried-over
  // entry would come out under another name.
  file_name_ = source.file_name_;
  directory_ = source.directory_;
  // The length is recomputed from the copied parts rather than copied, so it always equals their
  // combined size.
  UpdateNameLength();
  // file_comment_length_ was copied above either way, so a source whose comment is counted but not
  // loaded passes its length on; an empty loaded comment becomes no comment.
  if (source.file_comment_ && !source.file_comment_->empty()) {
    file_comment_ = source.file_comment_;
  } else {
    file_comment_.reset();
  }
}

void ZipHeaderInfo::SetFileName(std::string_view name) {
  if (name == file_name_) return;
  file_name_ = name;
  UpdateNameLength();
}

void ZipHeaderInfo::SetDirectory(std::string_view directory) {
  std::string value(directory);
  // Example: "docs" becomes "docs\", "docs\" stays as it is, and an empty directory stays empty
  // for an entry at the root.
  if (!value.empty() && value.back() != '\\') value += '\\';
  if (value == directory_) return;
  directory_ = std::move(value);
  UpdateNameLength();
}

// The length follows the text given, or 0 for none; the cast keeps only 16 bits, and
// WriteCentralHeader compares that length with the text's size.
void ZipHeaderInfo::SetFileComment(std::optional<std::string_view> comment) {
  if (comment) {
    file_comment_ = std::string(*comment);
    file_comment_length_ = static_cast<uint16_t>(comment->size());
  } else {
    file_comment_.reset();
    file_comment_length_ = 0;
  }
}

std::string ZipHeaderInfo::StoredName() const { return ToStored(FullName()); }

void ZipHeaderInfo::SetFromStoredName(std::string_view stored) {
  std::string name = platform::OemToAnsi(stored);
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  // Set the directory first, so the pair never passes through a stale length.
  directory_ = platform::DirectoryPart(name);
  file_name_ = platform::FileNamePart(name);
  UpdateNameLength();
}

// The name length written is that of the stored OEM bytes, measured here, not FileNameLength; the
// local extra length goes out as recorded while the string carries no extra bytes.
std::string ZipHeaderInfo::LocalHeaderBytes() const {
  std::string name = StoredName();
  // The 16-bit name length field cannot describe more than 65535 bytes, so such a name throws
  // before anything is built.
  if (name.size() > kMaxLength16)
    throw platform::Exception(platform::FormatMessage(kZipTooLarge, FullName()));
  std::string bytes(kLocalHeaderSize, '\0');
  auto* h = reinterpret_cast<uint8_t*>(bytes.data());
  Put32(h + 0, kLocalHeaderSignature);
  Put16(h + 4, version_needed_);
  Put16(h + 6, bit_flag_);
  Put16(h + 8, compression_method_);
  Put32(h + 10, last_mod_date_time_);
  Put32(h + 14, crc32_);
  Put32(h + 18, compressed_size_);
  Put32(h + 22, uncompressed_size_);
  Put16(h + 26, static_cast<uint16_t>(name.size()));
  Put16(h + 28, local_extra_length_);
  return bytes + name;
}

// The position is checked and the header built before the offset is set, so a throw leaves the
// record unchanged; the offset then names where the header's first byte lands.
void ZipHeaderInfo::WriteLocalHeader(BufferedFileStream& stream) {
  int64_t at = stream.Position();
  // Local header offsets are 32-bit fields, so a header starting past 0xFFFFFFFF could not be
  // referenced from the central directory.
  if (at > kMaxSize32) throw platform::Exception(platform::FormatMessage(kZipTooLarge, FullName()));
  std::string bytes = LocalHeaderBytes();
  local_header_offset_ = static_cast<uint32_t>(at);
  WriteAll(stream, bytes.data(), bytes.size());
}

void ZipHeaderInfo::WriteCentralHeader(BufferedFileStream& stream) const {
  std::string name = StoredName();
  // A header read from an archive has a comment length but no text until LoadComment runs; its
  // comment is then written with length 0 and no bytes.
  bool with_comment = file_comment_length_ != 0 && file_comment_.has_value();
  uint16_t comment_length = with_comment ? file_comment_length_ : 0;
  // When the loaded text differs from the recorded length the text wins, capped at 65535: recorded
  // 10 with a 4-byte text writes length 4 and those 4 bytes.
  if (with_comment && file_comment_->size() != comment_length) {
    comment_length = static_cast<uint16_t>(std::min<size_t>(file_comment_->size(), kMaxLength16));
  }
  uint8_t h[kCentralHeaderSize];
  Put32(h + 0, kCentralHeaderSignature);
  Put16(h + 4, version_made_by_);
  Put16(h + 6, version_needed_);
  Put16(h + 8, bit_flag_);
  Put16(h + 10, compression_method_);
  Put32(h + 12, last_mod_date_time_);
  Put32(h + 16, crc32_);
  Put32(h + 20, compressed_size_);
  Put32(h + 24, uncompressed_size_);
  Put16(h + 28, static_cast<uint16_t>(name.size()));
  // Written as 0 whatever CentralExtraLength holds, since no extra bytes follow.
  Put16(h + 30, 0);
  Put16(h + 32, comment_length);
  Put16(h + 34, disk_number_start_);
  Put16(h + 36, internal_attributes_);
  Put32(h + 38, external_attributes_);
  Put32(h + 42, local_header_offset_);
  WriteAll(stream, h, sizeof h);
  WriteAll(stream, name.data(), name.size());
  if (comment_length != 0) WriteAll(stream, file_comment_->data(), comment_length);
}

// Every check runs before the first field is assigned, so a false return leaves the record and the
// stream position as they were; on success the stream sits at the next central header.
bool ZipHeaderInfo::ReadCentralHeader(BufferedFileStream& stream) {
  int64_t start = stream.Position();
  auto fail = [&] {
    stream.Seek(start, platform::SeekOrigin::kBegin);
    return false;
  };
  uint8_t h[kCentralHeaderSize];
  if (stream.Read(h, sizeof h) != sizeof h || Get32(h) != kCentralHeaderSignature) return fail();
  std::string stored(Get16(h + 28), '\0');
  if (stream.Read(stored.data(), stored.size()) != stored.size()) return fail();
  uint16_t extra_length = Get16(h + 30);
  uint16_t comment_length = Get16(h + 32);
  // The extra field and comment are skipped, not read: with start 100 and an 8-byte name the
  // position is 154, and extra 4 plus comment 6 gives next 164.
  int64_t next = stream.Position() + extra_length + comment_length;
  // Extra field and comment must end within the file, and the header's own offset must fit the
  // 32-bit central_header_offset_.
  if (next > stream.Size() || start > kMaxSize32) return fail();
  stream.Seek(next, platform::SeekOrigin::kBegin);

  version_made_by_ = Get16(h + 4);
  version_needed_ = Get16(h + 6);
  bit_flag_ = Get16(h + 8);
  compression_method_ = Get16(h + 10);
  last_mod_date_time_ = ValidDosTime(Get32(h + 12));
  crc32_ = Get32(h + 16);
  compressed_size_ = Get32(h + 20);
  uncompressed_size_ = Get32(h + 24);
  central_extra_length_ = extra_length;
  local_extra_length_ = 0;
  file_comment_length_ = comment_length;
  disk_number_start_ = Get16(h + 34);
  internal_attributes_ = Get16(h + 36);
  external_attributes_ = Get32(h + 38);
  local_header_offset_ = Get32(h + 42);
  // The comment text stays unloaded; this offset lets it be fetched later.
  central_header_offset_ = static_cast<uint32_t>(start);
  file_comment_.reset();
  SetFromStoredName(stored);
  return true;
}

// Like ReadCentralHeader, but the stream stays right after the name: the local extra field, whose
// length is kept, and the entry data are left for the caller.
bool ZipHeaderInfo::ReadLocalHeader(BufferedFileStream& stream) {
  int64_t start = stream.Position();
  auto fail = [&] {
    stream.Seek(start, platform::SeekOrigin::kBegin);
    return false;
  };
  uint8_t h[kLocalHeaderSize];
  if (stream.Read(h, sizeof h) != sizeof h || Get32(h) != kLocalHeaderSignature) return fail();
  std::string stored(Get16(h + 26), '\0');
  if (stream.Read(stored.data(), stored.size()) != stored.size()) return fail();
  if (start > kMaxSize32) return fail();

  // Fields only the central header carries (version made by, comment, disk, attributes, central
  // offset) are zeroed rather than left from an earlier read.
  version_made_by_ = 0;
  version_needed_ = Get16(h + 4);
  bit_flag_ = Get16(h + 6);
  compression_method_ = Get16(h + 8);
  last_mod_date_time_ = ValidDosTime(Get32(h + 10));
  crc32_ = Get32(h + 14);
  compressed_size_ = Get32(h + 18);
  uncompressed_size_ = Get32(h + 22);
  central_extra_length_ = 0;
  local_extra_length_ = Get16(h + 28);
  file_comment_length_ = 0;
  disk_number_start_ = 0;
  internal_attributes_ = 0;
  external_attributes_ = 0;
  local_header_offset_ = static_cast<uint32_t>(start);
  central_header_offset_ = 0;
  file_comment_.reset();
  SetFromStoredName(stored);
  return true;
}

}  // namespace scoop::zip
