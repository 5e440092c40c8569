/*
 * Reads and writes native-messaging frames on C stdio streams, one message per call.
 */
#include "clip/native_message.h"

#include <cstring>

#include "clip/clip_decoder.h"

namespace scoop::clip {

ReadResult ReadNativeMessage(std::FILE* in, uint32_t limit, std::string* message) {
  unsigned char header[4];
  size_t got = std::fread(header, 1, sizeof header, in);
  // No byte at all is a clean end between messages; a partial header means the stream broke
  // mid-frame.
  if (got == 0) return ReadResult::kClosed;
  if (got < sizeof header) throw ClipError("The browser closed the connection inside a message");
  uint32_t length;
  std::memcpy(&length, header, sizeof length);  // native byte order
  // Checked before resizing, so an oversized length allocates nothing.
  if (length > limit) {
    throw ClipError("The browser sent a message of " + std::to_string(length) +
                    " bytes; pieces larger than " + std::to_string(limit) + " bytes are refused");
  }
  message->resize(length);
  if (length > 0 && std::fread(message->data(), 1, length, in) != length) {
    throw ClipError("The browser closed the connection inside a message");
  }
  return ReadResult::kMessage;
}

bool WriteNativeMessage(std::FILE* out, std::string_view message) {
  uint32_t length = static_cast<uint32_t>(message.size());
  // The flush pushes the frame out at once, and a failed flush also reports a reader that has
  // gone.
  return std::fwrite(&length, sizeof length, 1, out) == 1 &&
         std::fwrite(message.data(), 1, message.size(), out) == message.size() &&
         std::fflush(out) == 0;
}

}  // namespace scoop::clip
