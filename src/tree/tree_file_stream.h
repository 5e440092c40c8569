// A TreeStream over a platform File with a block buffer in front of it, for reading or for writing
// (not both). Owns the File it is given.
//
// Why not the archive's BufferedFileStream (zip/buffered_file_stream.h): that one keeps the
// archive component's contract - one 8192-byte buffer serving reading and writing in turn,
// seeks anywhere, a full disk reported as a short count, pending bytes written out when it is
// destroyed. This one only ever streams a whole tree file one way, in 64 KB blocks, knows how
// much is left to bound what a damaged length may allocate, and drops unflushed bytes when it
// is destroyed (a failed save writes nothing more). The buffering is alike; the contracts are
// not, and each is guarded by its own layer's crash sweep as it is.
#pragma once

#include <string>
#include <vector>

#include "platform/file.h"
#include "tree/tree_stream.h"

namespace scoop::tree {

class TreeFileStream : public TreeStream {
 public:
  enum class Mode { kRead, kWrite };
  TreeFileStream(platform::File file, Mode mode);
  // Closing drops unflushed bytes silently; call FlushBuffer first to learn about failures.
  ~TreeFileStream() override = default;

  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  int64_t Remaining() const override;
  bool Skip(int64_t count) override;

  // Hands buffered bytes to the file; throws EWriteError "Stream write error" on a short write.
  void FlushBuffer();
  platform::File& file() { return file_; }

 private:
  static constexpr size_t kBufferSize = 1 << 16;  // one block of file I/O
  platform::File file_;
  Mode mode_;
  std::vector<char> buffer_;
  size_t begin_ = 0;  // read mode: next unread byte in buffer_
  size_t end_ = 0;    // read mode: bytes valid in buffer_; write mode: bytes pending
  int64_t file_size_ = 0;
  int64_t file_position_ = 0;  // read mode: position of the file after buffer_ was filled
};

}  // namespace scoop::tree
