#include "server/collector_entry.h"

#include <memory>

#include "collector/collector_session.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "ui/application.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/user_script.h"

namespace scoop {

namespace {

// GTK and WebKit start threads and register types as soon as they are loaded and cannot be
// unloaded safely; this library links them, so it keeps them (and what they use) for the life
// of the process, which leaves the library itself free to be unloaded.
const bool kToolkitPinned =
    PinLoadedModule("libwebkit2gtk-4.1.so.0") && PinLoadedModule("libgtk-3.so.0");

// The library's application object: the owner of every dialog. Its back end is chosen once,
// at the first dialog: GTK windows when a display can be opened and SCOOP_HEADLESS is not set,
// otherwise the headless back end, whose scripted user comes from SCOOP_SCRIPT (see
// ui/headless/user_script.h for its form).
ui::Application& CollectorApplication() {
  (void)kToolkitPinned;
  ui::Application& app = ui::Application::Default();
  static const bool configured = [&app] {
    auto headless = GetEnvironmentVariableA("SCOOP_HEADLESS");
    if ((!headless || headless->empty() || *headless == "0") && DisplayAvailable() &&
        ui::InitGtk()) {
      // GTK and WebKit cannot be unloaded once started, so neither may this library be.
      PinModuleContaining(reinterpret_cast<const void*>(&RunCollector));
      app.SetBackend(std::make_shared<ui::GtkBackend>());
      ui::InstallGtkMessageBoxes();
    } else {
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
    headless->SetScript(ui::ParseUserScript(GetEnvironmentVariableA("SCOOP_SCRIPT").value_or("")));
  }
  RunCollectorDialog(app, html, info, links, title);
}

}  // namespace scoop
