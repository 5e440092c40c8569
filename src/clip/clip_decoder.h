// ClipDecoder: checks the messages of one clip, as the browser extension sends them, and turns
// them into calls on a ClipSink. Every message is hostile input: it is checked whole before
// anything is done with it, and anything unexpected ends the clip with a ClipError.
//
// A clip is a sequence of JSON objects, each with "kind" and "seq" (0, 1, 2, ... in order):
//
//   {"kind":"begin", "seq":0, "version":1, "url":PAGE, "title":TEXT, "selection":BOOL?}
//   {"kind":"html", "seq":N, "data":TEXT, "last":BOOL}        the page, in pieces
//   {"kind":"links", "seq":N, "data":TEXT, "last":BOOL}       link addresses, one per line
//   {"kind":"resource", "seq":N, "url":URL, "data":BASE64, "last":BOOL}
//   {"kind":"failed", "seq":N, "url":URL, "reason":TEXT}      a resource the browser lost
//   {"kind":"end", "seq":N}
//
// "begin" comes first and once, "end" last. Pieces of one item (html, links, or the resource
// of one address) follow each other without anything between them until the piece marked
// "last"; html and links come at most once each and the page is required. Base64 pieces are a
// multiple of 4 characters long and only the last piece of a resource may end in padding.
// Unknown members are ignored, so a newer extension can add some.
//
// Limits: a resource larger than the resource limit, or one that would take the clip past the
// clip limit, is dropped half-way and listed among the failed ones, as are a resource whose
// address is not a web address the URL cache can hold and every resource after the first
// kMaxResources; the clip goes on. A page larger than the clip limit ends the clip. The list of
// failed resources keeps the first kMaxFailed and counts the rest.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace scoop::clip {

// Why a clip was refused; the message is meant for the user.
class ClipError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Resources one clip may store, and failed ones it keeps the address and reason of.
inline constexpr size_t kMaxResources = 10000;
inline constexpr size_t kMaxFailed = 1000;

struct ClipLimits {
  uint64_t resource_bytes = 50ull << 20;  // one resource, decoded
  uint64_t clip_bytes = 500ull << 20;     // the page and all resources together
  uint32_t message_bytes = 1u << 20;      // one message as it arrives; pieces are <= 512 KiB

  // The defaults, changed by SCOOP_CLIP_RESOURCE_LIMIT and SCOOP_CLIP_LIMIT (bytes, or with a
  // K, M or G suffix). Throws ClipError for a value that is not such a size.
  static ClipLimits FromEnvironment();
};

struct FailedResource {
  std::string url;
  std::string reason;
};

struct ClipPage {
  std::string url;
  std::string title;
  bool selection = false;
};

// Receives a checked clip. Calls come in message order; ResourceBegin .. ResourceEnd or
// ResourceDrop never interleave with anything else. Exceptions thrown by a sink pass through
// the decoder unchanged.
class ClipSink {
 public:
  virtual void Begin(const ClipPage& page) = 0;
  virtual void Html(std::string_view text) = 0;
  virtual void Links(std::string_view text) = 0;
  virtual void ResourceBegin(const std::string& url) = 0;
  virtual void ResourceData(std::string_view bytes) = 0;
  virtual void ResourceEnd() = 0;
  // The resource begun last is given up; what ResourceData gave of it is to be forgotten.
  virtual void ResourceDrop() = 0;
  virtual void End() = 0;

 protected:
  ~ClipSink() = default;
};

class ClipDecoder {
 public:
  ClipDecoder(ClipSink& sink, ClipLimits limits) : sink_(sink), limits_(limits) {}

  // Takes the next message (the JSON text of one native message). Throws ClipError when the
  // message does not fit the clip; the decoder is then finished and refuses everything else.
  void Feed(std::string_view message);

  bool Finished() const { return state_ == State::kDone; }
  // Resources that were not stored, in the order they were met: lost by the browser or
  // dropped here. At most kMaxFailed of them; FailedCount counts them all.
  const std::vector<FailedResource>& Failed() const { return failed_; }
  size_t FailedCount() const { return failed_count_; }
  // Addresses of the resources handed to the sink whole, in order.
  const std::vector<std::string>& Stored() const { return stored_; }

 private:
  enum class State { kStart, kBody, kDone, kBroken };
  enum class Item { kNone, kHtml, kLinks, kResource };

  void FeedChecked(std::string_view message);
  // One step per kind of message, after the message's kind and sequence number were checked.
  void BeginMessage(const nlohmann::json& message, const std::string& kind);
  void TextMessage(const nlohmann::json& message, const std::string& kind);
  void ResourceMessage(const nlohmann::json& message);
  void FailedMessage(const nlohmann::json& message);
  void EndMessage();
  void TextPiece(Item item, std::string_view text, bool last);
  void ResourcePiece(const std::string& url, std::string_view base64, bool last);
  void CloseResource();
  void Fail(std::string url, std::string reason);

  ClipSink& sink_;
  ClipLimits limits_;
  State state_ = State::kStart;
  uint64_t next_seq_ = 0;
  Item open_ = Item::kNone;    // item whose last piece is still to come
  std::string open_url_;       // its address, for a resource
  bool open_skipped_ = false;  // the open resource is being read past, not stored
  uint64_t open_bytes_ = 0;    // decoded bytes of the open resource so far
  uint64_t clip_bytes_ = 0;    // page and stored resources so far
  bool have_html_ = false, have_links_ = false;
  std::vector<std::string> stored_;
  std::unordered_set<std::string> seen_;  // every resource address met, stored or not
  std::vector<FailedResource> failed_;
  size_t failed_count_ = 0;
};

// Decodes standard base64 (with "=" padding) and appends the bytes to out. False for any other
// character, a length that is not a multiple of 4, padding anywhere but at the end, or unused
// bits that are not zero.
bool DecodeBase64(std::string_view text, std::string* out);

// The text cut to at most limit bytes (at a UTF-8 character boundary) and "..." when it was longer.
std::string Shortened(std::string text, size_t limit);

// A web address the URL cache and the collector can take: http or https, with a host, without
// blanks or control characters, at most 8 KiB.
bool IsClipAddress(std::string_view url);

}  // namespace scoop::clip
