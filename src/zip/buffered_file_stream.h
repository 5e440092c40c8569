// A file under an 8192-byte buffer that serves either reading or writing at a time.
//
// Reading refills the buffer with one read when it is used up; writing collects bytes and hands
// the buffer to the file when it is full. Seeking, switching from writing to reading, flushing
// and closing first write out pending bytes; switching from reading to writing moves the file
// back to the logical position, dropping what was read ahead. Transfers of a whole buffer or
// more with an empty buffer go straight to the file (same bytes, one system call fewer).
//
// Ownership: the stream owns its File and closes it. Errors: ReadBuffer throws EReadError
// "Stream read error" on a short read; Seek throws EStreamError when pending bytes cannot be
// written out or the file cannot seek. Write never throws for a full disk: it returns the
// count taken, and the caller decides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"

namespace scoop::zip {

class BufferedFileStream {
 public:
  static constexpr size_t kBufferSize = 8192;

  // flush_on_close: closing a stream that was written to also forces its data to disk.
  explicit BufferedFileStream(platform::File file, bool flush_on_close = false);
  BufferedFileStream(const BufferedFileStream&) = delete;
  BufferedFileStream& operator=(const BufferedFileStream&) = delete;
  // Closes without throwing; pending bytes that cannot be written are lost (call Close first).
  ~BufferedFileStream();

  // Up to size bytes; fewer only at the end of the file.
  size_t Read(void* buffer, size_t size);
  // Exactly size bytes or EReadError.
  void ReadBuffer(void* buffer, size_t size);
  // Returns the count taken; short when the file stops taking bytes (disk full).
  size_t Write(const void* buffer, size_t size);

  int64_t Seek(int64_t offset, platform::SeekOrigin origin);
  int64_t Position() const;
  // The larger of the file's size and the end of pending writes.
  int64_t Size() const;

  // Writes out pending bytes; false when the file took fewer.
  bool FlushBuffer();
  // Writes out pending bytes and forces the file's data to disk; false when either fails.
  bool FlushToDisk();
  // Writes out pending bytes (and forces them to disk under flush_on_close), then closes the
  // file. Returns false when pending bytes could not be written or flushed.
  bool Close();

  bool IsOpen() const { return file_.IsOpen(); }
  // The file underneath; write pending bytes out (FlushBuffer) before using it directly.
  platform::File& file() { return file_; }
  const std::string& Name() const { return file_.Name(); }
  // Last-write time of the file, MS-DOS form.
  uint32_t LastWriteDosTime() const { return file_.LastWriteDosTime(); }

 private:
  enum class Mode { kIdle, kReading, kWriting };

  void EndReading();  // moves the file back to the logical position
  size_t WriteOut();  // hands pending bytes to the file; returns the count taken

  platform::File file_;
  bool flush_on_close_;
  bool written_ = false;
  Mode mode_ = Mode::kIdle;
  std::vector<char> buffer_;
  size_t fill_ = 0;       // reading: bytes valid in the buffer; writing: bytes pending
  size_t next_ = 0;       // reading: next byte to hand out
  int64_t file_pos_ = 0;  // where the file itself stands
};

}  // namespace scoop::zip
