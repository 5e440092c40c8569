// Errors of the form framework.
#pragma once

#include "platform/errors.h"

namespace scoop::ui {

// An operation that the control's state does not allow.
class EInvalidOperation : public platform::Exception {
 public:
  using platform::Exception::Exception;
};

// "Cannot make a visible window modal"
inline constexpr char kSCannotShowModal[] = "Cannot make a visible window modal";
// "Text exceeds memo capacity"
inline constexpr char kSMemoTooLarge[] = "Text exceeds memo capacity";

}  // namespace scoop::ui
