// TklEdFecha and TklDBEdFecha: dates typed as dd/mm/yyyy, the empty field as 30/12/1899, and the
// binding to PACIENTES.FNACI.
#include <QSignalSpy>

#include "core/msgbox.h"
#include "core/widgets/tkldbedfecha.h"
#include "core/widgets/tkledfecha.h"
#include "datalinkfixture.h"

namespace {

// The date both edits use for an empty field: AsDate returns it when nothing is typed, and the
// data-aware edit shows it empty.
const QDate kZero(1899, 12, 30);

class TklEdFechaTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    // A second edit that takes the focus, so that leaving a date edit runs its check on exit.
    other_ = Add(new QLineEdit);
  }
  // Types into the emptied field, then leaves it.
  template <class Edit>
  void TypeAndLeave(Edit* e, const QString& keys) {
    Focus(e);
    e->selectAll();
    // Delete on the whole selection empties the digits but keeps the separators; the caret then
    // goes to 0 so the keys fill day, month and year in order.
    QTest::keyClick(e, Qt::Key_Delete);
    e->setCursorPosition(0);
    QTest::keyClicks(e, keys);
    Focus(other_);
    // Processing events lets a refused date's message and the return of the focus happen before
    // the checks.
    QApplication::processEvents();
  }
  QLineEdit* other_ = nullptr;
};

TEST_F(TklEdFechaTest, PlainEditTakesTheDateOnExit) {
  auto* e = Add(new TklEdFecha);
  QSignalSpy exits(e, &TklEdFecha::OnExit);
  EXPECT_EQ(e->sizeHint().width(), 81);
  EXPECT_EQ(e->AsDate(), kZero);

  // The eight digits fill day, month and year, so "05032025" shows as 05/03/2025.
  TypeAndLeave(e, "05032025");
  EXPECT_EQ(e->displayText(), "05/03/2025");
  EXPECT_EQ(e->AsDate(), QDate(2025, 3, 5));
  // OnExit is emitted once for each accepted exit.
  EXPECT_EQ(exits.count(), 1);

  // An empty field is accepted on exit, gives kZero and still emits OnExit.
  TypeAndLeave(e, "");
  EXPECT_EQ(e->AsDate(), kZero);
  EXPECT_EQ(exits.count(), 2);

  e->SetAsDate(QDate(2024, 2, 29));
  EXPECT_EQ(e->displayText(), "29/02/2024");
  EXPECT_EQ(e->AsDate(), QDate(2024, 2, 29));
  e->SetAsDate(kZero);
  EXPECT_EQ(e->text(), "//");  // nothing but the separators
  EXPECT_EQ(e->AsDate(), kZero);
}

TEST_F(TklEdFechaTest, PlainEditRefusesImpossibleDatesAndKeepsTheFocus) {
  auto* e = Add(new TklEdFecha);
  e->SetAsDate(QDate(2020, 1, 1));
  QSignalSpy exits(e, &TklEdFecha::OnExit);
  // The cases are 31 April, 29 February in a non-leap year, day 00, month 13, and a day and month
  // with no year.
  for (const char* typed : {"31042025", "29022025", "00012025", "01132025", "0101"}) {
    MessageRecorder rec;
    TypeAndLeave(e, typed);
    ASSERT_EQ(rec.messages.size(), 1u) << typed;
    EXPECT_EQ(rec.messages[0].text, "La fecha introducida no es una fecha valida.");
    EXPECT_EQ(rec.messages[0].title, "Error");
    EXPECT_EQ(rec.messages[0].icon, MsgIcon::Error);
    EXPECT_TRUE(e->hasFocus()) << typed;
    // A refused date keeps the focus in the edit and keeps the earlier date, and no OnExit is
    // emitted.
    EXPECT_EQ(e->AsDate(), QDate(2020, 1, 1)) << typed;
  }
  EXPECT_EQ(exits.count(), 0);
}

