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

#include "collector/collector_state.h"
#include "platform/string_list.h"

namespace scoop {

// The value of an attribute parameter p (already trimmed): what follows the first "=" (all of p
// when it has none), trimmed; a value starting with a double quote keeps only what lies between
// that quote and the next one, and is empty when there is no closing quote. Single quotes stay.
std::string AttributeValue(std::string_view p);

// word="value": the form in which a rewritten attribute is written.
std::string RewrittenAttribute(std::string_view word, std::string_view value);

// The page address as the first pass uses it: trimmed, lower case, without a leading "/", then
// "file:///", then "file://".
std::string NormalisedPageUrl(std::string_view page_url);

// First pass. Normalises state.PageUrl, rewrites html_memo, adds to state.ArchiveFiles and
// state.RemoteUrls (each address once, compared without regard to letter case), reads
// state.ResourceUrls and state.LinkUrls, then runs BuildCacheLists.
void ResolveReferences(CollectorState& state, StringList& html_memo);

// Rebuilds state.CacheFiles and state.CacheEntryNames from state.RemoteUrls, position for
// position: the cached file (trimmed, lower case, empty when not cached) and a fresh GUID plus
// that file's extension.
void BuildCacheLists(CollectorState& state);

// The local file the browser cache holds for url (a core path), or empty.
std::string CachedFileName(std::string_view url);

// Writes the lines of html_memo, each followed by CR LF, to a new page file TempFolder() + a
// fresh GUID + ".htm" and returns its path. Throws EOSError when the folder or the GUID cannot
// be made, EFCreateError when the file cannot be created and EWriteError when it cannot be
// written completely (a full disk).
std::string WritePageFile(const StringList& html_memo);

// Second pass. Rewrites html_memo, writes its lines (each followed by CR LF) to TempFolder() +
// a fresh GUID + ".htm", and inserts that path at position 0 of state.ArchiveFiles. Returns the
// path. Throws when the page file cannot be created or written completely; ArchiveFiles is then
// unchanged.
std::string PrepareFullPage(CollectorState& state, StringList& html_memo);

}  // namespace scoop
