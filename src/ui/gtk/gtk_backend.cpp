#include "ui/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "browser/webkit/webkit_browser_view.h"
#include "platform/code_page.h"
#include "ui/application.h"
#include "ui/browser_host.h"
#include "ui/button.h"
#include "ui/doc_tree_adapter.h"
#include "ui/edit.h"
#include "ui/form.h"
#include "ui/group_box.h"
#include "ui/label.h"
#include "ui/memo.h"
#include "ui/message_box.h"
#include "ui/page_control.h"
#include "ui/panel.h"
#include "ui/progress_bar.h"
#include "ui/radio_button.h"
#include "ui/splitter.h"
#include "ui/tab_sheet.h"
#include "ui/tree_host.h"

// The document tree's own widget, when the tree library provides it.
#if __has_include("ui/gtk/tree_widget.h")
#include "ui/gtk/tree_widget.h"
#define SCOOP_HAS_TREE_WIDGET 1
#endif

namespace scoop::ui {

namespace {

// The CJK font that stands in for the dialog's "宋体" (SimSun).
constexpr char kCjkFont[] = "WenQuanYi Micro Hei";
// Most events one ProcessMessages call runs, so a busy engine cannot hold the caller forever.
constexpr int kMaxEventsPerPump = 10000;

// Controls packed compactly, so that the designed pixel sizes hold the controls' contents.
constexpr char kFormCss[] =
    ".scoop-form button { padding: 0 4px; min-height: 0; min-width: 0; }"
    ".scoop-form radiobutton { padding: 0; min-height: 0; }"
    ".scoop-form radiobutton radio { margin: 0 3px 0 0; min-width: 12px; min-height: 12px; }"
    ".scoop-form entry { padding: 0 3px; min-height: 0; }"
    ".scoop-form notebook tab { padding: 1px 6px; min-height: 0; }"
    ".scoop-form frame > label { margin: 0 4px; }";

std::string Utf8(std::string_view ansi) { return AnsiToUtf8(ansi); }

// CSS for a font: family list with the stand-ins, pixel size, colour.
std::string FontCss(const Font& font) {
  std::string name = Utf8(font.name);
  std::string families;
  if (name == "\xE5\xAE\x8B\xE4\xBD\x93" || name == "SimSun" || font.charset == kGb2312Charset) {
    families = std::string("\"") + kCjkFont + "\", ";
  }
  families += "\"" + name + "\", ";
  if (name == "Arial Black") families += "\"DejaVu Sans\", ";
  families += "sans-serif";
  std::string css =
      "* { font-family: " + families + "; font-size: " + std::to_string(font.height) + "px;";
  if (font.bold || name == "Arial Black") css += " font-weight: 900;";
  if (!IsSystemColor(font.color)) {
    char color[16];
    std::snprintf(color, sizeof color, "#%06X", font.color & 0xFFFFFF);
    css += std::string(" color: ") + color + ";";
  }
  return css + " }";
}

// A Pango font description for the same font ("WenQuanYi Micro Hei 12px").
std::string PangoFont(const Font& font) {
  std::string name = Utf8(font.name);
  if (name == "\xE5\xAE\x8B\xE4\xBD\x93" || name == "SimSun" || font.charset == kGb2312Charset) {
    name = kCjkFont;
  }
  return name + " " + std::to_string(font.height) + "px";
}

void ApplyCss(GtkWidget* widget, const std::string& css, GtkCssProvider** provider) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (*provider == nullptr) {
    *provider = gtk_css_provider_new();
    gtk_style_context_add_provider(context, GTK_STYLE_PROVIDER(*provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  }
  gtk_css_provider_load_from_data(*provider, css.c_str(), -1, nullptr);
}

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

class GtkControlView;
GtkControlView* ViewOf(const Control& control);

// The peer of one control. `outer` is what sits in the parent's container; `container` is
// where children go (a GtkFixed or a GtkBox), or null.
class GtkControlView : public ControlView {
 public:
  GtkControlView(Control& model, GtkBackend& backend) : model_(model), backend_(backend) {}

  ~GtkControlView() override {
    if (idle_source_ != 0) g_source_remove(idle_source_);
    if (outer_ == nullptr) return;
    // Borrowed widgets (the browser's, the tree's) belong to their own objects: they only leave
    // the window.
    if (borrowed_) {
      GtkWidget* parent = gtk_widget_get_parent(outer_);
      if (parent != nullptr) gtk_container_remove(GTK_CONTAINER(parent), outer_);
      g_object_unref(outer_);
    } else {
      gtk_widget_destroy(outer_);
    }
  }

  GtkWidget* Outer() const { return outer_; }
  GtkWidget* Container() const { return container_; }
  bool FixedContainer() const { return container_ != nullptr && GTK_IS_FIXED(container_); }

  void Build();
  void Update() override;

 private:
  void BuildWidget();
  void PlaceChildren();
  void SyncGeometry();
  void SyncState();
  void ReloadMemo();
  void ConnectSignals();

  static gboolean OnIdleReload(gpointer data) {
    auto* view = static_cast<GtkControlView*>(data);
    view->idle_source_ = 0;
    view->ReloadMemo();
    return G_SOURCE_REMOVE;
  }

  Control& model_;
  GtkBackend& backend_;
  GtkWidget* outer_ = nullptr;
  GtkWidget* inner_ = nullptr;       // the widget that takes input (entry, text view, ...)
  GtkWidget* container_ = nullptr;   // where children go
  GtkWidget* decoration_ = nullptr;  // a group box's frame
  GtkWidget* none_radio_ = nullptr;  // a group's hidden "nothing chosen" member
  GtkCssProvider* font_css_ = nullptr;
  bool borrowed_ = false;
#ifdef SCOOP_HAS_TREE_WIDGET
  std::unique_ptr<TreeWidget> tree_widget_;  // destroyed after its widget left the window
#endif
  bool syncing_ = false;
  unsigned long memo_revision_shown_ = ~0ul;
  guint idle_source_ = 0;
  int drag_origin_ = 0;
  int drag_applied_ = 0;
  bool dragging_ = false;

  friend GtkWidget* ui::WidgetOf(const Control& control);
};

GtkControlView* ViewOf(const Control& control) {
  return dynamic_cast<GtkControlView*>(control.View());
}

// ---- building

void GtkControlView::BuildWidget() {
  Control& c = model_;
  if (auto* form = dynamic_cast<Form*>(&c)) {
    outer_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_style_context_add_class(gtk_widget_get_style_context(outer_), "scoop-form");
    gtk_window_set_resizable(GTK_WINDOW(outer_), form->GetBorderStyle() == BorderStyle::kSizeable);
    if (form->Position() != FormPosition::kDesigned) {
      gtk_window_set_position(GTK_WINDOW(outer_), GTK_WIN_POS_CENTER);
    } else {
      gtk_window_move(GTK_WINDOW(outer_), form->Left(), form->Top());
    }
    container_ = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(outer_), container_);
  } else if (dynamic_cast<GroupBox*>(&c) != nullptr) {
    outer_ = gtk_fixed_new();
    decoration_ = gtk_frame_new(nullptr);
    gtk_fixed_put(GTK_FIXED(outer_), decoration_, 0, 0);
    container_ = outer_;
  } else if (dynamic_cast<Edit*>(&c) != nullptr) {
    outer_ = inner_ = gtk_entry_new();
    gtk_entry_set_width_chars(GTK_ENTRY(inner_), 1);
  } else if (dynamic_cast<Memo*>(&c) != nullptr) {
    outer_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(outer_), GTK_SHADOW_IN);
    inner_ = gtk_text_view_new();
    gtk_container_add(GTK_CONTAINER(outer_), inner_);
  } else if (auto* radio = dynamic_cast<RadioButton*>(&c)) {
    // One GTK group per parent; a hidden member stands for "none chosen".
    GtkControlView* first = nullptr;
    for (Control* sibling : c.Parent()->Children()) {
      if (sibling == &c) break;
      if (dynamic_cast<RadioButton*>(sibling) != nullptr && ViewOf(*sibling) != nullptr) {
        first = ViewOf(*sibling);
        break;
      }
    }
    if (first == nullptr) {
      none_radio_ = gtk_radio_button_new(nullptr);
      g_object_ref_sink(none_radio_);
      outer_ = inner_ = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(none_radio_),
                                                                    Utf8(radio->Caption()).c_str());
    } else {
      outer_ = inner_ = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(first->inner_),
                                                                    Utf8(radio->Caption()).c_str());
    }
  } else if (dynamic_cast<Button*>(&c) != nullptr) {
    outer_ = inner_ = gtk_button_new_with_label("");
  } else if (dynamic_cast<ProgressBar*>(&c) != nullptr) {
    outer_ = inner_ = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(inner_), TRUE);
  } else if (dynamic_cast<Label*>(&c) != nullptr) {
    outer_ = inner_ = gtk_label_new("");
    gtk_label_set_xalign(GTK_LABEL(inner_), 0);
    gtk_label_set_yalign(GTK_LABEL(inner_), 0);
  } else if (auto* pc = dynamic_cast<PageControl*>(&c)) {
    outer_ = inner_ = gtk_notebook_new();
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(inner_), !pc->MultiLine());
  } else if (dynamic_cast<TabSheet*>(&c) != nullptr || dynamic_cast<Panel*>(&c) != nullptr) {
    outer_ = container_ =
        ChildrenFill(c) ? gtk_box_new(GTK_ORIENTATION_VERTICAL, 0) : gtk_fixed_new();
  } else if (dynamic_cast<Splitter*>(&c) != nullptr) {
    outer_ = inner_ = gtk_event_box_new();
    gtk_widget_add_events(
        inner_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  } else if (auto* tree = dynamic_cast<TreeHost*>(&c)) {
    if (backend_.GetTreeWidgetFactory()) outer_ = backend_.GetTreeWidgetFactory()(*tree);
#ifdef SCOOP_HAS_TREE_WIDGET
    auto* doc_tree = dynamic_cast<DocTreeAdapter*>(tree->Tree());
    if (outer_ == nullptr && doc_tree != nullptr) {
      tree_widget_ = std::make_unique<TreeWidget>(&doc_tree->Tree(), PangoFont(c.EffectiveFont()));
      outer_ = tree_widget_->Widget();
      g_object_ref(outer_);
      borrowed_ = true;
    }
#endif
    if (outer_ == nullptr) {
      outer_ = gtk_frame_new(nullptr);
      gtk_frame_set_shadow_type(GTK_FRAME(outer_), GTK_SHADOW_IN);
    }
    inner_ = outer_;
  } else if (auto* host = dynamic_cast<BrowserHost*>(&c)) {
    auto* view = dynamic_cast<browser::WebKitBrowserView*>(&host->Browser());
    if (view != nullptr) {
      outer_ = inner_ = view->Widget();
      g_object_ref(outer_);
      borrowed_ = true;
      GtkWidget* old_parent = gtk_widget_get_parent(outer_);
      if (old_parent != nullptr) gtk_container_remove(GTK_CONTAINER(old_parent), outer_);
    } else {
      outer_ = inner_ = gtk_frame_new(nullptr);
    }
  } else {
    outer_ = container_ =
        ChildrenFill(c) ? gtk_box_new(GTK_ORIENTATION_VERTICAL, 0) : gtk_fixed_new();
  }
}

