/*
 * Implements UpdateProgress as a scope guard. The constructor records and disables the given
 * controls and routes the writer's percentage reports to Percent. The destructor detaches that
 * handler and restores each enabled and visible state it recorded.
 */
#include "collector/update_progress.h"

namespace scoop::collector {

UpdateProgress::UpdateProgress(zip::ZipWriter& writer, ui::ProgressBar& bar,
                               std::vector<ui::Control*> disabled,
                               std::vector<ui::Control*> replaced, std::chrono::milliseconds delay)
    : writer_(writer),
      bar_(bar),
      disabled_(std::move(disabled)),
      replaced_(std::move(replaced)),
      show_after_(std::chrono::steady_clock::now() + delay) {
  for (ui::Control* c : disabled_) {
    was_enabled_.push_back(c->Enabled());
    c->SetEnabled(false);
  }
  writer_.OnUpdatePercentDone = [this](zip::ZipWriter&, int percent) { Percent(percent); };
}

UpdateProgress::~UpdateProgress() {
  writer_.OnUpdatePercentDone = nullptr;
  if (shown_) {
    bar_.SetVisible(false);
    for (size_t i = 0; i < replaced_.size(); ++i) replaced_[i]->SetVisible(was_visible_[i]);
  }
  for (size_t i = 0; i < disabled_.size(); ++i) disabled_[i]->SetEnabled(was_enabled_[i]);
}

void UpdateProgress::Percent(int percent) {
  // Reports before show_after_ are dropped. The first later one records and hides the replaced
  // controls, so was_visible_ is filled only once shown_ is set, which is why the destructor
  // restores visibility only in that case.
  if (!shown_ && std::chrono::steady_clock::now() < show_after_) return;
  bar_.SetPosition(percent);
  if (shown_) return;
  shown_ = true;
  for (ui::Control* c : replaced_) {
    was_visible_.push_back(c->Visible());
    c->SetVisible(false);
  }
  bar_.SetVisible(true);
}

}  // namespace scoop::collector
