// TklProgressBar and TklProgressTaskBar: the remaining-time text at fixed elapsed times.
#include <gtest/gtest.h>

#include <QWidget>

#include "core/widgets/tklprogressbar.h"
#include "core/widgets/tklprogresstaskbar.h"

namespace {

// Each case follows maximum × elapsed ÷ position − elapsed. For example, 100 × 10000 ÷ 25 − 10000
// = 30000 ms, which is "30 s". Likewise, 1000 × 10000 ÷ 1 − 10000 = 9990000 ms, which is 9990 s,
// or 2 h 46 m 30 s.
TEST(TklProgressBarText, RemainingTimeIsMaximumTimesElapsedOverPositionLessElapsed) {
  struct Case {
    qint64 elapsedMs;
    int maximum, position;
    const char* tail;
  } cases[] = {
      {10000, 100, 25, "30 s"},
      {10000, 1000, 1, "2 h 46 m 30 s"},
      {10000, 100, 100, "0 s"},
      {60000, 100, 50, "1 m 0 s"},
      {3600000, 100, 50, "1 h 0 m 0 s"},
      {12 * 3600000LL, 100, 25, "12 h 0 m 0 s"},  // 36 h: whole days drop out
      {90500, 100, 50, "1 m 30 s"},              // milliseconds are cut off
  };
  for (const Case& c : cases)
    EXPECT_EQ(TklProgressBar::TiempoRestante(c.elapsedMs, c.maximum, c.position),
              QStringLiteral("Tiempo restante estimado ") + c.tail)
        << c.elapsedMs << " " << c.maximum << " " << c.position;
  // With position zero there is no estimate, and the text is empty.
  EXPECT_EQ(TklProgressBar::TiempoRestante(10000, 100, 0), "");
}

TEST(TklProgressBarText, StartStepAndTheClock) {
  QDateTime now(QDate(2025, 3, 5), QTime(10, 0));
  TklProgressTaskBar bar;
  // Clock is replaced by a lambda that returns `now`, so moving `now` forward sets the elapsed
  // time the bar sees.
  bar.Clock = [&] { return now; };
  EXPECT_FALSE(bar.isTextVisible());
  EXPECT_EQ(bar.Step(), 1);
  bar.setMaximum(100);
  bar.Start();
  EXPECT_EQ(bar.Inicio(), now);
  EXPECT_EQ(bar.TaskBarStatus(), TklProgressTaskBar::TaskBarState::Normal);
  EXPECT_EQ(bar.TaskBarMaximum(), 100);
  for (int i = 0; i < 25; ++i) bar.StepIt();
  EXPECT_EQ(bar.value(), 25);
  EXPECT_EQ(bar.TaskBarValue(), 25);
  // After 10 s with 25 of 100 done: 100 × 10 ÷ 25 − 10 = 30 s.
  now = now.addSecs(10);
  EXPECT_EQ(bar.TiempoRestante(), "Tiempo restante estimado 30 s");
  bar.Stop();
  EXPECT_EQ(bar.TaskBarStatus(), TklProgressTaskBar::TaskBarState::None);

  bar.setValue(99);
  bar.SetStep(3);
  // 99 + 3 = 102 passes the maximum of 100, and the value comes back as 2.
  bar.StepIt();  // past the end it starts over
  EXPECT_EQ(bar.value(), 2);
}

TEST(TklProgressBarText, KeepsToTheBottomOfAParentWithoutLayout) {
  QWidget parent;
  parent.resize(300, 200);
  TklProgressBar bar(&parent);
  parent.show();
  // QRect::bottom is top + height − 1, so a bar flush with a 200-pixel parent ends at 199.
  EXPECT_EQ(bar.geometry().bottom(), 199);
  EXPECT_EQ(bar.width(), 300);
  parent.resize(400, 250);
  EXPECT_EQ(bar.geometry().bottom(), 249);
  EXPECT_EQ(bar.width(), 400);
}

}  // namespace
