// TklEditNum and TklDBEditNum: the key rules, the readers and the binding to SERVICIOCIA.PRECIO.
#include "core/msgbox.h"
#include "core/widgets/tkldbeditnum.h"
#include "core/widgets/tkleditnum.h"
#include "datalinkfixture.h"

namespace {

// SetUp inserts two SERVICIOCIA rows above id 9000 and opens a dataset keyed by ID over just those
// rows, in id order. The first record is 9001, whose PRECIO the edit later shows as "12,5" and
// whose PORCENTAJE is 10; the second, 9002, has both columns null.
class TklEditNumTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    const char* ins = "insert into SERVICIOCIA (ID, CIA, TARIFA, CODIGO, PRECIO, PORCENTAJE) values (?, 1, 0, ?, ?, ?)";
    Exec(ins, {9001, "C1", QVariant::fromValue(db::Scaled{1250, 2}), 10});
    Exec(ins, {9002, "C2", QVariant(), QVariant()});
    ds_ = std::make_unique<db::DataSet>(*tr_, "SERVICIOCIA", "ID");
    ds_->Open("select ID, PRECIO, PORCENTAJE from SERVICIOCIA where ID > 9000 order by ID");
  }
  void TearDown() override {
    // The dataset was built on *tr_, so it is released before the base fixture's own teardown
    // runs.
    ds_.reset();
    DataLinkFixture::TearDown();
  }
  // Reads a column from the table by id rather than from the dataset, so an assertion sees only
  // what Post wrote.
  QVariant Stored(const char* column, int id) {
    return Value(QStringLiteral("select %1 from SERVICIOCIA where ID = ?").arg(column), {id});
  }
  std::unique_ptr<db::DataSet> ds_;
};

struct KeyCase {
  int decimales;
  const char* text;
  int caret;  // -1: the whole text selected
  char key;
  const char* after;
};

// The same key rules hold in both edits.
const KeyCase kKeyCases[] = {
    {2, "12,34", 5, '5', "12,34"},   // two decimals already behind the comma
    {2, "12,34", 2, '5', "125,34"},  // before the comma
    {2, "12,3", 4, '4', "12,34"},
    {2, "12", 2, '.', "12,"},        // "." becomes ","
    {2, "12,3", 4, ',', "12,3"},     // one comma only
    {2, "12,3", 1, '.', "12,3"},
    {3, "1,23", 4, '4', "1,234"},
    {2, "123", 1, '-', "123"},       // "-" only at the start...
    {2, "123", 0, '-', "-123"},
    {0, "123", -1, '-', "-"},        // ...or over the whole text
    {0, "12", 2, ',', "12"},         // no decimals: no separator at all
    {0, "12", 2, '.', "12"},
    {0, "12", 2, '7', "127"},
    {2, "12", 2, 'a', "12"},
    {2, "12", 2, ' ', "12"},
    {2, "12", 2, '+', "12"},
    {2, "12,34", 5, '\b', "12,3"},   // backspace always
};

// Decimals are set before the text in every case because the key rules depend on them: with 0
// decimals both ',' and '.' are refused, and with 2 they are taken. The failure message names the
// whole case.
template <class Edit>
void CheckKeyRules(Edit* e) {
  for (const KeyCase& k : kKeyCases) {
    e->SetDecimales(k.decimales);
    e->setText(QString::fromLatin1(k.text));
    // A caret of -1 selects all, so a '-' then replaces the text instead of being refused, as in
    // {0, "123", -1, '-', "-"}.
    if (k.caret < 0)
      e->selectAll();
    else
      e->setCursorPosition(k.caret);
    if (k.key == '\b')
      QTest::keyClick(e, Qt::Key_Backspace);
    else
      QTest::keyClick(e, k.key);
    EXPECT_EQ(e->text(), QString::fromLatin1(k.after))
        << "decimales " << k.decimales << ", '" << k.text << "' at " << k.caret << " + '" << k.key << "'";
  }
}

// A new plain edit starts with no decimals; the data-aware test below runs the same table while
// bound to PRECIO.
TEST_F(TklEditNumTest, KeyRulesOfThePlainEdit) {
  auto* e = Add(new TklEditNum);
  EXPECT_EQ(e->Decimales(), 0);
  Focus(e);
  CheckKeyRules(e);
}

TEST_F(TklEditNumTest, KeyRulesOfTheDataAwareEdit) {
  auto* e = Add(new TklDBEditNum);
  e->SetDataSource(ds_.get());
  e->SetDataField("PRECIO");
  Focus(e);
  CheckKeyRules(e);
}

