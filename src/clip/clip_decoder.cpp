/*
 * Checks the browser extension's clip messages one at a time and turns them into ClipSink calls.
 * Feed passes each message to FeedChecked, which parses it (after ParseMessage refuses deep
 * nesting), checks its "seq" against the next expected number and hands it to one step per kind.
 * Those steps share the open item, its address and byte count, the clip's byte total and the
 * stored, seen and failed lists, and they call the sink in message order. Resource pieces are
 * base64-decoded and checked against the limits; a resource that breaks a limit is dropped and
 * recorded through Fail while the clip goes on. Any exception leaves the decoder broken.
 */
#include "clip/clip_decoder.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/environment.h"
#include "platform/text.h"

namespace scoop::clip {

namespace {

using Json = nlohmann::json;

// The only "version" a begin message may carry; any other value ends the clip.
constexpr int kVersion = 1;
constexpr size_t kMaxAddress = 8192;
// Longer titles are shortened to this many bytes, not refused.
constexpr size_t kMaxTitle = 64 * 1024;
constexpr size_t kMaxReason = 1024;
// Messages are flat objects; anything nested deeper is refused before it is parsed, so the
// parser's and the document's sizes stay small whatever arrives.
constexpr int kMaxNesting = 3;

// Exact multiples of 1 MiB are shown in MiB, anything else in bytes: 50 << 20 gives "50 MiB", 1000
// gives "1000 bytes".
std::string MiB(uint64_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// Counts brackets outside strings; a backslash in a string skips the next character, so "\"" does
// not end it. Balance is not checked here and is left to the parser. With limit 3,
// {"a":[{"b":[1]}]} reaches depth 4 and is refused.
bool NestingWithin(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return false;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return true;
}

// Null when the member is absent; callers still check its type.
const Json* Member(const Json& message, const char* name) {
  auto it = message.find(name);
  return it == message.end() ? nullptr : &*it;
}

// Throws a ClipError naming the message kind and the member when it is absent or not a string.
std::string RequireString(const Json& message, const char* name, const std::string& kind) {
  const Json* v = Member(message, name);
  if (v == nullptr || !v->is_string()) {
    throw ClipError("The browser's \"" + kind + "\" message has no text \"" + name + "\"");
  }
  return v->get<std::string>();
}

bool RequireBool(const Json& message, const char* name, const std::string& kind) {
  const Json* v = Member(message, name);
  if (v == nullptr || !v->is_boolean()) {
    throw ClipError("The browser's \"" + kind + "\" message has no true/false \"" + name + "\"");
  }
  return v->get<bool>();
}

// The message as a JSON object, refused when it is nested too deeply, not JSON or not an object.
Json ParseMessage(std::string_view text) {
  if (!NestingWithin(text, kMaxNesting)) {
    throw ClipError("The browser sent a message nested too deeply");
  }
  // With exceptions off, text that is not JSON yields a discarded value instead of throwing.
  Json message = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) throw ClipError("The browser sent a message that is not JSON");
  if (!message.is_object()) throw ClipError("The browser sent a message that is not an object");
  return message;
}

std::string KindOf(const Json& message) {
  const Json* kind = Member(message, "kind");
  if (kind == nullptr || !kind->is_string()) {
    throw ClipError("The browser sent a message without a kind");
  }
  return kind->get<std::string>();
}

// Standard alphabet only; '=' and every other character give -1, so padding is handled before this
// is called.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Trims, strips one K, M or G suffix in either case, then needs 1 to 12 decimal digits, so stoull
// cannot throw. " 64m " gives 64 × 2^20 = 67108864.
uint64_t ParseSize(const std::string& name, const std::string& text) {
  std::string digits = platform::Trim(text);
  uint64_t unit = 1;
  if (!digits.empty()) {
    switch (platform::ToUpperAscii(digits.back())) {
      case 'K':
        unit = 1ull << 10;
        break;
      case 'M':
        unit = 1ull << 20;
        break;
      case 'G':
        unit = 1ull << 30;
        break;
      default:
        break;
    }
    if (unit != 1) digits.pop_back();
  }
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    throw ClipError(name + " must be a size in bytes, optionally with K, M or G: " + text);
  }
  return std::stoull(digits) * unit;
}

}  // namespace

