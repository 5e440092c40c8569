/*
 * Keeps the text in one string with an unused gap at [gap_start_, gap_end_): a logical position p
 * is p before the gap and p plus the gap width after it. Find, Substr and Equals read the pieces
 * on both sides of the gap without moving it. View and Release move the gap so the bytes they
 * return are contiguous. Replace moves the gap to the edit, widens it to delete and fills it to
 * insert, growing it first when it is too small.
 */
#include "html/gap_buffer.h"

#include <algorithm>
#include <cstring>

namespace scoop::html {

namespace {

// Smallest gap a growth creates, so a run of small inserts does not reallocate each time.
constexpr size_t kMinGap = 64 * 1024;

}  // namespace

void GapBuffer::Assign(std::string text) {
  buffer_ = std::move(text);
  // Puts a zero-width gap at the end of the text.
  gap_start_ = gap_end_ = buffer_.size();
}

std::string GapBuffer::Release() {
  // Once the gap is at the end, cutting the string at gap_start_ drops exactly the gap and leaves
  // the text in order.
  MoveGap(Size());
  buffer_.resize(gap_start_);
  std::string out = std::move(buffer_);
  buffer_.clear();
  gap_start_ = gap_end_ = 0;
  return out;
}

size_t GapBuffer::Find(char c, size_t from, size_t limit) const {
  limit = std::min(limit, Size());
  if (from >= limit) return kNpos;
  const char* data = buffer_.data();
  if (from < gap_start_) {
    const size_t stop = std::min(limit, gap_start_);
    const void* hit = std::memchr(data + from, c, stop - from);
    if (hit != nullptr) return static_cast<const char*>(hit) - data;
    // The whole range lay before the gap; otherwise the search goes on from the gap's first
    // logical position.
    if (limit <= gap_start_) return kNpos;
    from = gap_start_;
  }
  const size_t gap = gap_end_ - gap_start_;
  const void* hit = std::memchr(data + from + gap, c, limit - from);
  if (hit == nullptr) return kNpos;
  // Physical offsets after the gap exceed logical ones by the gap width.
  return static_cast<size_t>(static_cast<const char*>(hit) - data) - gap;
}

std::string GapBuffer::Substr(size_t pos, size_t count) const {
  const size_t size = Size();
  if (pos >= size) return {};
  count = std::min(count, size - pos);
  std::string out;
  out.reserve(count);
  const size_t end = pos + count;
  if (pos < gap_start_) {
    out.append(buffer_, pos, std::min(end, gap_start_) - pos);
  }
  if (end > gap_start_) {
    const size_t from = std::max(pos, gap_start_);
    out.append(buffer_, from + (gap_end_ - gap_start_), end - from);
  }
  return out;
}

std::string_view GapBuffer::View(size_t pos, size_t count) {
  const size_t size = Size();
  pos = std::min(pos, size);
  count = std::min(count, size - pos);
  // Example: with the gap at 10, pos 8 and count 5, the gap moves to 13, so bytes 8 to 12 lie
  // before it in one piece.
  if (pos < gap_start_ && pos + count > gap_start_) MoveGap(pos + count);
  const size_t physical = pos < gap_start_ ? pos : pos + (gap_end_ - gap_start_);
  return {buffer_.data() + physical, count};
}

bool GapBuffer::Equals(size_t pos, size_t count, std::string_view value) const {
  if (count != value.size() || pos > Size() || count > Size() - pos) return false;
  const size_t before = pos < gap_start_ ? std::min(count, gap_start_ - pos) : 0;
  if (std::memcmp(buffer_.data() + pos, value.data(), before) != 0) return false;
  const size_t from = pos + before;
  return std::memcmp(buffer_.data() + from + (gap_end_ - gap_start_), value.data() + before,
                     count - before) == 0;
}

void GapBuffer::MoveGap(size_t pos) {
  char* data = buffer_.data();
  if (pos < gap_start_) {
    const size_t n = gap_start_ - pos;
    std::memmove(data + gap_end_ - n, data + pos, n);
    gap_start_ -= n;
    gap_end_ -= n;
  } else if (pos > gap_start_) {
    const size_t n = pos - gap_start_;
    std::memmove(data + gap_start_, data + gap_end_, n);
    gap_start_ += n;
    gap_end_ += n;
  }
}

void GapBuffer::GrowGap(size_t needed) {
  const size_t gap = gap_end_ - gap_start_;
  if (gap >= needed) return;
  // Grow by a share of the text so that repeated growth costs amortised constant time per byte.
  const size_t extra = std::max({needed - gap, kMinGap, Size() / 4});
  const size_t tail = buffer_.size() - gap_end_;
  buffer_.resize(buffer_.size() + extra);
  char* data = buffer_.data();
  // resize added the new bytes after the tail, so shifting the tail up by extra leaves them at the
  // gap's end.
  std::memmove(data + gap_end_ + extra, data + gap_end_, tail);
  gap_end_ += extra;
}

void GapBuffer::Replace(size_t pos, size_t count, std::string_view text) {
  const size_t size = Size();
  pos = std::min(pos, size);
  count = std::min(count, size - pos);
  MoveGap(pos);
  // Widening the gap before growing it lets the deleted bytes count as room, so replacing 5 bytes
  // with 3 never grows the buffer.
  gap_end_ += count;
  GrowGap(text.size());
  std::memcpy(buffer_.data() + gap_start_, text.data(), text.size());
  gap_start_ += text.size();
}

}  // namespace scoop::html
