// TklCheckListBox: light blue behind checked items, a left click on the text toggles.
#include <QSignalSpy>

#include "core/widgets/tklchecklistbox.h"
#include "datalinkfixture.h"

namespace {

class TklCheckListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_ = std::make_unique<TklCheckListBox>();
    list_->addItems({"Nombre", "Apellidos", "Teléfono"});
    list_->resize(200, 120);
    list_->show();
    // Activating the window and waiting until it is exposed ensures that the later grabs show
    // painted items and the clicks reach a visible viewport.
    QApplication::setActiveWindow(list_.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list_.get()));
  }
  // A point on the text area of item i, far from the text itself.
  QPoint TextPoint(int i) const {
    const QRect r = list_->visualItemRect(list_->item(i));
    // The point is 10 pixels in from the item's right edge, on its vertical centre, so a short
    // label such as "Nombre" lies well to its left and the sampled pixel is background.
    return {r.right() - 10, r.center().y()};
  }
  QColor ColorBehindText(int i) const {
    // Grabbing the viewport paints it into an image, so the colour read is the one the widget
    // draws now, not a cached state.
    const QImage img = list_->viewport()->grab().toImage();
    return img.pixelColor(TextPoint(i));
  }
  QList<bool> States() const {
    QList<bool> out;
    // Reads Checked row by row in index order, so results compare as {row 0, row 1, row 2}.
    for (int i = 0; i < list_->count(); ++i) out << list_->Checked(i);
    return out;
  }
  std::unique_ptr<TklCheckListBox> list_;
};

TEST_F(TklCheckListBoxTest, CheckedItemsShowLightBlueAtOnce) {
  EXPECT_TRUE(list_->uniformItemSizes());
  const QColor base = list_->palette().color(QPalette::Base);
  EXPECT_EQ(ColorBehindText(1), base);
  list_->SetChecked(1, true);
  // The light blue appears straight after SetChecked with no event processing in between, and only
  // behind the checked row.
  EXPECT_EQ(ColorBehindText(1), QColor(166, 209, 255));
  EXPECT_EQ(ColorBehindText(0), base);
  list_->SetChecked(1, false);
  EXPECT_EQ(ColorBehindText(1), base);
}

TEST_F(TklCheckListBoxTest, ClicksOnTextOrBoxToggleOnceAndTellIt) {
  QSignalSpy clicks(list_.get(), &TklCheckListBox::OnClickCheck);
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, TextPoint(0));
  EXPECT_EQ(States(), (QList<bool>{true, false, false}));
  EXPECT_EQ(clicks.count(), 1);
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, TextPoint(0));
  EXPECT_EQ(States(), (QList<bool>{false, false, false}));
  EXPECT_EQ(clicks.count(), 2);

  // A right click on the text neither toggles nor emits OnClickCheck.
  QTest::mouseClick(list_->viewport(), Qt::RightButton, {}, TextPoint(2));
  EXPECT_EQ(States(), (QList<bool>{false, false, false}));
  EXPECT_EQ(clicks.count(), 2);

  // The box itself is the inherited control's: one toggle, told as well.
  QStyleOptionViewItem opt;
  opt.initFrom(list_->viewport());
  const QRect item = list_->visualItemRect(list_->item(1));
  // The x is the item's left edge plus 3 plus half the style's indicator width; asserting it lies
  // below kCheckArea ensures this click hits the inherited check box rather than the text.
  const QPoint box(item.left() + 3 + list_->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2, item.center().y());
  ASSERT_LT(box.x(), TklCheckListBox::kCheckArea);
  QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, box);
  EXPECT_EQ(States(), (QList<bool>{false, true, false}));
  // The box click counts as one more OnClickCheck, the third.
  EXPECT_EQ(clicks.count(), 3);
}

TEST_F(TklCheckListBoxTest, CheckAllNoneAndInvertTellNothing) {
  QSignalSpy clicks(list_.get(), &TklCheckListBox::OnClickCheck);
  list_->SetChecked(0, true);
  // Inverting {true, false, false} gives {false, true, true}.
  list_->CheckInvert();
  EXPECT_EQ(States(), (QList<bool>{false, true, true}));
  list_->CheckAll();
  EXPECT_EQ(States(), (QList<bool>{true, true, true}));
  EXPECT_EQ(ColorBehindText(0), QColor(166, 209, 255));
  list_->CheckNone();
  EXPECT_EQ(States(), (QList<bool>{false, false, false}));
  // Bulk changes made by code emit no OnClickCheck, unlike the three user clicks above.
  EXPECT_EQ(clicks.count(), 0);

  list_->clear();
  // Inverting an empty list does nothing and leaves the count at 0.
  list_->CheckInvert();
  EXPECT_EQ(list_->count(), 0);
}

}  // namespace
