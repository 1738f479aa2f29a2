#pragma once
// TklProgressBar that also shows its progress on the program's task-bar button where the desktop
// offers one. The task-bar values are kept either way.
#include "core/widgets/tklprogressbar.h"

class TklProgressTaskBar : public TklProgressBar {
  Q_OBJECT
 public:
  enum class TaskBarState { None, Normal };

  explicit TklProgressTaskBar(QWidget* parent = nullptr);

  void Start() override;  // also: task-bar maximum = maximum, state Normal
  void StepIt() override;  // also: task-bar value = the new position
  void Stop();  // task-bar state None

  bool TaskBarAvailable() const { return swWin7_; }
  TaskBarState TaskBarStatus() const { return state_; }
  int TaskBarMaximum() const { return tbMax_; }
  int TaskBarValue() const { return tbValue_; }

 private:
  bool swWin7_ = false;  // no task-bar progress on this desktop
  TaskBarState state_ = TaskBarState::None;
  int tbMax_ = 100, tbValue_ = 0;
};
