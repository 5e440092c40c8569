// GtkBackend: the form framework's GTK 3 back end. It builds real widgets from a form's models
// the first time the form is shown and keeps both in step: model changes move, resize and
// refill widgets; user input (typing, radio choice, tab change, button click, close box, splitter
// drag) goes through the models' own entry points, so handlers run guarded exactly as without
// a display.
//
// Geometry: every control keeps the position and size of its model (fixed positions); pages
// and other containers whose children all fill them let GTK size those children.
// Texts are ANSI in the models and UTF-8 on screen. Fonts: "宋体"/"SimSun" is shown with
// "WenQuanYi Micro Hei"; other names are asked for as written, with a sans-serif fallback.
//
// Each control kind has a small view class of its own (gtk_view.h), made by a factory keyed on
// the kind. ShowModal runs a nested main loop; while a form is modal, the thread's other visible
// top-level windows are insensitive. Everything must run on the thread that called InitGtk().
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/backend.h"
#include "ui/gtk/hosted_widget.h"

typedef struct _GtkWidget GtkWidget;

namespace scoop::ui {

class Control;
class TreeHost;

// Initialises GTK once; false when there is no display to open.
bool InitGtk();

class GtkBackend : public Backend {
 public:
  // Makes the widget of a tree control, given the Pango font its text should use ("Family
  // 12px"); null when it has none for that control's tree. A tree control without a widget shows
  // an empty frame. InstallWindowedBackend installs the document tree's (doc_tree_widget.h).
  using TreeWidgetFactory =
      std::function<std::unique_ptr<HostedWidget>(TreeHost& host, const std::string& font)>;

  // InitGtk() must have succeeded.
  GtkBackend();

  void SetTreeWidgetFactory(TreeWidgetFactory factory) { tree_factory_ = std::move(factory); }
  const TreeWidgetFactory& GetTreeWidgetFactory() const { return tree_factory_; }

  void ShowForm(Form& form) override;
  void HideForm(Form& form) override;
  void BeginModal(Form& form) override;
  void EndModal(Form& form) override;
  bool RunModalLoop(Form& form, const std::function<bool()>& done) override;
  void ProcessMessages() override;
  std::unique_ptr<browser::BrowserView> CreateBrowserView() override;
  void FormDestroyed(Form& form) override;

 private:
  TreeWidgetFactory tree_factory_;
};

// The widget that shows a control (its outermost one; the window for a form); null when the
// control has no GTK view.
GtkWidget* WidgetOf(const Control& control);

// Message boxes as GTK message dialogs (modal, centred, the caption as title). Installs itself
// with SetMessageBoxHandler; an empty call to SetMessageBoxHandler restores the headless boxes.
void InstallGtkMessageBoxes();

// Saves what the form's window shows (client area) as a PNG file at a host path. Pending events
// are run first so the window is drawn. False when the form has no window or the file cannot be
// written.
bool SaveScreenshot(Form& form, const std::string& png_path);

}  // namespace scoop::ui
