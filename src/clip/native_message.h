// Native messaging framing, as browsers speak it to a host on its standard input and output:
// every message is a 32-bit length in the machine's own byte order, then that many bytes of
// UTF-8 JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace scoop::clip {

// Browsers refuse (or drop the port on) answers above 1 MiB; ours stay far below.
inline constexpr uint32_t kMaxAnswerBytes = 256 * 1024;

enum class ReadResult { kMessage, kClosed };

// Reads one message into *message. kClosed when the stream ends cleanly before a message.
// Throws ClipError when the announced length is above limit (nothing of it is read) or the
// stream ends inside a message.
ReadResult ReadNativeMessage(std::FILE* in, uint32_t limit, std::string* message);

// Writes one message and flushes it; false when the reader is gone.
bool WriteNativeMessage(std::FILE* out, std::string_view message);

}  // namespace scoop::clip