void GtkControlView::Build() {
  BuildWidget();
  ConnectSignals();
  // Children first (their widgets must exist before they are placed), then state.
  for (Control* child : model_.Children()) {
    auto view = std::make_unique<GtkControlView>(*child, backend_);
    GtkControlView* raw = view.get();
    child->SetView(std::move(view));
    raw->Build();
  }
  PlaceChildren();
  SyncGeometry();
  SyncState();
}

void GtkControlView::PlaceChildren() {
  if (auto* pc = dynamic_cast<PageControl*>(&model_)) {
    for (TabSheet* sheet : pc->Pages()) {
      GtkControlView* view = ViewOf(*sheet);
      GtkWidget* label = gtk_label_new(Utf8(sheet->Caption()).c_str());
      gtk_notebook_append_page(GTK_NOTEBOOK(inner_), view->outer_, label);
      view->SyncGeometry();
    }
    return;
  }
  if (container_ == nullptr) return;
  for (Control* child : model_.Children()) {
    GtkControlView* view = ViewOf(*child);
    if (view == nullptr || view->outer_ == nullptr) continue;
    if (GTK_IS_FIXED(container_)) {
      gtk_fixed_put(GTK_FIXED(container_), view->outer_, child->Left(), child->Top());
    } else {
      gtk_box_pack_start(GTK_BOX(container_), view->outer_, TRUE, TRUE, 0);
    }
    // Its size depends on where it now sits.
    view->SyncGeometry();
  }
}

