// GapBuffer: a byte string that is cheap to edit near one moving point.
//
// The text lives in one array with a hole (the gap) somewhere inside it. An edit first moves the
// gap to the edit's position, which copies only the bytes between the old and the new position,
// then deletes by widening the gap and inserts by filling it. A scanner that edits while it walks
// forward therefore pays for each edit about the size of the edit, and for all gap moves together
// about one pass over the text, instead of shifting the whole tail at every edit.
//
// Positions are 0-based logical offsets into the text as if there were no gap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace scoop::html {

class GapBuffer {
 public:
  static constexpr size_t kNpos = std::string::npos;

  GapBuffer() = default;

  // Replaces the whole text.
  void Assign(std::string text);

  size_t Size() const { return buffer_.size() - (gap_end_ - gap_start_); }
  bool Empty() const { return Size() == 0; }

  char At(size_t pos) const {
    return buffer_[pos < gap_start_ ? pos : pos + (gap_end_ - gap_start_)];
  }

  // The first position >= from holding c, or kNpos.
  size_t Find(char c, size_t from) const { return Find(c, from, Size()); }
  // The first position in [from, limit) holding c, or kNpos.
  size_t Find(char c, size_t from, size_t limit) const;

  // Up to count bytes from pos (clipped at the end).
  std::string Substr(size_t pos, size_t count) const;

  // The count bytes at pos (clipped at the end) as one piece, moving the gap out of the way
  // when it lies inside them. Valid until the next change or View.
  std::string_view View(size_t pos, size_t count);

  // Whether the count bytes at pos are value.
  bool Equals(size_t pos, size_t count, std::string_view value) const;

  // The whole text.
  std::string Str() const { return Substr(0, Size()); }

  // Hands the whole text over without copying it and leaves the buffer empty.
  std::string Release();

  // Deletes count bytes at pos (clipped at the end) and inserts text there.
  void Replace(size_t pos, size_t count, std::string_view text);

 private:
  void MoveGap(size_t pos);
  void GrowGap(size_t needed);

  std::string buffer_;
  size_t gap_start_ = 0;
  size_t gap_end_ = 0;
};

}  // namespace scoop::html
