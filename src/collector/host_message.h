// The notification that tells a running note application about the document just imported.
//
// The host's main window has the class "Tervaclume". The message is WM_COPYDATA carrying a text
// of four values, each followed by CR LF, in the ANSI code page:
//   1. the identifier of the folder that received the new node,
//   2. the title (the new node's caption),
//   3. "0" for a text-mode import, otherwise "1",
//   4. the stored content (entry names each followed by CR LF, or the page's plain text).
// cbData is the text's length + 1: the text travels with its terminating zero byte.
//
// Kept apart from the tree classes: the caller passes the selected node's kind and content and
// its parent's content as plain values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace scoop::collector {

// Window class of the note application's main window.
inline constexpr char kHostWindowClass[] = "Tervaclume";
// The folder identifier the host gives its root: used when no folder node can be named.
inline constexpr char kRootFolderId[] = "{A3D85F0C-27B4-4E19-8D6A-5C0E92F7B341}";

// What the message needs of the tree's selected node.
struct SelectedNode {
  std::string kind;
  std::string content;
  // The Content of the node's parent; none for a top-level node.
  std::optional<std::string> parent_content;
};

// Value 1: the root identifier without a selection; a selected "folder" or "systemfolder"
// (letter case counts) names itself by its Content; any other node names its parent, and a
// top-level document, which has no parent folder, names the root.
std::string TargetFolderId(const std::optional<SelectedNode>& selected);

// A title as the node's caption and the message's second value carry it: one line, every CR,
// LF and other control character (codes below 32, and 127) turned into a space. The host reads
// the first three values as lines, so a line break in a title would forge the values after it.
std::string SingleLineTitle(std::string_view title);

// The whole text of the message. The title is made a single line here as well.
std::string HostMessageText(const std::optional<SelectedNode>& selected, std::string_view title,
                            bool text_mode, std::string_view stored_content);

// Whether a host window is running.
bool HostWindowExists();

// Sends text to the host window and returns once the host has handled it, or after a few
// seconds when it does not answer; does nothing when no host window is running. The host's
// answer is ignored. Never throws for a missing or hung host.
void NotifyHost(std::string_view text);

}  // namespace scoop::collector
