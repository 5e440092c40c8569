/*
 * Implements the stream helpers on top of the virtual Read and Write: the exact forms turn a short
 * transfer into EReadError or EWriteError, integers go through four-byte little-endian arrays, and
 * ReadString picks how to allocate from Remaining. MemoryTreeStream keeps position_ no greater
 * than data_.size(), which its Read, Skip and Remaining rely on for their unsigned subtraction.
 */
#include "tree/tree_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/errors.h"
#include "platform/little_endian.h"

namespace scoop::tree {

// The generic form reads and discards bytes through a 4096-byte buffer; a read shorter than asked
// means the end was reached.
bool TreeStream::Skip(int64_t count) {
  char scratch[4096];
  while (count > 0) {
    size_t want = static_cast<size_t>(std::min<int64_t>(count, sizeof scratch));
    size_t got = Read(scratch, want);
    count -= static_cast<int64_t>(got);
    if (got < want) return false;
  }
  return true;
}

void TreeStream::ReadBuffer(void* buffer, size_t size) {
  if (Read(buffer, size) != size) throw platform::EReadError(platform::kSReadError);
}

void TreeStream::WriteBuffer(const void* buffer, size_t size) {
  if (Write(buffer, size) != size) throw platform::EWriteError(platform::kSWriteError);
}

int32_t TreeStream::ReadInt32() {
  unsigned char b[4];
  ReadBuffer(b, 4);
  return static_cast<int32_t>(platform::little_endian::Get32(b));
}

void TreeStream::WriteInt32(int32_t value) {
  unsigned char b[4];
  platform::little_endian::Put32(b, static_cast<uint32_t>(value));
  WriteBuffer(b, 4);
}

std::string TreeStream::ReadString(size_t size) {
  int64_t remaining = Remaining();
  if (remaining >= 0) {
    // The stream knows its end: refuse a length it cannot hold before allocating anything.
    if (static_cast<uint64_t>(remaining) < size) {
      // Leaves the position at the end before throwing, so the failed read consumes the rest of
      // the stream.
      Skip(remaining);
      throw platform::EReadError(platform::kSReadError);
    }
    std::string out(size, '\0');
    ReadBuffer(out.data(), size);
    return out;
  }
  // Unknown end: grow in steps, so memory follows the bytes that really arrive.
  constexpr size_t kStep = 1 << 16;
  std::string out;
  while (out.size() < size) {
    size_t want = std::min(kStep, size - out.size());
    size_t at = out.size();
    out.resize(at + want);
    size_t got = Read(out.data() + at, want);
    if (got < want) throw platform::EReadError(platform::kSReadError);
  }
  return out;
}

size_t MemoryTreeStream::Read(void* buffer, size_t size) {
  size_t n = std::min(size, data_.size() - position_);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

size_t MemoryTreeStream::Write(const void* buffer, size_t size) {
  // A zero-size write returns 0, which still satisfies WriteBuffer's equality check.
  if (size == 0) return 0;
  if (position_ == data_.size()) {
    data_.append(static_cast<const char*>(buffer), size);
  } else {
    // Writing past the end grows the data, for example 10 bytes at position 8 plus 4 bytes gives
    // 12 bytes.
    if (position_ + size > data_.size()) data_.resize(position_ + size);
    std::memcpy(data_.data() + position_, buffer, size);
  }
  position_ += size;
  return size;
}

bool MemoryTreeStream::Skip(int64_t count) {
  if (count <= 0) return true;
  // Going past the end moves to the end and reports false; a zero or negative count leaves the
  // position where it is.
  if (static_cast<uint64_t>(count) > data_.size() - position_) {
    position_ = data_.size();
    return false;
  }
  position_ += static_cast<size_t>(count);
  return true;
}

}  // namespace scoop::tree