// ---- model -> widgets

void GtkControlView::SyncGeometry() {
  Control& c = model_;
  if (auto* form = dynamic_cast<Form*>(&c)) {
    gtk_widget_set_size_request(container_, form->ClientWidth(), form->ClientHeight());
    return;
  }
  if (decoration_ != nullptr) {
    gtk_widget_set_size_request(decoration_, c.Width(), c.Height());
  }
  GtkWidget* parent = gtk_widget_get_parent(outer_);
  if (parent != nullptr && GTK_IS_FIXED(parent)) {
    gtk_fixed_move(GTK_FIXED(parent), outer_, c.Left(), c.Top());
    gtk_widget_set_size_request(outer_, c.Width(), c.Height());
  } else {
    // Filled by its container, which gives it the room.
    gtk_widget_set_size_request(outer_, -1, -1);
  }
}

void GtkControlView::SyncState() {
  Control& c = model_;
  syncing_ = true;
  std::string caption = Utf8(c.Caption());
  if (dynamic_cast<Form*>(&c) != nullptr) {
    gtk_window_set_title(GTK_WINDOW(outer_), caption.c_str());
  } else if (decoration_ != nullptr) {
    gtk_frame_set_label(GTK_FRAME(decoration_), caption.empty() ? nullptr : caption.c_str());
  } else if (auto* edit = dynamic_cast<Edit*>(&c)) {
    std::string text = Utf8(edit->Text());
    if (text != gtk_entry_get_text(GTK_ENTRY(inner_))) {
      gtk_entry_set_text(GTK_ENTRY(inner_), text.c_str());
    }
    gtk_editable_set_editable(GTK_EDITABLE(inner_), !edit->ReadOnly());
  } else if (auto* memo = dynamic_cast<Memo*>(&c)) {
    GtkTextView* tv = GTK_TEXT_VIEW(inner_);
    gtk_text_view_set_editable(tv, !memo->ReadOnly());
    gtk_text_view_set_accepts_tab(tv, memo->WantTabs());
    ScrollBars bars = memo->GetScrollBars();
    bool h = bars == ScrollBars::kHorizontal || bars == ScrollBars::kBoth;
    bool v = bars == ScrollBars::kVertical || bars == ScrollBars::kBoth;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(outer_),
                                   h ? GTK_POLICY_ALWAYS : GTK_POLICY_NEVER,
                                   v ? GTK_POLICY_ALWAYS : GTK_POLICY_AUTOMATIC);
    gtk_text_view_set_wrap_mode(tv, h || !memo->WordWrap() ? GTK_WRAP_NONE : GTK_WRAP_WORD_CHAR);
    if (memo->Revision() != memo_revision_shown_ && idle_source_ == 0) {
      // Reloading the text after every line added would be quadratic: coalesce.
      idle_source_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, OnIdleReload, this, nullptr);
    }
  } else if (auto* radio = dynamic_cast<RadioButton*>(&c)) {
    gtk_button_set_label(GTK_BUTTON(inner_), caption.c_str());
    if (radio->Checked()) {
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(inner_), TRUE);
    } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(inner_))) {
      // Unchecked without a sibling taking over: the group's hidden member does.
      GSList* group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(inner_));
      for (GSList* it = group; it != nullptr; it = it->next) {
        if (!gtk_widget_get_parent(GTK_WIDGET(it->data))) {
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(it->data), TRUE);
        }
      }
    }
  } else if (dynamic_cast<Button*>(&c) != nullptr) {
    gtk_button_set_label(GTK_BUTTON(inner_), caption.c_str());
  } else if (auto* bar = dynamic_cast<ProgressBar*>(&c)) {
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(inner_), bar->Position() / 100.0);
    std::string text = std::to_string(bar->Position()) + "%";
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(inner_), text.c_str());
  } else if (dynamic_cast<Label*>(&c) != nullptr) {
    gtk_label_set_text(GTK_LABEL(inner_), caption.c_str());
  } else if (auto* pc = dynamic_cast<PageControl*>(&c)) {
    gtk_notebook_set_tab_pos(GTK_NOTEBOOK(inner_), pc->GetTabPosition() == TabPosition::kBottom
                                                       ? GTK_POS_BOTTOM
                                                       : GTK_POS_TOP);
    if (gtk_notebook_get_current_page(GTK_NOTEBOOK(inner_)) != pc->ActivePageIndex()) {
      gtk_notebook_set_current_page(GTK_NOTEBOOK(inner_), pc->ActivePageIndex());
    }
  } else if (auto* sheet = dynamic_cast<TabSheet*>(&c)) {
    if (PageControl* owner = sheet->GetPageControl(); owner != nullptr && ViewOf(*owner)) {
      GtkWidget* notebook = ViewOf(*owner)->inner_;
      if (gtk_widget_get_parent(outer_) == notebook) {
        gtk_notebook_set_tab_label_text(GTK_NOTEBOOK(notebook), outer_, caption.c_str());
      }
    }
  } else if (auto* host = dynamic_cast<BrowserHost*>(&c); host != nullptr && !borrowed_) {
    (void)host;
  }
  if (!dynamic_cast<Form*>(&c)) {
    gtk_widget_set_visible(outer_, c.Visible());
    gtk_widget_set_sensitive(outer_, c.Enabled());
  }
  if (!c.ParentFont() || dynamic_cast<Form*>(&c) != nullptr) {
    ApplyCss(outer_, FontCss(c.EffectiveFont()), &font_css_);
    if (inner_ != nullptr && inner_ != outer_) {
      GtkCssProvider* inner_css = nullptr;
      ApplyCss(inner_, FontCss(c.EffectiveFont()), &inner_css);
      g_object_unref(inner_css);
    }
  }
  syncing_ = false;
}

