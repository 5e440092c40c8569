#include "browser/webkit/preview_context.h"

#include <glib/gstdio.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "browser/webkit/preview_protocol.h"
#include "browser/webkit/served_file_scheme.h"
#include "platform/process.h"

namespace scoop::browser {

namespace {

// The rules, applied in order to every load of page content (the last matching rule wins):
// nothing loads, except pictures, stylesheets and the fonts they name over the network, inline
// data, blank documents, and the served-file schemes (which answer only for the dialog's own
// list of files). Frames, objects, media, prefetches, pings and scripts' requests all stay
// blocked; file: addresses and any other scheme as well.
constexpr char kFilterRules[] = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^https?://", "resource-type": ["image", "style-sheet", "font"]},
   "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^data:", "resource-type": ["image", "style-sheet", "font"]},
   "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^about:blank$", "resource-type": ["document"]},
   "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^[a-z]:"}, "action": {"type": "ignore-previous-rules"}},
  {"trigger": {"url-filter": "^scoop-https?://"}, "action": {"type": "ignore-previous-rules"}}
])";
constexpr char kFilterId[] = "scoop-preview";

struct FilterBuild {
  bool done = false;
  WebKitUserContentFilter* filter = nullptr;
  std::string error;
};

void OnFilterSaved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* build = static_cast<FilterBuild*>(data);
  GError* error = nullptr;
  build->filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (build->filter == nullptr) {
    build->error = error != nullptr && error->message != nullptr ? error->message : "unknown";
  }
  if (error != nullptr) g_error_free(error);
  build->done = true;
}

// Removes the store's folder: the compiled filter is held in memory once made.
void RemoveFolder(const char* folder) {
  GDir* dir = g_dir_open(folder, 0, nullptr);
  if (dir != nullptr) {
    while (const char* name = g_dir_read_name(dir)) {
      char* path = g_build_filename(folder, name, nullptr);
      g_remove(path);
      g_free(path);
    }
    g_dir_close(dir);
  }
  g_rmdir(folder);
}

// A fresh private folder in the temporary folder for the filter's store. The engine compiles
// through temporary files of its own there too, so a temporary folder that the environment
// names but that does not exist yet is made first (as the collector's own temporary files do).
char* MakeStoreFolder(std::string* description) {
  const char* parent = g_get_tmp_dir();
  g_mkdir_with_parents(parent, 0700);
  char* folder = g_build_filename(parent, "scoop-preview-XXXXXX", nullptr);
  if (g_mkdtemp_full(folder, 0700) != nullptr) return folder;
  *description =
      std::string("No folder for the preview's filter in ") + parent + ": " + g_strerror(errno);
  g_free(folder);
  return nullptr;
}

WebKitUserContentFilter* BuildFilter(int wait_limit_ms, std::string* description) {
  char* folder = MakeStoreFolder(description);
  if (folder == nullptr) return nullptr;
  // The build is shared with the callback, which may come after the wait gave up.
  auto* build = new FilterBuild;
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder);
  GBytes* rules = g_bytes_new_static(kFilterRules, sizeof kFilterRules - 1);
  webkit_user_content_filter_store_save(store, kFilterId, rules, nullptr, OnFilterSaved, build);
  g_bytes_unref(rules);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_limit_ms);
  while (!build->done && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  WebKitUserContentFilter* filter = nullptr;
  if (!build->done) {
    *description = "The preview's filter was not ready in time";
    // The callback still owns the build; it is leaked rather than freed under it.
  } else {
    filter = build->filter;
    if (filter == nullptr) *description = "The preview's filter was refused: " + build->error;
    delete build;
  }
  g_object_unref(store);
  RemoveFolder(folder);
  g_free(folder);
  return filter;
}

}  // namespace

WebKitWebContext* PreviewWebContext() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* made = webkit_web_context_new_ephemeral();
    webkit_web_context_set_cache_model(made, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    std::string module =
        platform::ModuleHostPathOf(reinterpret_cast<const void*>(&PreviewWebContext));
    if (!module.empty()) {
      char* folder = g_path_get_dirname(module.c_str());
      char* extensions = g_build_filename(folder, kExtensionFolder, nullptr);
      webkit_web_context_set_web_extensions_directory(made, extensions);
      g_free(extensions);
      g_free(folder);
    }
    ServedFileScheme::Register(made);
    return made;
  }();
  return context;
}

WebKitUserContentFilter* PreviewNetworkFilter(int wait_limit_ms, std::string* description) {
  static WebKitUserContentFilter* filter = nullptr;
  static std::string failure;
  if (filter == nullptr) {
    filter = BuildFilter(wait_limit_ms, &failure);
    if (filter != nullptr) failure.clear();
  }
  if (filter == nullptr) *description = failure;
  return filter;
}

}  // namespace scoop::browser
