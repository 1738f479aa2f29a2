// The small dialogs, the shadow and the frames, driven as a user would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "core/db/cp1252.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfklmessagedlg.h"
#include "core/widgets/tfrbb.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tfrgridinfo.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tfwinmemo.h"
#include "widgettools.h"

namespace {

// Finds a push button by object name and clicks it; the ASSERT only returns from this helper, so
// the calling test goes on after a missing button, already marked failed.
void Click(QWidget* window, const char* name) {
  auto* b = window->findChild<QPushButton*>(name);
  ASSERT_NE(b, nullptr) << name;
  b->click();
}

// Types text the way a keyboard does, letters outside ASCII included.
void Type(QWidget* w, const QString& text) {
  // Each character goes out as a press and a release with key code 0, so only the event text
  // carries it; iterating QChar means a character outside the Basic Multilingual Plane would
  // arrive as two surrogate events.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

// Exact, case-sensitive match on the button text; the first match wins and nullptr comes back when
// no button has that text.
QRadioButton* Option(QWidget* dlg, const QString& text) {
  for (QRadioButton* rb : dlg->findChildren<QRadioButton*>())
    if (rb->text() == text) return rb;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// TfklMessageDlg

TEST(TfklMessageDlg, LooksAsCallersExpect) {
  TfklMessageDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Atención"));
  EXPECT_EQ(dlg.RadioGroup1->title(), QStringLiteral("Seleccione una opción"));
  EXPECT_TRUE(dlg.LbMsg->wordWrap());
  EXPECT_EQ(dlg.BbOk->text(), "Ok");
  EXPECT_EQ(dlg.BbCancelar->text(), "Cancelar");
  EXPECT_FALSE(dlg.Image1->pixmap().isNull());
  dlg.AddOptions({"No hacer nada", "Copiar", "Mover"});
  EXPECT_EQ(dlg.OptionCount(), 3);
  EXPECT_EQ(dlg.OptionText(2), "Mover");
  // An index of -1 right after AddOptions means no option starts checked; SetItemIndex(-1)
  // unchecks again.
  EXPECT_EQ(dlg.ItemIndex(), -1);
  dlg.SetItemIndex(1);
  EXPECT_EQ(dlg.ItemIndex(), 1);
  dlg.SetItemIndex(-1);
  EXPECT_EQ(dlg.ItemIndex(), -1);
}

TEST(TfklMessageDlg, AnswerOfEachWayOfClosing) {
  struct Case {
    const char* how;
    QString pick;  // option the user clicks first, or none
    int index;
    int result;
  };
  // Each case: how the dialog is closed, the option clicked first, the ItemIndex expected after
  // exec() and exec()'s result. Ok keeps the click (2); Cancelar and Escape go back to the 0 set
  // before opening; the close button keeps 2.
  const std::vector<Case> cases = {
      {"Ok", "Mover", 2, QDialog::Accepted},
      {"Ok", {}, 0, QDialog::Accepted},
      {"Cancelar", "Mover", 0, QDialog::Rejected},
      {"Escape", "Copiar", 0, QDialog::Rejected},
      {"close", "Mover", 2, QDialog::Rejected},  // the window's close button keeps the choice
      {"close", {}, 0, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.how) + " " + c.pick.toStdString());
    TfklMessageDlg dlg;
    dlg.LbMsg->setText("¿Qué desea hacer con el documento?");
    dlg.AddOptions({"No hacer nada", "Copiar", "Mover"});
    // Baseline choice; the rejected cases expect to find it again after another option was
    // clicked.
    dlg.SetItemIndex(0);
    bool answered = false;
    // The callback is expected to run while exec() is running and to receive the modal widget;
    // answered checks that it really ran.
    WhenModal([&](QWidget* w) {
      answered = true;
      EXPECT_EQ(w, &dlg);
      if (!c.pick.isEmpty()) {
        QRadioButton* rb = Option(w, c.pick);
        // Clicks inside the button, 8 pixels from its left edge and halfway down, as a user
        // picking the option would.
        QTest::mouseClick(rb, Qt::LeftButton, {}, QPoint(8, rb->height() / 2));
      }
      const QString how = c.how;
      if (how == "Escape")
        QTest::keyClick(w, Qt::Key_Escape);
      else if (how == "close")
        w->close();
      else
        Click(w, how == "Ok" ? "BbOk" : "BbCancelar");
    });
    EXPECT_EQ(dlg.exec(), c.result);
    EXPECT_TRUE(answered);
    EXPECT_EQ(dlg.ItemIndex(), c.index);
  }
}

// ---------------------------------------------------------------------------------------------
// TfInputbox

TEST(TfInputbox, WidthFollowsMaximumLengthUpTo120Letters) {
  // Each case pairs a maximum length and letter case with the text the dialog is expected to put
  // in its hidden measuring label. Lengths over 120 are cut to 120; UpperCase measures 'X', while
  // Normal and LowerCase measure 'x'.
  struct Case {
    int maxLength;
    TEditCharCase charCase;
    QString measured;
  };
  const std::vector<Case> cases = {
      {200, TEditCharCase::UpperCase, QString(120, 'X')},
      {120, TEditCharCase::UpperCase, QString(120, 'X')},
      {10, TEditCharCase::UpperCase, QString(10, 'X')},
      {10, TEditCharCase::Normal, QString(10, 'x')},
      {40, TEditCharCase::LowerCase, QString(40, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxLength);
    TfInputbox box;
    box.setWindowTitle("Nuevo grupo");
    box.Label1->setText("Nombre del grupo");
    box.Edit1->setMaxLength(c.maxLength);
    box.SetCharCase(c.charCase);
    box.show();
    EXPECT_EQ(box.LbInvisible->text(), c.measured);
    EXPECT_FALSE(box.LbInvisible->isVisible());
    // Width rule: measured advance plus 56. For maxLength 200 the measured text is 120 'X', so the
    // width is horizontalAdvance of those 120 letters plus 56.
    EXPECT_EQ(box.width(), box.LbInvisible->fontMetrics().horizontalAdvance(c.measured) + 56);
  }
}

TEST(TfInputbox, WidthOfTenLettersIsLessThanOfTwoHundred) {
  TfInputbox a, b;
  a.Edit1->setMaxLength(10);
  b.Edit1->setMaxLength(200);
  a.show();
  b.show();
  EXPECT_LT(a.width(), b.width());
  // The dialog is taller than its edit alone, so the label and buttons add height.
  EXPECT_GT(a.height(), a.Edit1->height());
}

TEST(TfInputbox, AnswerOfEachWayOfClosing) {
  struct Case {
    const char* how;
    QString typed;
    QString answer;
    int result;
  };
  // The initial text "consulta 2" is raised to "CONSULTA 2", and typed letters go at its end.
  // Every rejected case expects the edit emptied, even when nothing was typed.
  const std::vector<Case> cases = {
      {"Guardar", {}, "CONSULTA 2", QDialog::Accepted},
      {"Guardar", "b", "CONSULTA 2B", QDialog::Accepted},
      {"Enter", "x", "CONSULTA 2X", QDialog::Accepted},
      {"Cancelar", "b", {}, QDialog::Rejected},
      {"Escape", {}, {}, QDialog::Rejected},  // even with the caller's initial text
      {"close", "b", {}, QDialog::Rejected},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    QWidget owner;
    // owner is declared first, so the unique_ptr is destroyed first and deletes the box while
    // owner is still alive; owner then finds no child left to delete.
    auto box = std::make_unique<TfInputbox>(&owner);
    box->setWindowTitle("Sala");
    box->Label1->setText("Nombre de la sala");
    box->Edit1->setMaxLength(30);
    box->Edit1->setText("consulta 2");
    EXPECT_EQ(box->Edit1->text(), "CONSULTA 2");
    WhenModal([&](QWidget* w) {
      auto* edit = w->findChild<QLineEdit*>("Edit1");
      // With no selection and the cursor at the end, typing appends instead of replacing the
      // caller's text.
      EXPECT_FALSE(edit->hasSelectedText());
      EXPECT_EQ(edit->cursorPosition(), edit->text().size());
      if (!c.typed.isEmpty()) QTest::keyClicks(edit, c.typed);
      const QString how = c.how;
      if (how == "Escape")
        QTest::keyClick(edit, Qt::Key_Escape);
      else if (how == "Enter")
        QTest::keyClick(edit, Qt::Key_Return);
      else if (how == "close")
        w->close();
      else
        Click(w, how == "Guardar" ? "BbGuardar" : "BbCancelar");
    });
    EXPECT_EQ(box->exec(), c.result);
    EXPECT_EQ(box->Edit1->text(), c.answer);
  }
}

TEST(TfInputbox, EnteringTheEditSelectsNothing) {
  TfInputbox box;
  box.Edit1->setText("GARCIA");
  box.show();
  // Focus changes count only in the active window, so the test waits for activation before moving
  // focus.
  QApplication::setActiveWindow(&box);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  // Focus goes elsewhere first so the edit then gets a real focus-in for Tab, which in a plain
  // QLineEdit would select all its text.
  box.BbGuardar->setFocus(Qt::OtherFocusReason);
  box.Edit1->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(box.Edit1->hasFocus());
  EXPECT_FALSE(box.Edit1->hasSelectedText());
}

TEST(TfInputbox, LetterCaseOfTypedText) {
  TfInputbox box;
  box.show();
  // Type rather than QTest::keyClicks, so the accented letters reach the edit through the event
  // text.
  Type(box.Edit1, "Pérez ñ");
  EXPECT_EQ(box.Edit1->text(), "PÉREZ Ñ");
  // Switching to Normal leaves the existing upper-case text as it is and only stops raising new
  // letters.
  box.SetCharCase(TEditCharCase::Normal);
  QTest::keyClicks(box.Edit1, "abc");
  EXPECT_EQ(box.Edit1->text(), "PÉREZ Ñabc");
  box.Edit1->setCursorPosition(2);
  // Switching to LowerCase converts the whole existing text but keeps the cursor where it was (2).
  box.SetCharCase(TEditCharCase::LowerCase);
  EXPECT_EQ(box.Edit1->text(), "pérez ñabc");
  EXPECT_EQ(box.Edit1->cursorPosition(), 2);
}

// Letters whose capital Windows-1252 lacks (micro sign, sharp s, florin) stay as typed, so the
// text can still be stored.
TEST(TfInputbox, UpperCaseKeepsTheTextStorable) {
  TfInputbox box;
  box.show();
  // g becomes G and œ becomes Œ, which Windows-1252 has; µ, ß and ƒ stay lower case. The expected
  // text is "5 µG ß ƒ Œ".
  Type(box.Edit1, "5 µg ß ƒ œ");
  EXPECT_EQ(box.Edit1->text(), "5 µG ß ƒ Œ");
  // The test expects FirstNonCp1252 to find no character outside Windows-1252.
  EXPECT_TRUE(db::FirstNonCp1252(box.Edit1->text()).isEmpty());
}

// ---------------------------------------------------------------------------------------------
// TfWinmemo

TEST(TfWinmemo, ShowsReadOnlyTextWithAnEmptyLineAddedAndSalirCloses) {
  QWidget owner;
  TfWinmemo w(&owner);
  w.setWindowTitle("Prueba de correo");
  w.setGeometry(40, 40, 500, 300);
  // Two lines of text; after show() there are three blocks, because showing adds an empty last
  // line.
  w.Memo1->setPlainText("220 smtp listo\nEHLO kalvendra");
  EXPECT_TRUE(w.Memo1->isReadOnly());
  EXPECT_EQ(w.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(w.BbSalir->text(), "Salir");
  w.show();
  EXPECT_FALSE(w.isModal());
  ASSERT_EQ(w.Memo1->document()->blockCount(), 3);
  EXPECT_EQ(w.Memo1->document()->lastBlock().text(), "");
  EXPECT_EQ(w.Memo1->document()->firstBlock().text(), "220 smtp listo");
  // The memo must fill most of the height: more than the window minus the button minus 40 pixels,
  // and it must end above the button.
  EXPECT_GT(w.Memo1->height(), w.height() - w.BbSalir->height() - 40);
  EXPECT_LT(w.Memo1->geometry().bottom(), w.BbSalir->geometry().top());

  w.BbSalir->click();
  EXPECT_FALSE(w.isVisible());
  w.show();  // shown again: one more empty line, as each show adds one
  EXPECT_EQ(w.Memo1->document()->blockCount(), 4);
  // The window is not modal, yet Escape hides it just as Salir does.
  QTest::keyClick(&w, Qt::Key_Escape);
  EXPECT_FALSE(w.isVisible());
}

// ---------------------------------------------------------------------------------------------
// TfSombra

int ShadowCount(QWidget* host) {
  // Counts only direct children, so any TfSombra deeper in the host's tree is not counted.
  return int(host->findChildren<TfSombra*>(QString(), Qt::FindDirectChildrenOnly).size());
}

struct ShadowHost : ::testing::Test {
  void SetUp() override {
    host.setObjectName("Host");
    // A filled white background gives every pixel under the shadow a known start value of 255,
    // which the blend checks depend on.
    host.setAutoFillBackground(true);
    QPalette pal = host.palette();
    pal.setColor(QPalette::Window, Qt::white);
    host.setPalette(pal);
    auto* lay = new QVBoxLayout(&host);
    button = new QPushButton("Visitas", &host);
    lay->addWidget(button);
    host.resize(400, 300);
  }
  void Show() {
    host.show();
    // Waiting for the window to be exposed makes geometry and grab() reflect what is really on
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  }
  // Opens a modal dialog over the host and records what the host carries meanwhile.
  void OpenDialog(std::function<void()> whileOpen) {
    // The dialog is parented to the host so it is modal over it; the callback runs whileOpen and
    // then closes the dialog, which is what makes exec() return.
    QDialog dlg(&host);
    bool ran = false;
    WhenModal([&](QWidget* w) {
      ran = true;
      whileOpen();
      w->close();
    });
    dlg.exec();
    EXPECT_TRUE(ran);
  }
  QWidget host;
  QPushButton* button = nullptr;
};

TEST_F(ShadowHost, ExecuteCoversTheHostDisabled) {
  Show();
  TfSombra* s = TfSombra::Execute(&host);
  EXPECT_EQ(s->parentWidget(), &host);
  EXPECT_EQ(s->geometry(), host.rect());
  EXPECT_TRUE(s->isVisible());
  EXPECT_FALSE(s->isEnabled());
  EXPECT_TRUE(s->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_EQ(s->focusPolicy(), Qt::NoFocus);
  // Execute with no settings uses an alpha of 96.
  EXPECT_EQ(s->AlphaBlendValue(), 96);
  EXPECT_EQ(TfSombra::Of(&host), s);
  // The host's controls show through dimmed: white under grey at 96 of 255.
  const QImage img = host.grab().toImage();
  // A pixel 2 pixels from the left and 3 from the bottom, away from the button, so only the white
  // background blends with the shadow there.
  const QColor c = img.pixelColor(2, img.height() - 3);
  // White 255 under grey 128 at alpha 96: 255*159/255 + 128*96/255 = 159 + 48.19, rounded to 207,
  // with a tolerance of 2.
  const int expected = qRound(255 * (255 - 96) / 255.0 + 128 * 96 / 255.0);
  EXPECT_NEAR(c.red(), expected, 2);
  EXPECT_NEAR(c.green(), expected, 2);
  s->SetAlphaBlendValue(200);
  const QColor d = host.grab().toImage().pixelColor(2, img.height() - 3);
  // At alpha 200: 255*55/255 + 128*200/255 = 55 + 100.39, which rounds to 155. The row index comes
  // from the first grab, which has the same size.
  EXPECT_NEAR(d.red(), qRound(255 * 55 / 255.0 + 128 * 200 / 255.0), 2);
  // Clicks go through to nothing: the shadow is not the widget under the pointer.
  EXPECT_NE(host.childAt(button->geometry().center()), s);
}

TEST_F(ShadowHost, OneShadowPerModalDialogAndNoneAfter) {
  int alpha = 77;
  // Install takes a predicate that switches the shadow on and a function that supplies the alpha;
  // the test shows both are read again each time a modal dialog opens.
  TfSombra::Install(&host, [] { return true; }, [&] { return alpha; });
  Show();
  EXPECT_EQ(ShadowCount(&host), 0);
  // Two rounds prove the shadow is removed when the dialog closes and created afresh for the next
  // one, with alpha 77 first and 150 second.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    OpenDialog([&] {
      ASSERT_EQ(ShadowCount(&host), 1);
      TfSombra* s = TfSombra::Of(&host);
      EXPECT_TRUE(s->isVisible());
      EXPECT_EQ(s->AlphaBlendValue(), alpha);
      EXPECT_EQ(s->geometry(), host.rect());
      // Resizing the host while the dialog is open must resize the shadow with it.
      host.resize(500, 350);
      EXPECT_EQ(s->geometry(), host.rect());
    });
    EXPECT_EQ(ShadowCount(&host), 0);
    alpha = 150;  // read again at each opening, as the settings dialog's live preview needs
  }
}

TEST_F(ShadowHost, NestedDialogsKeepOneShadow) {
  TfSombra::Install(&host, [] { return true; }, [] { return 96; });
  Show();
  OpenDialog([&] {
    QWidget* first = QApplication::activeModalWidget();
    // The second dialog is parented to the first modal dialog, so it stacks over it and never
    // touches the host directly.
    QDialog second(first);
    WhenModal([&](QWidget* w) {
      EXPECT_EQ(ShadowCount(&host), 1);
      w->close();
    });
    second.exec();
    // After the inner dialog closes, the outer one is still open, so exactly one shadow remains.
    EXPECT_EQ(ShadowCount(&host), 1);
  });
  EXPECT_EQ(ShadowCount(&host), 0);
}

TEST_F(ShadowHost, SwitchedOffShowsNoShadow) {
  TfSombra::Install(&host, [] { return false; }, [] { return 96; });
  Show();
  OpenDialog([&] { EXPECT_EQ(ShadowCount(&host), 0); });
}

TEST_F(ShadowHost, ConfigurationDecidesByDefault) {
  TklConfig cfg;
  TklConfig* saved = klConfig;
  // The global configuration is swapped for a local one that the default Install reads, and it is
  // restored at the end.
  klConfig = &cfg;
  TfSombra::Install(&host);
  Show();
  cfg.Sombra.Activo = false;
  OpenDialog([&] { EXPECT_EQ(ShadowCount(&host), 0); });
  cfg.Sombra.Activo = true;
  cfg.Sombra.Alpha = 120;
  OpenDialog([&] {
    ASSERT_EQ(ShadowCount(&host), 1);
    EXPECT_EQ(TfSombra::Of(&host)->AlphaBlendValue(), 120);
  });
  // A window disabled by the program is dimmed the same way.
  host.setEnabled(false);
  EXPECT_EQ(ShadowCount(&host), 1);
  host.setEnabled(true);
  EXPECT_EQ(ShadowCount(&host), 0);
  klConfig = saved;
}

// ---------------------------------------------------------------------------------------------
// TfrBb

TEST(TfrBb, DropDownButtonPopsTheMenuAtItsCorner) {
  QWidget window;
  auto* frame = new TfrBb(&window);
  frame->setGeometry(10, 10, 160, 30);
  frame->Bb->setText("Imprimir");
  int printed = 0;
  QObject::connect(frame->Bb, &QPushButton::clicked, [&] { ++printed; });
  QAction* pdf = frame->Pum->addAction("Exportar a PDF");
  window.resize(300, 200);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The 160x30 frame splits into a 140-pixel main button and a 20-pixel drop-down button at x =
  // 140.
  EXPECT_EQ(frame->Bb->geometry(), QRect(0, 0, 140, 30));
  EXPECT_EQ(frame->BbDesplegable->geometry(), QRect(140, 0, 20, 30));
  EXPECT_EQ(frame->BbDesplegable->text(), "...");
  EXPECT_TRUE(frame->BbDesplegable->font().bold());

  // A click on the main button only emits clicked; the menu stays hidden.
  QTest::mouseClick(frame->Bb, Qt::LeftButton);
  EXPECT_EQ(printed, 1);
  EXPECT_FALSE(frame->Pum->isVisible());

  QTest::mouseClick(frame->BbDesplegable, Qt::LeftButton);
  ASSERT_TRUE(frame->Pum->isVisible());
  // The menu opens at the drop-down button's top-left corner, in global coordinates.
  EXPECT_EQ(frame->Pum->pos(), frame->BbDesplegable->mapToGlobal(QPoint(0, 0)));
  bool triggered = false;
  QObject::connect(pdf, &QAction::triggered, [&] { triggered = true; });
  // The action is triggered directly, and the menu is hidden afterwards so no popup is left open
  // for the tests that follow.
  pdf->trigger();
  frame->Pum->hide();
  EXPECT_TRUE(triggered);
  // Triggering a menu action does not also click the main button.
  EXPECT_EQ(printed, 1);
}

TEST(TfrBb, WithoutMenuItemsOrMenuNothingPopsUp) {
  QWidget window;
  auto* frame = new TfrBb(&window);
  frame->setGeometry(0, 0, 160, 30);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(frame->BbDesplegable, Qt::LeftButton);
  // With an empty menu, the drop-down button shows nothing and no popup becomes active.
  EXPECT_FALSE(frame->Pum->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  delete frame->Pum;
  // Deleting the menu clears Pum, and a later click on the drop-down must then open nothing.
  EXPECT_TRUE(frame->Pum.isNull());
  QTest::mouseClick(frame->BbDesplegable, Qt::LeftButton);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(TfrBb, RightClickOpensNoContextMenu) {
  // The window around the frame has a context menu of its own; it must not show over the frame.
  QWidget window;
  window.setContextMenuPolicy(Qt::CustomContextMenu);
  int requested = 0;
  QObject::connect(&window, &QWidget::customContextMenuRequested, [&] { ++requested; });
  auto* frame = new TfrBb(&window);
  frame->setGeometry(0, 0, 160, 30);
  frame->Pum->addAction("Exportar a PDF");
  window.resize(200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // A context-menu event goes to the frame and to each of its two buttons; none may reach the
  // window's own menu.
  for (QWidget* target : {static_cast<QWidget*>(frame), static_cast<QWidget*>(frame->Bb), static_cast<QWidget*>(frame->BbDesplegable)}) {
    QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(5, 5), target->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(target, &e);
  }
  EXPECT_EQ(requested, 0);
  EXPECT_FALSE(frame->Pum->isVisible());
  // (180, 50) lies outside the 160x30 frame, so the window's own context menu still gets the
  // event.
  QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(180, 50), window.mapToGlobal(QPoint(180, 50)));
  QApplication::sendEvent(&window, &e);
  EXPECT_EQ(requested, 1);  // outside the frame the window's own menu still works
}

// ---------------------------------------------------------------------------------------------
// TfrFechas

TEST(TfrFechas, TwoDatePickersEnabledTogether) {
  TfrFechas fr;
  EXPECT_EQ(fr.Label1->text(), "Fecha inicial");
  EXPECT_EQ(fr.Label2->text(), "Fecha final");
  EXPECT_EQ(fr.findChild<QDateEdit*>("Dtp1"), fr.Dtp1);
  EXPECT_EQ(fr.findChild<QDateEdit*>("Dtp2"), fr.Dtp2);
  EXPECT_TRUE(fr.Dtp1->calendarPopup());
  fr.Dtp1->setDate(QDate(2025, 3, 1));
  fr.Dtp2->setDate(QDate(2025, 3, 31));
  // Dates are shown day/month/year with two-digit day and month.
  EXPECT_EQ(fr.Dtp1->text(), "01/03/2025");
  EXPECT_EQ(fr.Dtp2->text(), "31/03/2025");
  // swEnabled switches both pickers together but leaves the frame itself enabled, and the dates
  // are kept.
  fr.swEnabled(false);
  EXPECT_FALSE(fr.Dtp1->isEnabled());
  EXPECT_FALSE(fr.Dtp2->isEnabled());
  EXPECT_TRUE(fr.isEnabled());
  fr.swEnabled(true);
  EXPECT_TRUE(fr.Dtp1->isEnabled());
  EXPECT_TRUE(fr.Dtp2->isEnabled());
  EXPECT_EQ(fr.Dtp1->date(), QDate(2025, 3, 1));
}

// ---------------------------------------------------------------------------------------------
// TfrGridInfo

struct GridInfo : ::testing::Test {
  void SetUp() override {
    fr = new TfrGridInfo(&window);
    auto* lay = new QVBoxLayout(&window);
    // Zero margins make the list exactly as wide as the window, which the column-width checks
    // (width minus 24) depend on.
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(fr);
    window.resize(300, 120);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  TfrGridInfo* fr = nullptr;
};

TEST_F(GridInfo, AddsLinesWithTheirImagesAndSelectsTheLast) {
  QTreeWidget* lv = fr->ListView1;
  EXPECT_TRUE(lv->isHeaderHidden());
  EXPECT_EQ(lv->columnCount(), 1);
  EXPECT_FALSE(lv->isSortingEnabled());
  EXPECT_EQ(lv->editTriggers(), QAbstractItemView::NoEditTriggers);

  fr->AddOk("Copia terminada");
  fr->AddInfo("3 ficheros");
  fr->AddWarning("Falta el logotipo");
  fr->AddError("No se puede escribir");
  fr->AddNone("Fin");
  // An image number outside the four known ones gives -1, the same as AddNone.
  fr->Add(7, "Fuera de la lista");
  const std::vector<std::pair<QString, int>> expected = {
      {"Copia terminada", 0}, {"3 ficheros", 1}, {"Falta el logotipo", 2},
      {"No se puede escribir", 3}, {"Fin", -1}, {"Fuera de la lista", -1}};
  ASSERT_EQ(fr->Count(), int(expected.size()));
  for (int i = 0; i < fr->Count(); ++i) {
    EXPECT_EQ(fr->Text(i), expected[size_t(i)].first);
    EXPECT_EQ(fr->ImageIndex(i), expected[size_t(i)].second);
  }
  // Four different pictures, and nothing visible for the lines without one.
  QSet<qint64> keys;
  for (int i = 0; i < 4; ++i) keys.insert(lv->topLevelItem(i)->icon(0).pixmap(16).toImage().cacheKey());
  // A line added with AddNone has an icon whose every pixel is fully transparent.
  const QImage blank = lv->topLevelItem(4)->icon(0).pixmap(16).toImage();
  for (int y = 0; y < blank.height(); ++y)
    for (int x = 0; x < blank.width(); ++x) ASSERT_EQ(qAlpha(blank.pixel(x, y)), 0);
  EXPECT_NE(TfrGridInfo::Image(0).pixmap(16).toImage(), TfrGridInfo::Image(3).pixmap(16).toImage());
  EXPECT_NE(TfrGridInfo::Image(1).pixmap(16).toImage(), TfrGridInfo::Image(2).pixmap(16).toImage());

  // After each Add, the line just added is current and is the only one selected.
  EXPECT_EQ(lv->currentItem(), lv->topLevelItem(5));
  EXPECT_TRUE(lv->topLevelItem(5)->isSelected());
  EXPECT_EQ(lv->selectedItems().size(), 1);
  EXPECT_EQ(lv->columnWidth(0), lv->width() - 24);

  fr->Clear();
  EXPECT_EQ(fr->Count(), 0);
}

TEST_F(GridInfo, LastLineScrolledIntoViewAndColumnFollowsResize) {
  QTreeWidget* lv = fr->ListView1;
  // Sixty lines overflow the 120-pixel window, so the list must scroll to keep the last one in
  // view.
  for (int i = 0; i < 60; ++i) fr->AddInfo(QString("Paciente %1 exportado").arg(i));
  // processEvents lets the pending layout and scrolling finish before the item rectangle is read.
  QApplication::processEvents();
  const QRect last = lv->visualItemRect(lv->topLevelItem(59));
  EXPECT_TRUE(lv->viewport()->rect().contains(last)) << last.y();
  EXPECT_GT(lv->verticalScrollBar()->value(), 0);

  window.resize(420, 160);
  QApplication::processEvents();
  EXPECT_EQ(lv->width(), 420);
  EXPECT_EQ(lv->columnWidth(0), 420 - 24);
  // Fix leaves both the width and the column width as the resize had already set them.
  fr->Fix();
  EXPECT_EQ(lv->width(), 420);
  EXPECT_EQ(lv->columnWidth(0), 420 - 24);
}

TEST_F(GridInfo, LinesWithoutImageAreIndentedLikeTheOthers) {
  QTreeWidget* lv = fr->ListView1;
  fr->AddError("Revisar");
  fr->AddNone("Revisar");
  // With selection and current item cleared, no highlight makes the two rows look different.
  lv->clearSelection();
  lv->setCurrentItem(nullptr);
  QApplication::processEvents();
  const QImage img = lv->viewport()->grab().toImage();
  const QRect r0 = lv->visualItemRect(lv->topLevelItem(0));
  const QRect r1 = lv->visualItemRect(lv->topLevelItem(1));
  ASSERT_EQ(r0.height(), r1.height());
  // Right of the icon and its margins both rows must be the same picture: same text, same place.
  const int textFrom = r0.left() + 16 + 6;
  const QImage a = img.copy(textFrom, r0.top(), r0.width() - textFrom, r0.height());
  const QImage b = img.copy(textFrom, r1.top(), r1.width() - textFrom, r1.height());
  EXPECT_EQ(a, b);
  EXPECT_NE(img.copy(r0), img.copy(r1));  // and the icon itself differs
}

}  // namespace
