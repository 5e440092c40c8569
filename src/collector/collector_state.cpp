#include "collector/collector_state.h"

#include "platform/errors.h"
#include "platform/file.h"
#include "platform/guid.h"
#include "platform/temp.h"
#include "platform/text.h"

namespace scoop::collector {

namespace {

// The collector's own folder below the user's temporary directory. Page files are the user's
// pages, so the folder is private to the user (see PrivateTempSubfolder).
constexpr char kTempSubfolder[] = "Vexil";

std::string_view DropPrefixIgnoringCase(std::string_view s, std::string_view prefix) {
  if (s.size() >= prefix.size() && platform::EqualsIgnoreCase(s.substr(0, prefix.size()), prefix)) {
    s.remove_prefix(prefix.size());
  }
  return s;
}

}  // namespace

std::string CleanResourceUrl(std::string_view line) {
  line = DropPrefixIgnoringCase(line, "/");
  line = DropPrefixIgnoringCase(line, "file:///");
  line = DropPrefixIgnoringCase(line, "file://");
  return std::string(line);
}

std::string MemoText(const platform::StringList& lines) {
  std::string text;
  size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  text.reserve(size);
  for (int i = 0; i < lines.Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

std::string TempFolder() { return platform::PrivateTempSubfolder(kTempSubfolder); }

std::string FreshGuidString() {
  std::string guid = platform::NewGuidString();
  if (guid.empty())
    throw platform::EOSError("Cannot make a new GUID: the system's random source failed");
  return guid;
}

}  // namespace scoop::collector
