// HtmlParser: walks an HTML text from one tag to the next and rewrites tags in place.
//
// It knows nothing of HTML beyond "<", ">", the space and the two quote characters: comments,
// scripts and entities get no special treatment. A tag is a "<" followed, somewhere later, by a
// ">"; the first ">" at or after the "<" closes it. After a tag the search resumes one byte after
// that tag's "<" (not after its ">"), so a "<" inside a tag's markup starts a second, overlapping
// tag on the next step.
//
// Changing the current tag's Params rewrites that tag in Source at once: the bytes between its
// brackets become the tag's Markup (name and parameters separated by single spaces). Tags that
// are never changed stay byte for byte as they were. The text is held in a gap buffer kept at
// the current tag, so a rewrite costs about the size of the tag, not of the page.
//
// Positions reported by the accessors are 1-based byte positions, 0 meaning "none".
// Nothing here throws except on memory exhaustion. Not copyable (the tag refers back to it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "html/gap_buffer.h"
#include "html/tag.h"

namespace scoop::html {

class HtmlParser {
 public:
  HtmlParser();
  HtmlParser(const HtmlParser&) = delete;
  HtmlParser& operator=(const HtmlParser&) = delete;

  // The text with every change made so far.
  std::string Source() const { return text_.Str(); }
  // Hands the text with every change over without copying it; the parser is left as after
  // SetSource("").
  std::string TakeSource();
  // Stores the text and restarts the scan: no current tag, empty TextBefore.
  void SetSource(std::string source);

  // Advances to the next tag; true when one was found, false at the end (and for an empty text).
  bool NextTag();

  // The current tag, or null when there is none (before the first step and after the last).
  // The same object serves every step and is owned by the parser.
  html::Tag* Tag() { return tag_start_ != 0 ? tag_.get() : nullptr; }

  // The text run before the current tag; after the last tag, the text that follows it.
  // Cut from the text when asked for: a rewrite only touches the tag, never the run before it.
  std::string TextBefore() const;

  int64_t Position() const { return position_; }
  int64_t TagStart() const { return tag_start_; }
  int64_t TagLength() const { return tag_length_; }
  int64_t TextStart() const { return text_start_; }

 private:
  // Writes the current tag's Markup back between its brackets.
  void TagChanged();
  // 1-based position of the first byte c at or after from (1-based), or 0.
  int64_t FindFrom(char c, int64_t from) const;
  // The same for ">", remembering the last answer: a scan that steps tag by tag asks for the
  // same ">" again from every "<" before it, which would otherwise rescan the same bytes.
  int64_t FindClose(int64_t from);
  void ParseCurrentMarkup();

  GapBuffer text_;
  std::unique_ptr<html::Tag> tag_;
  int64_t position_ = 0;
  int64_t tag_start_ = 0;
  int64_t tag_length_ = 0;
  int64_t text_start_ = 0;
  int64_t text_end_ = -1;  // TextBefore is empty while text_end_ < text_start_

  // No ">" lies in [close_from_, close_at_); close_at_ is the first one at or after close_from_,
  // or 0 when there is none up to the end. Valid only while close_valid_.
  bool close_valid_ = false;
  int64_t close_from_ = 0;
  int64_t close_at_ = 0;
};

}  // namespace scoop::html
