/*
 * Builds the read-only text dialog: a memo with a permanent vertical scroll bar fills the window,
 * and a right-aligned Salir button below it rejects the dialog.
 */
#include "core/widgets/tfwinmemo.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "core/controlhelpers.h"

TfWinmemo::TfWinmemo(QWidget* parent) : QDialog(parent) {
  setObjectName("TfWinmemo");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"), {.autoDefault = true});
  // Escape closes a QDialog, as the cancel key of "Salir" should.
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Memo1, 1);
  lay->addLayout(buttons);
}

void TfWinmemo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only a show that the program asks for, not a spontaneous one from the window system, appends
  // an empty line after the caller's text.
  if (!e->spontaneous()) Memo1->appendPlainText(QString());
}