void GtkControlView::ReloadMemo() {
  auto& memo = static_cast<Memo&>(model_);
  syncing_ = true;
  std::string text = Utf8(memo.Text());
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(inner_)), text.c_str(),
                           static_cast<int>(text.size()));
  memo_revision_shown_ = memo.Revision();
  syncing_ = false;
}

void GtkControlView::Update() {
  if (outer_ == nullptr) {
    // A browser view made after the form was shown: its widget takes the host's place.
    return;
  }
  SyncGeometry();
  SyncState();
}

// ---- widgets -> model

void GtkControlView::ConnectSignals() {
  Control& c = model_;
  if (dynamic_cast<Form*>(&c) != nullptr) {
    g_signal_connect(outer_, "delete-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                       static_cast<GtkControlView*>(data)->model_.OwnerForm()->CloseBoxClicked();
                       return TRUE;  // the framework decides; the window is never destroyed here
                     })),
                     this);
  } else if (dynamic_cast<Edit*>(&c) != nullptr) {
    g_signal_connect(
        inner_, "changed", G_CALLBACK((+[](GtkEditable* e, gpointer data) {
          auto* view = static_cast<GtkControlView*>(data);
          if (view->syncing_) return;
          view->syncing_ = true;
          static_cast<Edit&>(view->model_).SetText(Utf8ToAnsi(gtk_entry_get_text(GTK_ENTRY(e))));
          view->syncing_ = false;
        })),
        this);
  } else if (dynamic_cast<Memo*>(&c) != nullptr) {
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(inner_)), "changed",
                     G_CALLBACK((+[](GtkTextBuffer* buffer, gpointer data) {
                       auto* view = static_cast<GtkControlView*>(data);
                       if (view->syncing_) return;
                       GtkTextIter start, end;
                       gtk_text_buffer_get_bounds(buffer, &start, &end);
                       char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
                       std::string ansi = Utf8ToAnsi(text);
                       g_free(text);
                       view->syncing_ = true;
                       auto& memo = static_cast<Memo&>(view->model_);
                       memo.App().Guard([&] { memo.SetText(ansi); });
                       view->memo_revision_shown_ = memo.Revision();
                       view->syncing_ = false;
                     })),
                     this);
  } else if (dynamic_cast<RadioButton*>(&c) != nullptr) {
    g_signal_connect(inner_, "toggled", G_CALLBACK((+[](GtkToggleButton* b, gpointer data) {
                       auto* view = static_cast<GtkControlView*>(data);
                       if (view->syncing_ || !gtk_toggle_button_get_active(b)) return;
                       static_cast<RadioButton&>(view->model_).Click();
                     })),
                     this);
  } else if (dynamic_cast<Button*>(&c) != nullptr) {
    g_signal_connect(inner_, "clicked", G_CALLBACK((+[](GtkButton*, gpointer data) {
                       static_cast<Button&>(static_cast<GtkControlView*>(data)->model_).Click();
                     })),
                     this);
  } else if (dynamic_cast<PageControl*>(&c) != nullptr) {
    // After the switch: a refused change puts the old page back from outside the signal.
    g_signal_connect(inner_, "notify::page",
                     G_CALLBACK((+[](GObject* nb, GParamSpec*, gpointer data) {
                       auto* view = static_cast<GtkControlView*>(data);
                       if (view->syncing_) return;
                       int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(nb));
                       static_cast<PageControl&>(view->model_).SelectPage(page);
                     })),
                     this);
  } else if (dynamic_cast<Splitter*>(&c) != nullptr) {
    g_signal_connect(inner_, "realize", G_CALLBACK((+[](GtkWidget* w, gpointer) {
                       GdkCursor* cursor =
                           gdk_cursor_new_from_name(gtk_widget_get_display(w), "col-resize");
                       gdk_window_set_cursor(gtk_widget_get_window(w), cursor);
                       if (cursor != nullptr) g_object_unref(cursor);
                     })),
                     nullptr);
    g_signal_connect(inner_, "button-press-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                       auto* view = static_cast<GtkControlView*>(data);
                       if (e->button != 1) return FALSE;
                       view->dragging_ = true;
                       view->drag_origin_ = static_cast<int>(e->x_root);
                       view->drag_applied_ = 0;
                       return TRUE;
                     })),
                     this);
    g_signal_connect(inner_, "motion-notify-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventMotion* e, gpointer data) -> gboolean {
                       auto* view = static_cast<GtkControlView*>(data);
                       if (!view->dragging_) return FALSE;
                       auto& splitter = static_cast<Splitter&>(view->model_);
                       bool horizontal = splitter.GetAlign() == Align::kLeft ||
                                         splitter.GetAlign() == Align::kRight;
                       (void)horizontal;
                       int wanted = static_cast<int>(e->x_root) - view->drag_origin_;
                       view->drag_applied_ += splitter.MoveBy(wanted - view->drag_applied_);
                       return TRUE;
                     })),
                     this);
    g_signal_connect(inner_, "button-release-event",
                     G_CALLBACK((+[](GtkWidget*, GdkEventButton*, gpointer data) -> gboolean {
                       static_cast<GtkControlView*>(data)->dragging_ = false;
                       return TRUE;
                     })),
                     this);
  }
}

