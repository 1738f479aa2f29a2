/*
 * Lists the prescriptions issued, filtered by doctor and date range, in an eight-column table.
 * CargaListado gets the rows from TdmRecetas::Listado, keeps them in filas_ and fills DBGrid1 row
 * for row, so a table row index is also an index into filas_. SbBuscarClick looks up one number
 * and selects its row when it is in the current list. Changing the doctor or either date reloads
 * the list, and the table layout is restored on construction and saved in done.
 */
#include "recetas/tfrecetaslistado.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "recetas/botones.h"

namespace {
const char* kFecha = "dd/MM/yyyy";
}

TfRecetasListado::TfRecetasListado(QWidget* parent, const QDate& hoy) : QDialog(parent) {
  setObjectName("fRecetasListado");
  setWindowTitle("Listado de recetas prescritas");
  auto* l = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  CbMedicos = Named(new TklComboBox(this), "CbMedicos");
  CbMedicos->setMinimumWidth(220);
  FrFechas = Named(new TfrFechas(this), "FrFechas");
  // The range starts as the whole year of hoy, from 1 January to 31 December.
  FrFechas->Dtp1->setDate(QDate(hoy.year(), 1, 1));
  FrFechas->Dtp2->setDate(QDate(hoy.year(), 12, 31));
  EdReceta = Named(new QLineEdit(this), "EdReceta");
  EdReceta->setMaxLength(25);
  SbBuscar = MakePushButton(this, "SbBuscar", "Buscar");
  SbSalir = MakePushButton(this, "SbSalir", "Salir");
  barra->addWidget(new QLabel("Médico", this));
  barra->addWidget(CbMedicos);
  barra->addWidget(FrFechas);
  barra->addWidget(new QLabel("Receta", this));
  barra->addWidget(EdReceta);
  barra->addWidget(SbBuscar);
  barra->addStretch();
  barra->addWidget(SbSalir);
  l->addLayout(barra);
  // The eight columns match the eight texts built per row in CargaListado.
  DBGrid1 = Named(new QTableWidget(0, 8, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels(
      {"Fecha", "F. prescripción", "Nº receta", "Médico", "Visita", "Paciente", "Prescripción", "Lote"});
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setWordWrap(false);
  DBGrid1->setColumnWidth(2, 150);
  DBGrid1->setColumnWidth(6, 300);
  DBGrid1->horizontalHeader()->setStretchLastSection(true);
  l->addWidget(DBGrid1);
  resize(1000, 560);
  RestauraDisposicion(this, DBGrid1, FormsIniPath());

  connect(SbSalir, &QPushButton::clicked, this, &QDialog::accept);
  connect(SbBuscar, &QPushButton::clicked, this, [this] { Guarded([this] { SbBuscarClick(); }); });
  connect(EdReceta, &QLineEdit::returnPressed, this, [this] { Guarded([this] { SbBuscarClick(); }); });

  Guarded([this] {
    std::vector<std::pair<int, QString>> medicos;
    QString error;
    if (!TdmRecetas::MedicosActivos(&medicos, &error)) MsgError(error);
    CbMedicos->LoadAll(medicos, " TODOS");
    // A user id of 0 starts on key 0 and can choose any doctor; any other user is fixed to their
    // own entry, or to no entry when they are not in the loaded list.
    if (klConfig->Usuario.Id == 0) {
      CbMedicos->SetKeyInt(0);
    } else {
      if (!CbMedicos->SetKeyInt(klConfig->Usuario.Id)) CbMedicos->setCurrentIndex(-1);
      CbMedicos->setEnabled(false);
    }
    // This first load runs before currentIndexChanged is connected below, so selecting the initial
    // doctor does not load the list a second time.
    CargaListado();
  });
  connect(CbMedicos, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { CargaListado(); }); });
  // A doctor cannot change the selector: the dates reload the list themselves.
  for (QDateEdit* d : {FrFechas->Dtp1, FrFechas->Dtp2})
    connect(d, &QDateEdit::dateChanged, this, [this] { Guarded([this] { CargaListado(); }); });
}

void TfRecetasListado::CargaListado() {
  HourGlass reloj;
  QString error;
  const bool ok =
      TdmRecetas::Listado(FrFechas->Dtp1->date(), FrFechas->Dtp2->date(), CbMedicos->GetKeyInt(), &filas_, &error);
  // setRowCount resizes the table to the new result, and setItem replaces each cell's item with a
  // new one.
  DBGrid1->setRowCount(int(filas_.size()));
  for (int i = 0; i < int(filas_.size()); ++i) {
    const TRecetaListado& f = filas_[size_t(i)];
    const QString textos[] = {f.fecIns.toString(kFecha),
                              f.fecha.toString(kFecha),
                              f.numero,
                              f.medico,
                              QString::number(f.idVisita),
                              f.paciente,
                              f.prescripcion,
                              f.lote};
    for (int c = 0; c < 8; ++c) DBGrid1->setItem(i, c, new QTableWidgetItem(textos[c]));
  }
  // The first row is selected whenever the list is not empty.
  if (!filas_.empty()) DBGrid1->selectRow(0);
  // The error is shown only after the table shows whatever rows were returned.
  if (!ok) MsgError(error);
}

void TfRecetasListado::SbBuscarClick() {
  const QString numero = EdReceta->text();
  // A blank entry is ignored; otherwise the text is passed on as typed, untrimmed.
  if (numero.trimmed().isEmpty()) return;
  TRecetaListado r;
  bool hallada = false;
  QString error;
  {
    // The HourGlass is scoped so the normal cursor returns before any message box.
    HourGlass reloj;
    if (!TdmRecetas::BuscaNumero(numero, &r, &hallada, &error)) {
      MsgError(error);
      return;
    }
  }
  if (!hallada) {
    MsgInfo("No se ha encontrado ninguna receta con ese número.");
    return;
  }
  // Matching is by id against filas_, so the prescription is found only if the current doctor and
  // date filter include it.
  for (int i = 0; i < int(filas_.size()); ++i)
    if (filas_[size_t(i)].id == r.id) {
      DBGrid1->selectRow(i);
      return;
    }
  // Otherwise the user is told where the prescription lies: its date, doctor and visit.
  MsgInfo("Se ha encontrado la receta " + numero + " pero no está dentro de la selección actual.\r\n\r\nFecha : " +
          r.fecIns.toString(kFecha) + "\r\nMédico : " + r.medico + "\r\nVisita : " + QString::number(r.idVisita));
}

void TfRecetasListado::done(int r) {
  // Saves the grid's layout as well, to the same file it was restored from.
  GuardaDisposicion(this, DBGrid1, FormsIniPath());
  QDialog::done(r);
}
