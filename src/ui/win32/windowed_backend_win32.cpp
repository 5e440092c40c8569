// The Windows back end so far: message boxes are the platform's own (MessageBoxW); there is no
// windowed dialog yet, so dialogs keep the scripted user of the headless back end.
#include <windows.h>

#include "platform/code_page.h"
#include "ui/message_box.h"
#include "ui/windowed_backend.h"

namespace scoop::ui {

namespace {

MessageResult ShowPlatformMessageBox(const MessageBoxRequest& request) {
  UINT style = MB_TASKMODAL | MB_SETFOREGROUND;
  switch (request.icon) {
    case MessageIcon::kStop:
      style |= MB_ICONSTOP;
      break;
    case MessageIcon::kWarning:
      style |= MB_ICONWARNING;
      break;
    case MessageIcon::kInformation:
      style |= MB_ICONINFORMATION;
      break;
    case MessageIcon::kQuestion:
      style |= MB_ICONQUESTION;
      break;
    case MessageIcon::kNone:
      break;
  }
  switch (request.buttons) {
    case MessageButtons::kOk:
      style |= MB_OK;
      break;
    case MessageButtons::kOkCancel:
      style |= MB_OKCANCEL;
      break;
    case MessageButtons::kYesNo:
      style |= MB_YESNO;
      break;
  }
  std::u16string text = AnsiToWide(request.text);
  std::u16string caption = AnsiToWide(request.caption);
  int answer = ::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                             reinterpret_cast<const wchar_t*>(caption.c_str()), style);
  switch (answer) {
    case IDCANCEL:
      return MessageResult::kCancel;
    case IDYES:
      return MessageResult::kYes;
    case IDNO:
      return MessageResult::kNo;
    default:
      return MessageResult::kOk;
  }
}

}  // namespace

bool InstallWindowedBackend(Application& app) {
  SetMessageBoxHandler(ShowPlatformMessageBox);
  return false;
}

}  // namespace scoop::ui
