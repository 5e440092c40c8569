/*
 * Puts a block buffer in front of a platform File for one-way streaming. Reads refill the 64 KB
 * block and hand bytes out of it. Writes collect in the same block until it would overflow or
 * FlushBuffer runs. Requests of a whole block or more go straight to the file. In read mode
 * file_position_ follows the file after each refill, so Remaining and Skip can also count bytes
 * that are still buffered.
 */
#include "tree/tree_file_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"

namespace scoop::tree {

TreeFileStream::TreeFileStream(platform::File file, Mode mode)
    : file_(std::move(file)), mode_(mode), buffer_(kBufferSize) {
  if (mode_ == Mode::kRead) {
    file_size_ = file_.Size();
    file_position_ = file_.Position();
  }
}

size_t TreeFileStream::Read(void* buffer, size_t size) {
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < size) {
    if (begin_ == end_) {
      // Only an empty buffer is bypassed, so bytes already buffered are always handed out first
      // and stay in order.
      if (size - done >= kBufferSize) {
        // Large requests bypass the buffer.
        size_t got = file_.Read(out + done, size - done);
        file_position_ += static_cast<int64_t>(got);
        return done + got;
      }
      begin_ = 0;
      end_ = file_.Read(buffer_.data(), kBufferSize);
      file_position_ += static_cast<int64_t>(end_);
      // A zero-byte refill means end of file; the loop stops and returns the short count.
      if (end_ == 0) break;
    }
    size_t n = std::min(size - done, end_ - begin_);
    std::memcpy(out + done, buffer_.data() + begin_, n);
    begin_ += n;
    done += n;
  }
  return done;
}

size_t TreeFileStream::Write(const void* buffer, size_t size) {
  const auto* in = static_cast<const char*>(buffer);
  if (end_ + size <= kBufferSize) {
    std::memcpy(buffer_.data() + end_, in, size);
    end_ += size;
    return size;
  }
  FlushBuffer();
  // After the flush, a whole block or more goes to the file directly, and its count is returned as
  // the file reports it.
  if (size >= kBufferSize) return file_.Write(in, size);
  std::memcpy(buffer_.data(), in, size);
  end_ = size;
  return size;
}

void TreeFileStream::FlushBuffer() {
  if (mode_ != Mode::kWrite || end_ == 0) return;
  size_t pending = end_;
  end_ = 0;
  if (file_.Write(buffer_.data(), pending) != pending)
    throw platform::EWriteError(platform::kSWriteError);
}

int64_t TreeFileStream::Remaining() const {
  if (mode_ != Mode::kRead || file_size_ < 0) return -1;
  // file_position_ already counts the buffered bytes as read, so the unread ones are added back:
  // size 100, position 80 and 5 unread give 25.
  int64_t left = file_size_ - file_position_ + static_cast<int64_t>(end_ - begin_);
  return left < 0 ? 0 : left;
}

bool TreeFileStream::Skip(int64_t count) {
  if (mode_ != Mode::kRead) return false;
  int64_t in_buffer = static_cast<int64_t>(end_ - begin_);
  if (count <= in_buffer) {
    begin_ += static_cast<size_t>(count);
    return true;
  }
  int64_t left = Remaining();
  count -= in_buffer;
  begin_ = end_ = 0;
  // left still includes the buffered bytes that count no longer does, so they are taken off again.
  // A skip past the end leaves the file at its end and reports failure.
  if (left >= 0 && count > left - in_buffer) {
    file_position_ = file_.Seek(0, platform::SeekOrigin::kEnd);
    return false;
  }
  file_position_ = file_.Seek(count, platform::SeekOrigin::kCurrent);
  return true;
}

}  // namespace scoop::tree