// Windows made insensitive while a form is modal, per modal form.
struct ModalState {
  Form* form;
  std::vector<GtkWidget*> disabled;
};
std::vector<ModalState>& ModalStack() {
  static std::vector<ModalState> stack;
  return stack;
}

}  // namespace

GtkWidget* WidgetOf(const Control& control) {
  GtkControlView* view = ViewOf(control);
  return view != nullptr ? view->outer_ : nullptr;
}

bool InitGtk() {
  static int state = -1;
  if (state < 0) {
    state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    if (state == 1) {
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, kFormCss, -1, nullptr);
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(css);
    }
  }
  return state == 1;
}

GtkBackend::GtkBackend() {}

void GtkBackend::ShowForm(Form& form) {
  if (ViewOf(form) == nullptr) {
    auto view = std::make_unique<GtkControlView>(form, *this);
    GtkControlView* raw = view.get();
    form.SetView(std::move(view));
    raw->Build();
  }
  GtkWidget* window = WidgetOf(form);
  gtk_widget_show_all(window);
  // Hidden models stay hidden after show_all.
  std::function<void(Control&)> sync = [&](Control& c) {
    if (GtkControlView* v = ViewOf(c); v != nullptr && &c != &form) {
      gtk_widget_set_visible(v->Outer(), c.Visible());
    }
    for (Control* child : c.Children()) sync(*child);
  };
  sync(form);
  gtk_window_present(GTK_WINDOW(window));
  ProcessMessages();
  // What the frame adds: the outer window less the client area.
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk != nullptr) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    int extra_w = std::max(0, frame.width - form.ClientWidth());
    int extra_h = std::max(0, frame.height - form.ClientHeight());
    form.SetFrameSize(extra_w, extra_h);
  }
}

