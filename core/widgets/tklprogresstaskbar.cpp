/*
 * Mirrors the bar into task-bar values: Start copies the maximum and sets state Normal, each
 * StepIt copies the new position, and Stop clears the state.
 */
#include "core/widgets/tklprogresstaskbar.h"

TklProgressTaskBar::TklProgressTaskBar(QWidget* parent) : TklProgressBar(parent) {}

void TklProgressTaskBar::Start() {
  TklProgressBar::Start();
  tbMax_ = maximum();
  state_ = TaskBarState::Normal;
}

void TklProgressTaskBar::StepIt() {
  TklProgressBar::StepIt();
  tbValue_ = value();
}

void TklProgressTaskBar::Stop() { state_ = TaskBarState::None; }
