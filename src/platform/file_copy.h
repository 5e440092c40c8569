// Copying a range of one file into another without passing the bytes through this process,
// and reading ahead.
//
// Where both files lie on one file system that can share extents (XFS, Btrfs), the range is
// cloned: the new file refers to the old file's blocks until either of them is written, so the
// cost is a little metadata, whatever the size. Elsewhere the kernel copies the bytes itself
// (copy_file_range), page cache to page cache. Neither moves the files' positions.
//
// For tests, the environment variable SCOOP_FILE_COPY="noclone" makes every clone fail as a
// file system without shared extents refuses it, and "plain" refuses the kernel copy as well
// (the caller then copies through its own buffers). SCOOP_FAULT_COPY="N:full" makes the N-th
// kernel operation of the process fail as on a full disk, "N:crash" ends the process there.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/file.h"

namespace scoop {

struct KernelCopyResult {
  enum class Status {
    kDone,         // the whole range is in place
    kUnsupported,  // neither clone nor kernel copy works here: copy the rest another way
    kNoRoom,       // the disk (or the user's quota) is full
    kFailed,       // an I/O error, or the source ended before the range did
  };
  Status status = Status::kDone;
  // Bytes of the range in place, counted from its start; the rest of the range is unspecified.
  int64_t copied = 0;
  // Bytes of those that share the source's extents.
  int64_t cloned = 0;
};

// Makes bytes [to_offset, to_offset + length) of `to` equal to [from_offset, from_offset +
// length) of `from`. `to` must be open for writing. Clones the block-aligned part when the file
// system allows, copies the rest in the kernel. After each piece, progress(copied) is called
// (it may pump the user interface; it must not use the two files). write_back: the caller
// will force `to` to disk, so copied bytes start on their way to the disk at once, while the
// copy goes on, rather than all at the final flush. Never throws.
KernelCopyResult KernelCopyRange(File& from, int64_t from_offset, File& to, int64_t to_offset,
                                 int64_t length,
                                 const std::function<void(int64_t copied)>& progress = nullptr,
                                 bool write_back = false);

// Asks the kernel to start reading [offset, offset + length) of the file into memory and
// returns without waiting, so that many scattered reads that follow overlap on the disk instead
// of waiting for each other. A hint: nothing happens where it is not supported.
void ReadAhead(File& file, int64_t offset, int64_t length);

}  // namespace scoop
