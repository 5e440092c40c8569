// Tag: a tag's first word (Name) and its attributes (Params); also the scanner's current tag.
//
// Markup is the text between the angle brackets as the tag would be written now: the name, then
// each parameter after one space. Writing Markup parses a markup string (markup_split.h has the
// rules). Nothing here throws except on memory exhaustion and list index errors.
//
// The scanner's current tag reads its name and parameters straight out of the scanner's text,
// and only when asked; the name tests below answer without copying the name. Any change to its
// Params, or writing its Markup, turns it into a tag of its own strings.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "html/params.h"

namespace scoop::html {

class HtmlParser;

class Tag {
 public:
  Tag();
  Tag(const Tag&) = delete;
  Tag& operator=(const Tag&) = delete;

  // The first word in upper case (ASCII letters only); for a closing tag it includes the "/".
  std::string Name() const;
  // The first word exactly as written.
  const std::string& RawName() const;
  // Whether the name, without regard to ASCII letter case, contains lower_word (given in lower
  // case). Bytes up to 32 around the name do not matter, since lower_word has none.
  bool NameContains(std::string_view lower_word) const;
  // Whether the name, trimmed of bytes up to 32 and in lower case, is lower_word.
  bool NameIs(std::string_view lower_word) const;

  html::Params& Params() { return params_; }
  const html::Params& Params() const { return params_; }

  // Name, then " " + item for every parameter. The name keeps its letters as written.
  std::string Markup() const;
  // Parses markup into the name and the parameters. Parameter changes made while parsing fire
  // OnChange like any other change; detach it first when that is unwanted.
  void SetMarkup(std::string_view markup);

  // Called after every change of Params; empty by default.
  void SetOnChange(std::function<void()> on_change) { on_change_ = std::move(on_change); }

  // Changes of Params between BeginUpdate and the matching EndUpdate are reported once, at
  // EndUpdate, and only when there were any: a caller that replaces many parameters of one tag
  // has the tag rewritten once, not once per parameter (which costs the tag's size each time).
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();

 private:
  friend class html::Params;
  friend class html::HtmlParser;

  // The scanner's view: the tag reads the scanner's current tag until it is changed.
  void AttachTo(HtmlParser* parser);
  bool Lazy() const { return parser_ != nullptr; }
  // Copies the name and the parameters out of the scanner's text.
  void Materialize();
  void ParamsChanged(bool content_changed);

  HtmlParser* parser_ = nullptr;  // set while the tag reads the scanner's current tag
  mutable std::string name_;
  mutable bool name_read_ = true;  // name_ holds the name (always so for a tag of its own)
  bool content_changed_ = false;   // a parameter now differs from the scanner's text
  html::Params params_;
  std::function<void()> on_change_;
  int update_count_ = 0;
  bool change_pending_ = false;
};

}  // namespace scoop::html
