#include "server/collector_entry.h"

#include <memory>

#include "collector/collector_session.h"
#include "platform/environment.h"
#include "ui/application.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/user_script.h"
#include "ui/windowed_backend.h"

namespace scoop::server {

namespace {

// The library's application object: the owner of every dialog. Its back end is chosen once,
// at the first dialog: the windowed one when a display can be opened and SCOOP_HEADLESS is not set,
// otherwise the headless back end, whose scripted user comes from SCOOP_SCRIPT (see
// ui/headless/user_script.h for its form).
ui::Application& CollectorApplication() {
  ui::Application& app = ui::Application::Default();
  static const bool configured = [&app] {
    auto headless = platform::GetEnvironmentVariableA("SCOOP_HEADLESS");
    bool windowed = !headless || headless->empty() || *headless == "0";
    if (!windowed || !ui::InstallWindowedBackend(app)) {
      app.SetBackend(std::make_shared<ui::HeadlessBackend>());
    }
    return true;
  }();
  (void)configured;
  return app;
}

}  // namespace

void RunCollector(const std::string& html, const std::string& info, const std::string& links,
                  const std::string& title) {
  ui::Application& app = CollectorApplication();
  // A headless run takes its scripted user afresh for every dialog.
  if (auto* headless = dynamic_cast<ui::HeadlessBackend*>(&app.GetBackend())) {
    headless->SetScript(
        ui::ParseUserScript(platform::GetEnvironmentVariableA("SCOOP_SCRIPT").value_or("")));
  }
  collector::RunCollectorDialog(app, html, info, links, title);
}

}  // namespace scoop::server