void GtkBackend::HideForm(Form& form) {
  if (GtkWidget* window = WidgetOf(form)) gtk_widget_hide(window);
}

void GtkBackend::BeginModal(Form& form) {
  GtkWidget* window = WidgetOf(form);
  ModalState state{&form, {}};
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next) {
    auto* w = GTK_WIDGET(it->data);
    if (w == window || !gtk_widget_get_visible(w) || !gtk_widget_get_sensitive(w)) continue;
    gtk_widget_set_sensitive(w, FALSE);
    g_object_ref(w);
    state.disabled.push_back(w);
  }
  g_list_free(toplevels);
  if (window != nullptr) gtk_window_set_modal(GTK_WINDOW(window), TRUE);
  ModalStack().push_back(std::move(state));
}

void GtkBackend::EndModal(Form& form) {
  auto& stack = ModalStack();
  auto it = std::find_if(stack.begin(), stack.end(), [&](auto& s) { return s.form == &form; });
  if (it == stack.end()) return;
  for (GtkWidget* w : it->disabled) {
    gtk_widget_set_sensitive(w, TRUE);
    g_object_unref(w);
  }
  stack.erase(it);
  if (GtkWidget* window = WidgetOf(form)) gtk_window_set_modal(GTK_WINDOW(window), FALSE);
}

