// GtkControlView: the GTK peer of one control, the base of one small view class per control kind
// (gtk_*_views.cpp). The base owns the widgets and does what every kind shares: building the
// children's views, placing their widgets, position and size, visibility, sensitivity, font.
// Each kind builds its own widgets, connects its own signals and shows its own state.
//
// Widgets: `outer` sits in the parent's container; `inner` takes the input (entry, text view,
// ...); `container` is where the children's widgets go (a GtkFixed or a GtkBox), or null. A
// borrowed widget (the browser's, a hosted tree's) belongs to another object: the view only takes
// it out of the window when it goes.
//
// Signals from a widget reach the model only while the view is not showing the model's state
// (Syncing() is false), so showing a change never feeds it back.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/control.h"
#include "ui/gtk/gtk_backend.h"

namespace scoop::ui {

class GtkControlView : public ControlView {
 public:
  GtkControlView(Control& control, GtkBackend& backend) : control_(control), backend_(backend) {}
  ~GtkControlView() override;
  GtkControlView(const GtkControlView&) = delete;
  GtkControlView& operator=(const GtkControlView&) = delete;

  GtkWidget* Outer() const { return outer_; }
  GtkWidget* Inner() const { return inner_; }

  // Builds the widgets, the children's views and widgets, and shows the model's state.
  void Build();
  void Update() override;
  // Moves and sizes the widget in its parent as the model says.
  virtual void SyncGeometry();

 protected:
  // Makes the kind's widgets (SetWidgets or BorrowWidget).
  virtual void BuildWidget() = 0;
  // Connects the signals that carry user input to the model.
  virtual void ConnectSignals() {}
  // Shows the kind's own state (caption, text, check ...); runs while Syncing().
  virtual void SyncKindState() {}
  // Shows visibility, sensitivity and the font; a window shows only its font.
  virtual void SyncCommonState();
  // Puts the children's widgets into the container.
  virtual void PlaceChildren();

  Control& ControlModel() const { return control_; }
  GtkBackend& Backend() const { return backend_; }
  GtkWidget* Container() const { return container_; }
  bool Syncing() const { return syncing_; }

  void SetWidgets(GtkWidget* outer, GtkWidget* inner = nullptr, GtkWidget* container = nullptr);
  // Shows the font in force on the widgets.
  void ApplyFont();
  // Takes a widget owned elsewhere as outer and inner; it leaves its old parent.
  void BorrowWidget(GtkWidget* widget);
  // Takes the widget out of the window (a borrowed one) or destroys it (an own one). Kinds that
  // own the object behind a borrowed widget call this before that object goes.
  void ReleaseWidget();
  // Runs a change of the widget that must not reach the model.
  template <typename F>
  void WhileSyncing(F change) {
    bool was = syncing_;
    syncing_ = true;
    change();
    syncing_ = was;
  }
  // A signal handler on this view: `data` is the view.
  template <typename View>
  static View& Self(void* data) {
    return *static_cast<View*>(data);
  }

 private:
  void SyncState();

  Control& control_;
  GtkBackend& backend_;
  GtkWidget* outer_ = nullptr;
  GtkWidget* inner_ = nullptr;
  GtkWidget* container_ = nullptr;
  GtkCssProvider* outer_css_ = nullptr;
  GtkCssProvider* inner_css_ = nullptr;
  bool borrowed_ = false;
  bool syncing_ = false;
};

// The base of a kind's view, with its model typed.
template <typename Model>
class GtkViewOf : public GtkControlView {
 public:
  GtkViewOf(Model& model, GtkBackend& backend) : GtkControlView(model, backend), model_(model) {}

 protected:
  Model& model_;
};

// One entry of the view factory: which controls a kind serves and how its view is made.
struct GtkViewKind {
  bool (*serves)(const Control& control);
  std::unique_ptr<GtkControlView> (*make)(Control& control, GtkBackend& backend);
};

template <typename Model, typename View>
GtkViewKind ViewKind() {
  return {[](const Control& c) { return dynamic_cast<const Model*>(&c) != nullptr; },
          [](Control& c, GtkBackend& b) -> std::unique_ptr<GtkControlView> {
            return std::make_unique<View>(static_cast<Model&>(c), b);
          }};
}

// The kinds of each file of views.
std::vector<GtkViewKind> LayoutViewKinds();  // form, panel, group box, pages, splitter
std::vector<GtkViewKind> InputViewKinds();   // edit, memo, radio button, button, label, bar
std::vector<GtkViewKind> HostViewKinds();    // tree host, browser host

// The view of a control without a kind of its own: a plain container.
std::unique_ptr<GtkControlView> MakePlainView(Control& control, GtkBackend& backend);
// The view of a control's kind (a plain container for a kind without its own).
std::unique_ptr<GtkControlView> MakeGtkView(Control& control, GtkBackend& backend);
// Gives the control the view of its kind and builds it (with its children's).
void BuildGtkView(Control& control, GtkBackend& backend);
// The GTK view of a control; null when it has none.
GtkControlView* ViewOf(const Control& control);

// Texts: ANSI in the models, UTF-8 on screen.
std::string Utf8(std::string_view ansi);
// A Pango font description for a font ("WenQuanYi Micro Hei 12px").
std::string PangoFont(const Font& font);

}  // namespace scoop::ui
