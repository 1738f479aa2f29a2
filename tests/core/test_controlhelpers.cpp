/*
 * Exercises the widget helpers from core/controlhelpers.h on real Qt widgets. Each test builds the
 * widgets it needs, calls one helper and then checks either the widget state or the signals it
 * emitted, using QSignalSpy on clicked and itemChanged. The tests share no state. Only the
 * Enter-key test needs a shown dialog.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "tests/core/qtprint.h"

namespace {

// The nested push button is reached through the group box, while the tool button and the push
// button owned by the child dialog keep their enabled state. QDialog is a window of its own, so
// its children are not counted as the outer window's buttons.
TEST(ControlHelpers, EnableBitButtonsTouchesOnlyTheWindowsPushButtons) {
  QDialog window;
  auto* guardar = new QPushButton("Guardar", &window);
  auto* group = new QGroupBox(&window);
  auto* nested = new QPushButton("Buscar", group);
  auto* speed = new QToolButton(&window);
  auto* other = new QDialog(&window);  // a window of its own
  auto* otherButton = new QPushButton("Ok", other);

  EnableBitButtons(&window, false);
  EXPECT_FALSE(guardar->isEnabled());
  EXPECT_FALSE(nested->isEnabled());
  EXPECT_TRUE(speed->isEnabled());
  EXPECT_TRUE(otherButton->isEnabled());

  EnableBitButtons(&window, true);
  EXPECT_TRUE(guardar->isEnabled());
  EXPECT_TRUE(nested->isEnabled());
}

// Reads each item's check state in row order, so the result compares directly with a case's
// expected vector.
std::vector<bool> States(const QListWidget& list) {
  std::vector<bool> out;
  for (int i = 0; i < list.count(); ++i) out.push_back(list.item(i)->checkState() == Qt::Checked);
  return out;
}

TEST(ControlHelpers, CheckListSetAllChecksUnchecksOrInvertsSilently) {
  // Every list starts as checked, unchecked, checked. Mode 0 clears all items, 1 checks all, and 2
  // inverts them to false, true, false. Mode 7 is expected to leave the pattern exactly as it was.
  const struct {
    int mode;
    std::vector<bool> expected;
  } cases[] = {
      {0, {false, false, false}}, {1, {true, true, true}}, {2, {false, true, false}}, {7, {true, false, true}}};
  for (const auto& c : cases) {
    QListWidget list;
    for (bool checked : {true, false, true}) {
      auto* it = new QListWidgetItem("usuario", &list);
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
    // The helper must not emit itemChanged, and must leave the list with updates enabled.
    QSignalSpy changed(&list, &QListWidget::itemChanged);
    CheckListSetAll(&list, c.mode);
    EXPECT_EQ(States(list), c.expected) << "mode " << c.mode;
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(list.updatesEnabled());
  }
  // An empty list with the inverting mode must pass without error and stay empty.
  QListWidget empty;
  CheckListSetAll(&empty, 2);
  EXPECT_EQ(empty.count(), 0);
}

// Auto-raise starts on, goes off while the button is down and comes back on after release, so the
// pressed look comes from the checked state.
TEST(ControlHelpers, SetButtonDownPressesAndRaises) {
  QToolButton b;
  b.setAutoRaise(true);
  SetButtonDown(&b, true);
  EXPECT_TRUE(b.isChecked());
  EXPECT_FALSE(b.autoRaise());
  SetButtonDown(&b, false);
  EXPECT_FALSE(b.isChecked());
  EXPECT_TRUE(b.autoRaise());
}

// The key is the selected item's data as text, so index 1 gives "7". The expected empty result
// after the edit text is cleared shows that the edit text is considered as well as the current
// index.
TEST(ControlHelpers, LookupKeyTextGivesTheSelectedKey) {
  QComboBox combo;
  combo.addItem("Ana", 12);
  combo.addItem("Luis", 7);
  combo.setCurrentIndex(1);
  EXPECT_EQ(LookupKeyText(&combo), "7");
  combo.setCurrentIndex(-1);
  EXPECT_EQ(LookupKeyText(&combo), "");

  combo.setEditable(true);
  combo.setCurrentIndex(0);
  combo.setEditText("");
  EXPECT_EQ(LookupKeyText(&combo), "");
}

// Which button Enter presses, typed into each control of a dialog.
TEST(ControlHelpers, PushButtonMakersDecideWhatEnterPresses) {
  QDialog dlg;
  auto* edit = new QLineEdit(&dlg);
  QPushButton* ok = MakePushButton(&dlg, "BbOk", "Ok", {.isDefault = true});
  QPushButton* plain = MakePushButton(&dlg, "BbPlain", "Plain");
  QPushButton* focused = MakePushButton(&dlg, "BbFocused", "Focused", {.autoDefault = true});
  QPushButton* noFocus = MakePushButton(&dlg, "BbNoFocus", "NoFocus", {.takesFocus = false});
  EXPECT_EQ(ok->objectName(), "BbOk");
  EXPECT_EQ(focused->text(), "Focused");
  EXPECT_EQ(noFocus->focusPolicy(), Qt::NoFocus);
  EXPECT_NE(plain->focusPolicy(), Qt::NoFocus);
  dlg.show();  // the dialog presses only a visible default button

  // Each pair is the widget that receives Enter and the only button expected to fire. Enter in the
  // line edit, on Ok, on the plain button or on the no-focus button presses the default Ok. Only
  // the autoDefault button presses itself.
  const std::pair<QWidget*, QPushButton*> cases[] = {
      {edit, ok}, {ok, ok}, {plain, ok}, {noFocus, ok}, {focused, focused}};
  for (const auto& [target, pressed] : cases) {
    // New spies for each case keep counts from earlier presses out, and the second loop walks the
    // buttons in the same order so that spies[i] belongs to b.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton* b : {ok, plain, focused, noFocus})
      spies.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));
    QTest::keyClick(target, Qt::Key_Return);
    int i = 0;
    for (QPushButton* b : {ok, plain, focused, noFocus})
      EXPECT_EQ(spies[size_t(i++)]->count(), b == pressed ? 1 : 0)
          << target->objectName().toStdString() << " -> " << b->objectName().toStdString();
  }
}

// Index 2 reads as provider 5, and provider 5 shows at index 2. Index 5 also reads as provider 5,
// and provider 2 also shows at index 2. The values 0, 1, 3 and 4 pass through unchanged.
TEST(ControlHelpers, SmsProviderListIndexSwapsTwoAndFive) {
  const std::pair<int, int> fromIndex[] = {{0, 0}, {1, 1}, {2, 5}, {3, 3}, {4, 4}, {5, 5}};
  for (const auto& [index, provider] : fromIndex) EXPECT_EQ(SmsProviderFromIndex(index), provider) << index;
  const std::pair<int, int> toIndex[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 2}};
  for (const auto& [provider, index] : toIndex) EXPECT_EQ(SmsProviderToIndex(provider), index) << provider;
}

}  // namespace
