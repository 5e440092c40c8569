/*
 * Clamps the bar's position into 0..100 (150 becomes 100) and signals Changed only when the
 * clamped value differs.
 */
#include "ui/progress_bar.h"

#include <algorithm>

namespace scoop::ui {

void ProgressBar::SetPosition(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == position_) return;
  position_ = percent;
  Changed();
}

}  // namespace scoop::ui
