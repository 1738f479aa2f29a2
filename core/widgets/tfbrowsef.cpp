/*
 * A lookup dialog that finds one row of a caller-named table by an exact date. Leaving the date
 * editor queries the rows whose second field equals the date, and Enter in the editor or the grid
 * chooses the current row. Each show made by the program runs Inicia, which resets the results,
 * binds a TBrowseModel to the dataset, and opens and closes a first query only to size the
 * columns. done clears the key results on cancel and drops the model, so the next show binds it
 * again.
 */
#include "core/widgets/tfbrowsef.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/consultabusqueda.h"
#include "core/controlhelpers.h"
#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/hourglass.h"
#include "core/tdm.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tbrowsemodel.h"
#include "core/widgets/tkledfecha.h"

TFBrowsef::TFBrowsef(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FBrowsef"));
  resize(470, 420);
  Label1 = new QLabel(QStringLiteral("Introduzca una fecha y pulse Tab"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  EdFecha = new TklEdFecha(this);
  EdFecha->setObjectName(QStringLiteral("EdFecha"));
  DBGrid1 = GridBusqueda(this);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"), {.takesFocus = false});

  auto* arriba = new QHBoxLayout;
  arriba->addWidget(Label1);
  arriba->addWidget(EdFecha);
  arriba->addStretch(1);
  auto* abajo = new QHBoxLayout;
  abajo->addStretch(1);
  abajo->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addLayout(arriba);
  v->addWidget(DBGrid1, 1);
  v->addLayout(abajo);

  // The window sees the keys first.
  EdFecha->installEventFilter(this);
  DBGrid1->installEventFilter(this);
  // The date search runs each time the editor reports OnExit, which is what the label's Tab prompt
  // relies on.
  connect(EdFecha, &TklEdFecha::OnExit, this, [this] { ProtegeBusqueda([this] { BuscarFecha(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { ProtegeBusqueda([this] { Elegir(); }); });
}

TFBrowsef::~TFBrowsef() {
  DBGrid1->setModel(nullptr);
  delete model_;
}

QString TFBrowsef::Campo(int n) const {
  switch (n) {
    case 1: return BrowseFecCampo1;
    case 2: return BrowseFecCampo2;
    case 3: return BrowseFecCampo3;
    case 4: return BrowseFecCampo4;
    case 5: return BrowseFecCampo5;
    default: return {};
  }
}

QStringList TFBrowsef::Campos() const { return CamposNoVacios({Campo(1), Campo(2), Campo(3), Campo(4), Campo(5)}); }

bool TFBrowsef::Resultados() const { return ds_ && ds_->Active() && ds_->RecNo() >= 0; }

void TFBrowsef::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) ProtegeBusqueda([this] { Inicia(); });
}

void TFBrowsef::Inicia() {
  HourGlass espera;
  BrowseFecReturn = 0;
  BrowseFecReturnChar.clear();
  BrowseFecArray = {};
  setWindowTitle(BrowseFecCaption.isEmpty() ? QStringLiteral("Ayuda ") + BrowseFecTab.toUpper() : BrowseFecCaption);
  // The editor starts at the same fixed date that BuscarFecha uses when the date typed is not
  // valid.
  EdFecha->SetAsDate(QDate(1899, 12, 30));
  EdFecha->setFocus();

  db::DataSet* ds = BrowseFecDS ? BrowseFecDS : (Tdm ? &Tdm->IbqBuscar : nullptr);
  if (!ds) throw db::Error(QStringLiteral("La búsqueda no tiene datos"), QStringLiteral("Busqueda"));
  // The model is rebuilt only for a new dataset or after done dropped it; when the dataset moves,
  // its callback puts the grid's cursor on that row, column 0.
  if (ds != ds_ || !model_) {
    DBGrid1->setModel(nullptr);
    delete model_;
    ds_ = ds;
    model_ = EnlazaGrid(DBGrid1, ds_, this, [this](int row) {
      if (row >= 0 && DBGrid1->currentIndex().row() != row) DBGrid1->setCurrentIndex(model_->index(row, 0));
    });
  }
  PintaGrid(DBGrid1, kColorComienza);
  const QString titulos[5] = {BrowseFecTitulo1, BrowseFecTitulo2, BrowseFecTitulo3, BrowseFecTitulo4,
                              BrowseFecTitulo5};
  std::vector<db::DataSetModel::Column> cols;
  for (int n = 1; n <= 5; ++n)
    if (!Campo(n).isEmpty()) cols.push_back({Campo(n), titulos[n - 1]});
  model_->SetColumns(cols);

  CompruebaNombres(BrowseFecTab, {Campo(1), Campo(2), Campo(3), Campo(4), Campo(5)});
  // The query is opened only to measure the columns and is closed again, so the grid stays empty
  // until a date is searched.
  ConsultaBusqueda{BrowseFecTab, Campos(), BrowseFecFiltro}.AbrePrimera(*ds_);
  const int ancho = model_->AjustaColumnas(DBGrid1);
  ds_->Close();
  resize(std::max(ancho, 420) + 50, height());
}

// The date travels as a bound value.
void TFBrowsef::BuscarFecha() {
  if (!ds_ || !model_) return;
  HourGlass espera;
  const QDate fecha = EdFecha->AsDate().isValid() ? EdFecha->AsDate() : QDate(1899, 12, 30);
  // A nonzero BrowseFecColOrden is passed as a column position, e.g. 3 gives "3"; 0 passes an
  // empty order. BrowseFecOrden 1 sorts ascending.
  ConsultaBusqueda{BrowseFecTab, Campos(), BrowseFecFiltro}.Abre(
      *ds_, BrowseFecColOrden != 0 ? QString::number(BrowseFecColOrden) : QString(), BrowseFecOrden == 1,
      ConsultaBusqueda::Comparacion::Igual, BrowseFecCampo2, fecha);
  ds_->First();
  if (ds_->RecNo() >= 0) DBGrid1->setCurrentIndex(model_->index(ds_->RecNo(), 0));
  RefrescaScrollGrid(DBGrid1);
}

void TFBrowsef::Elegir() {
  // With no rows Enter does nothing and the dialog stays open.
  if (!Resultados()) return;
  LeeEleccion(*ds_, {Campo(1), Campo(2), Campo(3), Campo(4), Campo(5)}, BrowseFecC1Tipo == QLatin1String("N"),
              BrowseFecReturn, BrowseFecReturnChar, BrowseFecArray);
  accept();
}

bool TFBrowsef::eventFilter(QObject* o, QEvent* e) {
  if ((o == EdFecha || o == DBGrid1) && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      ProtegeBusqueda([this] { Elegir(); });
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// Unlike the typed lookup, the caller's inputs are kept; only the key results are cleared on
// cancel.
void TFBrowsef::done(int r) {
  if (r != QDialog::Accepted) {
    BrowseFecReturn = 0;
    BrowseFecReturnChar.clear();
  }
  DBGrid1->setModel(nullptr);
  delete model_;
  model_ = nullptr;
  QDialog::done(r);
}
