#include "platform/environment.h"
#include "platform/process.h"
#include "ui/gtk/doc_tree_widget.h"
#include "ui/gtk/gtk_backend.h"
#include "ui/windowed_backend.h"

namespace scoop::ui {

namespace {

// GTK and WebKit start threads and register types as soon as they are loaded and cannot be
// unloaded safely; a library that links them keeps them (and what they use) for the life of the
// process, which leaves the library itself free to be unloaded.
const bool kToolkitPinned = platform::PinLoadedModule("libwebkit2gtk-4.1.so.0") &&
                            platform::PinLoadedModule("libgtk-3.so.0");

}  // namespace

bool InstallWindowedBackend(Application& app) {
  (void)kToolkitPinned;
  if (!platform::DisplayAvailable() || !InitGtk()) return false;
  // GTK and WebKit cannot be unloaded once started, so neither may the module that started them.
  platform::PinModuleContaining(reinterpret_cast<const void*>(&InstallWindowedBackend));
  auto backend = std::make_shared<GtkBackend>();
  backend->SetTreeWidgetFactory(DocTreeWidgetFactory());
  app.SetBackend(std::move(backend));
  InstallGtkMessageBoxes();
  return true;
}

}  // namespace scoop::ui
