// Copying a range of one file into another without passing the bytes through this process,
// reading ahead, and notes kept with a file's contents.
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
#include <optional>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace scoop::platform {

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

// A content note: a short value kept with the file (an extended attribute named `name`,
// "user." and the name on Linux) together with the file's size and modification time when the
// note was written. It is handed back only while both are unchanged, that is while nothing has
// written to the file since; a copy that keeps contents, times and attributes (cp -a) keeps it
// and it stays true there. It is a cache of facts about the contents: where the file system
// keeps no such values or the value is too big, writing returns false and reading finds
// nothing, and callers do without it. Write the note after the last write to the file. Its
// limit is the file system's time stamps: a write that leaves the size alike and lands within
// the same time stamp tick as the last one is not seen (Linux from 6.13 gives the write after a
// time stamp was read a finer one).
bool WriteContentNote(File& file, std::string_view name, std::string_view value);
std::optional<std::string> ReadContentNote(File& file, std::string_view name);

}  // namespace scoop::platform
