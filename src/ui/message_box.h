// Message boxes. The core asks for a box through ShowMessageBox; a back end shows it. Without a
// back end installed (headless mode), the box is printed to stderr as "caption: text" and
// recorded in a log that tests read, and the answer is the box's first button.
//
// The GUI back end installs itself with SetMessageBoxHandler at start-up.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace scoop::ui {

// Back ends map these to their toolkit's terms with tables in this order: new values go last.
enum class MessageIcon { kNone, kStop, kWarning, kInformation, kQuestion };
enum class MessageButtons { kOk, kOkCancel, kYesNo };
enum class MessageResult { kOk, kCancel, kYes, kNo };

struct MessageBoxRequest {
  std::string text;     // ANSI
  std::string caption;  // ANSI
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
};

using MessageBoxHandler = std::function<MessageResult(const MessageBoxRequest&)>;

MessageResult ShowMessageBox(const MessageBoxRequest& request);
inline MessageResult ShowMessageBox(std::string text, std::string caption,
                                    MessageIcon icon = MessageIcon::kNone) {
  return ShowMessageBox({std::move(text), std::move(caption), icon, MessageButtons::kOk});
}

// Installs a back end; an empty handler restores the headless one.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Boxes shown by the headless back end since the log was last cleared (tests read this).
std::vector<MessageBoxRequest> MessageBoxLog();
void ClearMessageBoxLog();

}  // namespace scoop::ui
