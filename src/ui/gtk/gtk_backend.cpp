/*
 * Implements the GTK back end's form handling. ShowForm builds the form's widgets on first show,
 * shows them with visibility matching the models, and records the frame size. BeginModal and
 * EndModal disable and restore the other visible top-level windows, through a stack holding one
 * entry per modal form. RunModalLoop and ProcessMessages pump the GLib main context.
 * SaveScreenshot writes a form's client area as a PNG file.
 */
#include "ui/gtk/gtk_backend.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "browser/webkit/webkit_browser_view.h"
#include "ui/form.h"
#include "ui/gtk/gtk_view.h"

namespace scoop::ui {

namespace {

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

// Windows made insensitive while a form is modal, per modal form.
struct ModalState {
  Form* form;
  std::vector<GtkWidget*> disabled;
};
// A function-local static, so the stack exists on first use; nested modal forms each push their
// own entry.
std::vector<ModalState>& ModalStack() {
  static std::vector<ModalState> stack;
  return stack;
}

}  // namespace

GtkWidget* WidgetOf(const Control& control) {
  GtkControlView* view = ViewOf(control);
  return view != nullptr ? view->Outer() : nullptr;
}

bool InitGtk() {
  // -1 means not tried yet; the first gtk_init_check result is kept, so later calls neither retry
  // nor load the CSS again.
  static int state = -1;
  if (state < 0) {
    state = gtk_init_check(nullptr, nullptr) ? 1 : 0;
    if (state == 1) {
      GtkCssProvider* css = gtk_css_provider_new();
      gtk_css_provider_load_from_data(css, kFormCss, -1, nullptr);
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      // The screen holds its own reference to the provider, so this one can be dropped.
      g_object_unref(css);
    }
  }
  return state == 1;
}

GtkBackend::GtkBackend() {}

void GtkBackend::ShowForm(Form& form) {
  if (ViewOf(form) == nullptr) BuildGtkView(form, *this);
  GtkWidget* window = WidgetOf(form);
  gtk_widget_show_all(window);
  // Hidden models stay hidden after show_all.
  std::function<void(Control&)> sync = [&](Control& c) {
    // The form itself is skipped: its window must stay shown.
    if (GtkControlView* v = ViewOf(c); v != nullptr && &c != &form) {
      gtk_widget_set_visible(v->Outer(), c.Visible());
    }
    for (Control* child : c.Children()) sync(*child);
  };
  sync(form);
  gtk_window_present(GTK_WINDOW(window));
  // Events are pumped so the window is mapped before its frame extents are read.
  ProcessMessages();
  // What the frame adds: the outer window less the client area.
  GdkWindow* gdk = gtk_widget_get_window(window);
  if (gdk != nullptr) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    // E.g. a 400x300 client in a 410x330 frame gives 10 and 30; negative results clamp to 0.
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
    // Only windows this call disables are recorded, so EndModal never re-enables one disabled by
    // someone else, such as an outer modal form.
    if (w == window || !gtk_widget_get_visible(w) || !gtk_widget_get_sensitive(w)) continue;
    gtk_widget_set_sensitive(w, FALSE);
    // The reference keeps the widget alive until EndModal re-enables it.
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
  // A form not on the stack is left alone, so FormDestroyed may call this whether or not the form
  // was modal.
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
  // Runs pending events without blocking, stopping at kMaxEventsPerPump or when none is pending.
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

// ---- screenshots

bool SaveScreenshot(Form& form, const std::string& png_path) {
  GtkWidget* window = WidgetOf(form);
  if (window == nullptr || !gtk_widget_get_realized(window)) return false;
  // Five rounds of draining events with 20 ms pauses give the window time to draw before capture.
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
  // The result reflects only whether cairo wrote the PNG file.
  bool ok = cairo_surface_write_to_png(surface, png_path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace scoop::ui
