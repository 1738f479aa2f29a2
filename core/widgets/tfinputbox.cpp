/*
 * A one-line input dialog whose edit keeps its letter case as the text changes. When shown, its
 * width is fitted to the edit's maximum length. Cancelling by the button, Escape or closing the
 * window leaves Edit1 empty, so an empty answer means nothing was given. PideNumeroEtiquetas uses
 * it to ask for a number of labels.
 */
#include "core/widgets/tfinputbox.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"

namespace {

// This caps the measured sample, so that QLineEdit's default maximum length of 32767 does not make
// the window huge; kExtraWidth is added on top of the measured width.
constexpr int kMaxMeasured = 120;
constexpr int kExtraWidth = 56;

// Entering the edit never selects its text, not even by the Tab key.
class NoAutoSelectEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  // Only a selection made by the focus change itself is removed; a selection present before focus
  // is kept.
  void focusInEvent(QFocusEvent* e) override {
    const bool hadSelection = hasSelectedText();
    QLineEdit::focusInEvent(e);
    if (!hadSelection && hasSelectedText()) deselect();
  }
};

}  // namespace

TfInputbox::TfInputbox(QWidget* parent) : QDialog(parent) {
  setObjectName("TfInputbox");

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Edit1 = new NoAutoSelectEdit(this);
  Edit1->setObjectName("Edit1");
  connect(Edit1, &QLineEdit::textChanged, this, &TfInputbox::ApplyCase);

  LbInvisible = new QLabel(this);
  LbInvisible->setObjectName("LbInvisible");
  LbInvisible->hide();

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {.isDefault = true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  for (QPushButton* b : {BbGuardar, BbCancelar}) b->setMinimumWidth(0);
  connect(BbGuardar, &QPushButton::clicked, this, &QDialog::accept);
  connect(BbCancelar, &QPushButton::clicked, this, [this] {
    Edit1->clear();
    reject();
  });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BbGuardar);
  buttons->addWidget(BbCancelar);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Label1);
  lay->addWidget(Edit1);
  lay->addLayout(buttons);
  // The width follows the text's maximum length, not the layout.
  lay->setSizeConstraint(QLayout::SetNoConstraint);
}

void TfInputbox::SetCharCase(TEditCharCase c) {
  charCase_ = c;
  ApplyCase();
}

// Called on each textChanged, so setText below calls it again, but that second call finds the text
// already cased and returns. The cursor is restored: typing "a" inside "XYZ" in upper case gives
// "XAYZ" with the cursor still after "A".
void TfInputbox::ApplyCase() {
  const QString t = Edit1->text();
  const QString cased = charCase_ == TEditCharCase::Normal ? t : ChangeCaseCp1252(t, charCase_ == TEditCharCase::UpperCase);
  if (cased == t) return;
  const int pos = Edit1->cursorPosition();
  Edit1->setText(cased);
  Edit1->setCursorPosition(pos);
}

void TfInputbox::FitWidth() {
  // With maxLength 4 the sample is "xxxx", or "XXXX" in upper case. Its width plus kExtraWidth,
  // but never less than minimumWidth, becomes the window width, and the layout is activated first
  // so the height for that width, which allows for the wrapped label, is up to date.
  QString sample(qMin(Edit1->maxLength(), kMaxMeasured), QLatin1Char('x'));
  if (charCase_ == TEditCharCase::UpperCase) sample = sample.toUpper();
  LbInvisible->setText(sample);
  LbInvisible->resize(LbInvisible->fontMetrics().horizontalAdvance(sample), LbInvisible->height());
  const int w = qMax(LbInvisible->width() + kExtraWidth, minimumWidth());
  QLayout* lay = layout();
  lay->activate();
  const int h = lay->hasHeightForWidth() ? lay->totalHeightForWidth(w) : lay->totalSizeHint().height();
  resize(w, h);
}

void TfInputbox::setVisible(bool visible) {
  // The width is fitted only when the dialog goes from hidden to shown, i.e. once for each exec.
  if (visible && !isVisible()) {
    FitWidth();
    Edit1->deselect();
    Edit1->setFocus();
  }
  QDialog::setVisible(visible);
}

void TfInputbox::keyPressEvent(QKeyEvent* e) {
  // Escape goes through the Cancel button so that the text is cleared as well; with modifiers it
  // falls through to QDialog.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    BbCancelar->click();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfInputbox::closeEvent(QCloseEvent* e) {
  // Closing the window is cancelling: callers take any text as an answer.
  if (result() != QDialog::Accepted) Edit1->clear();
  QDialog::closeEvent(e);
}

int PideNumeroEtiquetas(QWidget* parent, int propuestas) {
  TfInputbox box(parent);
  box.setWindowTitle(QStringLiteral("Impresión de Etiquetas"));
  box.Label1->setText(QStringLiteral("Introduzca el número de etiquetas que desea imprimir"));
  box.SetCharCase(TEditCharCase::Normal);
  box.Edit1->setText(QString::number(propuestas));
  // A count is short: the box is as wide as its prompt on one line.
  box.Edit1->setMaxLength(4);
  const QMargins m = box.layout()->contentsMargins();
  // The minimum width is the prompt's width plus the margins plus 2. FitWidth takes the larger of
  // this and the sample's width, so with only 4 characters the prompt decides the width.
  box.setMinimumWidth(box.Label1->fontMetrics().horizontalAdvance(box.Label1->text()) + m.left() + m.right() + 2);
  if (box.exec() != QDialog::Accepted) return 0;
  bool ok = false;
  // The answer is trimmed and parsed: " 3 " gives 3, while "abc", "0" or a negative number gives
  // 0.
  const int copias = box.Edit1->text().trimmed().toInt(&ok);
  return ok && copias > 0 ? copias : 0;
}
