/*
 * A disabled button ignores Click; otherwise the form gets its modal result before OnClick runs.
 */
#include "ui/button.h"

#include "ui/form.h"

namespace scoop::ui {

void Button::Click() {
  if (!Enabled()) return;
  if (modal_result_ != 0) {
    if (Form* form = OwnerForm()) form->SetModalResult(modal_result_);
  }
  if (OnClick) RunHandler([this] { OnClick(*this); });
}

}  // namespace scoop::ui
