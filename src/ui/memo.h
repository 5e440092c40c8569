// Memo: a multi-line text box. Its content is held as lines (MemoLines, a StringList) plus
// whether the text ends with a line break, so the whole text comes back as it was put in, with
// every line break as CR LF.
//
// Capacity: the text (with CR LF breaks) may hold at most Capacity() bytes; setting a longer
// text throws EInvalidOperation "Text exceeds memo capacity" and keeps the old content. The
// default, kDefaultMemoCapacity (16 MiB), stands in for the platform edit control's limit: it
// is far above any page the collector is handed in practice and keeps the text view usable.
// Growing the lines one by one is not limited.
//
// Reading one line back through MemoLines gives at most kMaxLineRead characters (a multi-byte
// character counts as one and is never cut); Text() always gives everything.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/string_list.h"
#include "ui/control.h"

namespace scoop::ui {

inline constexpr size_t kDefaultMemoCapacity = size_t{16} << 20;
inline constexpr size_t kMaxLineRead = 4096;

enum class ScrollBars { kNone, kHorizontal, kVertical, kBoth };

class Memo;

class MemoLines : public platform::StringList {
 public:
  explicit MemoLines(Memo& memo) : memo_(memo) {}

  // One line as a text box gives it back: at most kMaxLineRead characters.
  std::string operator[](int index) const;
  std::string Get(int index) const { return (*this)[index]; }

  // The whole text, lines joined with CR LF (a final break only when the text had one).
  std::string Text() const;
  // Replaces everything; splits at CR LF, lone CR and lone LF. Throws EInvalidOperation when
  // the text is longer than the memo's capacity (nothing changes then).
  void SetText(std::string_view text);

 protected:
  void Changed() override;

 private:
  Memo& memo_;
};

class Memo : public Control {
 public:
  Memo(Control* parent, std::string name);

  MemoLines& Lines() { return lines_; }
  const MemoLines& Lines() const { return lines_; }
  std::string Text() const { return lines_.Text(); }
  void SetText(std::string_view text) { lines_.SetText(text); }
  void Clear() { lines_.Clear(); }

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value);
  ::scoop::ui::ScrollBars GetScrollBars() const { return scroll_bars_; }
  void SetScrollBars(::scoop::ui::ScrollBars value);
  // Tab goes into the text instead of moving the focus.
  bool WantTabs() const { return want_tabs_; }
  void SetWantTabs(bool value);
  bool WordWrap() const { return word_wrap_; }
  void SetWordWrap(bool value);

  size_t Capacity() const { return capacity_; }
  void SetCapacity(size_t bytes) { capacity_ = bytes; }

  // Counts content changes; a view compares it to know whether to reload its text.
  unsigned long Revision() const { return revision_; }

 private:
  friend class MemoLines;
  void LinesChanged();

  MemoLines lines_;
  bool trailing_break_ = false;
  bool read_only_ = false;
  ::scoop::ui::ScrollBars scroll_bars_ = ::scoop::ui::ScrollBars::kNone;
  bool want_tabs_ = false;
  bool word_wrap_ = true;
  size_t capacity_ = kDefaultMemoCapacity;
  unsigned long revision_ = 0;
};

}  // namespace scoop::ui
