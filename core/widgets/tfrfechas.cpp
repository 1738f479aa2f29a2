/*
 * Two calendar-popup date editors, each under its own label, start at today's date with the same
 * display format and lower bound. swEnabled switches both editors together while the labels stay
 * enabled.
 */
#include "core/widgets/tfrfechas.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>

namespace {

QDateEdit* NewPicker(QWidget* parent, const char* name) {
  auto* d = new QDateEdit(QDate::currentDate(), parent);
  d->setObjectName(name);
  d->setCalendarPopup(true);
  d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  d->setMinimumDate(QDate(1899, 12, 30));
  return d;
}

}  // namespace

TfrFechas::TfrFechas(QWidget* parent) : QFrame(parent) {
  setObjectName("TfrFechas");
  Label1 = new QLabel(QStringLiteral("Fecha inicial"), this);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(QStringLiteral("Fecha final"), this);
  Label2->setObjectName("Label2");
  Dtp1 = NewPicker(this, "Dtp1");
  Dtp2 = NewPicker(this, "Dtp2");
  Label1->setBuddy(Dtp1);
  Label2->setBuddy(Dtp2);

  auto* lay = new QGridLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(Label1, 0, 0);
  lay->addWidget(Label2, 0, 1);
  lay->addWidget(Dtp1, 1, 0);
  lay->addWidget(Dtp2, 1, 1);
  // Stretch in the empty third column keeps both pickers at their natural width on the left.
  lay->setColumnStretch(2, 1);
}

void TfrFechas::swEnabled(bool valor) {
  Dtp1->setEnabled(valor);
  Dtp2->setEnabled(valor);
}
