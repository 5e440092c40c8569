// ClipStore: keeps a checked clip. Resources go into a URL cache batch, one file each, as
// their pieces arrive, so memory stays small whatever their size; the page and its links are
// kept as text. Finish publishes the batch (every cache line at once) and writes the page,
// address and link texts beside the resources. A store destroyed before Finish leaves nothing
// in the cache.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "clip/clip_decoder.h"
#include "platform/file.h"
#include "platform/url_cache_batch.h"

namespace scoop::clip {

// What the collector is handed: the four texts of AddContent.
struct CollectorInput {
  std::string html;   // UTF-8
  std::string info;   // the page's address, then every stored resource's, CR LF after each
  std::string links;  // one link address per line, CR LF after each
  std::string title;  // UTF-8
};

class ClipStore : public ClipSink {
 public:
  // Starts the cache batch; throws EOSError when the cache cannot be written.
  ClipStore();

  void Begin(const ClipPage& page) override;
  void Html(std::string_view text) override;
  void Links(std::string_view text) override;
  void ResourceBegin(const std::string& url) override;
  void ResourceData(std::string_view bytes) override;
  void ResourceEnd() override;
  void ResourceDrop() override;
  void End() override;

  // After End: publishes the cache entries and the texts, and gives the collector's input.
  // Throws EOSError when the cache cannot be written; nothing is published then.
  CollectorInput Finish(const std::vector<std::string>& stored_urls);

 private:
  void WriteText(const std::string& name, const std::string& text);

  std::unique_ptr<platform::UrlCacheBatch> batch_;
  ClipPage page_;
  std::string html_;
  std::string links_;
  platform::File file_;    // the resource being received
  std::string file_name_;  // its name in the batch
  std::string file_url_;
  int count_ = 0;
};

// A file name for the n-th resource of a clip: a number and the address's extension (lower
// case letters and digits, at most 8), so the copy keeps telling its type.
std::string ResourceFileName(int n, std::string_view url);

}  // namespace scoop::clip
