// Message boxes as GTK message dialogs.
#include <gtk/gtk.h>

#include "ui/gtk/gtk_backend.h"
#include "ui/gtk/gtk_view.h"
#include "ui/message_box.h"

namespace scoop::ui {

namespace {

GtkMessageType TypeOf(MessageIcon icon) {
  // In the order of MessageIcon: none, stop, warning, information, question.
  constexpr GtkMessageType kTypes[] = {GTK_MESSAGE_OTHER, GTK_MESSAGE_ERROR, GTK_MESSAGE_WARNING,
                                       GTK_MESSAGE_INFO, GTK_MESSAGE_QUESTION};
  return kTypes[static_cast<int>(icon)];
}

GtkButtonsType ButtonsOf(MessageButtons buttons) {
  // In the order of MessageButtons: OK, OK and cancel, yes and no.
  constexpr GtkButtonsType kButtons[] = {GTK_BUTTONS_OK, GTK_BUTTONS_OK_CANCEL, GTK_BUTTONS_YES_NO};
  return kButtons[static_cast<int>(buttons)];
}

MessageResult ResultOf(int response, MessageButtons buttons) {
  switch (response) {
    case GTK_RESPONSE_YES:
      return MessageResult::kYes;
    case GTK_RESPONSE_NO:
      return MessageResult::kNo;
    case GTK_RESPONSE_OK:
      return MessageResult::kOk;
  }
  // Closed without a button: the cancelling answer.
  return buttons == MessageButtons::kYesNo      ? MessageResult::kNo
         : buttons == MessageButtons::kOkCancel ? MessageResult::kCancel
                                                : MessageResult::kOk;
}

// A lone CR (as in "URL: x\rInfo: y") is a line break on screen.
std::string ScreenLines(std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') continue;
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      text.erase(i, 1);
    } else {
      text[i] = '\n';
    }
  }
  return text;
}

MessageResult ShowGtkMessageBox(const MessageBoxRequest& request) {
  std::string text = ScreenLines(Utf8(request.text));
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, TypeOf(request.icon),
                                             ButtonsOf(request.buttons), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), Utf8(request.caption).c_str());
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return ResultOf(response, request.buttons);
}

}  // namespace

void InstallGtkMessageBoxes() { SetMessageBoxHandler(ShowGtkMessageBox); }

}  // namespace scoop::ui
