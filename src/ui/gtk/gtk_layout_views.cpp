// Views of the controls that hold others: the form's window, panels, group boxes, page controls
// with their sheets, and the splitter between aligned controls.
#include "ui/form.h"
#include "ui/group_box.h"
#include "ui/gtk/gtk_view.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/splitter.h"
#include "ui/tab_sheet.h"

namespace scoop::ui {

namespace {

// Containers whose visible children all fill them let GTK size those children.
bool ChildrenFill(const Control& control) {
  bool any = false;
  for (const Control* child : control.Children()) {
    if (!child->Visible()) continue;
    if (child->GetAlign() != Align::kClient) return false;
    any = true;
  }
  return any;
}

// A top-level window with a fixed area of the form's client size.
class FormView : public GtkViewOf<Form> {
 public:
  using GtkViewOf::GtkViewOf;

  void SyncGeometry() override {
    gtk_widget_set_size_request(Container(), model_.ClientWidth(), model_.ClientHeight());
  }

 protected:
  void BuildWidget() override {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(window), "scoop-form");
    gtk_window_set_resizable(GTK_WINDOW(window), model_.GetBorderStyle() == BorderStyle::kSizeable);
    if (model_.Position() != FormPosition::kDesigned) {
      gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    } else {
      gtk_window_move(GTK_WINDOW(window), model_.Left(), model_.Top());
    }
    GtkWidget* area = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    SetWidgets(window, nullptr, area);
  }

  void ConnectSignals() override {
    g_signal_connect(Outer(), "delete-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       Self<FormView>(data).model_.CloseBoxClicked();
                       return TRUE;  // the framework decides; the window is never destroyed here
                     }),
                     this);
  }

  void SyncKindState() override {
    gtk_window_set_title(GTK_WINDOW(Outer()), Utf8(model_.Caption()).c_str());
  }
  // The window's visibility is the form's showing, which the back end handles.
  void SyncCommonState() override { ApplyFont(); }
};

// A panel, or any plain container: a box when its children fill it, fixed positions otherwise.
template <typename Model>
class ContainerView : public GtkViewOf<Model> {
 public:
  using GtkViewOf<Model>::GtkViewOf;

 protected:
  void BuildWidget() override {
    GtkWidget* box =
        ChildrenFill(this->model_) ? gtk_box_new(GTK_ORIENTATION_VERTICAL, 0) : gtk_fixed_new();
    this->SetWidgets(box, nullptr, box);
  }
};

// A sheet is a container that also names its tab.
class TabSheetView : public ContainerView<TabSheet> {
 public:
  using ContainerView::ContainerView;

 protected:
  void SyncKindState() override {
    PageControl* owner = model_.GetPageControl();
    GtkControlView* notebook = owner != nullptr ? ViewOf(*owner) : nullptr;
    if (notebook == nullptr || gtk_widget_get_parent(Outer()) != notebook->Inner()) return;
    gtk_notebook_set_tab_label_text(GTK_NOTEBOOK(notebook->Inner()), Outer(),
                                    Utf8(model_.Caption()).c_str());
  }
};

// A frame drawn behind the children, which keep fixed positions.
class GroupBoxView : public GtkViewOf<GroupBox> {
 public:
  using GtkViewOf::GtkViewOf;

  void SyncGeometry() override {
    GtkControlView::SyncGeometry();
    gtk_widget_set_size_request(frame_, model_.Width(), model_.Height());
  }

 protected:
  void BuildWidget() override {
    GtkWidget* area = gtk_fixed_new();
    frame_ = gtk_frame_new(nullptr);
    gtk_fixed_put(GTK_FIXED(area), frame_, 0, 0);
    SetWidgets(area, nullptr, area);
  }

  void SyncKindState() override {
    std::string caption = Utf8(model_.Caption());
    gtk_frame_set_label(GTK_FRAME(frame_), caption.empty() ? nullptr : caption.c_str());
  }

 private:
  GtkWidget* frame_ = nullptr;
};

