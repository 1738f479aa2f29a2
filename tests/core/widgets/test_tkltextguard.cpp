// Text fields refuse characters the databases cannot hold, however they arrive; rich edits keep them.
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "core/msgbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldatalink.h"
#include "core/widgets/tkldbeditnum.h"
#include "core/widgets/tklrichedit.h"
#include "core/widgets/tkltextguard.h"
#include "datalinkfixture.h"

namespace {

const QString kRefusedL = QStringLiteral("El carácter «Ł» no está permitido.");

// A line edit bound to a field the way the windows bind theirs.
class LinkedEdit : public QLineEdit {
 public:
  LinkedEdit() : link(this) {
    link.OnDataChange = [this] { setText(link.HasField() ? link.Field().AsString() : QString()); };
    link.OnUpdateData = [this] { link.Field().SetString(text()); };
    connect(this, &QLineEdit::textEdited, this, [this] { link.Modified(); });
  }
  TklDataLink link;
};

// What a keyboard sends for a character QTest::keyClicks cannot type (it takes ASCII only).
void TypeChar(QWidget* w, const QString& ch) { QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, ch, Qt::NoModifier); }

QString FieldText(QWidget* w) {
  if (auto* le = qobject_cast<QLineEdit*>(w)) return le->text();
  if (auto* cb = qobject_cast<QComboBox*>(w)) return cb->currentText();
  if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) return pe->toPlainText();
  if (auto* te = qobject_cast<QTextEdit*>(w)) return te->toPlainText();
  return {};
}

QAction* PasteAction(QMenu* menu) {
  for (QAction* a : menu->actions())
    // In English, or in Spanish once an earlier test of the same process installed the translations.
    if (const QString t = a->text().remove('&').section('\t', 0, 0); t == "Paste" || t == "Pegar") return a;
  return nullptr;
}

class TextGuardTest : public DataLinkFixture {
 protected:
  void SetUp() override {
    DataLinkFixture::SetUp();
    Exec("insert into PACIENTES (HISTORIA, NOMBRE) values (9001, 'ANA')");
    ds_ = std::make_unique<db::DataSet>(*tr_, "PACIENTES", "HISTORIA");
    linked_ = Add(new LinkedEdit);
    linked_->link.SetDataSet(ds_.get());
    linked_->link.SetDataField("NOMBRE");
    ds_->Open("select HISTORIA, NOMBRE from PACIENTES where HISTORIA = 9001");
    plain_ = Add(new QLineEdit);
    combo_ = Add(new TklComboBox);
    combo_->setEditable(true);
    memo_ = Add(new QPlainTextEdit);
    plainText_ = Add(new QTextEdit);
    plainText_->setAcceptRichText(false);
  }
  void TearDown() override {
    ds_.reset();
    DataLinkFixture::TearDown();
  }
  std::vector<QWidget*> Fields() { return {linked_, plain_, combo_, memo_, plainText_}; }

  std::unique_ptr<db::DataSet> ds_;
  LinkedEdit* linked_ = nullptr;
  QLineEdit* plain_ = nullptr;
  TklComboBox* combo_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QTextEdit* plainText_ = nullptr;
};

TEST_F(TextGuardTest, TypedCharactersOutsideTheCodePageAreRefusedWithAMessage) {
  for (QWidget* w : Fields()) {
    SCOPED_TRACE(w->metaObject()->className());
    Focus(w);
    const QString before = FieldText(w);
    for (const QString& ch : {QStringLiteral("Ł"), QStringLiteral("Ω"), QStringLiteral("😀")}) {
      TypeChar(w, ch);
      EXPECT_EQ(FieldText(w), before);
      EXPECT_EQ(TklTextGuard::LastRefusal(), QStringLiteral("El carácter «%1» no está permitido.").arg(ch));
    }
    // What the code page holds is typed as always.
    QTest::keyClicks(w, "xy");
    for (const QChar ch : QStringLiteral("ñáü€")) TypeChar(w, ch);
    EXPECT_TRUE(FieldText(w).endsWith(QStringLiteral("xyñáü€"))) << FieldText(w).toStdString();
  }
  // Nothing refused reached the field: the dataset stores the accepted text.
  EXPECT_EQ(ds_->State(), db::DsState::Edit);
  ds_->Post();
  EXPECT_EQ(Value("select NOMBRE from PACIENTES where HISTORIA = 9001").toString(), QStringLiteral("ANAxyñáü€"));
}

