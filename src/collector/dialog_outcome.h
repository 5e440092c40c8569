// DialogOutcome: what one collector dialog did, for the program that opened it.
//
// The automation call that opens the dialog answers only "done" (failures inside the dialog are
// shown to the user and never reach the caller), yet a browser's helper or a command line must
// tell the user whether the page was stored, where, or why not. When the environment variable
// SCOOP_OUTCOME names a file, the dialog writes its outcome there as it closes; the caller reads
// it back with ParseDialogOutcome.
//
// The file is UTF-8 text, one "key<TAB>value" line per item, in this order:
//   outcome  "stored" (the import ran to its end) or "cancelled" (closed without a complete
//            import, whatever the reason)
//   mode     "all", "html" or "text" (the mode chosen when the dialog closed)
//   title    the title as stored (one line)
//   archive  the box archive's path;  tree  the box tree file's path
//   entry    one line per archive entry of the import, the page first (none in the text mode)
//   error    one line per error message shown while the dialog was open, oldest first
// Values are single lines: control characters become spaces.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scoop::collector {

// Environment variable naming the file the dialog writes its outcome to.
inline constexpr char kDialogOutcomeVariable[] = "SCOOP_OUTCOME";

struct DialogOutcome {
  bool stored = false;
  std::string mode;
  std::string title;
  std::string archive;
  std::string tree;
  std::vector<std::string> entries;
  std::vector<std::string> errors;

  bool operator==(const DialogOutcome&) const = default;
};

// The text of the file (UTF-8 values in, UTF-8 text out).
std::string FormatDialogOutcome(const DialogOutcome& outcome);
// Reads the text back; unknown keys are skipped, so later versions may add some. Lines without
// a tab are skipped too. Never throws except on memory exhaustion.
DialogOutcome ParseDialogOutcome(std::string_view text);

// Writes the outcome to the file SCOOP_OUTCOME names, when it is set; does nothing otherwise.
// Throws scoop::platform::Exception when the file cannot be written.
void ReportDialogOutcome(const DialogOutcome& outcome);

// The caller's side: the file a dialog opened during this object's life reports to. When the
// environment names none, a fresh temporary file is made and named there, and both go again with
// the object; a file the environment already names is the caller's own and stays. The
// constructor throws scoop::platform::Exception when no temporary file can be made.
class DialogOutcomeFile {
 public:
  DialogOutcomeFile();
  ~DialogOutcomeFile();
  DialogOutcomeFile(const DialogOutcomeFile&) = delete;
  DialogOutcomeFile& operator=(const DialogOutcomeFile&) = delete;

  // What the dialog wrote; "not stored" when it wrote nothing.
  DialogOutcome Read() const;

 private:
  std::string path_;
  bool owned_ = false;
};

}  // namespace scoop::collector
