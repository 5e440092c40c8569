// The native-messaging host: one clip per process, as the browser starts one host per
// connection. It reads the clip's messages (ClipDecoder), keeps them (ClipStore), hands the
// page to the collector and answers with one message:
//
//   {"ok":true|false, "stored":PATH|null, "cancelled":BOOL, "resources":N,
//    "failed":[{"url":U,"reason":R},...], "failedCount":N, "error":TEXT|null}
//
// "stored" is the caption path of the new tree node. A dialog closed without storing the page
// answers ok with cancelled, and with the errors it showed (joined) as "error", if any. "failed"
// lists the resources that were not kept, cut
// short (failedCount tells how many there were) so the answer stays far below what browsers
// accept. A clip refused half-way answers ok=false with the reason when the browser still
// listens, and leaves nothing in the URL cache and nothing in the box.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "clip/clip_decoder.h"
#include "clip/clip_store.h"
#include "clip/collector_handover.h"

namespace scoop::clip {

using Handover = std::function<HandoverOutcome(const CollectorInput&)>;

struct HostAnswer {
  bool ok = false;
  std::optional<std::string> stored;
  bool cancelled = false;
  size_t resources = 0;
  std::vector<FailedResource> failed;
  size_t failed_count = 0;  // failed may list fewer
  std::string error;
};

// The answer's JSON text, at most kMaxAnswerBytes long.
std::string EncodeAnswer(const HostAnswer& answer);

// Runs one clip from in to out. Returns the process's exit status: 0 when the clip reached the
// collector, 1 when it was refused or the browser went away.
int RunNativeHost(std::FILE* in, std::FILE* out, const ClipLimits& limits,
                  const Handover& handover);

}  // namespace scoop::clip
