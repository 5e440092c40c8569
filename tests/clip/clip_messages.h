// Builds clip messages as the extension sends them, and the picture bytes they carry, for the
// tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace scoop::testing {

// "hello" and the bytes 0..255, as the extension encodes them.
inline const char kHello[] = "aGVsbG8=";
inline std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}
inline const char kAllBytes[] =
    "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+"
    "P0BBQkNERUZH"
    "SElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+"
    "AgYKDhIWGh4iJiouMjY6P"
    "kJGSk5SVlpeYmZqbnJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/"
    "wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX"
    "2Nna29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/w==";

class ClipMessages {
 public:
  explicit ClipMessages(std::string page_url = "http://example.test/walk.html") {
    Add({{"kind", "begin"}, {"version", 1}, {"url", page_url}, {"title", "Hills walk"}});
  }
  ClipMessages& Html(const std::string& text, bool last = true) {
    return Add({{"kind", "html"}, {"data", text}, {"last", last}});
  }
  ClipMessages& Links(const std::string& text, bool last = true) {
    return Add({{"kind", "links"}, {"data", text}, {"last", last}});
  }
  ClipMessages& Resource(const std::string& url, const std::string& base64, bool last = true) {
    return Add({{"kind", "resource"}, {"url", url}, {"data", base64}, {"last", last}});
  }
  ClipMessages& Failed(const std::string& url, const std::string& reason) {
    return Add({{"kind", "failed"}, {"url", url}, {"reason", reason}});
  }
  ClipMessages& End() { return Add({{"kind", "end"}}); }
  // A message as written, with the next sequence number unless it has one.
  ClipMessages& Add(nlohmann::json message) {
    if (!message.contains("seq")) message["seq"] = seq_;
    ++seq_;
    texts_.push_back(message.dump());
    return *this;
  }
  ClipMessages& Raw(std::string text) {
    ++seq_;
    texts_.push_back(std::move(text));
    return *this;
  }

  const std::vector<std::string>& Texts() const { return texts_; }

  // The native-messaging stream: each message after its length in native byte order.
  std::string Stream() const {
    std::string out;
    for (const auto& t : texts_) {
      uint32_t length = static_cast<uint32_t>(t.size());
      char header[4];
      std::memcpy(header, &length, 4);
      out.append(header, 4).append(t);
    }
    return out;
  }

 private:
  uint64_t seq_ = 0;
  std::vector<std::string> texts_;
};

}  // namespace scoop::testing
