#include "ui/application.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/process.h"
#include "ui/error_box.h"
#include "ui/form.h"
#include "ui/headless/headless_backend.h"

namespace scoop::ui {

Application::Application(std::string title)
    : title_(title.empty() ? platform::ApplicationTitle() : std::move(title)) {}

Application::~Application() {
  // Forms left over (for example one whose filling failed) go with the application.
  while (!forms_.empty()) DestroyForm(forms_.back());
}

Application& Application::Default() {
  static Application application;
  return application;
}

Backend& Application::GetBackend() {
  if (!backend_) backend_ = std::make_shared<HeadlessBackend>();
  return *backend_;
}

void Application::SetBackend(std::shared_ptr<Backend> backend) { backend_ = std::move(backend); }

void Application::ProcessMessages() {
  GetBackend().ProcessMessages();
  std::vector<Form*> released;
  released.swap(released_);
  for (Form* form : released) {
    if (std::find(forms_.begin(), forms_.end(), form) != forms_.end()) DestroyForm(form);
  }
}

void Application::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const platform::EAbort&) {
    // The silent kind: the operation stops without a word.
  } catch (const std::exception& error) {
    ShowException(error);
  } catch (...) {
    shown_errors_.push_back("Unknown error");
    ShowErrorBox("Unknown error", title_);
  }
}

void Application::ShowException(const std::exception& error) {
  if (dynamic_cast<const platform::EAbort*>(&error) != nullptr) return;
  shown_errors_.push_back(error.what());
  try {
    ShowErrorBox(error.what(), title_);
  } catch (...) {
    // A box that cannot be shown must not take the program down with it.
  }
}

void Application::FormCreated(Form& form) { form.FireCreate(); }

void Application::DestroyForm(Form* form) {
  if (form == nullptr) return;
  form->FireDestroy();
  // Widgets may refer to members of a derived form (its tree, for one): they go while those
  // members still live.
  form->ReleaseViews();
  released_.erase(std::remove(released_.begin(), released_.end(), form), released_.end());
  delete form;
}

void Application::RegisterForm(Form* form) { forms_.push_back(form); }

void Application::UnregisterForm(Form* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
  released_.erase(std::remove(released_.begin(), released_.end(), form), released_.end());
}

void Application::ReleaseForm(Form* form) {
  if (std::find(released_.begin(), released_.end(), form) == released_.end()) {
    released_.push_back(form);
  }
}

}  // namespace scoop::ui
