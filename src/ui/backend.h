// Backend: what a form needs of the window system. The headless back end (headless/) has no
// widgets; the GTK back end (gtk/) builds real ones. Back ends never let an exception out of a
// toolkit callback: user actions go through the models' own entry points, which are guarded.
#pragma once

#include <functional>
#include <memory>

namespace scoop::browser {
class BrowserView;
}

namespace scoop::ui {

class Form;

class Backend {
 public:
  virtual ~Backend() = default;

  // Makes the form visible (building its views the first time). OnShow is run by the form.
  virtual void ShowForm(Form& form) = 0;
  // Hides it again.
  virtual void HideForm(Form& form) = 0;
  // Modal state: other top-level windows stop taking input while the form is modal.
  virtual void BeginModal(Form& form) {}
  virtual void EndModal(Form& form) {}
  // Handles the user's input until done() is true. Returns false when no more input can come
  // (a script has run out): the form then ends the modal state by itself.
  virtual bool RunModalLoop(Form& form, const std::function<bool()>& done) = 0;
  // Runs the events waiting now, without waiting for more.
  virtual void ProcessMessages() {}
  // The browser view used by this back end's forms.
  virtual std::unique_ptr<browser::BrowserView> CreateBrowserView() = 0;
  // The form is going away: views must be dropped.
  virtual void FormDestroyed(Form& form) {}
};

}  // namespace scoop::ui
