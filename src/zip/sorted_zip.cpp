/*
 * Supplies the order a SortedZip keeps: Compare picks one comparison for the list's sort mode, and
 * Find and Add call it with the stored item as a. Name orders compare case-insensitively, date and
 * size orders go through Descending, and ByRate compares the rounded percentages RateOf gives.
 */
#include "zip/sorted_zip.h"

#include "platform/dos_time.h"
#include "platform/text.h"

namespace scoop::zip {

namespace {

// Reduces a 64-bit difference to -1, 0 or 1, so it fits the int result without being cut.
int Sign(int64_t v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Descending with ties in insertion order: a (the stored item) stays first on a tie.
int Descending(int64_t a, int64_t b) { return a >= b ? -1 : 1; }

// An undecodable date counts as 0 and so sorts after every decodable one in the newest-first
// order.
int64_t DateKey(const ZipHeaderInfo& e) {
  auto t = platform::UnixFromDosTime(e.LastModDateTime());
  return t ? static_cast<int64_t>(*t) : 0;
}

}  // namespace

int SortedZip::RateOf(const ZipHeaderInfo& entry) {
  if (entry.UncompressedSize() == 0) return 0;
  // Rounds to nearest in 64 bits so a size times 100 cannot overflow: compressed 150, uncompressed
  // 400 gives (15000 + 200) / 400 = 38.
  int64_t rate =
      (static_cast<int64_t>(entry.CompressedSize()) * 100 + entry.UncompressedSize() / 2) /
      entry.UncompressedSize();
  return static_cast<int>(std::min<int64_t>(rate, 100));
}

int SortedZip::Compare(const ZipHeaderInfo* a, const ZipHeaderInfo* b) const {
  switch (mode_) {
    case ZipSortMode::ByName:
      return platform::CompareIgnoreCase(a->FullName(), b->FullName());
    case ZipSortMode::ByFileName:
      return platform::CompareIgnoreCase(a->FileName(), b->FileName());
    case ZipSortMode::ByDirectoryName:
      return platform::CompareIgnoreCase(a->Directory(), b->Directory());
    case ZipSortMode::ByDate:
      return Descending(DateKey(*a), DateKey(*b));
    case ZipSortMode::ByCompressedSize:
      return Descending(a->CompressedSize(), b->CompressedSize());
    case ZipSortMode::ByUnCompressedSize:
      return Descending(a->UncompressedSize(), b->UncompressedSize());
    case ZipSortMode::ByRate:
      // The b - a difference means a higher rate for a gives a negative result, so it sorts first.
      return Sign(static_cast<int64_t>(RateOf(*b)) - RateOf(*a));
    case ZipSortMode::ByNone:
      if (a->DiskNumberStart() != b->DiskNumberStart()) {
        // Both sides are widened before subtracting so the unsigned difference cannot wrap around.
        return Sign(static_cast<int64_t>(a->DiskNumberStart()) - b->DiskNumberStart());
      }
      return Sign(static_cast<int64_t>(a->LocalHeaderOffset()) - b->LocalHeaderOffset());
  }
  return 0;
}

}  // namespace scoop::zip
