// SortedZip: a sorted list of ZipHeaderInfo records in one of the directory's orders.
//
//   ByName             Directory + FileName, ASCII case-insensitive, ascending
//   ByFileName         FileName alone, same comparison
//   ByDirectoryName    Directory alone, same comparison
//   ByDate             date (calendar time; undecodable = 0), newest first
//   ByCompressedSize   largest first
//   ByUnCompressedSize largest first
//   ByRate             compressed * 100 / uncompressed rounded, capped at 100, 0 for empty
//                      entries; highest first
//   ByNone             physical order: disk, then local header offset, ascending
//
// ByDate, ByCompressedSize and ByUnCompressedSize never report two entries equal: a new entry
// goes after those it ties with. The other orders can report equality, and then the list's
// duplicates policy decides.
#pragma once

#include "zip/sorted_object_list.h"
#include "zip/zip_header_info.h"

namespace scoop::zip {

enum class ZipSortMode {
  ByName = 0,
  ByFileName = 1,
  ByDirectoryName = 2,
  ByDate = 3,
  ByCompressedSize = 4,
  ByUnCompressedSize = 5,
  ByRate = 6,
  ByNone = 7,
};

class SortedZip : public SortedObjectList<ZipHeaderInfo> {
 public:
  SortedZip(ZipSortMode mode, Duplicates duplicates, bool owns_items = true)
      : SortedObjectList<ZipHeaderInfo>(duplicates, owns_items), mode_(mode) {}

  ZipSortMode SortMode() const { return mode_; }

  // The rate ByRate sorts on.
  static int RateOf(const ZipHeaderInfo& entry);

 protected:
  int Compare(const ZipHeaderInfo* a, const ZipHeaderInfo* b) const override;
  std::string ItemClassName() const override { return "ZipHeaderInfo"; }

 private:
  ZipSortMode mode_;
};

}  // namespace scoop::zip
