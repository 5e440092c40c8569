// WebKitBrowserView: the preview in the GUI, a WebKitGTK web view. GTK must be initialised
// before one is made; everything runs on the GTK thread.
//
// The view owns its widget; the GTK back end places Widget() inside the form and never
// destroys it.
//
// Pages are hostile input. The view shows the page it is given and nothing else can come of it:
//   - the page's scripts never run (script elements, handler attributes and javascript:
//     addresses are switched off in the engine); the view's own read-back of the text still
//     runs, as script of the view;
//   - every navigation decision refuses what the view did not start itself: links, forms, meta
//     refreshes, frames and objects, new windows; the view stays on its page;
//   - a content filter compiled once (preview_context.cpp) lets page content load only pictures,
//     stylesheets and their fonts over the network, inline data and the served-file schemes;
//     media, frames, prefetches, pings and file: addresses never load;
//   - local files are reached only through the served-file table (SetServedFiles): drive
//     paths listed there answer from their files, listed remote addresses answer from their
//     cached copies (the web process extension redirects them before the network sees them);
//     no other local file is reachable (served_file_scheme.h);
//   - the engine context is ephemeral and stores nothing of the page; storage, WebGL, WebAudio,
//     WebRTC and capture devices are off.
// When the filter cannot be made the view refuses to render (the load fails) rather than show
// a page it cannot hold in.
//
// Mapping of the preview's settings onto the engine:
//   - kDlctlDlImages: pictures are loaded; kDlctlVideos or kDlctlBgSounds: media elements work
//     with what may load (served files, inline data);
//   - kDlctlNoScripts: page scripts never run anyway;
//   - the byte content is decoded by the page's own declarations, else the ANSI code page;
//   - context menus keep the engine's defaults (no handler is connected).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/browser_view.h"

typedef struct _GtkWidget GtkWidget;

namespace scoop::browser {

class WebKitBrowserView : public BrowserView {
 public:
  WebKitBrowserView();
  ~WebKitBrowserView() override;

  GtkWidget* Widget() const;

  bool HasDocument() const override;
  int ReadyState() const override;

  // The address the engine shows (tests).
  std::string Uri() const;

  // Runs a script in the page once a load in progress has finished (bounded wait) and returns
  // its value when that is a string, nullopt for any other value (tests look at the rendered
  // page with it). Throws EOleSysError when the script fails or does not answer in time.
  std::optional<std::string> EvaluateScript(std::string_view script);

 protected:
  int32_t Navigate(std::string_view address, std::string* description) override;
  int32_t Load(std::string_view content, std::string* description) override;
  bool PumpOnce() override;
  int32_t ReadBodyText(std::string* utf8_text, bool* has_body, std::string* description) override;
  void OptionsChanged() override;
  void ServedFilesChanged() override;

 private:
  // Hands the extension the addresses it redirects to served files, waiting (bounded) for it to
  // take them; skipped when it holds none and none are listed.
  void SendServedAddresses();
  // Runs a script and waits (bounded) for its value: text receives a string value and
  // is_string tells whether the value was one.
  int32_t RunScript(std::string_view script, std::string* text, bool* is_string,
                    std::string* description);

  struct Engine;
  std::unique_ptr<Engine> engine_;
};

// The character set a page declares for itself: a byte-order mark, or a meta element's charset
// (charset="..." or http-equiv content "...; charset=...") in its first 1024 bytes. Empty when it
// declares none.
std::string DeclaredCharset(std::string_view page);

// The charset name the engine uses for a code page ("UTF-8" for 65001, "GBK" for 936, ...).
std::string CharsetForCodePage(int code_page);

}  // namespace scoop::browser
