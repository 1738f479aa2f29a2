/*
 * Provides a dialog for rebuilding invoices saved with amount 0. The user picks a date range,
 * which starts as today for both ends. The button passes the range to
 * fixfacturas::CorregirFacturas, and each line that function reports is appended to a read-only
 * memo.
 */
#include "admin/tffixfacturas.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/tdmfixfacturas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/widgets/tfrfechas.h"

TfFixFacturas::TfFixFacturas(QWidget* parent) : QDialog(parent) {
  setObjectName("TfFixFacturas");
  setWindowTitle(QStringLiteral("Arreglar facturas"));
  auto* l1 = new QLabel(QStringLiteral("Debido a un error, ya corregido, en la primera version de Kalvendra 2021, es posible "
                                       "que tenga facturas emitidas con importe 0 (cero). Este proceso permite reconstruir "
                                       "esas facturas."),
                        this);
  l1->setWordWrap(true);
  auto* l2 = new QLabel(QStringLiteral("No ejecute este proceso si no es imprescinbible."), this);
  frFechas = new TfrFechas(this);
  frFechas->setObjectName("frFechas");
  frFechas->Dtp1->setDate(QDate::currentDate());
  frFechas->Dtp2->setDate(QDate::currentDate());
  BtCorregir = MakePushButton(this, "BtCorregir", QStringLiteral("Corregir facturas"));
  // The click runs inside Guarded, as the other admin dialogs do with their actions.
  connect(BtCorregir, &QPushButton::clicked, this, [this] { Guarded([this] { BtCorregirClick(); }); });
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(l1);
  lay->addWidget(l2);
  auto* row = new QHBoxLayout;
  row->addWidget(frFechas);
  row->addWidget(BtCorregir);
  row->addStretch();
  lay->addLayout(row);
  lay->addWidget(Memo1, 1);
  resize(600, 450);
}

// The memo is cleared first, so it only holds the transcript of the latest run; the hourglass
// cursor lasts until CorregirFacturas returns.
void TfFixFacturas::BtCorregirClick() {
  HourGlass wait;
  Memo1->clear();
  fixfacturas::CorregirFacturas(frFechas->Dtp1->date(), frFechas->Dtp2->date(),
                                [this](const QString& l) { Memo1->appendPlainText(l); });
}
