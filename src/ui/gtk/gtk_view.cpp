/*
 * Implements the shared base of the GTK control views and the factory that picks one view per
 * control. BuildGtkView gets a view from MakeGtkView, where the first kind whose test matches wins
 * and a plain container is the fallback, then hands it to the control and calls Build. Build makes
 * the widgets, connects signals, builds every child recursively, places the children in the
 * container, and then syncs geometry and state. Update repeats only the last two steps once
 * widgets exist. Fonts become CSS loaded into a provider per widget, and every model text passes
 * through Utf8 on its way to the screen.
 */
#include "ui/gtk/gtk_view.h"

#include <cstdio>

#include "platform/code_page.h"

namespace scoop::ui {

namespace {

// The CJK font that stands in for the dialog's "宋体" (SimSun).
constexpr char kCjkFont[] = "WenQuanYi Micro Hei";

// Whether a font asks for the dialog's Chinese face (by name or by character set).
bool WantsCjkFont(const std::string& utf8_name, const Font& font) {
  return utf8_name == "\xE5\xAE\x8B\xE4\xBD\x93" || utf8_name == "SimSun" ||
         font.charset == kGb2312Charset;
}

// CSS for a font: family list with the stand-ins, pixel size, colour.
std::string FontCss(const Font& font) {
  std::string name = Utf8(font.name);
  std::string families;
  // A font that passes WantsCjkFont puts the substitute face first, so it is tried before the
  // model's own name; the generic family always ends the list.
  if (WantsCjkFont(name, font)) families = std::string("\"") + kCjkFont + "\", ";
  families += "\"" + name + "\", ";
  if (name == "Arial Black") families += "\"DejaVu Sans\", ";
  families += "sans-serif";
  std::string css =
      "* { font-family: " + families + "; font-size: " + std::to_string(font.height) + "px;";
  // Weight 900 is forced both for bold fonts and for that one named face, whatever its bold flag
  // says.
  if (font.bold || name == "Arial Black") css += " font-weight: 900;";
  // A system colour is left to the theme. Any other colour is masked to 24 bits and printed as six
  // hex digits, so 0x12ABCDEF becomes #ABCDEF.
  if (!IsSystemColor(font.color)) {
    char color[16];
    std::snprintf(color, sizeof color, "#%06X", font.color & 0xFFFFFF);
    css += std::string(" color: ") + color + ";";
  }
  return css + " }";
}

// Loads css into the widget's own provider, made on first use; the widget keeps it.
void ApplyCss(GtkWidget* widget, const std::string& css, GtkCssProvider** provider) {
  // Only the first call creates and attaches a provider. Later calls reload the same one, so
  // repeated font changes never pile up providers on one widget.
  if (*provider == nullptr) {
    *provider = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget),
                                   GTK_STYLE_PROVIDER(*provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // The style context holds its own reference, so dropping this one leaves *provider valid for
    // as long as the widget keeps it.
    g_object_unref(*provider);
  }
  gtk_css_provider_load_from_data(*provider, css.c_str(), -1, nullptr);
}

}  // namespace

std::string Utf8(std::string_view ansi) { return platform::AnsiToUtf8(ansi); }

std::string PangoFont(const Font& font) {
  std::string name = Utf8(font.name);
  // Unlike the CSS, a Pango description gets only the substitute face, with no fallback list.
  if (WantsCjkFont(name, font)) name = kCjkFont;
  return name + " " + std::to_string(font.height) + "px";
}

GtkControlView* ViewOf(const Control& control) {
  // This is null both when the control has no view and when its view is not a GTK view.
  return dynamic_cast<GtkControlView*>(control.View());
}

std::unique_ptr<GtkControlView> MakeGtkView(Control& control, GtkBackend& backend) {
  // The table is built once, on the first call. Because the first matching kind wins, a control
  // that matches several kinds gets the earliest, so derived model kinds must come before their
  // bases.
  static const std::vector<GtkViewKind> kinds = [] {
    std::vector<GtkViewKind> all = LayoutViewKinds();
    for (auto more : {InputViewKinds(), HostViewKinds()})
      all.insert(all.end(), more.begin(), more.end());
    return all;
  }();
  for (const GtkViewKind& kind : kinds) {
    if (kind.serves(control)) return kind.make(control, backend);
  }
  return MakePlainView(control, backend);
}

void BuildGtkView(Control& control, GtkBackend& backend) {
  std::unique_ptr<GtkControlView> view = MakeGtkView(control, backend);
  // The raw pointer is taken before ownership moves. SetView runs before Build so that the
  // parent's PlaceChildren can later find this view through ViewOf.
  GtkControlView* built = view.get();
  control.SetView(std::move(view));
  built->Build();
}

GtkControlView::~GtkControlView() { ReleaseWidget(); }

void GtkControlView::SetWidgets(GtkWidget* outer, GtkWidget* inner, GtkWidget* container) {
  outer_ = outer;
  inner_ = inner;
  container_ = container;
}

void GtkControlView::BorrowWidget(GtkWidget* widget) {
  outer_ = inner_ = widget;
  // The extra reference keeps the widget alive when it leaves its old parent; ReleaseWidget drops
  // it.
  g_object_ref(widget);
  borrowed_ = true;
  GtkWidget* old_parent = gtk_widget_get_parent(widget);
  if (old_parent != nullptr) gtk_container_remove(GTK_CONTAINER(old_parent), widget);
}

void GtkControlView::ReleaseWidget() {
  if (outer_ == nullptr) return;
  // A borrowed widget is only detached and unreferenced, so its owner's object survives. An own
  // widget is destroyed together with its children.
  if (borrowed_) {
    GtkWidget* parent = gtk_widget_get_parent(outer_);
    if (parent != nullptr) gtk_container_remove(GTK_CONTAINER(parent), outer_);
    g_object_unref(outer_);
  } else {
    gtk_widget_destroy(outer_);
  }
  // Clearing the pointers turns later Update and ReleaseWidget calls, including the destructor's,
  // into no-ops.
  outer_ = inner_ = container_ = nullptr;
}

void GtkControlView::Build() {
  BuildWidget();
  ConnectSignals();
  // Children first (their widgets must exist before they are placed), then state.
  for (Control* child : control_.Children()) BuildGtkView(*child, backend_);
  PlaceChildren();
  SyncGeometry();
  SyncState();
}

void GtkControlView::Update() {
  if (outer_ == nullptr) return;  // not built yet
  SyncGeometry();
  SyncState();
}

void GtkControlView::PlaceChildren() {
  if (container_ == nullptr) return;
  for (Control* child : control_.Children()) {
    GtkControlView* view = ViewOf(*child);
    // Children whose view or widget does not exist are skipped rather than placed.
    if (view == nullptr || view->outer_ == nullptr) continue;
    if (GTK_IS_FIXED(container_)) {
      gtk_fixed_put(GTK_FIXED(container_), view->outer_, child->Left(), child->Top());
    } else {
      // In a box every child expands and fills, which matches ChildrenFill, where all visible
      // children are client-aligned.
      gtk_box_pack_start(GTK_BOX(container_), view->outer_, TRUE, TRUE, 0);
    }
    // Its size depends on where it now sits.
    view->SyncGeometry();
  }
}

void GtkControlView::SyncGeometry() {
  GtkWidget* parent = gtk_widget_get_parent(outer_);
  // Only a GtkFixed parent honours the model's position and size. Any other parent gets -1, -1,
  // which clears the size request.
  if (parent != nullptr && GTK_IS_FIXED(parent)) {
    gtk_fixed_move(GTK_FIXED(parent), outer_, control_.Left(), control_.Top());
    gtk_widget_set_size_request(outer_, control_.Width(), control_.Height());
  } else {
    // Filled by its container, which gives it the room.
    gtk_widget_set_size_request(outer_, -1, -1);
  }
}

void GtkControlView::SyncState() {
  // Only the kind's state runs with Syncing() set; visibility, sensitivity and font are applied
  // outside that guard.
  WhileSyncing([this] { SyncKindState(); });
  SyncCommonState();
}

void GtkControlView::SyncCommonState() {
  gtk_widget_set_visible(outer_, control_.Visible());
  gtk_widget_set_sensitive(outer_, control_.Enabled());
  // A control that takes its parent's font gets no CSS of its own here.
  if (!control_.ParentFont()) ApplyFont();
}

void GtkControlView::ApplyFont() {
  std::string css = FontCss(control_.EffectiveFont());
  ApplyCss(outer_, css, &outer_css_);
  // A provider added to one widget's style context styles only that widget, so a separate inner
  // widget needs its own provider.
  if (inner_ != nullptr && inner_ != outer_) ApplyCss(inner_, css, &inner_css_);
}

}  // namespace scoop::ui
