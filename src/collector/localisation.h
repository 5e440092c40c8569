// The two rewriting passes over the page's HTML and their helpers.
//
// First pass (ResolveReferences, run once when the dialog is shown): completes picture,
// background and link references to full addresses or local paths, collects the local files
// (ArchiveFiles) and the remote picture addresses (RemoteUrls), then looks the remote pictures up
// in the browser cache (BuildCacheLists).
//
// Second pass (PrepareFullPage, the "import all" mode only): points every cached picture at the
// archive entry name it will be stored under, writes the page file into the temporary folder and
// puts it first in ArchiveFiles.
//
// html_memo is the HTML tab's lines; its text is the lines joined with CR LF, and a pass sets it
// back by splitting the rewritten text at CR LF, lone CR and lone LF. A pass that throws while
// it rewrites leaves html_memo as it was.
#pragma once

#include <string>
#include <string_view>

#include "collector/attribute_text.h"
#include "collector/collector_state.h"
#include "platform/string_list.h"

namespace scoop::collector {

// The page address as the first pass uses it: trimmed, lower case, without a leading "/", then
// "file:///", then "file://".
std::string NormalisedPageUrl(std::string_view page_url);

// Whether the page has an <html> element of its own (a tag "<html" followed by a blank, "/" or
// ">", in any letter case). Pages without one are wrapped in "<HTML>" ... "</HTML>" lines for the
// preview; a page with one keeps its own, so that its doctype stays first and it renders in the
// mode its author chose.
bool HasOwnHtmlElement(const platform::StringList& html_memo);

// First pass. Normalises state.PageUrl, rewrites html_memo, adds to state.ArchiveFiles and
// state.RemoteUrls (each resource once), reads state.ResourceUrls and state.LinkUrls, then runs
// BuildCacheLists.
//
// What a reference means depends on the page's own address:
//   - http(s) and file: pages: references resolve as a browser resolves them, against the page
//     address or the page's first <base href>; a web address matches a ResourceUrls or LinkUrls
//     item only when both are the same address once scheme and host case are normalised. The
//     rewritten page holds absolute addresses.
//   - drive-letter and UNC pages: a picture is completed to the first ResourceUrls item that
//     contains it, then looked for as a file as written or below the page's folder; a link is
//     completed to the first LinkUrls item it ends.
//   - any other address (none, a relative name): as drive-letter pages, but never a local file.
// Local files are collected only for file:, drive-letter and UNC pages, never from a name
// relative to the process's folder, and through a symbolic link only when the file it reaches
// lies inside the page's own folder tree. Addresses of other schemes (data:, javascript:, ...)
// and references that do not resolve are left exactly as written.
//
// Pictures are img src and srcset (each candidate), source srcset, input type=image src, video
// poster, background on any element, link rel=icon href, and url() in <style> blocks and style
// attributes. Style sheets (link rel=stylesheet, @import) are collected like pictures; those in
// the cache are read, and what they refer to is resolved against the sheet's own address and
// collected too (each sheet once, so sheets importing each other end).
void ResolveReferences(CollectorState& state, platform::StringList& html_memo);

// Rebuilds state.CacheFiles and state.CacheEntryNames from state.RemoteUrls, position for
// position: the cached file (trimmed, lower case, empty when not cached) and a fresh GUID plus
// that file's extension.
void BuildCacheLists(CollectorState& state);

// The local file the browser cache holds for url (a core path), or empty; always empty for an
// address longer than browsers load (2 MiB), which no cache can hold.
std::string CachedFileName(std::string_view url);

// Writes the lines of html_memo, each followed by CR LF, to a new page file TempFolder() + a
// fresh GUID + ".htm" and returns its path. Throws EOSError when the folder or the GUID cannot
// be made, EFCreateError when the file cannot be created and EWriteError when it cannot be
// written completely (a full disk).
std::string WritePageFile(const platform::StringList& html_memo);

// Second pass. Points every reference the first pass collected, whose file is in the cache, at
// its entry name (with the address's fragment); writes each cached style sheet the page uses
// again into the temporary folder with its own references pointing at entry names, and names
// that file in state.RewrittenFiles at the sheet's position, to be stored in place of the cached
// one; drops the href of <base> elements, which
// would send the entry names elsewhere. Then writes its lines (each followed by CR LF) to
// TempFolder() + a fresh GUID + ".htm", and inserts that path at position 0 of state.ArchiveFiles.
// Returns the path. Throws when the page file cannot be created or written completely; ArchiveFiles
// is then unchanged.
std::string PrepareFullPage(CollectorState& state, platform::StringList& html_memo);

}  // namespace scoop::collector
