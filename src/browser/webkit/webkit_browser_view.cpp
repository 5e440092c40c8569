#include "browser/webkit/webkit_browser_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <thread>

#include "browser/webkit/drive_scheme_handler.h"
#include "platform/code_page.h"

namespace scoop::browser {

// A text read-back in flight. The engine's callback may come after the wait gave up, so the
// record is shared between the waiter and the callback and freed by whichever finishes last.
struct TextRequest {
  int references = 2;
  bool done = false;
  bool is_string = false;  // the value was a string (null, e.g. no body, is not)
  std::string text;
  std::string error;
  void Release() {
    if (--references == 0) delete this;
  }
};

struct WebKitBrowserView::Engine {
  GtkWidget* widget = nullptr;  // a WebKitWebView, one reference held here
  bool committed = false;       // a document is shown
  int loads_requested = 0;      // loads asked of the engine
  int loads_started = 0;        // loads the engine has begun
  GCancellable* cancellable = nullptr;

  WebKitWebView* View() const { return WEBKIT_WEB_VIEW(widget); }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    if (event == WEBKIT_LOAD_STARTED && engine->loads_started < engine->loads_requested) {
      ++engine->loads_started;
    }
    if (event == WEBKIT_LOAD_COMMITTED) engine->committed = true;
  }
};

std::string CharsetForCodePage(int code_page) {
  switch (code_page) {
    case 65001:
      return "UTF-8";
    case 936:
      return "GBK";
    case 950:
      return "Big5";
    case 932:
      return "Shift_JIS";
    case 949:
      return "EUC-KR";
    case 20866:
      return "KOI8-R";
    case 28591:
      return "ISO-8859-1";
    default:
      return "windows-" + std::to_string(code_page);
  }
}

WebKitBrowserView::WebKitBrowserView() : engine_(std::make_unique<Engine>()) {
  engine_->widget = webkit_web_view_new();
  g_object_ref_sink(engine_->widget);
  engine_->cancellable = g_cancellable_new();
  // Local pictures of the page are drive paths; the view's context serves them.
  DriveSchemeHandler::Register(webkit_web_view_get_context(engine_->View()));
  g_signal_connect(engine_->widget, "load-changed", G_CALLBACK(Engine::OnLoadChanged),
                   engine_.get());
  WebKitSettings* settings = webkit_web_view_get_settings(engine_->View());
  webkit_settings_set_default_charset(settings, CharsetForCodePage(AnsiCodePage()).c_str());
  // The view's own read-back runs script in the page whatever the page may do.
  webkit_settings_set_enable_javascript(settings, TRUE);
  OptionsChanged();
}

WebKitBrowserView::~WebKitBrowserView() {
  // Scripts of the page stop before anything is torn down.
  SetDownloadOptions(kDlctlNoScripts);
  g_cancellable_cancel(engine_->cancellable);
  g_signal_handlers_disconnect_by_data(engine_->widget, engine_.get());
  webkit_web_view_stop_loading(engine_->View());
  gtk_widget_destroy(engine_->widget);
  g_object_unref(engine_->widget);
  g_object_unref(engine_->cancellable);
}

GtkWidget* WebKitBrowserView::Widget() const { return engine_->widget; }

bool WebKitBrowserView::HasDocument() const { return engine_->committed; }

int WebKitBrowserView::ReadyState() const {
  bool pending = engine_->loads_started < engine_->loads_requested;
  if (pending || webkit_web_view_is_loading(engine_->View())) return 3;  // interactive
  return engine_->committed ? kReadyStateComplete : 0;
}

std::string WebKitBrowserView::Uri() const {
  const char* uri = webkit_web_view_get_uri(engine_->View());
  return uri != nullptr ? uri : "";
}

int32_t WebKitBrowserView::Navigate(std::string_view address, std::string* description) {
  std::string uri = AnsiToUtf8(address);
  ++engine_->loads_requested;
  webkit_web_view_load_uri(engine_->View(), uri.c_str());
  return kSOk;
}

int32_t WebKitBrowserView::Load(std::string_view content, std::string* description) {
  ++engine_->loads_requested;
  if (content.empty()) {
    // The engine starts no load for zero bytes; an empty document is what was asked for.
    webkit_web_view_load_html(engine_->View(), "", nullptr);
    return kSOk;
  }
  // One in-memory copy of the bytes goes to the engine, decoded by the page's own declaration
  // when it has one, else by the ANSI code page.
  std::string charset = DeclaredCharset(content);
  if (charset.empty()) charset = CharsetForCodePage(AnsiCodePage());
  GBytes* bytes = g_bytes_new(content.data(), content.size());
  webkit_web_view_load_bytes(engine_->View(), bytes, "text/html", charset.c_str(), nullptr);
  g_bytes_unref(bytes);
  return kSOk;
}

bool WebKitBrowserView::PumpOnce() { return g_main_context_iteration(nullptr, FALSE); }

namespace {

void OnTextRead(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<TextRequest*>(data);
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    request->error = error != nullptr && error->message != nullptr ? error->message : "";
    if (request->error.empty()) request->error = "Script failed";
    if (error != nullptr) g_error_free(error);
  } else {
    if (jsc_value_is_string(value)) {
      char* text = jsc_value_to_string(value);
      request->text = text != nullptr ? text : "";
      g_free(text);
      request->is_string = true;
    }
    g_object_unref(value);
  }
  request->done = true;
  request->Release();
}

// Reads the body's rendered text; null when the document has no body.
constexpr char kBodyTextScript[] =
    "(function(){var b=document.body;return b?String(b.outerText):null;})()";

}  // namespace

int32_t WebKitBrowserView::RunScript(std::string_view script, std::string* text, bool* is_string,
                                     std::string* description) {
  auto* request = new TextRequest;
  webkit_web_view_evaluate_javascript(engine_->View(), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr,
                                      engine_->cancellable, OnTextRead, request);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs());
  while (!request->done && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  int32_t status = kSOk;
  if (!request->done) {
    *description = "The page did not give its text in time";
    status = kEFail;
  } else if (!request->error.empty()) {
    *description = request->error;
    status = kEFail;
  } else {
    *text = std::move(request->text);
    *is_string = request->is_string;
  }
  request->Release();
  return status;
}

int32_t WebKitBrowserView::ReadBodyText(std::string* utf8_text, bool* has_body,
                                        std::string* description) {
  return RunScript(kBodyTextScript, utf8_text, has_body, description);
}

std::optional<std::string> WebKitBrowserView::EvaluateScript(std::string_view script) {
  WaitUntilComplete();
  std::string text;
  bool is_string = false;
  std::string description;
  int32_t status = RunScript(script, &text, &is_string, &description);
  if (status != kSOk) RaiseOleError(status, description);
  if (!is_string) return std::nullopt;
  return text;
}

void WebKitBrowserView::OptionsChanged() {
  if (!engine_ || engine_->widget == nullptr) return;
  WebKitSettings* settings = webkit_web_view_get_settings(engine_->View());
  uint32_t options = DownloadOptions();
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_auto_load_images(settings, (options & kDlctlDlImages) != 0);
  G_GNUC_END_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_media(settings, (options & (kDlctlVideos | kDlctlBgSounds)) != 0);
  webkit_settings_set_enable_javascript_markup(settings, (options & kDlctlNoScripts) == 0);
}

}  // namespace scoop::browser
