// EndCentral: the end-of-central-directory record that closes every archive (layout in
// end_central.cpp). Found by scanning backwards from the end of the file.
//
// Errors: Write throws ENotEnoughRoom on a short write. FindEndCentral and LoadZipComment never
// throw for damaged data (they report "not found" / leave the comment unloaded); they may throw
// the stream's read errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zip/buffered_file_stream.h"

namespace scoop::zip {

class EndCentral {
 public:
  EndCentral() { Clear(); }
  EndCentral(const EndCentral& other) { Assign(other); }
  EndCentral& operator=(const EndCentral& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  // Signature set, every number 0, no comment, not modified.
  void Clear();
  // Copies every field but Modified; the comment when the source has one.
  void Assign(const EndCentral& source);

  uint32_t Signature() const { return signature_; }
  uint16_t ThisDisk() const { return this_disk_; }
  void SetThisDisk(uint16_t v) { this_disk_ = v; }
  uint16_t CentralStartDisk() const { return central_start_disk_; }
  void SetCentralStartDisk(uint16_t v) { central_start_disk_ = v; }
  uint16_t EntriesThisDisk() const { return entries_this_disk_; }
  void SetEntriesThisDisk(uint16_t v) { entries_this_disk_ = v; }
  uint16_t TotalEntries() const { return total_entries_; }
  void SetTotalEntries(uint16_t v) { total_entries_ = v; }
  uint32_t CentralSize() const { return central_size_; }
  void SetCentralSize(uint32_t v) { central_size_ = v; }
  uint32_t CentralOffset() const { return central_offset_; }
  void SetCentralOffset(uint32_t v) { central_offset_ = v; }
  uint16_t ZipCommentLength() const { return zip_comment_length_; }
  const std::optional<std::string>& ZipComment() const { return zip_comment_; }
  // Replaces the comment with a copy and sets its length; none removes it.
  void SetZipComment(std::optional<std::string_view> comment);
  // File size minus comment length, set when the record is read.
  uint32_t ZipCommentOffset() const { return zip_comment_offset_; }
  // Where the record itself was found (-1 when none was read).
  int64_t RecordOffset() const { return record_offset_; }
  bool Modified() const { return modified_; }
  void SetModified(bool v) { modified_ = v; }

  // The 22 fixed bytes, then the comment when its length is not 0 and it is loaded.
  void Write(BufferedFileStream& stream) const;
  // Locates and reads the record; true when found. An empty stream counts as an empty archive
  // (found, cleared record); 1 to 21 bytes cannot hold one. The scan goes backwards from the last
  // place a record fits and takes the first signature it meets. The comment is not read.
  bool FindEndCentral(BufferedFileStream& stream);
  // Reads the comment that follows the record found last (at most the bytes the file holds).
  void LoadZipComment(BufferedFileStream& stream);

 private:
  uint32_t signature_;
  uint16_t this_disk_;
  uint16_t central_start_disk_;
  uint16_t entries_this_disk_;
  uint16_t total_entries_;
  uint32_t central_size_;
  uint32_t central_offset_;
  uint16_t zip_comment_length_;
  std::optional<std::string> zip_comment_;
  uint32_t zip_comment_offset_;
  int64_t record_offset_;
  bool modified_;
};

}  // namespace scoop::zip
