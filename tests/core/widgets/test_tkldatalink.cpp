// TklDataLink: a plain line edit bound to PACIENTES.NOMBRE through the link.
#include <QLineEdit>

#include "core/msgbox.h"
#include "core/widgets/tkldatalink.h"
#include "datalinkfixture.h"

namespace {

// A minimal data-aware edit, wired the way the program's controls wire the link.
class LinkedEdit : public QLineEdit {
 public:
  // The link is built with this edit as its control; its two callbacks carry data from the field
  // to the edit and back.
  LinkedEdit() : link(this) {
    // Runs on every data change: shows the field as text, or clears the edit when there is no
    // field.
    link.OnDataChange = [this] {
      ++shown;
      setText(link.HasField() ? link.Field().AsString() : QString());
    };
    // Writes the edit's text into the field; failWrite makes the write throw, to see how the link
    // handles a failed write.
    link.OnUpdateData = [this] {
      if (failWrite) throw std::runtime_error("No se puede guardar");
      link.Field().SetString(text());
    };
    // Only textEdited, which comes from the user, marks the link modified; the setText in
    // OnDataChange does not, so showing a row is never taken for an edit.
    connect(this, &QLineEdit::textEdited, this, [this] { link.Modified(); });
  }
  TklDataLink link;
  int shown = 0;
  bool failWrite = false;
};

class TklDataLinkTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    Exec("insert into PACIENTES (HISTORIA, NOMBRE) values (9001, 'ANA')");
    Exec("insert into PACIENTES (HISTORIA, NOMBRE) values (9002, 'BEA')");
    ds_ = std::make_unique<db::DataSet>(*tr_, "PACIENTES", "HISTORIA");
    edit_ = Add(new LinkedEdit);
    other_ = Add(new QLineEdit);
    edit_->link.SetDataSet(ds_.get());
    // Binding happens before the dataset opens, so each test starts with an inactive link.
    edit_->link.SetDataField("NOMBRE");
  }
  void TearDown() override {
    // The dataset is destroyed before the fixture's own teardown.
    ds_.reset();
    DataLinkFixture::TearDown();
  }
  void OpenPac() { ds_->Open("select HISTORIA, NOMBRE from PACIENTES where HISTORIA > 9000 order by HISTORIA"); }
  void Type(const QString& text) {
    Focus(edit_);
    // selectAll makes the typed keys replace the current text.
    edit_->selectAll();
    QTest::keyClicks(edit_, text);
  }
  QString Stored(int historia) {
    // Reads the committed value by key through the transaction, not through the dataset.
    return Value("select NOMBRE from PACIENTES where HISTORIA = ?", {historia}).toString();
  }

  std::unique_ptr<db::DataSet> ds_;
  LinkedEdit* edit_ = nullptr;
  QLineEdit* other_ = nullptr;
};

TEST_F(TklDataLinkTest, ShowsTheCurrentRowThroughEveryMove) {
  EXPECT_TRUE(edit_->isReadOnly());  // inactive
  EXPECT_EQ(edit_->text(), "");
  OpenPac();
  EXPECT_FALSE(edit_->isReadOnly());
  EXPECT_EQ(edit_->text(), "ANA");
  ds_->Next();
  EXPECT_EQ(edit_->text(), "BEA");
  Exec("update PACIENTES set NOMBRE = 'BEATRIZ' where HISTORIA = 9002");
  ds_->Refresh();
  EXPECT_EQ(edit_->text(), "BEATRIZ");
  // Append shows the empty new row, and Cancel goes back to the row that was current.
  ds_->Append();
  EXPECT_EQ(edit_->text(), "");
  ds_->Cancel();
  EXPECT_EQ(edit_->text(), "BEATRIZ");
  ds_->Edit();
  ds_->FieldByName("NOMBRE").SetString("OTRA");  // written by code while editing
  EXPECT_EQ(edit_->text(), "OTRA");
  ds_->Cancel();
  EXPECT_EQ(edit_->text(), "BEATRIZ");
  // Closing clears the edit and makes it read-only again.
  ds_->Close();
  EXPECT_EQ(edit_->text(), "");
  EXPECT_TRUE(edit_->isReadOnly());
}

TEST_F(TklDataLinkTest, TypingEditsAndFocusOutWritesTheField) {
  OpenPac();
  Type("CARMEN");
  // The first typed key puts the dataset into Edit through the link's Modified.
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  EXPECT_TRUE(edit_->link.IsModified());
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "ANA");  // not written while typing
  // Leaving the edit calls OnUpdateData, which writes the text and clears the modified flag.
  Focus(other_);
  EXPECT_FALSE(edit_->link.IsModified());
  EXPECT_EQ(ds_->FieldByName("NOMBRE").AsString(), "CARMEN");
  ds_->Post();
  EXPECT_EQ(Stored(9001), "CARMEN");
  EXPECT_EQ(edit_->text(), "CARMEN");
}

