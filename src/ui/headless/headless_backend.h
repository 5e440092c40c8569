// HeadlessBackend: forms without a display. ShowModal runs OnShow, then the scripted user's
// steps (SetScript), and closes the form as "cancel" when the script ends without closing it.
// A step that cannot be carried out (no such control, no such node) stops the script; it is
// reported like an error box (stderr and the message-box log) with the text
// "Script step failed: <message>", and the form closes as "cancel".
//
// The script is used by the next modal form only. Message boxes keep the headless service of
// message_box.h. Browser views are text views.
#pragma once

#include "ui/backend.h"
#include "ui/headless/user_script.h"

namespace scoop::ui {

class HeadlessBackend : public Backend {
 public:
  HeadlessBackend() = default;
  explicit HeadlessBackend(UserScript script) : script_(std::move(script)) {}

  void SetScript(UserScript script) { script_ = std::move(script); }

  void ShowForm(Form& form) override {}
  void HideForm(Form& form) override {}
  bool RunModalLoop(Form& form, const std::function<bool()>& done) override;
  std::unique_ptr<browser::BrowserView> CreateBrowserView() override;

 private:
  UserScript script_;
};

}  // namespace scoop::ui
