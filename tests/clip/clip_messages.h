// Builds clip messages as the extension sends them, for the tests and the fuzz seeds.
#pragma once

#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace scoop::testing {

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
