// Views of the places where other libraries' widgets sit: the tree control (its widget comes
// from the back end's tree-widget factory) and the browser preview (the WebKit view's widget).
#include "browser/webkit/webkit_browser_view.h"
#include "ui/browser_host.h"
#include "ui/gtk/gtk_view.h"
#include "ui/gtk/hosted_widget.h"
#include "ui/tree_host.h"

namespace scoop::ui {

namespace {

// A sunken frame standing in for a widget nobody provides.
GtkWidget* EmptyFrame() {
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
  return frame;
}

class TreeHostView : public GtkViewOf<TreeHost> {
 public:
  using GtkViewOf::GtkViewOf;
  // The hosted widget leaves the window before its owner destroys it.
  ~TreeHostView() override { ReleaseWidget(); }

 protected:
  void BuildWidget() override {
    const GtkBackend::TreeWidgetFactory& factory = Backend().GetTreeWidgetFactory();
    if (factory) hosted_ = factory(model_, PangoFont(model_.EffectiveFont()));
    if (hosted_ != nullptr) {
      BorrowWidget(hosted_->Widget());
    } else {
      GtkWidget* frame = EmptyFrame();
      SetWidgets(frame, frame);
    }
  }

 private:
  std::unique_ptr<HostedWidget> hosted_;
};

class BrowserHostView : public GtkViewOf<BrowserHost> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    auto* view = dynamic_cast<browser::WebKitBrowserView*>(&model_.Browser());
    if (view != nullptr) {
      BorrowWidget(view->Widget());
    } else {
      GtkWidget* frame = gtk_frame_new(nullptr);
      SetWidgets(frame, frame);
    }
  }
};

}  // namespace

std::vector<GtkViewKind> HostViewKinds() {
  return {ViewKind<TreeHost, TreeHostView>(), ViewKind<BrowserHost, BrowserHostView>()};
}

}  // namespace scoop::ui