// Steps the cut back over UTF-8 continuation bytes (10xxxxxx) so no character is split. With limit
// 5, "abcdé!" has é's second byte at index 5, so the cut falls to 4 and the result is "abcd...".
// The "..." can take the result 3 bytes past the limit.
std::string Shortened(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text + "...";
}

// An unset or empty variable keeps its default; ParseSize's ClipError passes to the caller.
ClipLimits ClipLimits::FromEnvironment() {
  ClipLimits limits;
  if (auto v = platform::GetEnvironmentVariableA("SCOOP_CLIP_RESOURCE_LIMIT"); v && !v->empty()) {
    limits.resource_bytes = ParseSize("SCOOP_CLIP_RESOURCE_LIMIT", *v);
  }
  if (auto v = platform::GetEnvironmentVariableA("SCOOP_CLIP_LIMIT"); v && !v->empty()) {
    limits.clip_bytes = ParseSize("SCOOP_CLIP_LIMIT", *v);
  }
  return limits;
}

// Every 4 characters give 3 bytes, minus one per '='. When this returns false, the bytes of
// earlier groups stay appended to out.
bool DecodeBase64(std::string_view text, std::string* out) {
  if (text.size() % 4 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool final_group = i + 4 == text.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      // '=' counts as padding only in positions 2 and 3 of the final group; elsewhere Base64Value
      // gives -1 and decoding fails.
      if (c == '=' && final_group && k >= 2) {
        ++pad;
        v[k] = 0;
        continue;
      }
      if (pad > 0) return false;  // data after padding
      v[k] = Base64Value(c);
      if (v[k] < 0) return false;
    }
    // Bits below the last whole byte must be zero: every byte string has one encoding only.
    if ((pad == 1 && (v[2] & 0x3) != 0) || (pad == 2 && (v[1] & 0xF) != 0)) return false;
    // Packs the group's 24 bits. "TWE=" gives 19, 22 and 4; the low two bits of 4 are zero, so it
    // passes and yields the two bytes "Ma".
    uint32_t group = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out->push_back(static_cast<char>(group >> 16));
    if (pad < 2) out->push_back(static_cast<char>((group >> 8) & 0xFF));
    if (pad < 1) out->push_back(static_cast<char>(group & 0xFF));
  }
  return true;
}

bool IsClipAddress(std::string_view url) {
  if (url.size() > kMaxAddress) return false;
  std::string lower = platform::LowerCase(url.substr(0, 8));
  size_t rest;
  if (platform::StartsWith(lower, "http://"))
    rest = 7;
  else if (platform::StartsWith(lower, "https://"))
    rest = 8;
  else
    return false;
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') {
    return false;  // no host
  }
  return std::none_of(url.begin(), url.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; });
}

// Once done or broken, every call throws. An exception from the checks or from the sink leaves the
// decoder broken and is rethrown unchanged.
void ClipDecoder::Feed(std::string_view message) {
  if (state_ == State::kDone || state_ == State::kBroken) {
    throw ClipError("The clip is already over; the browser sent more");
  }
  try {
    FeedChecked(message);
  } catch (...) {
    state_ = State::kBroken;
    throw;
  }
}

// "seq" must be an unsigned integer equal to next_seq_, which starts at 0. The first message
// always goes to BeginMessage whatever its kind, and BeginMessage refuses anything but "begin".
void ClipDecoder::FeedChecked(std::string_view text) {
  const Json message = ParseMessage(text);
  const std::string kind = KindOf(message);
  const Json* seq = Member(message, "seq");
  if (seq == nullptr || !seq->is_number_unsigned() || seq->get<uint64_t>() != next_seq_) {
    throw ClipError("The browser's messages arrived out of order (expected piece " +
                    std::to_string(next_seq_) + ")");
  }
  ++next_seq_;

  if (state_ == State::kStart) {
    BeginMessage(message, kind);
  } else if (kind == "begin") {
    throw ClipError("The browser began a second clip inside the first");
  } else if (kind == "html" || kind == "links") {
    TextMessage(message, kind);
  } else if (kind == "resource") {
    ResourceMessage(message);
  } else if (kind == "failed") {
    FailedMessage(message);
  } else if (kind == "end") {
    EndMessage();
  } else {
    throw ClipError("The browser sent a message of an unknown kind \"" + Shortened(kind, 40) +
                    "\"");
  }
}

