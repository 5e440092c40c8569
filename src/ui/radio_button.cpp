/*
 * Keeps at most one checked radio button among the children of one parent: checking one unchecks
 * every RadioButton sibling, and a click checks before running its guarded handler.
 */
#include "ui/radio_button.h"

namespace scoop::ui {

void RadioButton::SetChecked(bool checked) {
  // Returning on no change also ends the recursion, since already unchecked siblings return at
  // once.
  if (checked_ == checked) return;
  checked_ = checked;
  if (checked && Parent() != nullptr) {
    for (Control* sibling : Parent()->Children()) {
      auto* radio = dynamic_cast<RadioButton*>(sibling);
      if (radio != nullptr && radio != this) radio->SetChecked(false);
    }
  }
  Changed();
}

void RadioButton::Click() {
  SetChecked(true);
  if (OnClick) RunHandler([this] { OnClick(*this); });
}

}  // namespace scoop::ui
