/*
 * Shows a question icon and a word-wrapped message above a group of exclusive radio options filled
 * by the caller, with Ok and Cancelar below. Options are numbered in the order they are added, and
 * ItemIndex reads the checked one back after exec. Cancelar, and Escape through it, checks option
 * 0 before rejecting.
 */
#include "core/widgets/tfklmessagedlg.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

#include "core/controlhelpers.h"

TfklMessageDlg::TfklMessageDlg(QWidget* parent) : QDialog(parent) {
  setObjectName("TfklMessageDlg");
  setWindowTitle(QStringLiteral("Atención"));

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
  Image1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  LbMsg = new QLabel(this);
  LbMsg->setObjectName("LbMsg");
  LbMsg->setWordWrap(true);
  LbMsg->setMinimumWidth(320);

  RadioGroup1 = new QGroupBox(QStringLiteral("Seleccione una opción"), this);
  RadioGroup1->setObjectName("RadioGroup1");
  // Options are added to this layout through RadioGroup1->layout().
  new QVBoxLayout(RadioGroup1);
  options_ = new QButtonGroup(this);
  options_->setExclusive(true);

  BbOk = MakePushButton(this, "BbOk", QStringLiteral("Ok"), {.isDefault = true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"), {.autoDefault = true});
  connect(BbOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BbCancelar, &QPushButton::clicked, this, [this] {
    SetItemIndex(0);
    reject();
  });

  auto* right = new QVBoxLayout;
  right->addWidget(LbMsg);
  right->addWidget(RadioGroup1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(BbOk);
  buttons->addWidget(BbCancelar);
  right->addLayout(buttons);
  auto* lay = new QHBoxLayout(this);
  lay->addWidget(Image1, 0, Qt::AlignTop);
  lay->addLayout(right, 1);
}

void TfklMessageDlg::AddOption(const QString& text) {
  auto* rb = new QRadioButton(text, RadioGroup1);
  // The id is the count before adding, so options get ids 0, 1, 2 in order, matching OptionText
  // and SetItemIndex.
  options_->addButton(rb, options_->buttons().size());
  RadioGroup1->layout()->addWidget(rb);
}

void TfklMessageDlg::AddOptions(const QStringList& texts) {
  for (const QString& t : texts) AddOption(t);
}

int TfklMessageDlg::OptionCount() const { return int(options_->buttons().size()); }

QString TfklMessageDlg::OptionText(int index) const {
  QAbstractButton* b = options_->button(index);
  return b ? b->text() : QString();
}

int TfklMessageDlg::ItemIndex() const { return options_->checkedId(); }

void TfklMessageDlg::SetItemIndex(int index) {
  if (QAbstractButton* b = options_->button(index)) {
    b->setChecked(true);
  } else if (QAbstractButton* c = options_->checkedButton()) {
    options_->setExclusive(false);
    c->setChecked(false);
    options_->setExclusive(true);
  }
}

void TfklMessageDlg::keyPressEvent(QKeyEvent* e) {
  // Escape answers like "Cancelar"; the window's close button keeps the selection.
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    BbCancelar->click();
    return;
  }
  QDialog::keyPressEvent(e);
}
