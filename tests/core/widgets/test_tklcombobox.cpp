// TklComboBox and its reset button: items with integer keys and the first "all" item.
#include <QSignalSpy>

#include "core/msgbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklspeedbuttoncombobox.h"
#include "datalinkfixture.h"

namespace {

// Four patients 9001 to 9004 are inserted, with "BEA" twice under different keys, so texts and
// keys can be told apart.
class TklComboBoxTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    const char* ins = "insert into PACIENTES (HISTORIA, NOMBRE) values (?, ?)";
    Exec(ins, {9001, "ANA"});
    Exec(ins, {9002, "BEA"});
    Exec(ins, {9003, "CARLOS"});
    Exec(ins, {9004, "BEA"});
    combo_ = Add(new TklComboBox);
  }
  // HISTORIA > 9000 limits the rows to the four inserted here, and ordering by key fixes the order
  // of the items.
  static constexpr const char* kSelect =
      "select HISTORIA, NOMBRE from PACIENTES where HISTORIA > 9000 order by HISTORIA";
  void LoadTodos() {
    db::DataSet ds(*tr_);
    ds.Open(kSelect);
    ds.Last();  // loading starts from the first row anyway
    // The arguments are the field shown, the text of the leading "all" item, and the field giving
    // each item's integer key.
    combo_->LoadAll(ds, "NOMBRE", " TODOS", "HISTORIA");
  }
  QStringList Items() const {
    QStringList out;
    for (int i = 0; i < combo_->count(); ++i) out << combo_->itemText(i);
    return out;
  }
  TklComboBox* combo_ = nullptr;
};

TEST_F(TklComboBoxTest, LoadAllPutsTheAllItemFirstWithKeyZero) {
  EXPECT_FALSE(combo_->isEditable());
  EXPECT_EQ(combo_->maxVisibleItems(), 25);
  LoadTodos();
  // Five items: the "all" item and one per row, with the duplicate "BEA" kept.
  EXPECT_EQ(Items(), (QStringList{" TODOS", "ANA", "BEA", "CARLOS", "BEA"}));
  EXPECT_EQ(combo_->currentIndex(), 0);
  EXPECT_EQ(combo_->GetKeyInt(), 0);
  EXPECT_EQ(combo_->GetKeyStr(), "0");
  EXPECT_TRUE(combo_->Selected());
  // Index 0 counts as selected, but not as a selection other than the first item.
  EXPECT_FALSE(combo_->SelectedNoPrimero());
  // Index 3 is CARLOS, because index 0 is taken by the "all" item.
  EXPECT_EQ(combo_->GetIndexKey(3), 9003);
  EXPECT_EQ(combo_->GetTextFromKey(9002), "BEA");
  EXPECT_EQ(combo_->GetTextFromKey(0), " TODOS");
  // A key that is not loaded gives an empty string.
  EXPECT_EQ(combo_->GetTextFromKey(1234), "");

  combo_->setCurrentIndex(-1);  // nothing: the same key as "all", told apart by Selected
  EXPECT_EQ(combo_->GetKeyInt(), 0);
  EXPECT_EQ(combo_->GetKeyStr(), "0");
  EXPECT_FALSE(combo_->Selected());
  EXPECT_FALSE(combo_->SelectedNoPrimero());

  EXPECT_TRUE(combo_->SetKeyInt(9003));
  EXPECT_EQ(combo_->currentText(), "CARLOS");
  EXPECT_EQ(combo_->GetKeyStr(), "9003");
  EXPECT_TRUE(combo_->SelectedNoPrimero());
  // An unknown key returns false and leaves no item selected, index -1.
  EXPECT_FALSE(combo_->SetKeyInt(4711));
  EXPECT_EQ(combo_->currentIndex(), -1);
}

// Because the query was advanced with Next, loading begins at its current row, so ANA is skipped;
// the empty "all" text adds no leading item.
TEST_F(TklComboBoxTest, WithoutAllItemNothingIsSelectedAndTheQueryLoadsFromItsCurrentRow) {
  db::Query q(*tr_, kSelect);
  q.Open();
  q.Next();
  combo_->LoadAll(q, "NOMBRE", "", "HISTORIA");
  EXPECT_EQ(Items(), (QStringList{"BEA", "CARLOS", "BEA"}));
  EXPECT_EQ(combo_->currentIndex(), -1);
  // With nothing selected the key reads as 0.
  EXPECT_EQ(combo_->GetKeyInt(), 0);

  combo_->LoadInt("OTRO", 9002);  // a key standing twice: the first wins
  EXPECT_TRUE(combo_->SetKeyInt(9002));
  EXPECT_EQ(combo_->currentIndex(), 0);
  EXPECT_EQ(combo_->GetTextFromKey(9002), "BEA");

  combo_->Zap();
  EXPECT_EQ(combo_->count(), 0);
  combo_->LoadInt("UNO", 1);
  EXPECT_EQ(combo_->GetIndexKey(0), 1);  // no key left over from before
}