TEST(TklEdFechaText, PlainEditReadsEachPieceAsZeroWhenItIsNoNumber) {
  struct Case {
    const char* shown;
    bool typed;
    int d, m, y;
  } cases[] = {
      {"__/__/____", false, 0, 0, 0},
      {"05/03/2025", true, 5, 3, 2025},
      {"_5/_3/2025", true, 5, 3, 2025},  // blanks before a number are allowed
      {"5_/03/2025", true, 0, 3, 2025},
      {"05/03/20_5", true, 5, 3, 0},
      {"__/__/___1", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows whether TypedParts wrote the outputs; they are checked only when it
    // reports that something was typed.
    int d = -1, m = -1, y = -1;
    EXPECT_EQ(TklEdFecha::TypedParts(c.shown, d, m, y), c.typed) << c.shown;
    if (c.typed) {
      EXPECT_EQ(QList<int>({d, m, y}), QList<int>({c.d, c.m, c.y})) << c.shown;
    }
  }
}

// A click anywhere in an empty field types the date from its first digit.
TEST_F(TklEdFechaTest, AClickInAnEmptyFieldTypesFromTheStart) {
  // FNACI is null, so the data-aware edit starts as empty as the plain one.
  Exec("insert into PACIENTES (HISTORIA, FNACI) values (9001, NULL)");
  db::DataSet pac(*tr_, "PACIENTES", "HISTORIA");
  pac.Open("select HISTORIA, FNACI from PACIENTES where HISTORIA = 9001");
  auto* db = Add(new TklDBEdFecha);
  db->SetDataSource(&pac);
  db->SetDataField("FNACI");
  for (QLineEdit* e : {static_cast<QLineEdit*>(Add(new TklEdFecha)), static_cast<QLineEdit*>(db)}) {
    SCOPED_TRACE(e->metaObject()->className());
    ASSERT_EQ(e->displayText(), "__/__/____");
    // A click in the middle of an empty field puts the caret at position 0, so the digits fill
    // from the day onward.
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() / 2, e->height() / 2));
    QTest::keyClicks(e, "01011980");
    EXPECT_EQ(e->displayText().toStdString(), "01/01/1980");
    // Once something is typed, the click places the caret where it falls.
    QTest::mouseClick(e, Qt::LeftButton, {}, QPoint(e->width() - 4, e->height() / 2));
    // With digits present, a click near the right edge leaves the caret where it falls, past
    // position 0.
    EXPECT_GT(e->cursorPosition(), 0);
  }
}

TEST_F(TklEdFechaTest, DataAwareEditShowsAndWritesFnaci) {
  Exec("insert into PACIENTES (HISTORIA, FNACI) values (9001, '1980-06-15')");
  Exec("insert into PACIENTES (HISTORIA, FNACI) values (9002, NULL)");
  // A stored 1899-12-30 counts as no date, like null.
  Exec("insert into PACIENTES (HISTORIA, FNACI) values (9003, '1899-12-30')");
  db::DataSet pac(*tr_, "PACIENTES", "HISTORIA");
  auto* e = Add(new TklDBEdFecha);
  QSignalSpy changes(e, &TklDBEdFecha::OnChange);
  EXPECT_EQ(e->sizeHint().width(), 81);
  e->SetDataSource(&pac);
  e->SetDataField("FNACI");
  // The edit stays read-only until the dataset is opened.
  EXPECT_TRUE(e->isReadOnly());
  pac.Open("select HISTORIA, FNACI from PACIENTES where HISTORIA > 9000 order by HISTORIA");
  EXPECT_FALSE(e->isReadOnly());
  EXPECT_EQ(e->text(), "15/06/1980");
  pac.Next();
  EXPECT_EQ(e->displayText(), "__/__/____");
  pac.Next();
  EXPECT_EQ(e->displayText(), "__/__/____");  // the zero date shows empty
  pac.First();

  TypeAndLeave(e, "01021990");
  EXPECT_EQ(changes.count(), 1);  // the first keystroke only
  // The date reaches the field on exit, before any post.
  EXPECT_EQ(pac.FieldByName("FNACI").AsDate(), QDate(1990, 2, 1));
  pac.Post();
  EXPECT_EQ(Value("select FNACI from PACIENTES where HISTORIA = 9001").toDate(), QDate(1990, 2, 1));

  TypeAndLeave(e, "");  // cleared: the zero date, never null
  pac.Post();
  EXPECT_EQ(changes.count(), 2);
  // A cleared field is stored as kZero, not as null.
  EXPECT_EQ(Value("select FNACI from PACIENTES where HISTORIA = 9001").toDate(), kZero);
  EXPECT_EQ(e->displayText(), "__/__/____");

  pac.Next();  // null: passing through while editing writes the zero date as well
  pac.Edit();
  Focus(e);
  // Entering and leaving the edit on a null row without typing writes kZero into the field.
  Focus(other_);
  pac.Post();
  EXPECT_EQ(Value("select FNACI from PACIENTES where HISTORIA = 9002").toDate(), kZero);
  EXPECT_EQ(changes.count(), 2);  // the record was in edit already
}

TEST_F(TklEdFechaTest, DataAwareEditRefusesABadDateOnExit) {
  Exec("insert into PACIENTES (HISTORIA, FNACI) values (9001, '1980-06-15')");
  db::DataSet pac(*tr_, "PACIENTES", "HISTORIA");
  auto* e = Add(new TklDBEdFecha);
  e->SetDataSource(&pac);
  e->SetDataField("FNACI");
  pac.Open("select HISTORIA, FNACI from PACIENTES where HISTORIA = 9001");
  MessageRecorder rec;
  TypeAndLeave(e, "31042025");
  ASSERT_EQ(rec.messages.size(), 1u);
  // The data-aware edit refuses 31 April with its own message, which differs from the plain
  // edit's.
  EXPECT_EQ(rec.messages[0].text, "La fecha introducida es incorrecta");
  EXPECT_EQ(rec.messages[0].title, "Error");
  EXPECT_TRUE(e->hasFocus());
  EXPECT_EQ(pac.FieldByName("FNACI").AsDate(), QDate(1980, 6, 15));
  // While the refused text stays, posting the record throws EFechaInvalid.
  EXPECT_THROW(pac.Post(), EFechaInvalid);
  pac.Cancel();
  // Cancel puts back the stored date, 15/06/1980.
  EXPECT_EQ(e->text(), "15/06/1980");
}

