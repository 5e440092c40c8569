// Application: owner of the forms, keeper of the back end and of the guard that runs every
// handler.
//
// Forms register with their application when made and unregister when destroyed; forms still
// registered when the application is destroyed are destroyed by it. CreateForm/DestroyForm run
// the forms' creation and destruction handlers around construction and destruction.
//
// The guard (Guard) runs a handler and shows any error that leaves it in the standard error
// box, captioned with the application title; EAbort is silent. Nothing escapes the guard.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"

namespace scoop::ui {

class Form;

class Application {
 public:
  // title: the caption of the application's message boxes; empty takes the host program's
  // (ApplicationTitle).
  explicit Application(std::string title = "");
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // The process's application, made on first use (headless back end, the host program's title).
  static Application& Default();

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // The back end in use; headless until another is set.
  Backend& GetBackend();
  void SetBackend(std::shared_ptr<Backend> backend);

  // Runs waiting events, then destroys forms released with the "free" close action.
  void ProcessMessages();

  // Runs the handler; an error that leaves it is shown (EAbort is not). Never throws.
  void Guard(const std::function<void()>& handler);
  // Shows an error the way the guard does.
  void ShowException(const std::exception& error);
  // The messages of the errors shown by the guard (ANSI), oldest first, since the last clear:
  // a caller that opens a dialog can tell its own caller what went wrong inside.
  const std::vector<std::string>& ShownErrors() const { return shown_errors_; }
  void ClearShownErrors() { shown_errors_.clear(); }

  // Makes a form owned by this application and runs its creation handler.
  template <typename T, typename... Args>
  T* CreateForm(Args&&... args) {
    T* form = new T(*this, std::forward<Args>(args)...);
    FormCreated(*form);
    return form;
  }
  // Runs the form's destruction handler and destroys it. A null form is ignored.
  void DestroyForm(Form* form);
  const std::vector<Form*>& Forms() const { return forms_; }

  // Called by forms.
  void RegisterForm(Form* form);
  void UnregisterForm(Form* form);
  // A form closed with the "free" action outside a modal loop: destroyed at the next
  // ProcessMessages (never while its own handler still runs).
  void ReleaseForm(Form* form);

 private:
  void FormCreated(Form& form);

  std::string title_;
  std::shared_ptr<Backend> backend_;
  std::vector<Form*> forms_;
  std::vector<Form*> released_;
  std::vector<std::string> shown_errors_;
};

}  // namespace scoop::ui
