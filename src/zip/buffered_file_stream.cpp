/*
 * Puts one buffer in front of a File. mode_ says whether the buffer holds read-ahead, pending
 * writes or nothing; fill_ and next_ bound its contents, and file_pos_ is where the file itself
 * stands. Position is derived from these, so each change of mode first settles the buffer:
 * EndReading seeks back over unread bytes, and WriteOut or FlushBuffer hands pending bytes to the
 * file.
 */
#include "zip/buffered_file_stream.h"

#include <cstring>

#include "platform/errors.h"

namespace scoop::zip {

BufferedFileStream::BufferedFileStream(platform::File file, bool flush_on_close)
    : file_(std::move(file)), flush_on_close_(flush_on_close), buffer_(kBufferSize) {
  // Starts from the file's current position, not 0, so a file handed over already positioned keeps
  // it.
  if (file_.IsOpen()) file_pos_ = file_.Position();
}

BufferedFileStream::~BufferedFileStream() { Close(); }

void BufferedFileStream::EndReading() {
  // Example: after a full refill file_pos_ is 8192; with next_ 100 the file seeks back to 100, the
  // logical position.
  if (mode_ == Mode::kReading && next_ != fill_) {
    file_pos_ =
        file_.Seek(file_pos_ - static_cast<int64_t>(fill_ - next_), platform::SeekOrigin::kBegin);
  }
  fill_ = next_ = 0;
  mode_ = Mode::kIdle;
}

size_t BufferedFileStream::WriteOut() {
  // An empty writing buffer still drops to idle; reading or idle streams are left alone.
  if (mode_ != Mode::kWriting || fill_ == 0) {
    if (mode_ == Mode::kWriting) mode_ = Mode::kIdle;
    return 0;
  }
  size_t pending = fill_;
  size_t done = file_.Write(buffer_.data(), pending);
  file_pos_ += static_cast<int64_t>(done);
  if (done < pending) {
    // Keep what the file did not take, so a caller that frees room could try again.
    std::memmove(buffer_.data(), buffer_.data() + done, pending - done);
    // The stream stays in writing mode with the leftover pending, so Position still counts it.
    fill_ = pending - done;
    return done;
  }
  fill_ = 0;
  mode_ = Mode::kIdle;
  return done;
}

size_t BufferedFileStream::Read(void* buffer, size_t size) {
  // Pending writes must reach the file before the buffer is reused for reading.
  if (mode_ == Mode::kWriting && !FlushBuffer())
    throw platform::EWriteError(platform::kSWriteError);
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (mode_ == Mode::kReading && next_ < fill_) {
      size_t n = std::min(size - done, fill_ - next_);
      std::memcpy(out + done, buffer_.data() + next_, n);
      next_ += n;
      done += n;
      continue;
    }
    // The buffer is emptied before either read below, so no stale read-ahead survives a direct
    // read.
    fill_ = next_ = 0;
    mode_ = Mode::kReading;
    // Example: 10000 bytes wanted go to the file in one call; 100 bytes refill the whole 8192-byte
    // buffer.
    if (size - done >= kBufferSize) {
      size_t n = file_.Read(out + done, size - done);
      file_pos_ += static_cast<int64_t>(n);
      done += n;
      break;
    }
    size_t n = file_.Read(buffer_.data(), kBufferSize);
    file_pos_ += static_cast<int64_t>(n);
    fill_ = n;
    // End of file: returns what was gathered, possibly 0.
    if (n == 0) break;
  }
  return done;
}

void BufferedFileStream::ReadBuffer(void* buffer, size_t size) {
  if (Read(buffer, size) != size) throw platform::EReadError(platform::kSReadError);
}