// A notebook whose pages are the sheets' widgets.
class PageControlView : public GtkViewOf<PageControl> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    GtkWidget* notebook = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(notebook), !model_.MultiLine());
    SetWidgets(notebook, notebook);
  }

  void PlaceChildren() override {
    for (TabSheet* sheet : model_.Pages()) {
      GtkControlView* view = ViewOf(*sheet);
      GtkWidget* label = gtk_label_new(Utf8(sheet->Caption()).c_str());
      gtk_notebook_append_page(GTK_NOTEBOOK(Inner()), view->Outer(), label);
      view->SyncGeometry();
    }
  }

  void ConnectSignals() override {
    // After the switch: a refused change puts the old page back from outside the signal.
    g_signal_connect(Inner(), "notify::page",
                     G_CALLBACK(+[](GObject* notebook, GParamSpec*, gpointer data) {
                       auto& view = Self<PageControlView>(data);
                       if (view.Syncing()) return;
                       int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
                       view.model_.SelectPage(page);
                     }),
                     this);
  }

  void SyncKindState() override {
    GtkNotebook* notebook = GTK_NOTEBOOK(Inner());
    bool bottom = model_.GetTabPosition() == TabPosition::kBottom;
    gtk_notebook_set_tab_pos(notebook, bottom ? GTK_POS_BOTTOM : GTK_POS_TOP);
    if (gtk_notebook_get_current_page(notebook) != model_.ActivePageIndex()) {
      gtk_notebook_set_current_page(notebook, model_.ActivePageIndex());
    }
  }
};

// A bar the user drags: across for a splitter aligned left or right, up and down for one
// aligned to the top or bottom. Each motion moves the splitter by what the pointer moved since
// the press, less what was applied already, so a move the splitter refuses is not lost.
class SplitterView : public GtkViewOf<Splitter> {
 public:
  using GtkViewOf::GtkViewOf;

 protected:
  void BuildWidget() override {
    GtkWidget* bar = gtk_event_box_new();
    gtk_widget_add_events(
        bar, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
    SetWidgets(bar, bar);
  }

  void ConnectSignals() override {
    g_signal_connect(Inner(), "realize", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                       Self<SplitterView>(data).ShowCursor();
                     }),
                     this);
    g_signal_connect(Inner(), "button-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                       if (e->button != 1) return FALSE;
                       Self<SplitterView>(data).StartDrag(e->x_root, e->y_root);
                       return TRUE;
                     }),
                     this);
    g_signal_connect(Inner(), "motion-notify-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventMotion* e, gpointer data) -> gboolean {
                       return Self<SplitterView>(data).Drag(e->x_root, e->y_root);
                     }),
                     this);
    g_signal_connect(Inner(), "button-release-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                       Self<SplitterView>(data).dragging_ = false;
                       return TRUE;
                     }),
                     this);
  }

  void SyncKindState() override { ShowCursor(); }

 private:
  bool Across() const {
    return model_.GetAlign() == Align::kLeft || model_.GetAlign() == Align::kRight;
  }

  void ShowCursor() {
    GdkWindow* window = gtk_widget_get_window(Inner());
    if (window == nullptr) return;
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(Inner()),
                                                 Across() ? "col-resize" : "row-resize");
    gdk_window_set_cursor(window, cursor);
    if (cursor != nullptr) g_object_unref(cursor);
  }

  void StartDrag(double x_root, double y_root) {
    dragging_ = true;
    drag_origin_ = static_cast<int>(Across() ? x_root : y_root);
    drag_applied_ = 0;
  }

  gboolean Drag(double x_root, double y_root) {
    if (!dragging_) return FALSE;
    int wanted = static_cast<int>(Across() ? x_root : y_root) - drag_origin_;
    drag_applied_ += model_.MoveBy(wanted - drag_applied_);
    return TRUE;
  }

  bool dragging_ = false;
  int drag_origin_ = 0;
  int drag_applied_ = 0;
};

}  // namespace

std::unique_ptr<GtkControlView> MakePlainView(Control& control, GtkBackend& backend) {
  return std::make_unique<ContainerView<Control>>(control, backend);
}

std::vector<GtkViewKind> LayoutViewKinds() {
  return {ViewKind<Form, FormView>(),
          ViewKind<GroupBox, GroupBoxView>(),
          ViewKind<PageControl, PageControlView>(),
          ViewKind<TabSheet, TabSheetView>(),
          ViewKind<Panel, ContainerView<Panel>>(),
          ViewKind<Splitter, SplitterView>()};
}

}  // namespace scoop::ui