TEST_F(TklComboBoxTest, AnIndexOutOfRangeIsReportedAndGivesMinusOne) {
  LoadTodos();
  // 5 equals the item count, one past the last valid index of the five items.
  for (int bad : {-1, 5, 100}) {
    MessageRecorder rec;
    EXPECT_EQ(combo_->GetIndexKey(bad), -1) << bad;
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, "klComboBox.GetIndexKey : indice fuera de rango.");
    // Each bad index reports exactly one message, with no icon.
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::None);
  }
}

TEST_F(TklComboBoxTest, SaveToFieldWritesTheKeyOrNull) {
  LoadTodos();
  db::DataSet pac(*tr_, "PACIENTES", "HISTORIA");
  pac.Open("select HISTORIA, SEGURO from PACIENTES where HISTORIA = 9001");
  pac.Edit();
  combo_->SetKeyInt(9004);
  // With 9004 selected, the key 9004 is written into SEGURO.
  combo_->SaveToField(pac.FieldByName("SEGURO"));
  pac.Post();
  EXPECT_EQ(Value("select SEGURO from PACIENTES where HISTORIA = 9001").toInt(), 9004);
  pac.Edit();
  combo_->setCurrentIndex(-1);
  // With no selection, SaveToField writes null rather than the key 0.
  combo_->SaveToField(pac.FieldByName("SEGURO"));
  pac.Post();
  EXPECT_TRUE(Value("select SEGURO from PACIENTES where HISTORIA = 9001").isNull());
}

TEST_F(TklComboBoxTest, TheResetButtonFollowsTheUsersChoiceAndResetsTheCombo) {
  auto* sb = Add(new TklSpeedButtonComboBox);
  EXPECT_EQ(sb->toolTip(), "Seleccionar Todos");
  // The button has a fixed 33x25 size and starts hidden.
  EXPECT_EQ(sb->size(), QSize(33, 25));
  EXPECT_TRUE(sb->isHidden());
  // The combo and button are linked in both directions before the items are loaded.
  combo_->SetKlSbLimpiar(sb);
  sb->SetKlComboBoxSb(combo_);
  LoadTodos();

  QStringList events;
  auto log = [&](const char* what) {
    // The slot receives the sender as a signal argument and tags it "(sb)" when that object is a
    // button and "(cb)" otherwise.
    return [&events, what](QObject* sender) { events << QString::fromLatin1(what) + (sender->inherits("QAbstractButton") ? "(sb)" : "(cb)"); };
  };
  QObject::connect(combo_, &TklComboBox::OnChange, combo_, log("change"));
  QObject::connect(combo_, &TklComboBox::OnSelect, combo_, log("select"));
  QObject::connect(combo_, &TklComboBox::OnCloseUp, combo_, log("closeup"));
  QObject::connect(sb, &QAbstractButton::clicked, sb, [&] { events << "click"; });

  Focus(combo_);
  QTest::keyClick(combo_, Qt::Key_Down);
  // Two Down presses from index 0 reach index 2; leaving the first item by the user's own choice
  // shows the button.
  QTest::keyClick(combo_, Qt::Key_Down);
  EXPECT_EQ(combo_->currentIndex(), 2);
  EXPECT_FALSE(sb->isHidden());
  QTest::keyClick(combo_, Qt::Key_Home);
  EXPECT_EQ(combo_->currentIndex(), 0);
  EXPECT_TRUE(sb->isHidden());
  // Each key press gives change then select, three times over; no closeup is logged because no
  // list was opened.
  EXPECT_EQ(events, (QStringList{"change(cb)", "select(cb)", "change(cb)", "select(cb)", "change(cb)", "select(cb)"}));

  // Changing the index by code leaves the button hidden.
  combo_->setCurrentIndex(3);  // a change by code leaves the button alone
  EXPECT_TRUE(sb->isHidden());
  sb->show();
  events.clear();
  QTest::mouseClick(sb, Qt::LeftButton);
  EXPECT_EQ(combo_->currentIndex(), 0);
  EXPECT_TRUE(sb->isHidden());
  // The button click resets the combo to index 0 and hides itself. The combo emits change, select
  // and closeup with the button as sender, all before the button's own clicked handler runs.
  EXPECT_EQ(events, (QStringList{"change(sb)", "select(sb)", "closeup(sb)", "click"}));

  events.clear();
  combo_->showPopup();
  combo_->hidePopup();
  // Opening and closing the list emits only closeup, with the combo as sender.
  EXPECT_EQ(events, QStringList{"closeup(cb)"});
  events.clear();  // closing the window closes no list
  window_.reset();
  EXPECT_TRUE(events.isEmpty());
}

}  // namespace
