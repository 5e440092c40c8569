// The standard error box: the error's message, with a full stop appended when its last
// character sorts after "." (a multi-byte character counts as one character and sorts after
// it), a stop icon, one OK button, the application title as caption.
#pragma once

#include <string>
#include <string_view>

namespace scoop::ui {

// The message as the box shows it, for the given ANSI code page.
std::string ErrorBoxText(std::string_view message, int code_page);

// Shows the box through the message-box service (message_box.h).
void ShowErrorBox(std::string_view message, std::string_view title);

}  // namespace scoop::ui
