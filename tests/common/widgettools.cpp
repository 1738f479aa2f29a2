/*
 * Answers dialogs from a test: each function schedules a WhenModal callback before the code that
 * calls exec() runs, and the callback fills in and closes the modal window once it is shown.
 * AtFontSizes repeats a check at three application font sizes.
 */
#include "widgettools.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/tflogin.h"
#include "core/widgets/tfinputbox.h"

void ReportNoModal(const char* className) { ADD_FAILURE() << "no modal " << className << " opened"; }

void AnswerLogin(const QString& nombre, const QString& pwd) {
  WhenModal<TfLogin>([nombre, pwd](TfLogin* login) {
    login->Cb1->setCurrentIndex(login->Cb1->findText(nombre));
    login->Cb1Select();
    QTest::keyClicks(login->Edit2, pwd);
    QTest::mouseClick(login->BbOk, Qt::LeftButton);
  });
}

void AtFontSizes(const std::function<void()>& check) {
  const QFont antes = QApplication::font();
  for (const int puntos : {9, 11, 14}) {
    SCOPED_TRACE(puntos);
    QFont f = antes;
    f.setPointSize(puntos);
    QApplication::setFont(f);
    check();
  }
  QApplication::setFont(antes);
}

void AnswerLoginAsAdministrator() {
  WhenModal<TfLogin>([](TfLogin* login) {
    login->Cb1->setCurrentIndex(0);
    login->BbOkClick();
  });
}

void AnswerInputBox(const QString& text, bool cancel, std::function<void(TfInputbox*)> check) {
  WhenModal<TfInputbox>([=](TfInputbox* box) {
    // check runs before anything is typed, so it sees the box as it opened.
    if (check) check(box);
    box->Edit1->setText(text);
    (cancel ? box->BbCancelar : box->BbGuardar)->click();
  });
}
