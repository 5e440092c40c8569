// Form: a top-level window with its controls.
//
// The form's bounds are its client area (Left/Top: the designed position on screen). The outer
// size of the window, frame included, is WindowWidth()/WindowHeight(); the back end reports the
// frame's size (none without a display).
//
// Showing modally (ShowModal): the back end shows the form, OnShow runs, then the user's input
// is handled until a modal result is set (Close sets "cancel" when none is set). Ending the
// modal state runs OnCloseQuery and OnClose; the close action kNone keeps the form open. The
// form is hidden when ShowModal returns. With the action kFree the form is not reused: it may
// not be shown again, and its creator destroys it (Application::DestroyForm).
//
// Lifetime: make forms with Application::CreateForm; destroy them with
// Application::DestroyForm (or leave them to the application). A derived form's controls are
// children of the form and are destroyed with it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "ui/control.h"

namespace scoop::ui {

enum class CloseAction { kNone, kHide, kFree, kMinimize };
enum class FormPosition { kDesigned, kScreenCenter, kMainFormCenter };
enum class BorderStyle { kNone, kSingle, kSizeable, kDialog };

// Parts a form's controls may play that a caller (the scripted user) addresses without knowing
// the form's control names.
enum class FormRole {
  kTitleEdit,  // the edit holding what the form's result is called ("title=" of a script)
};

// Modal results.
inline constexpr int kMrNone = 0;
inline constexpr int kMrOk = 1;
inline constexpr int kMrCancel = 2;

class Form : public Control {
 public:
  Form(Application& owner, std::string name);
  ~Form() override;

  Application& Owner() const { return owner_; }

  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientSize(int width, int height) { SetBounds(Left(), Top(), width, height); }
  // Outer size, frame included.
  int WindowWidth() const { return Width() + frame_width_; }
  int WindowHeight() const { return Height() + frame_height_; }
  // Reported by the back end: what the frame adds to the client size.
  void SetFrameSize(int extra_width, int extra_height);

  FormPosition Position() const { return position_; }
  void SetPosition(FormPosition position) { position_ = position; }
  BorderStyle GetBorderStyle() const { return border_style_; }
  void SetBorderStyle(BorderStyle style) { border_style_ = style; }

  // Shows the form modally and returns its modal result. Throws EInvalidOperation when the form
  // is already shown or was closed with the "free" action.
  int ShowModal();
  bool Modal() const { return modal_; }
  bool Showing() const { return showing_; }

  // Closes the form: in the modal state by setting the modal result to "cancel" (when none is
  // set yet); otherwise at once, running OnCloseQuery and OnClose. Errors of the handlers reach
  // the caller.
  void Close();
  // The window's close box: Close through the guard.
  void CloseBoxClicked();

  int ModalResult() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }

  // The close action the last close ended with.
  CloseAction LastCloseAction() const { return close_action_; }

  // The control (of this form) that plays a role; null while the form names none.
  Control* RoleControl(FormRole role) const { return roles_[static_cast<size_t>(role)]; }
  void SetRoleControl(FormRole role, Control* control) {
    roles_[static_cast<size_t>(role)] = control;
  }

  // Handlers. OnCreate and OnDestroy run from Application::CreateForm/DestroyForm.
  NotifyEvent OnCreate;
  NotifyEvent OnShow;
  std::function<void(Control& sender, bool& can_close)> OnCloseQuery;
  std::function<void(Control& sender, CloseAction& action)> OnClose;
  NotifyEvent OnDestroy;

  // Runs the creation/destruction handlers once each (the application calls these).
  void FireCreate();
  void FireDestroy();
  // Takes the form off the screen for good: the back end drops every view (the application
  // does this before destroying a form).
  void ReleaseViews();
  // Runs OnResize of every control on the form (the back end calls it once the window exists).
  void FireResizeAll();

 private:
  // Runs OnCloseQuery and OnClose; returns the action (kNone: stay open).
  CloseAction CloseQueryAndClose();

  Application& owner_;
  FormPosition position_ = FormPosition::kDesigned;
  BorderStyle border_style_ = BorderStyle::kSizeable;
  int frame_width_ = 0;
  int frame_height_ = 0;
  bool modal_ = false;
  bool showing_ = false;
  bool freed_ = false;
  int modal_result_ = kMrNone;
  CloseAction close_action_ = CloseAction::kHide;
  bool created_ = false;
  bool destroyed_ = false;
  std::array<Control*, 1> roles_{};
};

}  // namespace scoop::ui
