#include "diagnosis/tfalerintroepicutaneas.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "core/guard.h"
#include "core/hourglass.h"

TfAlerIntroEpicutaneas::TfAlerIntroEpicutaneas(Tdmaler& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fAlerIntroEpicutaneas"));
  DBGrid1 = Named(new QTableWidget(0, 6, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Prueba"), QStringLiteral("24h"), QStringLiteral("48h"),
                                      QStringLiteral("72h"), QStringLiteral("96h"), QStringLiteral("Observaciones")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setSectionResizeMode(cPrueba, QHeaderView::Stretch);
  CbOpcionales = Named(new QCheckBox(QStringLiteral("Mostrar pruebas opcionales"), this), "CbOpcionales");
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  h->addWidget(CbOpcionales);
  h->addStretch(1);
  h->addWidget(BbGuardar);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DBGrid1, 1);
  v->addLayout(h);
  ResizeWithinScreen(this, QSize(820, 620));
  RestauraPosicion(this);
  connect(CbOpcionales, &QCheckBox::toggled, this, [this] { Filtra(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, [this] {
    idCreado = 0;
    reject();
  });
}

void TfAlerIntroEpicutaneas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (mostrado_) return;
  mostrado_ = true;
  setWindowTitle((swAlta ? QStringLiteral("Nueva") : QStringLiteral("Editar")) + QStringLiteral(" prueba epicutánea de ") + NomPax);
  Guarded([&] { CargaDatos(); });
  for (int r = 0; r < DBGrid1->rowCount(); ++r)
    if (!DBGrid1->isRowHidden(r)) {
      DBGrid1->setCurrentCell(r, c24);
      break;
    }
}

void TfAlerIntroEpicutaneas::CargaDatos() {
  HourGlass hg;
  filas_ = dm_.CargaEpicutaneas(swAlta ? 0 : idCreado);
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(int(filas_.size()));
  for (int r = 0; r < int(filas_.size()); ++r) {
    const aler::FilaEpicutanea& f = filas_[size_t(r)];
    const QString textos[] = {f.texto, f.h24, f.h48, f.h72, f.h96, f.obs};
    for (int c = 0; c < 6; ++c) {
      auto* i = new QTableWidgetItem(textos[c]);
      if (c == cPrueba) i->setFlags(i->flags() & ~Qt::ItemIsEditable);
      DBGrid1->setItem(r, c, i);
    }
  }
  Filtra();
}

std::vector<aler::FilaEpicutanea> TfAlerIntroEpicutaneas::Filas() const {
  std::vector<aler::FilaEpicutanea> v = filas_;
  for (int r = 0; r < int(v.size()) && r < DBGrid1->rowCount(); ++r) {
    aler::FilaEpicutanea& f = v[size_t(r)];
    f.h24 = DBGrid1->item(r, c24)->text();
    f.h48 = DBGrid1->item(r, c48)->text();
    f.h72 = DBGrid1->item(r, c72)->text();
    f.h96 = DBGrid1->item(r, c96)->text();
    f.obs = DBGrid1->item(r, cObs)->text();
  }
  return v;
}

void TfAlerIntroEpicutaneas::Filtra() {
  const std::vector<aler::FilaEpicutanea> v = Filas();
  for (int r = 0; r < int(v.size()); ++r) DBGrid1->setRowHidden(r, !CbOpcionales->isChecked() && !v[size_t(r)].Visible());
}

void TfAlerIntroEpicutaneas::BbGuardarClick() {
  HourGlass hg;
  const aler::Resultado r = dm_.GuardaEpicutaneas(swAlta ? 0 : idCreado, historia, idVisita, Filas());
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  idCreado = r.id;
  accept();
}

void TfAlerIntroEpicutaneas::done(int r) {
  GuardaPosicion(this);
  QDialog::done(r);
}
