// Edit: a one-line text box. Its text is ANSI and taken as given.
#pragma once

#include <string>

#include "ui/control.h"

namespace scoop::ui {

class Edit : public Control {
 public:
  using Control::Control;

  const std::string& Text() const { return text_; }
  void SetText(std::string text) {
    if (text == text_) return;
    text_ = std::move(text);
    Changed();
  }

  bool ReadOnly() const { return read_only_; }
  void SetReadOnly(bool value) {
    read_only_ = value;
    Changed();
  }

 private:
  std::string text_;
  bool read_only_ = false;
};

}  // namespace scoop::ui
