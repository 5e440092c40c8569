/*
 * Receives one clip through the ClipSink calls and holds it until Finish. Page details, page text
 * and link text are appended in memory. Each resource is streamed into its own file in the URL
 * cache batch between ResourceBegin and either ResourceEnd or ResourceDrop. Finish writes the
 * page, address and link texts into the same batch and then commits it, so texts and resources are
 * published together and only after the whole clip has arrived.
 */
#include "clip/clip_store.h"

#include <cstdio>

#include "platform/errors.h"
#include "platform/text.h"

namespace scoop::clip {

namespace {

constexpr char kPageFile[] = "page.htm";
constexpr char kInfoFile[] = "info.txt";
constexpr char kLinksFile[] = "links.txt";
// Longest extension kept; an extension longer than this leaves the name as the number alone.
constexpr size_t kMaxExtension = 8;

void WriteAll(platform::File& file, std::string_view bytes) {
  // A short write is taken as a full disk and aborts the clip with EOSError.
  if (file.Write(bytes.data(), bytes.size()) != bytes.size()) {
    throw platform::EOSError("Cannot write " + file.Name() + ": the disk is full");
  }
}

// Lines split at CR, LF or CR LF, each followed by CR LF; empty lines dropped.
std::string CrLfLines(std::string_view text) {
  std::string out;
  size_t start = 0;
  // The <= visits the text after the last break once, and an empty text once. A CR LF pair yields
  // an empty piece between CR and LF, which is dropped.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty()) out.append(line).append("\r\n");
    start = end + 1;
  }
  return out;
}

}  // namespace

std::string ResourceFileName(int n, std::string_view url) {
  char number[16];
  std::snprintf(number, sizeof number, "%04d", n);
  std::string_view path = url.substr(0, url.find_first_of("?#"));
  size_t scheme = path.find("://");
  size_t slash = path.rfind('/');
  std::string ext;
  if (slash != std::string_view::npos && scheme != std::string_view::npos && slash > scheme + 2) {
    std::string_view last = path.substr(slash + 1);
    size_t dot = last.rfind('.');
    if (dot != std::string_view::npos && last.size() - dot - 1 <= kMaxExtension) {
      for (char c : last.substr(dot + 1)) {
        char lower = platform::ToLowerAscii(c);
        if (!((lower >= 'a' && lower <= 'z') || (lower >= '0' && lower <= '9'))) {
          // One character outside a-z and 0-9 drops the whole extension rather than keeping part
          // of it.
          ext.clear();
          break;
        }
        ext += lower;
      }
    }
  }
  return ext.empty() ? std::string(number) : std::string(number) + "." + ext;
}

ClipStore::ClipStore() : batch_(std::make_unique<platform::UrlCacheBatch>()) {}

void ClipStore::Begin(const ClipPage& page) { page_ = page; }

void ClipStore::Html(std::string_view text) { html_.append(text); }

void ClipStore::Links(std::string_view text) { links_.append(text); }

void ClipStore::ResourceBegin(const std::string& url) {
  // Pre-increment numbers resources from 1, keeping names unique within the batch.
  file_name_ = ResourceFileName(++count_, url);
  file_url_ = url;
  file_ = batch_->CreateFile(file_name_);
}

void ClipStore::ResourceData(std::string_view bytes) { WriteAll(file_, bytes); }

void ClipStore::ResourceEnd() {
  // The batch makes its files durable all at once when it is committed.
  file_.Close();
  batch_->Add(file_url_, file_name_);
}

void ClipStore::ResourceDrop() {
  file_.Close();
  // A dropped resource's partial file is taken out of the batch, so the commit does not publish
  // it.
  batch_->RemoveFile(file_name_);
}

void ClipStore::End() {}

void ClipStore::WriteText(const std::string& name, const std::string& text) {
  platform::File file = batch_->CreateFile(name);
  WriteAll(file, text);
}

CollectorInput ClipStore::Finish(const std::vector<std::string>& stored_urls) {
  CollectorInput input;
  input.html = std::move(html_);
  input.title = page_.title;
  input.info = page_.url + "\r\n";
  for (const auto& url : stored_urls) input.info += url + "\r\n";
  input.links = CrLfLines(links_);
  // The texts go into the batch before Commit, so they are published in the same step as the
  // resources.
  WriteText(kPageFile, input.html);
  WriteText(kInfoFile, input.info);
  WriteText(kLinksFile, input.links);
  batch_->Commit();
  return input;
}

}  // namespace scoop::clip
