/*
 * Base dialog for entering a patient's test readings. It builds a grid from the given column
 * labels, with the first column stretching, plus an optional-tests checkbox and Guardar and Salir
 * buttons. Subclasses supply Abre, which runs on the first show, along with Visibles and
 * BbGuardarClick. Filtra hides each row whose Visibles entry is false while the box is unchecked.
 * Guardado stores the saved id and accepts.
 */
#include "diagnosis/tfalerintro.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "diagnosis/posicion.h"

TfAlerIntro::TfAlerIntro(Tdmaler& dm, QWidget* parent, const char* name, const QStringList& columnas, QSize size)
    : QDialog(parent), dm_(dm) {
  setObjectName(QString::fromUtf8(name));
  DBGrid1 = Named(new QTableWidget(0, int(columnas.size()), this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels(columnas);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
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
  ResizeWithinScreen(this, size);
  RestauraPosicion(this);
  // Not guarded: Filtra calls the subclass's Visibles, which reads the grid.
  connect(CbOpcionales, &QCheckBox::toggled, this, [this] { Filtra(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, [this] {
    // Callers read idCreado after exec, so it is zeroed here to mean nothing was saved, even after
    // an earlier load set it.
    idCreado = 0;
    reject();
  });
}

void TfAlerIntro::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // showEvent fires on every show. mostrado_ makes Abre run once, after the subclass is built and
  // the caller has set historia, swAlta and the rest; a virtual call from the constructor would
  // not reach the subclass.
  if (mostrado_) return;
  mostrado_ = true;
  Abre();
}

void TfAlerIntro::Filtra() {
  const std::vector<bool> v = Visibles();
  // Example: box unchecked and v = {true, false}, so row 0 shows and row 1 hides. Rows past
  // v.size() keep their state.
  for (int r = 0; r < int(v.size()); ++r) DBGrid1->setRowHidden(r, !CbOpcionales->isChecked() && !v[size_t(r)]);
}

void TfAlerIntro::Guardado(const aler::Resultado& r) {
  // The throw comes before accept, so a failed save leaves the dialog open with what was typed.
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  idCreado = r.id;
  accept();
}

void TfAlerIntro::done(int r) {
  GuardaPosicion(this);
  QDialog::done(r);
}