// "selection" is optional but must be a boolean when present. The address is checked only after
// both strings have been read.
void ClipDecoder::BeginMessage(const Json& message, const std::string& kind) {
  if (kind != "begin")
    throw ClipError("The clip does not start with \"begin\" but \"" + Shortened(kind, 40) + "\"");
  const Json* version = Member(message, "version");
  if (version == nullptr || !version->is_number_integer() || version->get<int64_t>() != kVersion) {
    throw ClipError(
        "The browser extension speaks another version of the clip messages; "
        "install matching versions of the extension and scoop");
  }
  ClipPage page;
  page.url = RequireString(message, "url", kind);
  page.title = RequireString(message, "title", kind);
  if (const Json* sel = Member(message, "selection"); sel != nullptr) {
    if (!sel->is_boolean())
      throw ClipError("The browser's \"begin\" message has a bad \"selection\"");
    page.selection = sel->get<bool>();
  }
  if (!IsClipAddress(page.url)) {
    throw ClipError("Only web pages (http or https) can be clipped, not " +
                    Shortened(page.url, 200));
  }
  if (page.title.size() > kMaxTitle) page.title = Shortened(page.title, kMaxTitle);
  state_ = State::kBody;
  sink_.Begin(page);
}

// An open resource also counts as a different open item and is refused. Repeats are detected only
// on an item's first piece.
void ClipDecoder::TextMessage(const Json& message, const std::string& kind) {
  const bool continues = open_ != Item::kNone;
  Item item = kind == "html" ? Item::kHtml : Item::kLinks;
  if (continues && open_ != item) {
    throw ClipError("The browser sent \"" + kind + "\" before finishing the previous item");
  }
  if (!continues && (item == Item::kHtml ? have_html_ : have_links_)) {
    throw ClipError("The browser sent the " + kind + " twice");
  }
  std::string data = RequireString(message, "data", kind);
  bool last = RequireBool(message, "last", kind);
  TextPiece(item, data, last);
}

// Later pieces must name the same address as the open resource; get_ref reads the data from the
// parsed message without copying it.
void ClipDecoder::ResourceMessage(const Json& message) {
  const std::string kind = "resource";
  std::string url = RequireString(message, "url", kind);
  if (open_ != Item::kNone && (open_ != Item::kResource || url != open_url_)) {
    throw ClipError("The browser sent a resource before finishing the previous item");
  }
  const Json* data = Member(message, "data");
  if (data == nullptr || !data->is_string()) {
    throw ClipError("The browser's \"resource\" message has no text \"data\"");
  }
  bool last = RequireBool(message, "last", kind);
  ResourcePiece(url, data->get_ref<const std::string&>(), last);
}

void ClipDecoder::FailedMessage(const Json& message) {
  const std::string kind = "failed";
  if (open_ != Item::kNone)
    throw ClipError("The browser sent \"failed\" before finishing the previous item");
  std::string url = RequireString(message, "url", kind);
  std::string reason = RequireString(message, "reason", kind);
  // An empty reason is recorded as "not loaded".
  Fail(std::move(url), reason.empty() ? "not loaded" : std::move(reason));
}

// Links are optional; only the page is required.
void ClipDecoder::EndMessage() {
  if (open_ != Item::kNone) throw ClipError("The browser ended the clip in the middle of an item");
  if (!have_html_) throw ClipError("The browser ended the clip without the page");
  state_ = State::kDone;
  sink_.End();
}

