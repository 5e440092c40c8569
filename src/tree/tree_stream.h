// Byte streams for the node stream of the tree: an abstract TreeStream with exact-size helpers, and
// a growable in-memory stream. The file-backed stream is in tree_file_stream.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scoop::tree {

class TreeStream {
 public:
  virtual ~TreeStream() = default;

  // Reads up to size bytes and returns the count read (short only at the end).
  virtual size_t Read(void* buffer, size_t size) = 0;
  // Writes up to size bytes and returns the count written (short when the medium is full).
  virtual size_t Write(const void* buffer, size_t size) = 0;
  // Bytes left between the position and the end, or -1 when the stream cannot tell.
  virtual int64_t Remaining() const { return -1; }
  // Moves the position forward by count bytes; false when fewer remain (the position is then
  // at the end).
  virtual bool Skip(int64_t count);

  // Exact forms: ReadBuffer throws EReadError "Stream read error" when the stream ends first;
  // WriteBuffer throws EWriteError "Stream write error" on a short write.
  void ReadBuffer(void* buffer, size_t size);
  void WriteBuffer(const void* buffer, size_t size);
  int32_t ReadInt32();  // little-endian
  void WriteInt32(int32_t value);

  // Reads exactly size bytes into a string. Memory grows with what actually arrives, never
  // ahead of what the stream holds, so a damaged length cannot reserve a huge block.
  std::string ReadString(size_t size);
};

// A stream over a byte string in memory. Reading starts at position 0; writing overwrites at
// the position and extends the data.
class MemoryTreeStream : public TreeStream {
 public:
  MemoryTreeStream() = default;
  explicit MemoryTreeStream(std::string data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t size) override;
  size_t Write(const void* buffer, size_t size) override;
  int64_t Remaining() const override { return static_cast<int64_t>(data_.size() - position_); }
  bool Skip(int64_t count) override;

  const std::string& Data() const { return data_; }
  size_t Position() const { return position_; }
  void SetPosition(size_t position) {
    position_ = position < data_.size() ? position : data_.size();
  }

 private:
  std::string data_;
  size_t position_ = 0;
};

}  // namespace scoop::tree
