/*
 * Writes and reads the dialog's outcome as lines of key, tab and value. ReportDialogOutcome writes
 * them to the file that the environment variable names. DialogOutcomeFile makes and names such a
 * file when none is named, and Read parses what was written there. Construct it before the dialog
 * runs, so the variable is set when the report is written, and read it afterwards.
 */
#include "collector/dialog_outcome.h"

#include "platform/environment.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "platform/temp.h"

namespace scoop::collector {

namespace {

constexpr char kStored[] = "stored";
constexpr char kCancelled[] = "cancelled";

std::string OneLine(std::string_view value) {
  std::string line(value);
  for (char& c : line) {
    // Control characters become blanks, so a value with a tab or a line break cannot break the
    // line format.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  return line;
}

void Put(std::string& out, std::string_view key, std::string_view value) {
  out.append(key);
  out += '\t';
  out += OneLine(value);
  out += '\n';
}

}  // namespace

std::string FormatDialogOutcome(const DialogOutcome& outcome) {
  std::string out;
  Put(out, "outcome", outcome.stored ? kStored : kCancelled);
  Put(out, "mode", outcome.mode);
  Put(out, "title", outcome.title);
  Put(out, "archive", outcome.archive);
  Put(out, "tree", outcome.tree);
  for (const auto& entry : outcome.entries) Put(out, "entry", entry);
  for (const auto& error : outcome.errors) Put(out, "error", error);
  return out;
}

DialogOutcome ParseDialogOutcome(std::string_view text) {
  DialogOutcome outcome;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t tab = line.find('\t');
    // Lines without a tab and unknown keys are skipped. entry and error lines accumulate; for the
    // other keys the last line wins.
    if (tab == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, tab);
    const std::string value(line.substr(tab + 1));
    if (key == "outcome") {
      // Any value other than "stored" reads as cancelled.
      outcome.stored = value == kStored;
    } else if (key == "mode") {
      outcome.mode = value;
    } else if (key == "title") {
      outcome.title = value;
    } else if (key == "archive") {
      outcome.archive = value;
    } else if (key == "tree") {
      outcome.tree = value;
    } else if (key == "entry") {
      outcome.entries.push_back(value);
    } else if (key == "error") {
      outcome.errors.push_back(value);
    }
  }
  return outcome;
}

void ReportDialogOutcome(const DialogOutcome& outcome) {
  const auto path = platform::GetEnvironmentVariableA(kDialogOutcomeVariable);
  // With the variable unset or empty, nothing is written.
  if (!path || path->empty()) return;
  const std::string text = FormatDialogOutcome(outcome);
  platform::File file = platform::File::Create(*path);
  // A short write throws rather than leaving a partial outcome unnoticed.
  if (file.Write(text.data(), text.size()) != text.size()) {
    throw platform::EWriteError("Stream write error (" + *path + ")");
  }
}

DialogOutcomeFile::DialogOutcomeFile() {
  auto named = platform::GetEnvironmentVariableA(kDialogOutcomeVariable);
  if (named && !named->empty()) {
    path_ = *named;
    return;
  }
  path_ = platform::GetTempFileNameA(platform::GetTempPathA(), "OUT");
  // Only a file made here is owned: the destructor then clears the variable and deletes the file,
  // while a path taken from the environment is left alone.
  owned_ = true;
  platform::SetEnvironmentVariableA(kDialogOutcomeVariable, path_);
}

DialogOutcomeFile::~DialogOutcomeFile() {
  if (!owned_) return;
  platform::SetEnvironmentVariableA(kDialogOutcomeVariable, std::nullopt);
  platform::DeleteFile(path_);
}

DialogOutcome DialogOutcomeFile::Read() const {
  std::string text;
  // A missing or unreadable file gives empty text and so a default outcome, with stored false.
  if (auto file = platform::File::TryOpen(path_, platform::FileAccess::kRead,
                                          platform::FileShare::kDenyNone)) {
    char chunk[8192];
    while (size_t n = file->Read(chunk, sizeof chunk)) text.append(chunk, n);
  }
  return ParseDialogOutcome(text);
}

}  // namespace scoop::collector