bool GtkBackend::RunModalLoop(Form& form, const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
  return true;
}

void GtkBackend::ProcessMessages() {
  for (int i = 0; i < kMaxEventsPerPump && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

std::unique_ptr<browser::BrowserView> GtkBackend::CreateBrowserView() {
  return std::make_unique<browser::WebKitBrowserView>();
}

void GtkBackend::FormDestroyed(Form& form) {
  EndModal(form);
  // Children's views go first: borrowed widgets leave the window before it is destroyed.
  form.DropViews();
}

// ---- message boxes

void InstallGtkMessageBoxes() {
  SetMessageBoxHandler([](const MessageBoxRequest& request) {
    GtkMessageType type = GTK_MESSAGE_OTHER;
    switch (request.icon) {
      case MessageIcon::kStop:
        type = GTK_MESSAGE_ERROR;
        break;
      case MessageIcon::kWarning:
        type = GTK_MESSAGE_WARNING;
        break;
      case MessageIcon::kInformation:
        type = GTK_MESSAGE_INFO;
        break;
      case MessageIcon::kQuestion:
        type = GTK_MESSAGE_QUESTION;
        break;
      case MessageIcon::kNone:
        break;
    }
    GtkButtonsType buttons = request.buttons == MessageButtons::kOkCancel ? GTK_BUTTONS_OK_CANCEL
                             : request.buttons == MessageButtons::kYesNo  ? GTK_BUTTONS_YES_NO
                                                                          : GTK_BUTTONS_OK;
    // A lone CR (as in "URL: x\rInfo: y") is a line break on screen.
    std::string text = Utf8(request.text);
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          text.erase(i, 1);
        } else {
          text[i] = '\n';
        }
      }
    }
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, buttons, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), Utf8(request.caption).c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    switch (response) {
      case GTK_RESPONSE_YES:
        return MessageResult::kYes;
      case GTK_RESPONSE_NO:
        return MessageResult::kNo;
      case GTK_RESPONSE_OK:
        return MessageResult::kOk;
      default:
        // Closed without a button: the cancelling answer.
        return request.buttons == MessageButtons::kYesNo      ? MessageResult::kNo
               : request.buttons == MessageButtons::kOkCancel ? MessageResult::kCancel
                                                              : MessageResult::kOk;
    }
  });
}

// ---- screenshots

bool SaveScreenshot(Form& form, const std::string& png_path) {
  GtkWidget* window = WidgetOf(form);
  if (window == nullptr || !gtk_widget_get_realized(window)) return false;
  for (int i = 0; i < 5; ++i) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(20000);
  }
  GtkWidget* client = gtk_bin_get_child(GTK_BIN(window));
  GtkAllocation area;
  gtk_widget_get_allocation(client, &area);
  cairo_surface_t* surface =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area.width, area.height);
  cairo_t* cr = cairo_create(surface);
  // The window's own pixels when it is on screen (the web view draws there), else a fresh draw.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(window), area.x, area.y,
                                               area.width, area.height);
  if (shot != nullptr) {
    gdk_cairo_set_source_pixbuf(cr, shot, 0, 0);
    cairo_paint(cr);
    g_object_unref(shot);
  } else {
    gtk_widget_draw(window, cr);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(surface, png_path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace scoop::ui
