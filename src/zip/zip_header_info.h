// ZipHeaderInfo: the in-memory record of one archive entry, and the local and central headers
// it is written to and read from (the layouts are described in zip_header_info.cpp).
//
// Names: inside the system an entry's name is Directory() + FileName(), ANSI bytes with "\" as
// separator. In the archive the same name is stored with "/" and in the OEM code page.
// Comments are kept as they are. Every date read from a header is made valid first
// (ValidDosTime).
//
// Errors: the Write* functions throw ENotEnoughRoom "Not enough room to write archive" when
// the stream takes fewer bytes than given; the Read* functions never throw for damaged or short
// data: they return false and put the stream back where it was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zip/buffered_file_stream.h"
#include "zip/zip_format.h"

namespace scoop::zip {

// Makes an MS-DOS date-time valid field by field (hours, minutes and seconds to their
// maxima, years to 2099, month 0 to 1 and above 12 to 12, day 0 to 1). Returns the value
// unchanged when no field needed clamping.
uint32_t ValidDosTime(uint32_t dos);
// Calendar time of a date-time after ValidDosTime; the current time when it still fails.
int64_t CalendarTimeOf(uint32_t dos);

class ZipHeaderInfo {
 public:
  ZipHeaderInfo() { Clear(); }
  ZipHeaderInfo(const ZipHeaderInfo& other) { Assign(other); }
  ZipHeaderInfo& operator=(const ZipHeaderInfo& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  // Every field to its initial value, no comment.
  void Clear();
  // Copies every field; the comment only when the source has a non-empty one.
  void Assign(const ZipHeaderInfo& source);

  uint16_t VersionMadeBy() const { return version_made_by_; }
  void SetVersionMadeBy(uint16_t v) { version_made_by_ = v; }
  uint16_t VersionNeeded() const { return version_needed_; }
  void SetVersionNeeded(uint16_t v) { version_needed_ = v; }
  // Bit 0 encrypted, bits 1-2 deflate speed option, bit 3 data descriptor follows.
  uint16_t BitFlag() const { return bit_flag_; }
  void SetBitFlag(uint16_t v) { bit_flag_ = v; }
  // 0 stored, 8 deflated.
  uint16_t CompressionMethod() const { return compression_method_; }
  void SetCompressionMethod(uint16_t v) { compression_method_ = v; }
  // MS-DOS form: time in the low half, date in the high half.
  uint32_t LastModDateTime() const { return last_mod_date_time_; }
  void SetLastModDateTime(uint32_t v) { last_mod_date_time_ = v; }
  uint32_t Crc32() const { return crc32_; }
  void SetCrc32(uint32_t v) { crc32_ = v; }
  uint32_t CompressedSize() const { return compressed_size_; }
  void SetCompressedSize(uint32_t v) { compressed_size_ = v; }
  uint32_t UncompressedSize() const { return uncompressed_size_; }
  void SetUncompressedSize(uint32_t v) { uncompressed_size_ = v; }
  // Always length(Directory()) + length(FileName()).
  uint16_t FileNameLength() const { return file_name_length_; }
  // Length of the central extra field as read; its bytes are never kept.
  uint16_t CentralExtraLength() const { return central_extra_length_; }
  void SetCentralExtraLength(uint16_t v) { central_extra_length_ = v; }
  uint16_t LocalExtraLength() const { return local_extra_length_; }
  void SetLocalExtraLength(uint16_t v) { local_extra_length_ = v; }
  uint16_t FileCommentLength() const { return file_comment_length_; }
  uint16_t DiskNumberStart() const { return disk_number_start_; }
  void SetDiskNumberStart(uint16_t v) { disk_number_start_ = v; }
  // 0 binary, 1 text, 2 not yet known.
  uint16_t InternalAttributes() const { return internal_attributes_; }
  void SetInternalAttributes(uint16_t v) { internal_attributes_ = v; }
  uint32_t ExternalAttributes() const { return external_attributes_; }
  void SetExternalAttributes(uint32_t v) { external_attributes_ = v; }
  uint32_t LocalHeaderOffset() const { return local_header_offset_; }
  void SetLocalHeaderOffset(uint32_t v) { local_header_offset_ = v; }
  // Where the central header was read (to fetch the comment later); 0 for a new entry.
  uint32_t CentralHeaderOffset() const { return central_header_offset_; }
  void SetCentralHeaderOffset(uint32_t v) { central_header_offset_ = v; }

  const std::string& FileName() const { return file_name_; }
  void SetFileName(std::string_view name);
  // Empty, or ending in "\" (one is appended to a non-empty value without it).
  const std::string& Directory() const { return directory_; }
  void SetDirectory(std::string_view directory);
  std::string FullName() const { return directory_ + file_name_; }

  // The comment when one is loaded; none is distinct from an empty one.
  const std::optional<std::string>& FileComment() const { return file_comment_; }
  bool HasComment() const { return file_comment_.has_value(); }
  void SetFileComment(std::optional<std::string_view> comment);
  // Sets the loaded comment without touching FileCommentLength (used when fetching it).
  void LoadComment(std::string comment) { file_comment_ = std::move(comment); }

  int64_t LocalHeaderSize() const {
    return format::kLocalHeaderSize + file_name_length_ + local_extra_length_;
  }
  int64_t CentralHeaderSize() const {
    return format::kCentralHeaderSize + file_name_length_ + central_extra_length_ +
           file_comment_length_;
  }

  // The name as stored in the archive: "/" separators, OEM code page.
  std::string StoredName() const;
  // The reverse: a stored name to FileName and Directory.
  void SetFromStoredName(std::string_view stored);

  // Sets LocalHeaderOffset to the stream's position, then writes the local header (no extra
  // field). Throws ENotEnoughRoom on a short write, EBadZipFile-free.
  void WriteLocalHeader(BufferedFileStream& stream);
  // The local header WriteLocalHeader writes (fixed part and stored name).
  std::string LocalHeaderBytes() const;
  // Writes the central header (extra field length 0, the comment when loaded).
  void WriteCentralHeader(BufferedFileStream& stream) const;
  // Read a header at the stream's position. On failure the stream is put back and the record is
  // left as it was.
  bool ReadCentralHeader(BufferedFileStream& stream);
  bool ReadLocalHeader(BufferedFileStream& stream);

 private:
  void UpdateNameLength() {
    file_name_length_ = static_cast<uint16_t>(directory_.size() + file_name_.size());
  }

  uint16_t version_made_by_;
  uint16_t version_needed_;
  uint16_t bit_flag_;
  uint16_t compression_method_;
  uint32_t last_mod_date_time_;
  uint32_t crc32_;
  uint32_t compressed_size_;
  uint32_t uncompressed_size_;
  uint16_t file_name_length_;
  uint16_t central_extra_length_;
  uint16_t local_extra_length_;
  uint16_t file_comment_length_;
  uint16_t disk_number_start_;
  uint16_t internal_attributes_;
  uint32_t external_attributes_;
  uint32_t local_header_offset_;
  uint32_t central_header_offset_;
  std::string file_name_;
  std::string directory_;
  std::optional<std::string> file_comment_;
};

}  // namespace scoop::zip