// Both edits take dates from 01/01/1900 to 31/12/2100 only: a year typed as 0001 or 9999 is refused
// with a message naming the range, the focus stays and the date kept is the one before.
TEST_F(TklEdFechaTest, DatesOutsideTheRangeAreRefused) {
  const QString kRango = QStringLiteral("La fecha debe estar entre el 01/01/1900 y el 31/12/2100.");
  Exec("insert into PACIENTES (HISTORIA, FNACI) values (9001, '1980-06-15')");
  db::DataSet vis(*tr_, "PACIENTES", "HISTORIA");
  auto* db = Add(new TklDBEdFecha);
  db->SetDataSource(&vis);
  db->SetDataField("FNACI");
  vis.Open("select HISTORIA, FNACI from PACIENTES where HISTORIA = 9001");
  auto* plain = Add(new TklEdFecha);
  plain->SetAsDate(QDate(2020, 1, 1));
  const struct {
    const char* typed;
    QDate taken;  // invalid: refused
  } cases[] = {
      {"01010001", QDate()}, {"31129999", QDate()},           {"31121899", QDate()},
      {"01012101", QDate()}, {"01011900", QDate(1900, 1, 1)}, {"31122100", QDate(2100, 12, 31)},
      {"15061880", QDate()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    {
      MessageRecorder rec;
      const QDate antes = plain->AsDate();
      TypeAndLeave(plain, c.typed);
      if (c.taken.isValid()) {
        EXPECT_TRUE(rec.messages.empty());
        EXPECT_EQ(plain->AsDate(), c.taken);
      } else {
        EXPECT_EQ(rec.Texts(), QStringList{kRango});
        EXPECT_TRUE(plain->hasFocus());
        EXPECT_EQ(plain->AsDate(), antes);
        plain->SetAsDate(antes);  // what is left in it would be refused again on leaving it
      }
    }
    MessageRecorder rec;
    // The data-aware edit gets the same cases; a refused date also blocks Post until Cancel
    // returns the row to its stored 15/06/1980.
    const QDate antes = vis.FieldByName("FNACI").AsDate();
    TypeAndLeave(db, c.typed);
    if (c.taken.isValid()) {
      EXPECT_TRUE(rec.messages.empty());
      EXPECT_EQ(vis.FieldByName("FNACI").AsDate(), c.taken);
    } else {
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, kRango);
      EXPECT_EQ(rec.messages[0].title, "Error");
      EXPECT_TRUE(db->hasFocus());
      EXPECT_EQ(vis.FieldByName("FNACI").AsDate(), antes);
      EXPECT_THROW(vis.Post(), EFechaInvalid);
      // Cancel returns the row to its stored date, so each case starts from 15/06/1980.
      vis.Cancel();
    }
  }
  // The empty field is still no date at all.
  TypeAndLeave(plain, "");
  // Clearing the plain edit still gives kZero even though kZero lies outside the accepted range.
  EXPECT_EQ(plain->AsDate(), kZero);
}

TEST(TklEdFechaText, DataAwareEditReadsDayMonthYear) {
  struct Case {
    const char* text;
    QDate date;  // invalid: refused
  } cases[] = {
      {"05/03/2025", QDate(2025, 3, 5)},
      {" 5/ 3/2025", QDate(2025, 3, 5)},
      {"05/03/99__", QDate(1999, 3, 5)},  // two digits: within 50 years of today
      {"05/03/10__", QDate(2010, 3, 5)},
      {"29/02/2024", QDate(2024, 2, 29)},
      {"29/02/2023", QDate()},
      {"05/03/____", QDate()},
      {"05/__/2025", QDate()},
      {"0_/03/2025", QDate()},
      {"00/03/2025", QDate()},
      {"01/01/0001", QDate()},  // outside 01/01/1900 - 31/12/2100
      {"31/12/9999", QDate()},
      {"31/12/1899", QDate()},
      {"01/01/1900", QDate(1900, 1, 1)},
      {"31/12/2100", QDate(2100, 12, 31)},
  };
  for (const Case& c : cases) {
    // Unlike TypedParts, which reads "5_" as day 0, TextToDate throws EFechaInvalid for any
    // incomplete or impossible piece; a leading blank, as in " 5", is still accepted.
    if (c.date.isValid())
      EXPECT_EQ(TklDBEdFecha::TextToDate(c.text), c.date) << c.text;
    else
      EXPECT_THROW(TklDBEdFecha::TextToDate(c.text), EFechaInvalid) << c.text;
  }
}

}  // namespace
