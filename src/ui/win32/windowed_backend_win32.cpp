// The Windows back end so far: message boxes are the platform's own (MessageBoxW); there is no
// windowed dialog yet, so dialogs keep the scripted user of the headless back end.
#include <windows.h>

#include "platform/code_page.h"
#include "ui/message_box.h"
#include "ui/windowed_backend.h"

namespace scoop::ui {

namespace {

UINT StyleOf(MessageIcon icon, MessageButtons buttons) {
  // In the order of MessageIcon: none, stop, warning, information, question.
  constexpr UINT kIcons[] = {0, MB_ICONSTOP, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION};
  // In the order of MessageButtons: OK, OK and cancel, yes and no.
  constexpr UINT kButtons[] = {MB_OK, MB_OKCANCEL, MB_YESNO};
  return kIcons[static_cast<int>(icon)] | kButtons[static_cast<int>(buttons)];
}

MessageResult ResultOf(int answer) {
  switch (answer) {
    case IDCANCEL:
      return MessageResult::kCancel;
    case IDYES:
      return MessageResult::kYes;
    case IDNO:
      return MessageResult::kNo;
  }
  return MessageResult::kOk;
}

MessageResult ShowPlatformMessageBox(const MessageBoxRequest& request) {
  UINT style = MB_TASKMODAL | MB_SETFOREGROUND | StyleOf(request.icon, request.buttons);
  std::u16string text = platform::AnsiToWide(request.text);
  std::u16string caption = platform::AnsiToWide(request.caption);
  return ResultOf(::MessageBoxW(nullptr, reinterpret_cast<const wchar_t*>(text.c_str()),
                                reinterpret_cast<const wchar_t*>(caption.c_str()), style));
}

}  // namespace

bool InstallWindowedBackend(Application& app) {
  SetMessageBoxHandler(ShowPlatformMessageBox);
  return false;
}

}  // namespace scoop::ui
