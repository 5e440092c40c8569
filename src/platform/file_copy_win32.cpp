// Copying a range between files on Windows: no kernel copy is offered here, so the caller copies
// through its own buffers.
#include "platform/file_copy.h"

namespace scoop::platform {

KernelCopyResult KernelCopyRange(File&, int64_t, File&, int64_t, int64_t,
                                 const std::function<void(int64_t copied)>&, bool) {
  KernelCopyResult result;
  result.status = KernelCopyResult::Status::kUnsupported;
  return result;
}

// A hint only; the platform's cache reads ahead by itself on sequential reads.
void ReadAhead(File&, int64_t, int64_t) {}

// No content notes here: callers do without them.
bool WriteContentNote(File&, std::string_view, std::string_view) { return false; }
std::optional<std::string> ReadContentNote(File&, std::string_view) { return std::nullopt; }

}  // namespace scoop::platform