// Both edits read ',' as the decimal mark, and Value keeps four decimals with halves to even:
// "2,00005" reads 2 and "2,00015" reads 2.0002. The plain edit's AsCurrency then rounds to its 2
// decimals, halves to even, so "1,125" gives 1.12 and "1,135" gives 1.14. The data-aware edit's
// AsCurrency returns Value unrounded.
TEST_F(TklEditNumTest, ReadersAndWriters) {
  auto* e = Add(new TklEditNum);
  auto* d = Add(new TklDBEditNum);
  e->SetDecimales(2);
  d->SetDecimales(2);
  struct Case {
    const char* text;
    double value, rounded;
  } cases[] = {
      {"1,125", 1.125, 1.12},  // halves go to the even neighbour
      {"1,135", 1.135, 1.14},
      {"-1,125", -1.125, -1.12},
      {"1,1251", 1.1251, 1.13},
      {" 7 ", 7, 7},
      {"", 0, 0},
      {",5", 0.5, 0.5},
      {"2,00005", 2, 2},  // money keeps four decimals, halves to even
      {"2,00015", 2.0002, 2},
  };
  for (const Case& c : cases) {
    // setText skips the key rules, so texts a user could not type, such as "1,1251" with 2
    // decimals, still reach the readers.
    e->setText(c.text);
    d->setText(c.text);
    EXPECT_DOUBLE_EQ(e->Value(), c.value) << c.text;
    EXPECT_DOUBLE_EQ(e->AsCurrency(), c.rounded) << c.text;
    EXPECT_DOUBLE_EQ(d->Value(), c.value) << c.text;
    EXPECT_DOUBLE_EQ(d->AsCurrency(), c.value) << c.text;  // not rounded
  }
  // A lone sign, a lone comma, two commas and exponent notation all throw std::invalid_argument
  // from either reader.
  for (const char* bad : {"-", ",", "1,2,3", "1e3"}) {
    e->setText(bad);
    EXPECT_THROW(e->Value(), std::invalid_argument) << bad;
    EXPECT_THROW(d->setText(bad); d->AsCurrency(), std::invalid_argument) << bad;
  }
  // AsInteger trims spaces and reads an empty text as 0, but a text with decimals throws rather
  // than being truncated.
  e->setText(" 42 ");
  EXPECT_EQ(e->AsInteger(), 42);
  e->setText("");
  EXPECT_EQ(e->AsInteger(), 0);
  e->setText("12,5");
  EXPECT_THROW(e->AsInteger(), std::invalid_argument);

  // Writers drop trailing zeros, so 3 becomes "3" and 12.5 becomes "12,5". SetAsCurrency keeps up
  // to four decimals even though the edit has 2, so -0.0001 stays "-0,0001".
  e->SetValue(12.5);
  EXPECT_EQ(e->text(), "12,5");
  e->SetAsCurrency(-0.0001);
  EXPECT_EQ(e->text(), "-0,0001");
  e->SetValue(3);
  EXPECT_EQ(e->text(), "3");
  e->SetAsInteger(-7);
  EXPECT_EQ(e->text(), "-7");
  d->SetValue(1234.5);
  EXPECT_EQ(d->text(), "1234,5");
}

TEST_F(TklEditNumTest, TheDataAwareEditReadsAndWritesANumericColumn) {
  auto* e = Add(new TklDBEditNum);
  auto* other = Add(new QLineEdit);
  e->SetDecimales(2);
  e->SetDataSource(ds_.get());
  e->SetDataField("PRECIO");
  // Binding shows the current record at once, with 12.5 as "12,5" and no padding to 2 decimals.
  // Moving to the null 9002 empties the text, and First returns to 9001 for the steps below.
  EXPECT_EQ(e->text(), "12,5");
  ds_->Next();
  EXPECT_EQ(e->text(), "");  // null
  ds_->First();

  Focus(e);
  e->selectAll();
  // Typing into the bound edit puts the dataset in Edit. The '.' becomes ',' and the 6 is refused
  // as a third decimal, leaving "7,25".
  QTest::keyClicks(e, "7.256");  // the third decimal is refused
  EXPECT_EQ(e->text(), "7,25");
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  // Leaving the edit writes its text to the field, so Post stores 7.25.
  Focus(other);
  ds_->Post();
  EXPECT_EQ(Stored("PRECIO", 9001).toDouble(), 7.25);
  EXPECT_EQ(e->text(), "7,25");

  Focus(e);
  e->selectAll();
  // Deleting the whole selection leaves an empty text, which is posted as null.
  QTest::keyClick(e, Qt::Key_Delete);
  ds_->Post();  // written before posting, though the focus stayed
  EXPECT_TRUE(Stored("PRECIO", 9001).isNull());

  // Rebinding reads the integer column of the same record.
  e->SetDataField("PORCENTAJE");
  EXPECT_EQ(e->text(), "10");
  ds_->Edit();
  e->SetAsInteger(15);  // by code while editing: written with the record
  ds_->Post();
  EXPECT_EQ(Stored("PORCENTAJE", 9001).toInt(), 15);

  // With 1 decimal the edit accepts "12,5", but the integer field refuses it when the focus
  // leaves. One box names the value, the edit keeps the focus, and Cancel restores the posted 15.
  MessageRecorder rec;
  e->SetDecimales(1);
  Focus(e);
  e->selectAll();
  QTest::keyClicks(e, "12,5");
  Focus(other);
  QApplication::processEvents();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "'12,5' no es un valor entero válido");
  EXPECT_TRUE(e->hasFocus());
  ds_->Cancel();
  EXPECT_EQ(e->text(), "15");
}

}  // namespace
