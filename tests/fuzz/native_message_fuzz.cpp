// What the native-messaging host makes of the bytes a browser writes to it: a stream of
// length-prefixed messages, decoded and checked one by one. Whatever arrives, the host must end
// in a clean refusal or a complete clip, and what reaches the sink must keep the decoder's
// promises: items whole and in order, limits held, only web addresses cached.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "clip/clip_decoder.h"
#include "clip/native_message.h"
#include "fuzz_support.h"

namespace scoop::fuzz {
namespace {

using clip::ClipLimits;

// Small limits, so that inputs of a few hundred bytes reach them.
constexpr ClipLimits kLimits{/*resource_bytes=*/64, /*clip_bytes=*/256, /*message_bytes=*/4096};

std::string EncodeBase64(std::string_view bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[n >> 18];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

// Checks the order of the calls and the limits as they happen.
struct CheckingSink : clip::ClipSink {
  void Begin(const clip::ClipPage& page) override {
    FUZZ_CHECK(!begun && clip::IsClipAddress(page.url));
    begun = true;
  }
  void Html(std::string_view text) override {
    FUZZ_CHECK(begun && !in_resource && !ended);
    total += text.size();
  }
  void Links(std::string_view text) override {
    FUZZ_CHECK(begun && !in_resource && !ended);
    total += text.size();
  }
  void ResourceBegin(const std::string& url) override {
    FUZZ_CHECK(begun && !in_resource && !ended && clip::IsClipAddress(url));
    in_resource = true;
    resource = 0;
  }
  void ResourceData(std::string_view bytes) override {
    FUZZ_CHECK(in_resource);
    resource += bytes.size();
    FUZZ_CHECK(resource <= kLimits.resource_bytes);
    FUZZ_CHECK(total + resource <= kLimits.clip_bytes);
  }
  void ResourceEnd() override {
    FUZZ_CHECK(in_resource);
    in_resource = false;
    total += resource;
    ++stored;
  }
  void ResourceDrop() override {
    FUZZ_CHECK(in_resource);
    in_resource = false;
  }
  void End() override {
    FUZZ_CHECK(begun && !in_resource && !ended);
    ended = true;
  }

  bool begun = false, in_resource = false, ended = false;
  uint64_t resource = 0, total = 0;
  size_t stored = 0;
};

}  // namespace
}  // namespace scoop::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace scoop;
  using namespace scoop::fuzz;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // Strict base64: whatever decodes encodes back to the same text.
  std::string bytes;
  if (clip::DecodeBase64(input.substr(0, 512), &bytes)) {
    FUZZ_CHECK(EncodeBase64(bytes) == input.substr(0, 512));
  }

  std::string copy(input);
  std::FILE* stream = fmemopen(copy.empty() ? nullptr : copy.data(), copy.size(), "rb");
  if (stream == nullptr) return 0;
  CheckingSink sink;
  clip::ClipDecoder decoder(sink, kLimits);
  bool refused = false;
  std::string message;
  try {
    while (!decoder.Finished()) {
      if (clip::ReadNativeMessage(stream, kLimits.message_bytes, &message) ==
          clip::ReadResult::kClosed) {
        break;
      }
      FUZZ_CHECK(message.size() <= kLimits.message_bytes);
      decoder.Feed(message);
    }
  } catch (const clip::ClipError& e) {
    refused = true;
    FUZZ_CHECK(*e.what() != '\0');
  }
  std::fclose(stream);
  FUZZ_CHECK(decoder.Finished() == sink.ended);
  FUZZ_CHECK(!(refused && decoder.Finished()));
  FUZZ_CHECK(decoder.Stored().size() == sink.stored);
  FUZZ_CHECK(sink.total <= kLimits.clip_bytes);
  for (const auto& f : decoder.Failed())
    FUZZ_CHECK(f.url.size() <= 2051 && f.reason.size() <= 1027);
  return 0;
}