// Both kinds end the clip when the limit is passed. Html is added to the total before the check,
// links only after it. have_html_ or have_links_ is set only by the last piece.
void ClipDecoder::TextPiece(Item item, std::string_view text, bool last) {
  if (item == Item::kHtml) {
    clip_bytes_ += text.size();
    if (clip_bytes_ > limits_.clip_bytes) {
      throw ClipError("The page is larger than the clip limit of " + MiB(limits_.clip_bytes));
    }
    sink_.Html(text);
  } else {
    if (clip_bytes_ + text.size() > limits_.clip_bytes) {
      throw ClipError("The page's links are larger than the clip limit of " +
                      MiB(limits_.clip_bytes));
    }
    clip_bytes_ += text.size();
    sink_.Links(text);
  }
  open_ = last ? Item::kNone : item;
  if (last) (item == Item::kHtml ? have_html_ : have_links_) = true;
}

// Decoding comes first, so invalid base64 ends the clip even for a resource that is being skipped.
// The first piece decides: an unusable address is recorded as failed, a repeated address is
// skipped silently, and a resource met when kMaxResources are already stored is failed.
void ClipDecoder::ResourcePiece(const std::string& url, std::string_view base64, bool last) {
  std::string decoded;
  decoded.reserve(base64.size() / 4 * 3);
  if (!DecodeBase64(base64, &decoded)) {
    throw ClipError("The browser sent a resource that is not valid base64: " + Shortened(url, 200));
  }
  if (open_ == Item::kNone) {
    // The first piece of a resource.
    open_ = Item::kResource;
    open_url_ = url;
    open_bytes_ = 0;
    open_skipped_ = false;
    if (!IsClipAddress(url)) {
      open_skipped_ = true;
      Fail(url, "not a web address that can be stored");
    } else if (seen_.count(url) != 0) {
      open_skipped_ = true;  // the same address twice: the first copy stands
    } else if (stored_.size() >= kMaxResources) {
      open_skipped_ = true;
      Fail(url, "the clip has more than " + std::to_string(kMaxResources) + " resources");
    } else {
      seen_.insert(url);
      sink_.ResourceBegin(url);
    }
  }
  // '=' marks the end of the encoded bytes, so a piece that is not the last may not end in it.
  if (!last && !base64.empty() && base64.back() == '=') {
    throw ClipError("The browser sent a resource whose base64 goes on after its end: " +
                    Shortened(url, 200));
  }
  open_bytes_ += decoded.size();
  if (!open_skipped_) {
    std::string reason;
    // With the default limits, a 60 MiB resource is dropped on the piece that takes it past 50
    // MiB; the sink gets ResourceDrop, and the later pieces are only decoded and counted.
    if (open_bytes_ > limits_.resource_bytes) {
      reason = "larger than the limit of " + MiB(limits_.resource_bytes) + " for one resource";
    } else if (clip_bytes_ + open_bytes_ > limits_.clip_bytes) {
      reason = "the clip would exceed its limit of " + MiB(limits_.clip_bytes);
    }
    if (!reason.empty()) {
      open_skipped_ = true;
      sink_.ResourceDrop();
      Fail(url, reason);
    } else {
      sink_.ResourceData(decoded);
    }
  }
  if (last) CloseResource();
}

// Only a resource that was not skipped adds its bytes to the clip total and joins the stored list.
void ClipDecoder::CloseResource() {
  if (!open_skipped_) {
    clip_bytes_ += open_bytes_;
    stored_.push_back(open_url_);
    sink_.ResourceEnd();
  }
  open_ = Item::kNone;
  open_url_.clear();
}

// Counts every failure but keeps only the first kMaxFailed; addresses are cut to 2048 bytes and
// reasons to kMaxReason.
void ClipDecoder::Fail(std::string url, std::string reason) {
  if (++failed_count_ > kMaxFailed) return;
  failed_.push_back({Shortened(std::move(url), 2048), Shortened(std::move(reason), kMaxReason)});
}

}  // namespace scoop::clip
