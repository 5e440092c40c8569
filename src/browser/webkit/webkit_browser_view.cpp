#include "browser/webkit/webkit_browser_view.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <deque>
#include <thread>

#include "browser/webkit/preview_context.h"
#include "browser/webkit/preview_protocol.h"
#include "browser/webkit/served_file_scheme.h"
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
  // Navigations this view asked for, by address, not yet decided: the only ones allowed.
  std::deque<std::string> own_navigations;
  // The local files the page may reach, and whether the extension holds the current list.
  ServedFileTable served_files;
  bool served_addresses_sent = false;
  // Why the view cannot be locked down, when it cannot; it then renders nothing.
  std::string lockdown_failure;

  WebKitWebView* View() const { return WEBKIT_WEB_VIEW(widget); }

  // Every navigation the page or the user starts is refused: the preview shows the page it was
  // given and nothing else. New windows are refused too.
  static gboolean OnDecidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      std::string address = uri != nullptr ? uri : "";
      // Ours are decided in the order they were asked for; one the engine never decided (it
      // dropped it for a later one) goes with the first decided after it.
      auto& own = engine->own_navigations;
      for (auto it = own.begin(); it != own.end(); ++it) {
        if (AddressKey(*it) == AddressKey(address)) {
          own.erase(own.begin(), it + 1);
          webkit_policy_decision_use(decision);
          return TRUE;
        }
      }
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* engine = static_cast<Engine*>(data);
    if (event == WEBKIT_LOAD_STARTED && engine->loads_started < engine->loads_requested) {
      ++engine->loads_started;
    }
    if (event == WEBKIT_LOAD_COMMITTED) engine->committed = true;
    // Once every load asked for has begun and the last one is done, none of ours is left to
    // decide: an address still listed belongs to a navigation the engine dropped, and must not
    // let the page navigate there later.
    if (event == WEBKIT_LOAD_FINISHED && engine->loads_started == engine->loads_requested) {
      engine->own_navigations.clear();
    }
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

namespace {

// Engine features that open connections ahead of any load the page shows.
constexpr const char* kDisabledFeatures[] = {"LinkPreconnect",  "LinkPreconnectEarlyHints",
                                             "LinkDNSPrefetch", "LinkPrefetch",
                                             "LinkPreload",     "BeaconAPI"};

void DisableFeatures(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* name : kDisabledFeatures) {
      if (g_strcmp0(webkit_feature_get_identifier(feature), name) == 0) {
        webkit_settings_set_feature_enabled(settings, feature, FALSE);
      }
    }
  }
  webkit_feature_list_unref(features);
}

}  // namespace

WebKitBrowserView::WebKitBrowserView() : engine_(std::make_unique<Engine>()) {
  engine_->widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", PreviewWebContext(), nullptr));
  g_object_ref_sink(engine_->widget);
  engine_->cancellable = g_cancellable_new();
  engine_->served_files.AttachTo(engine_->View());
  WebKitUserContentFilter* filter = PreviewNetworkFilter(WaitLimitMs(), &engine_->lockdown_failure);
  if (filter != nullptr) {
    webkit_user_content_manager_add_filter(
        webkit_web_view_get_user_content_manager(engine_->View()), filter);
  }
  g_signal_connect(engine_->widget, "load-changed", G_CALLBACK(Engine::OnLoadChanged),
                   engine_.get());
  g_signal_connect(engine_->widget, "decide-policy", G_CALLBACK(Engine::OnDecidePolicy),
                   engine_.get());
  WebKitSettings* settings = webkit_web_view_get_settings(engine_->View());
  webkit_settings_set_default_charset(settings,
                                      CharsetForCodePage(platform::AnsiCodePage()).c_str());
  // The page's scripts never run (no script element, handler attribute or javascript: address);
  // the view's own read-back still does.
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  // Nothing of the page is kept; no other document or device is reached.
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_offline_web_application_cache(settings, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_top_navigation_to_data_urls(settings, FALSE);
  webkit_settings_set_allow_modal_dialogs(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  DisableFeatures(settings);
  OptionsChanged();
}

WebKitBrowserView::~WebKitBrowserView() {
  g_cancellable_cancel(engine_->cancellable);
  g_signal_handlers_disconnect_by_data(engine_->widget, engine_.get());
  ServedFileTable::Detach(engine_->View());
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
  if (!engine_->lockdown_failure.empty()) {
    *description = engine_->lockdown_failure;
    return com::E_FAIL;
  }
  std::string uri = CanonicalAddress(address);
  engine_->own_navigations.push_back(uri);
  ++engine_->loads_requested;
  webkit_web_view_load_uri(engine_->View(), uri.c_str());
  return com::S_OK;
}

namespace {

struct ReplyWait {
  int references = 2;
  bool done = false;
  bool answered = false;
  void Release() {
    if (--references == 0) delete this;
  }
};

void OnServedAddressesReply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* wait = static_cast<ReplyWait*>(data);
  WebKitUserMessage* reply =
      webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  wait->answered = reply != nullptr;
  if (reply != nullptr) g_object_unref(reply);
  wait->done = true;
  wait->Release();
}

}  // namespace

void WebKitBrowserView::SendServedAddresses() {
  std::vector<std::string> addresses = engine_->served_files.RedirectedAddresses();
  if (addresses.empty() && !engine_->served_addresses_sent) return;
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const auto& address : addresses) g_variant_builder_add(&builder, "s", address.c_str());
  WebKitUserMessage* message =
      webkit_user_message_new(kServedAddressesMessage, g_variant_builder_end(&builder));
  // The list must be in place before the page's requests start, so the load waits for the
  // extension's answer (bounded). Without an answer the addresses go to the network as written.
  auto* wait = new ReplyWait;
  webkit_web_view_send_message_to_page(engine_->View(), message, engine_->cancellable,
                                       OnServedAddressesReply, wait);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitLimitMs());
  while (!wait->done && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  // Whether the extension may hold a list that the next render has to replace.
  engine_->served_addresses_sent = !addresses.empty() || !(wait->done && wait->answered);
  wait->Release();
}

void WebKitBrowserView::ServedFilesChanged() { engine_->served_files.Set(ServedFiles()); }

int32_t WebKitBrowserView::Load(std::string_view content, std::string* description) {
  if (!engine_->lockdown_failure.empty()) {
    *description = engine_->lockdown_failure;
    return com::E_FAIL;
  }
  SendServedAddresses();
  engine_->own_navigations.push_back("about:blank");
  ++engine_->loads_requested;
  if (content.empty()) {
    // The engine starts no load for zero bytes; an empty document is what was asked for.
    webkit_web_view_load_html(engine_->View(), "", nullptr);
    return com::S_OK;
  }
  // One in-memory copy of the bytes goes to the engine, decoded by the page's own declaration
  // when it has one, else by the ANSI code page.
  std::string charset = DeclaredCharset(content);
  if (charset.empty()) charset = CharsetForCodePage(platform::AnsiCodePage());
  GBytes* bytes = g_bytes_new(content.data(), content.size());
  webkit_web_view_load_bytes(engine_->View(), bytes, "text/html", charset.c_str(), nullptr);
  g_bytes_unref(bytes);
  return com::S_OK;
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
  int32_t status = com::S_OK;
  if (!request->done) {
    *description = "The page did not give its text in time";
    status = com::E_FAIL;
  } else if (!request->error.empty()) {
    *description = request->error;
    status = com::E_FAIL;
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
  if (status != com::S_OK) RaiseOleError(status, description);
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
}

}  // namespace scoop::browser