TEST_F(TklDataLinkTest, PostAndScrollWriteThePendingValue) {
  OpenPac();
  Type("CARMEN");
  ds_->Post();  // still focused: the link writes before the row is saved
  EXPECT_EQ(Stored(9001), "CARMEN");
  EXPECT_EQ(ds_->State(), db::DsState::Browse);

  Type("DIANA");
  ds_->Next();  // leaving the row posts it
  EXPECT_EQ(Stored(9001), "DIANA");
  // The edit now shows the next row, 9002, and is no longer modified.
  EXPECT_EQ(edit_->text(), "BEA");
  EXPECT_FALSE(edit_->link.IsModified());
}

TEST_F(TklDataLinkTest, TypingAfterAppendKeepsInsert) {
  OpenPac();
  ds_->Append();
  ds_->FieldByName("HISTORIA").SetInt(9003);
  Type("ELENA");
  // Typing after Append keeps the dataset in Insert; it is not switched to Edit.
  EXPECT_EQ(ds_->State(), db::DsState::Insert);
  ds_->Post();
  EXPECT_EQ(Stored(9003), "ELENA");
  EXPECT_EQ(ds_->RecordCount(), 3);
  EXPECT_EQ(edit_->text(), "ELENA");
}

TEST_F(TklDataLinkTest, CancelAndEscapeDropTheTypedValue) {
  OpenPac();
  Type("CARMEN");
  ds_->Cancel();
  EXPECT_EQ(edit_->text(), "ANA");
  EXPECT_FALSE(edit_->link.IsModified());

  Type("DIANA");
  // Escape puts the field's value back and clears the modified flag, but leaves the dataset in
  // Edit.
  QTest::keyClick(edit_, Qt::Key_Escape);
  EXPECT_EQ(edit_->text(), "ANA");
  EXPECT_FALSE(edit_->link.IsModified());
  Focus(other_);
  ds_->Post();  // the dataset stayed in Edit; nothing was written
  EXPECT_EQ(Stored(9001), "ANA");
}

TEST_F(TklDataLinkTest, AWriteErrorOnExitIsShownAndTheFocusComesBack) {
  MessageRecorder rec;
  OpenPac();
  Type("CARMEN");
  edit_->failWrite = true;
  // The write on leaving throws. The error is shown as a message titled "Error", the focus goes
  // back to the edit, and the value stays pending.
  Focus(other_);
  // Processing events lets the message and the return of the focus happen before the checks.
  QApplication::processEvents();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "No se puede guardar");
  EXPECT_EQ(rec.messages[0].title, "Error");
  EXPECT_TRUE(edit_->hasFocus());
  EXPECT_TRUE(edit_->link.IsModified());
  EXPECT_THROW(ds_->Post(), std::runtime_error);  // the post is stopped as well
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  edit_->failWrite = false;
  ds_->Post();
  EXPECT_EQ(Stored(9001), "CARMEN");
}

TEST_F(TklDataLinkTest, ReadOnlyCasesAcceptNoEdit) {
  // A calculated field filled by OnCalcFields cannot be written, so binding to it makes the edit
  // read-only.
  ds_->AddCalcField("CALC");
  ds_->OnCalcFields = [](db::DataSet& d) { d.FieldByName("CALC").SetString("X"); };
  OpenPac();
  edit_->link.SetDataField("CALC");
  EXPECT_TRUE(edit_->isReadOnly());
  EXPECT_EQ(edit_->text(), "X");
  // On a read-only field Modified returns false and starts no edit.
  EXPECT_FALSE(edit_->link.Modified());
  // A field name the dataset lacks also leaves the edit read-only.
  edit_->link.SetDataField("NOEXISTE");
  EXPECT_TRUE(edit_->isReadOnly());
  edit_->link.SetDataField("NOMBRE");
  EXPECT_FALSE(edit_->isReadOnly());
  // SetReadOnly forces read-only even on a writable field, so the typed "Z" changes neither the
  // text nor the dataset's state.
  edit_->link.SetReadOnly(true);
  EXPECT_TRUE(edit_->isReadOnly());
  Focus(edit_);
  QTest::keyClicks(edit_, "Z");
  EXPECT_EQ(ds_->State(), db::DsState::Browse);
  EXPECT_EQ(edit_->text(), "ANA");
}

TEST_F(TklDataLinkTest, TheDataSetMayGoFirst) {
  OpenPac();
  ds_.reset();
  // Destroying the dataset first clears the link's dataset pointer and makes the edit read-only.
  EXPECT_EQ(edit_->link.DataSet(), nullptr);
  EXPECT_TRUE(edit_->isReadOnly());
  window_.reset();  // the link no longer touches the dataset
}

}  // namespace
