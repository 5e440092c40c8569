#include "ui/error_box.h"

#include "platform/code_page.h"
#include "ui/ansi_chars.h"
#include "ui/message_box.h"

namespace scoop::ui {

std::string ErrorBoxText(std::string_view message, int code_page) {
  std::string text(message);
  if (text.empty()) return text;
  size_t last = LastCharStart(text, code_page);
  // A multi-byte character's first byte is above every ASCII byte, so comparing that byte
  // compares the character.
  if (static_cast<unsigned char>(text[last]) > static_cast<unsigned char>('.')) text += '.';
  return text;
}

void ShowErrorBox(std::string_view message, std::string_view title) {
  ShowMessageBox({ErrorBoxText(message, platform::AnsiCodePage()), std::string(title),
                  MessageIcon::kStop, MessageButtons::kOk});
}

}  // namespace scoop::ui
