/*
 * Builds the notification text for a running host window and sends it. HostMessageText joins four
 * values in the order the host reads them: TargetFolderId picks the folder, SingleLineTitle
 * flattens the title, then the mode flag and the stored content. NotifyHost finds the host window
 * itself, so the text can be built whether or not a host is running.
 */
#include "collector/host_message.h"

#include <cstring>
#include <vector>

#include "platform/string_list.h"
#include "platform/window_messages.h"

namespace scoop::collector {

namespace {

constexpr char kFolderKind[] = "folder";
constexpr char kSystemFolderKind[] = "systemfolder";
constexpr char kTextMode[] = "0";
constexpr char kArchiveMode[] = "1";
// How long the import waits for the host to take the notification. The page is stored by then
// either way; a host that hangs must not hold the dialog.
constexpr platform::UINT kHostReplyTimeoutMs = 5000;

}  // namespace

std::string TargetFolderId(const std::optional<SelectedNode>& selected) {
  if (!selected) return kRootFolderId;
  // Kinds compare exactly, so a node of kind "Folder" is treated as a document and names its
  // parent.
  if (selected->kind == kFolderKind || selected->kind == kSystemFolderKind) {
    return selected->content;
  }
  return selected->parent_content ? *selected->parent_content : std::string(kRootFolderId);
}

std::string SingleLineTitle(std::string_view title) {
  std::string line(title);
  for (char& c : line) {
    // Bytes from 128 up are kept, so multibyte characters survive; only ASCII controls become
    // spaces.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return line;
}

std::string HostMessageText(const std::optional<SelectedNode>& selected, std::string_view title,
                            bool text_mode, std::string_view stored_content) {
  platform::StringList values;
  values.Add(TargetFolderId(selected));
  values.Add(SingleLineTitle(title));
  values.Add(text_mode ? kTextMode : kArchiveMode);
  values.Add(std::string(stored_content));
  return values.Text();
}

bool HostWindowExists() { return platform::FindWindowA(kHostWindowClass, nullptr) != nullptr; }

void NotifyHost(std::string_view text) {
  platform::HWND host = platform::FindWindowA(kHostWindowClass, nullptr);
  if (host == nullptr) return;
  // The copy adds the terminating zero that cbData counts: "ab" travels as 3 bytes.
  std::vector<char> copy(text.size() + 1);
  std::memcpy(copy.data(), text.data(), text.size());
  copy[text.size()] = '\0';
  platform::COPYDATASTRUCT cds{0, static_cast<uint32_t>(copy.size()), copy.data()};
  // SMTO_ABORTIFHUNG returns at once for a hung host instead of waiting out the timeout.
  platform::SendMessageTimeoutA(host, platform::WM_COPYDATA, 0,
                                reinterpret_cast<platform::LPARAM>(&cds),
                                platform::SMTO_ABORTIFHUNG, kHostReplyTimeoutMs, nullptr);
}

}  // namespace scoop::collector