TEST_F(TextGuardTest, PastingARefusedCharacterChangesNothing) {
  QGuiApplication::clipboard()->setText(QStringLiteral("abcŁ"));
  for (QWidget* w : Fields()) {
    SCOPED_TRACE(w->metaObject()->className());
    Focus(w);
    const QString before = FieldText(w);
    {
      MessageRecorder rec;
      QTest::keyClick(w, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(rec.Texts(), QStringList{kRefusedL});
    }
    EXPECT_EQ(FieldText(w), before);

    // The field's own menu.
    QWidget* owner = qobject_cast<QComboBox*>(w) ? static_cast<QWidget*>(combo_->lineEdit()) : w;
    QMenu* menu = nullptr;
    if (auto* le = qobject_cast<QLineEdit*>(owner)) menu = le->createStandardContextMenu();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(owner)) menu = pe->createStandardContextMenu();
    if (auto* te = qobject_cast<QTextEdit*>(owner)) menu = te->createStandardContextMenu();
    ASSERT_NE(menu, nullptr);
    menu->show();
    QAction* paste = PasteAction(menu);
    ASSERT_NE(paste, nullptr);
    {
      MessageRecorder rec;
      paste->trigger();
      EXPECT_EQ(rec.Texts(), QStringList{kRefusedL});
    }
    delete menu;
    EXPECT_EQ(FieldText(w), before);

  }

  // Text the code page holds is pasted as always.
  QGuiApplication::clipboard()->setText(QStringLiteral("ñ€áü"));
  MessageRecorder rec;
  plain_->clear();
  Focus(plain_);
  QTest::keyClick(plain_, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(plain_->text(), QStringLiteral("ñ€áü"));
  memo_->clear();
  QMenu* menu = memo_->createStandardContextMenu();
  menu->show();
  PasteAction(menu)->trigger();
  delete menu;
  EXPECT_EQ(memo_->toPlainText(), QStringLiteral("ñ€áü"));
  EXPECT_TRUE(rec.messages.empty());
}

// A data-aware edit takes no more characters than its column holds (PACIENTES.NOMBRE 30, CP CHAR(5),
// APPNOM 93): typing stops at the limit, and a paste or drop that would pass it is refused with a box
// naming the limit, so the database never sees an over-long value.
TEST_F(TextGuardTest, DataAwareEditsTakeNoMoreThanTheirColumnHolds) {
  auto* cp = Add(new TklDBEditNum);
  cp->SetDataSource(ds_.get());
  cp->SetDataField("CP");
  auto* appnom = Add(new LinkedEdit);
  appnom->link.SetDataSet(ds_.get());
  appnom->link.SetDataField("APPNOM");
  ds_->Open("select HISTORIA, NOMBRE, CP, APPNOM from PACIENTES where HISTORIA = 9001");
  const struct {
    QLineEdit* edit;
    int limit;
    const char* digit;  // what the field takes
  } cases[] = {{linked_, 30, "a"}, {cp, 5, "1"}, {appnom, 93, "b"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(c.edit->maxLength(), c.limit);
    const QString pleno = QString(c.limit, QLatin1Char(c.digit[0]));
    // Typed: the field fills up to its limit and says so past it.
    c.edit->clear();
    Focus(c.edit);
    QTest::keyClicks(c.edit, pleno + c.digit + c.digit);
    EXPECT_EQ(c.edit->text(), pleno);
    EXPECT_EQ(TklTextGuard::LastRefusal(), QStringLiteral("El campo admite como máximo %1 caracteres.").arg(c.limit));

    // Pasted with Ctrl+V and through the field's menu: too long is refused whole.
    c.edit->clear();
    QGuiApplication::clipboard()->setText(QString(10000, QLatin1Char(c.digit[0])));
    const QString aviso = QStringLiteral("El texto pegado no cabe en el campo (máximo %1 caracteres).").arg(c.limit);
    {
      MessageRecorder rec;
      QTest::keyClick(c.edit, Qt::Key_V, Qt::ControlModifier);
      EXPECT_EQ(rec.Texts(), QStringList{aviso});
      EXPECT_EQ(c.edit->text(), "");
      QMenu* menu = c.edit->createStandardContextMenu();
      menu->show();
      PasteAction(menu)->trigger();
      delete menu;
      EXPECT_EQ(rec.Texts(), QStringList({aviso, aviso}));
      EXPECT_EQ(c.edit->text(), "");
    }
    // What fits with the text already there, or in place of the selected text, is pasted (through the
    // menu: the numeric edit takes no Ctrl+V).
    {
      MessageRecorder rec;
      const auto pegar = [&] {
        QMenu* menu = c.edit->createStandardContextMenu();
        menu->show();
        PasteAction(menu)->trigger();
        delete menu;
      };
      QGuiApplication::clipboard()->setText(QString(c.limit - 1, QLatin1Char(c.digit[0])));
      QTest::keyClicks(c.edit, c.digit);
      pegar();
      EXPECT_EQ(c.edit->text(), pleno);
      c.edit->selectAll();
      pegar();
      EXPECT_EQ(c.edit->text(), pleno.left(c.limit - 1));
      EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join(" | ").toStdString();
    }

    // Dropped: the same refusal. Without a drag under way the application hands a drop to no
    // widget, so it goes to the guard straight.
    c.edit->clear();
    QMimeData mime;
    mime.setText(QString(c.limit + 1, QLatin1Char(c.digit[0])));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    MessageRecorder rec;
    QObject* guard = nullptr;
    for (QObject* o : qApp->children())
      if (dynamic_cast<TklTextGuard*>(o)) guard = o;
    ASSERT_NE(guard, nullptr);
    EXPECT_TRUE(guard->eventFilter(c.edit, &drop));
    EXPECT_EQ(rec.Texts(), QStringList{aviso});
    EXPECT_EQ(c.edit->text(), "");
  }
  // The record holds what the fields show and is stored as it is.
  ds_->Cancel();
  Focus(linked_);
  linked_->selectAll();
  QTest::keyClicks(linked_, QString(40, QLatin1Char('z')));
  Focus(plain_);
  ds_->Post();
  EXPECT_EQ(Value("select NOMBRE from PACIENTES where HISTORIA = 9001").toString(), QString(30, QLatin1Char('z')));
}

// A limit the control set itself stays when it is below the column's, and comes back when the link
// leaves the text column; a field that is no text has none.
TEST_F(TextGuardTest, TheControlsOwnLimitAndFieldsWithoutText) {
  auto* e = Add(new LinkedEdit);
  e->setMaxLength(10);
  e->link.SetDataSet(ds_.get());
  e->link.SetDataField("NOMBRE");
  ds_->Open("select HISTORIA, NOMBRE from PACIENTES where HISTORIA = 9001");
  EXPECT_EQ(e->maxLength(), 10);
  e->link.SetDataField("HISTORIA");
  EXPECT_EQ(e->maxLength(), 10);
  auto* libre = Add(new LinkedEdit);
  libre->link.SetDataSet(ds_.get());
  libre->link.SetDataField("HISTORIA");
  EXPECT_EQ(libre->maxLength(), QLineEdit().maxLength());
  libre->link.SetDataField("NOMBRE");
  EXPECT_EQ(libre->maxLength(), 30);
  libre->link.SetDataField("HISTORIA");
  EXPECT_EQ(libre->maxLength(), QLineEdit().maxLength());
}

TEST_F(TextGuardTest, RichEditsAndReadOnlyFieldsAreLeftAlone) {
  auto* rich = Add(new TklRichEdit);
  Focus(rich);
  TypeChar(rich, QStringLiteral("Ł"));
  EXPECT_EQ(rich->toPlainText(), QStringLiteral("Ł"));  // stored in RTF as \uN
  EXPECT_EQ(TklTextGuard::PlainField(rich), nullptr);
  plain_->setReadOnly(true);
  EXPECT_EQ(TklTextGuard::PlainField(plain_), nullptr);
  EXPECT_EQ(TklTextGuard::PlainField(memo_->viewport()), memo_);
  EXPECT_EQ(TklTextGuard::Refusal(QStringLiteral("ñ€áü")), QString());
  EXPECT_EQ(TklTextGuard::Refusal(QStringLiteral("xŁy")), kRefusedL);
}

}  // namespace
