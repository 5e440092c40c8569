// Tag: the scanner's current tag, its first word (Name) and its attributes (Params).
//
// One Tag object serves every step of a scan; its content is replaced at each step. Markup is the
// text between the angle brackets as the tag would be written now: the name, then each parameter
// after one space. Writing Markup parses a markup string: the name runs up to the first space
// character (tabs and line breaks do not end it); the parameters are split at spaces outside
// quotes, a closing quote ends a parameter and stays part of it, and a quote inside the other
// kind of quotes is an ordinary character. Nothing here throws except on memory exhaustion.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "html/params.h"

namespace scoop::html {

class Tag {
 public:
  Tag();
  Tag(const Tag&) = delete;
  Tag& operator=(const Tag&) = delete;

  // The first word in upper case (ASCII letters only); for a closing tag it includes the "/".
  std::string Name() const;
  // The first word exactly as written.
  const std::string& RawName() const { return name_; }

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
  void ParamsChanged();

  std::string name_;
  html::Params params_;
  std::function<void()> on_change_;
  int update_count_ = 0;
  bool change_pending_ = false;
};

}  // namespace scoop::html
