// What a listener makes of the bytes that arrive on its socket. A request it takes must be
// exactly what a sender writes for that message (encoded again here from the wire format), and
// the header alone must agree with the whole request about the body's size.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/window_messages.h"
#include "support/bytes.h"

namespace scoop::fuzz {
using namespace scoop::platform;
namespace {

std::string Encode(const WindowMessage& m, bool has_data) {
  std::string out = "SCWM";
  testing::PutLe(out, m.message, 4);
  testing::PutLe(out, m.wparam, 8);
  testing::PutLe(out, m.value, 8);
  testing::PutLe(out, has_data ? 1 : 0, 4);
  testing::PutLe(out, m.data.size(), 4);
  return out + m.data;
}

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  using namespace scoop::fuzz;
  const std::string_view request(reinterpret_cast<const char*>(data), size);

  WindowMessage header_only;
  header_only.data = "left over";
  uint32_t body = 0;
  const bool header_ok =
      DecodeWindowMessageHeader(request.substr(0, kWindowMessageHeaderSize), &header_only, &body);
  if (header_ok) FUZZ_CHECK(header_only.data.empty());

  WindowMessage message;
  if (!DecodeWindowMessage(request, &message)) {
    // Refused: either the header is not ours or the body is not exactly the one announced.
    FUZZ_CHECK(!header_ok || size != kWindowMessageHeaderSize + body);
    return 0;
  }
  FUZZ_CHECK(header_ok && size == kWindowMessageHeaderSize + body);
  FUZZ_CHECK(message.message == header_only.message && message.wparam == header_only.wparam &&
             message.value == header_only.value && message.data.size() == body);
  const bool has_data = static_cast<uint8_t>(request[24]) == 1;
  FUZZ_CHECK(Encode(message, has_data) == request);
  return 0;
}
