/*
 * Runs modal forms without a display: the stored script is replayed step by step on the form, and
 * browser views are text-only.
 */
#include "ui/headless/headless_backend.h"

#include "browser/text_browser_view.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/form.h"

namespace scoop::ui {

bool HeadlessBackend::RunModalLoop(Form& form, const std::function<bool()>& done) {
  UserScript script;
  // Swapping empties script_, so this form uses the script up; a later modal form gets no steps
  // unless SetScript runs again.
  script.swap(script_);
  for (const ScriptStep& step : script) {
    if (done()) break;
    try {
      PerformStep(form, step);
    } catch (const std::exception& error) {
      ShowErrorBox(std::string("Script step failed: ") + error.what(), form.Owner().Title());
      break;
    }
  }
  if (!done()) form.Close();
  return false;
}

std::unique_ptr<browser::BrowserView> HeadlessBackend::CreateBrowserView() {
  return std::make_unique<browser::TextBrowserView>();
}

}  // namespace scoop::ui