size_t BufferedFileStream::Write(const void* buffer, size_t size) {
  // Drops the read-ahead and moves the file back, so new bytes land at the logical position.
  if (mode_ == Mode::kReading) EndReading();
  const auto* in = static_cast<const char*>(buffer);
  written_ = written_ || size > 0;
  size_t done = 0;
  while (done < size) {
    if (mode_ != Mode::kWriting) {
      mode_ = Mode::kWriting;
      fill_ = 0;
    }
    // Direct writes happen only with an empty buffer, so pending bytes keep their place before the
    // new ones.
    if (fill_ == 0 && size - done >= kBufferSize) {
      size_t n = file_.Write(in + done, size - done);
      file_pos_ += static_cast<int64_t>(n);
      done += n;
      break;
    }
    size_t n = std::min(size - done, kBufferSize - fill_);
    std::memcpy(buffer_.data() + fill_, in + done, n);
    fill_ += n;
    done += n;
    if (fill_ == kBufferSize) {
      size_t pending = fill_;
      size_t taken = WriteOut();
      if (taken < pending) {
        // The bytes the file refused are gone from the count handed back to the caller.
        size_t lost = pending - taken;
        // The leftover is dropped and the stream goes idle. Example: done 10000, 8192 pending,
        // 8000 taken: lost 192, returns 9808.
        fill_ = 0;
        mode_ = Mode::kIdle;
        return done > lost ? done - lost : 0;
      }
    }
  }
  return done;
}

bool BufferedFileStream::FlushBuffer() {
  if (mode_ != Mode::kWriting) return true;
  size_t pending = fill_;
  return WriteOut() == pending;
}

bool BufferedFileStream::FlushToDisk() { return FlushBuffer() && file_.Flush(); }

int64_t BufferedFileStream::Position() const {
  switch (mode_) {
    case Mode::kReading:
      // Example: file_pos_ 8192, fill_ 8192, next_ 100 gives 100.
      return file_pos_ - static_cast<int64_t>(fill_ - next_);
    case Mode::kWriting:
      return file_pos_ + static_cast<int64_t>(fill_);
    case Mode::kIdle:
      break;
  }
  return file_pos_;
}

int64_t BufferedFileStream::Size() const {
  int64_t size = file_.Size();
  if (mode_ == Mode::kWriting) size = std::max(size, file_pos_ + static_cast<int64_t>(fill_));
  return size;
}

int64_t BufferedFileStream::Seek(int64_t offset, platform::SeekOrigin origin) {
  int64_t target = 0;
  switch (origin) {
    case platform::SeekOrigin::kBegin:
      target = offset;
      break;
    case platform::SeekOrigin::kCurrent:
      target = Position() + offset;
      break;
    case platform::SeekOrigin::kEnd:
      // The sign of offset is ignored here: 10 and -10 both mean 10 bytes before the end.
      target = Size() - (offset < 0 ? -offset : offset);
      break;
  }
  // Seeking to the current position leaves buffered data and pending writes as they are.
  if (target == Position()) return target;
  if (target < 0) throw platform::EStreamError("Stream seek error");
  if (mode_ == Mode::kWriting && !FlushBuffer())
    throw platform::EWriteError(platform::kSWriteError);
  // A seek inside what was read ahead only moves the cursor.
  if (mode_ == Mode::kReading) {
    // start is the file offset of buffer_[0]; target equal to file_pos_ means the read-ahead is
    // used up but the cursor still fits.
    int64_t start = file_pos_ - static_cast<int64_t>(fill_);
    if (target >= start && target <= file_pos_) {
      next_ = static_cast<size_t>(target - start);
      return target;
    }
  }
  fill_ = next_ = 0;
  mode_ = Mode::kIdle;
  file_pos_ = file_.Seek(target, platform::SeekOrigin::kBegin);
  return file_pos_;
}

bool BufferedFileStream::Close() {
  if (!file_.IsOpen()) return true;
  bool ok = FlushBuffer();
  // The disk flush is skipped when writing out failed or nothing was ever written.
  if (ok && flush_on_close_ && written_) ok = file_.Flush();
  fill_ = next_ = 0;
  mode_ = Mode::kIdle;
  // The file is closed even when flushing failed; the returned flag reports that.
  file_.Close();
  return ok;
}

}  // namespace scoop::zip
