// UpdateProgress: the dialog's view of one archive update while it runs.
//
// While the object lives (one update), the given controls are disabled, so the user cannot start
// a second import or change the mode under the running one. When the update is still running
// after `delay`, the bar takes the place of the `replaced` controls, which are hidden meanwhile,
// and follows the writer's whole-update percentage; the writer pumps the user interface between
// its blocks, so the dialog repaints. Everything is put back when the object goes away: an
// update shorter than the delay leaves the dialog's layout as it was.
//
// The writer's OnUpdatePercentDone is taken for the object's lifetime. All controls and the
// writer must outlive the object.
#pragma once

#include <chrono>
#include <vector>

#include "ui/control.h"
#include "ui/progress_bar.h"
#include "zip/zip_writer.h"

namespace scoop::collector {

class UpdateProgress {
 public:
  static constexpr std::chrono::milliseconds kDefaultDelay{500};

  UpdateProgress(zip::ZipWriter& writer, ui::ProgressBar& bar, std::vector<ui::Control*> disabled,
                 std::vector<ui::Control*> replaced,
                 std::chrono::milliseconds delay = kDefaultDelay);
  UpdateProgress(const UpdateProgress&) = delete;
  UpdateProgress& operator=(const UpdateProgress&) = delete;
  ~UpdateProgress();

 private:
  void Percent(int percent);

  zip::ZipWriter& writer_;
  ui::ProgressBar& bar_;
  std::vector<ui::Control*> disabled_;
  std::vector<bool> was_enabled_;
  std::vector<ui::Control*> replaced_;
  std::vector<bool> was_visible_;
  std::chrono::steady_clock::time_point show_after_;
  bool shown_ = false;
};

}  // namespace scoop::collector
