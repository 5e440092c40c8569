// CollectorState: what the collector dialog keeps for one import besides its controls.
//
// The dialog owns one CollectorState; the localisation passes, the archive hand-over and the host
// message read and fill it. All lists keep insertion order, allow duplicates and look values up
// without regard to ASCII letter case (StringList). The dialog's memo texts are not part of it:
// functions that work on the HTML tab take the memo's lines (a StringList) instead.
//
// Also here: the small helpers of the dialog that those steps share.
#pragma once

#include <string>
#include <string_view>

#include "platform/string_list.h"

namespace scoop::collector {

class CollectorState {
 public:
  // The page's own address: the first line of the address list; the first pass normalises it.
  std::string PageUrl;
  // The content the import gives the new tree node; sent to the host.
  std::string StoredContent;
  // Box directory + "document.dat" and + "document.tvw".
  std::string ArchivePath;
  std::string TreePath;

  platform::StringList ArchiveFiles;  // local files the import stores in the archive
  platform::StringList EntryNames;    // the archive entry name of each ArchiveFiles item
  platform::StringList RemoteUrls;    // picture addresses of the page that are not local files
  platform::StringList ResourceUrls;  // the cleaned address lines the page came with
  platform::StringList CacheFiles;    // per RemoteUrls item: its cached file, lower case, or empty
  platform::StringList
      CacheEntryNames;  // per CacheFiles item: the entry name it will be stored under
  platform::StringList RewrittenFiles;  // per CacheFiles item: a rewritten copy stored in its place
                                        // (a style sheet whose references name entries), or empty
  platform::StringList LinkUrls;  // the full link addresses the page came with
};

// One address line as ResourceUrls keeps it: a leading "/" removed, then a leading "file:///",
// then a leading "file://" (prefixes compared without regard to letter case). Letter case and
// surrounding blanks are kept.
std::string CleanResourceUrl(std::string_view line);

// The text of a memo: its lines joined with CR LF (no break after the last line).
std::string MemoText(const platform::StringList& lines);

// The collector's temporary folder: the user's temporary directory + "Vexil\" (ends with "\"),
// private to the user (mode 0700); when another user holds that name, the same folder under the
// user's cache folder. Created, with missing parents, on every call; the dialog deletes its page
// files there once an import stored them. Throws EOSError when no private folder can be had.
std::string TempFolder();

// A fresh GUID in registry form for naming page files and archive entries. Throws EOSError when
// none can be made: a fixed fallback name would let imports overwrite each other.
std::string FreshGuidString();

}  // namespace scoop::collector
