/*
 * Keeps a memo's text as a string list plus a trailing-break flag. SetText checks the length with
 * CR LF breaks against the capacity, sets the flag and splits the text; Text joins the lines with
 * CR LF; every list change raises the memo's revision.
 */
#include "ui/memo.h"

#include "platform/code_page.h"
#include "ui/ansi_chars.h"
#include "ui/ui_errors.h"

namespace scoop::ui {

namespace {

// Length of the text once every line break is CR LF.
size_t NormalizedLength(std::string_view text) {
  // CR LF, a lone CR and a lone LF each count 2 bytes: "a\r\nb\nc" gives 1+2+1+2+1 = 7.
  size_t length = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      length += 2;
    } else if (c == '\n') {
      length += 2;
    } else {
      ++length;
    }
  }
  return length;
}

bool EndsWithBreak(std::string_view text) {
  return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

}  // namespace

std::string MemoLines::operator[](int index) const {
  const std::string& line = platform::StringList::operator[](index);
  // PrefixChars cuts the line to kMaxLineRead characters in the ANSI code page; Text() reads
  // Items() directly and is not cut.
  return std::string(PrefixChars(line, kMaxLineRead, platform::AnsiCodePage()));
}

std::string MemoLines::Text() const {
  std::string text;
  size_t total = 0;
  // Two bytes per line cover every CR LF join plus a possible final break.
  for (const auto& line : Items()) total += line.size() + 2;
  text.reserve(total);
  for (int i = 0; i < Count(); ++i) {
    if (i > 0) text += "\r\n";
    text += Items()[i];
  }
  if (memo_.trailing_break_) text += "\r\n";
  return text;
}

void MemoLines::SetText(std::string_view text) {
  if (NormalizedLength(text) > memo_.capacity_) throw EInvalidOperation(kSMemoTooLarge);
  // The flag first: the list's change notification reports the complete new state.
  bool previous = memo_.trailing_break_;
  memo_.trailing_break_ = EndsWithBreak(text);
  try {
    platform::StringList::SetText(text);
  } catch (...) {
    memo_.trailing_break_ = previous;
    throw;
  }
}

void MemoLines::Changed() {
  // An empty list has no line to end with a break, so Clear() also resets the flag before the memo
  // counts the change.
  if (Count() == 0) memo_.trailing_break_ = false;
  memo_.LinesChanged();
}

Memo::Memo(Control* parent, std::string name) : Control(parent, std::move(name)), lines_(*this) {}

void Memo::LinesChanged() {
  ++revision_;
  Changed();
}

void Memo::SetReadOnly(bool value) {
  read_only_ = value;
  Changed();
}

void Memo::SetScrollBars(::scoop::ui::ScrollBars value) {
  scroll_bars_ = value;
  Changed();
}

void Memo::SetWantTabs(bool value) {
  want_tabs_ = value;
  Changed();
}

void Memo::SetWordWrap(bool value) {
  word_wrap_ = value;
  Changed();
}

}  // namespace scoop::ui
