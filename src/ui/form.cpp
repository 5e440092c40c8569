/*
 * Implements a form's lifetime and modal showing. A form registers with its Application when
 * built, and when destroyed it releases its back-end views before unregistering. ShowModal shows
 * the window through the back end and runs the nested loop until a modal result is set. It then
 * asks OnCloseQuery and OnClose, and loops again while they refuse. Handlers run through the
 * application's Guard, except when Close is called directly.
 */
#include "ui/form.h"

#include "ui/application.h"
#include "ui/ui_errors.h"

namespace scoop::ui {

Form::Form(Application& owner, std::string name)
    : Control(nullptr, std::move(name)), owner_(owner) {
  owner_.RegisterForm(this);
}

Form::~Form() {
  ReleaseViews();
  owner_.UnregisterForm(this);
}

void Form::ReleaseViews() {
  // The back end is told only when it built a view or the form is on screen, so a form never shown
  // needs no back-end call.
  if (View() != nullptr || showing_) owner_.GetBackend().FormDestroyed(*this);
  DropViews();
}

void Form::SetFrameSize(int extra_width, int extra_height) {
  // Resize handlers run only when the frame size differs, e.g. reporting 0,0 for a form that has
  // no frame yet triggers nothing.
  bool changed = extra_width != frame_width_ || extra_height != frame_height_;
  frame_width_ = extra_width;
  frame_height_ = extra_height;
  if (changed) FireResizeAll();
}

int Form::ShowModal() {
  if (modal_ || showing_ || freed_) throw EInvalidOperation(kSCannotShowModal);
  Backend& backend = owner_.GetBackend();
  modal_result_ = kMrNone;
  modal_ = true;
  showing_ = true;
  Realign();
  backend.ShowForm(*this);
  // Controls that place their children by their own size do so now that the window exists.
  FireResizeAll();
  backend.BeginModal(*this);
  owner_.Guard([this] {
    if (OnShow) OnShow(*this);
  });
  while (true) {
    bool more_input = backend.RunModalLoop(*this, [this] { return modal_result_ != kMrNone; });
    // The loop can end with no result when input ran out; that counts as cancel.
    if (modal_result_ == kMrNone) modal_result_ = kMrCancel;
    CloseAction action = CloseAction::kHide;
    owner_.Guard([&] { action = CloseQueryAndClose(); });
    if (action != CloseAction::kNone || !more_input) {
      // Without further input (a script that ran out) the form closes whatever the handlers
      // say, so the caller is never left waiting.
      close_action_ = action == CloseAction::kNone ? CloseAction::kHide : action;
      break;
    }
    // A refused close clears the result, so the next pass waits for a new one.
    modal_result_ = kMrNone;
  }
  backend.EndModal(*this);
  backend.HideForm(*this);
  modal_ = false;
  showing_ = false;
  // freed_ stays set, so a later ShowModal throws.
  if (close_action_ == CloseAction::kFree) freed_ = true;
  Changed();
  return modal_result_;
}

CloseAction Form::CloseQueryAndClose() {
  bool can_close = true;
  if (OnCloseQuery) OnCloseQuery(*this, can_close);
  if (!can_close) return CloseAction::kNone;
  CloseAction action = CloseAction::kHide;
  if (OnClose) OnClose(*this, action);
  return action;
}

void Form::Close() {
  if (modal_) {
    // In the modal state Close only sets the result; ShowModal's loop sees it and runs the close
    // handlers itself.
    if (modal_result_ == kMrNone) modal_result_ = kMrCancel;
    return;
  }
  CloseAction action = CloseQueryAndClose();
  if (action == CloseAction::kNone) return;
  close_action_ = action;
  if (showing_) {
    owner_.GetBackend().HideForm(*this);
    showing_ = false;
    Changed();
  }
  if (action == CloseAction::kFree) {
    freed_ = true;
    owner_.ReleaseForm(this);
  }
}

void Form::CloseBoxClicked() {
  owner_.Guard([this] { Close(); });
}

void Form::FireCreate() {
  if (created_) return;
  created_ = true;
  owner_.Guard([this] {
    if (OnCreate) OnCreate(*this);
  });
}

void Form::FireDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  owner_.Guard([this] {
    if (OnDestroy) OnDestroy(*this);
  });
}

void Form::FireResizeAll() {
  std::function<void(Control&)> visit = [&](Control& c) {
    if (c.OnResize) owner_.Guard([&] { c.OnResize(c); });
    for (Control* child : c.Children()) visit(*child);
  };
  visit(*this);
}

}  // namespace scoop::ui
