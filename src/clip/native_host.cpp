/*
 * Runs the host side of one clip. Messages are read and fed to the decoder until it reports the
 * clip complete. The store then commits the clip, the handover runs the collector, and a single
 * JSON answer is written back. Any exception along the way becomes an ok=false answer, and
 * destroying the unfinished store discards its cache batch.
 */
#include "clip/native_host.h"

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>

#include "clip/native_message.h"
#include "platform/errors.h"

namespace scoop::clip {

namespace {

// Room kept for the rest of the answer when the failed list is cut, and the longest error text.
constexpr size_t kAnswerReserve = 64 * 1024;  // an escaped error text takes up to 6 bytes a byte
constexpr size_t kMaxErrorBytes = 8 * 1024;

nlohmann::json FailedEntry(const FailedResource& f) {
  return {{"url", f.url}, {"reason", f.reason}};
}

}  // namespace

std::string EncodeAnswer(const HostAnswer& answer) {
  // failedCount is never smaller than the failed list itself. The error text is shortened to
  // kMaxErrorBytes so its escaped form fits in the reserve.
  nlohmann::json out = {
      {"ok", answer.ok},
      {"stored", answer.stored ? nlohmann::json(*answer.stored) : nlohmann::json(nullptr)},
      {"cancelled", answer.cancelled},
      {"resources", answer.resources},
      {"failedCount", std::max(answer.failed_count, answer.failed.size())},
      {"error", answer.error.empty() ? nlohmann::json(nullptr)
                                     : nlohmann::json(Shortened(answer.error, kMaxErrorBytes))},
  };
  nlohmann::json failed = nlohmann::json::array();
  size_t size = 0;
  for (const auto& f : answer.failed) {
    nlohmann::json entry = FailedEntry(f);
    size_t entry_size = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).size();
    // Entries are measured as dumped and added while their total stays under kMaxAnswerBytes -
    // kAnswerReserve (256 KiB - 64 KiB = 192 KiB). The +1 counts the comma between entries. The
    // first entry that does not fit ends the list, keeping the original order.
    if (size + entry_size > kMaxAnswerBytes - kAnswerReserve) break;
    size += entry_size + 1;
    failed.push_back(std::move(entry));
  }
  out["failed"] = std::move(failed);
  // Texts from the browser or the collector may hold bytes that are not UTF-8: replaced.
  return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

int RunNativeHost(std::FILE* in, std::FILE* out, const ClipLimits& limits,
                  const Handover& handover) {
  HostAnswer answer;
  std::unique_ptr<ClipStore> store;
  std::unique_ptr<ClipDecoder> decoder;
  try {
    store = std::make_unique<ClipStore>();
    decoder = std::make_unique<ClipDecoder>(*store, limits);
    std::string message;
    while (!decoder->Finished()) {
      if (ReadNativeMessage(in, limits.message_bytes, &message) == ReadResult::kClosed) {
        throw ClipError("The browser closed the connection before the clip was complete");
      }
      decoder->Feed(message);
    }
    // The cache is committed before the handover, so a failure in Finish stops the clip before the
    // collector is involved.
    CollectorInput input = store->Finish(decoder->Stored());
    answer.resources = decoder->Stored().size();
    answer.failed = decoder->Failed();
    answer.failed_count = decoder->FailedCount();
    HandoverOutcome outcome = handover(input);
    answer.ok = true;
    answer.stored = outcome.stored;
    // A missing node path is the only sign that the dialog was closed without storing.
    answer.cancelled = !outcome.stored.has_value();
    for (const auto& shown : outcome.errors) {
      answer.error += (answer.error.empty() ? "" : "\n") + shown;
    }
  } catch (const std::exception& e) {
    answer.ok = false;
    answer.error = e.what();
    if (decoder) {
      answer.failed = decoder->Failed();
      answer.failed_count = decoder->FailedCount();
    }
    store.reset();  // an unfinished clip leaves nothing in the cache
  }
  std::string text = EncodeAnswer(answer);
  bool told = WriteNativeMessage(out, text);
  // The answer is written first, and the error is logged to stderr even when the browser is gone.
  if (!answer.ok) std::fprintf(stderr, "scoop native-host: %s\n", answer.error.c_str());
  // Exit 0 needs both a clip that reached the collector and an answer the browser received.
  return answer.ok && told ? 0 : 1;
}

}  // namespace scoop::clip
