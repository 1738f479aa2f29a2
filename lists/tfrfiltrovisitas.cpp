#include "lists/tfrfiltrovisitas.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "lists/tdmlistvis.h"

TfrFiltroVisitas::TfrFiltroVisitas(TdmListVis& dm, QWidget* parent) : QFrame(parent), dm_(dm) {
  setObjectName("TfrFiltroVisitas");
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbMedico = Named(new TklComboBox(this), "CbMedico");
  BtSeguroTodos = MakePushButton(this, "BtSeguroTodos", QStringLiteral("Todos"));
  BtMedicoTodos = MakePushButton(this, "BtMedicoTodos", QStringLiteral("Todos"));
  FrFechas = new TfrFechas(this);
  FrFechas->Label1->setText(QStringLiteral("Fecha visita inicial"));
  FrFechas->Label2->setText(QStringLiteral("Fecha visita final"));
  // Index -1 leaves the combo with no choice, which Seguro and Medico report as key 0.
  connect(BtSeguroTodos, &QPushButton::clicked, this, [this] { CbSeguro->setCurrentIndex(-1); });
  connect(BtMedicoTodos, &QPushButton::clicked, this, [this] { CbMedico->setCurrentIndex(-1); });
  auto* lay = new QGridLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Seguro"), this), 0, 0);
  lay->addWidget(CbSeguro, 0, 1);
  lay->addWidget(BtSeguroTodos, 0, 2);
  lay->addWidget(new QLabel(QStringLiteral("Médico"), this), 1, 0);
  lay->addWidget(CbMedico, 1, 1);
  lay->addWidget(BtMedicoTodos, 1, 2);
  lay->addWidget(FrFechas, 2, 0, 1, 3);
  lay->setColumnStretch(1, 1);
}

void TfrFiltroVisitas::Cargar(const std::vector<std::pair<int, QString>>& seguros,
                              const std::vector<std::pair<int, QString>>& medicos) {
  CbSeguro->LoadAll(seguros, QString());
  // Both lists start with no choice, so a fresh filter covers every insurer and every doctor; both
  // dates start at today.
  CbSeguro->setCurrentIndex(-1);
  CbMedico->LoadAll(medicos, QString());
  CbMedico->setCurrentIndex(-1);
  FrFechas->Dtp1->setDate(QDate::currentDate());
  FrFechas->Dtp2->setDate(QDate::currentDate());
}

void TfrFiltroVisitas::showEvent(QShowEvent* e) {
  QFrame::showEvent(e);
  if (cargado_) return;
  // The flag is set before loading, so a load that fails is not retried on the next show.
  cargado_ = true;
  Guarded([this] {
    HourGlass wait;
    Cargar(dm_.Seguros(), dm_.Medicos());
  });
}

// Key 0 stands for no filter, and the owning dialogs test it with != 0.
int TfrFiltroVisitas::Seguro() const { return CbSeguro->currentIndex() >= 0 ? CbSeguro->GetKeyInt() : 0; }
int TfrFiltroVisitas::Medico() const { return CbMedico->currentIndex() >= 0 ? CbMedico->GetKeyInt() : 0; }

// With " al " the text reads "del dd/MM/yyyy al dd/MM/yyyy"; the joining text is taken as UTF-8.
QString TfrFiltroVisitas::TextoFechas(const char* union_) const {
  return "del " + FrFechas->Dtp1->date().toString(QStringLiteral("dd/MM/yyyy")) + QString::fromUtf8(union_) +
         FrFechas->Dtp2->date().toString(QStringLiteral("dd/MM/yyyy"));
}
