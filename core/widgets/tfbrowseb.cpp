/*
 * A lookup dialog that finds one row of a caller-named table from keys typed into the grid. Each
 * show made by the program runs Inicia, which resets the results, binds a TBrowseModel to the
 * chosen dataset, sets the columns, checks the names and opens the first query. Keys go through
 * eventFilter to TeclaGrid. There they build texto_ for search column col_ (1 or 2). In
 * begins-with mode the matching row is found at once; in contains mode the dataset stays closed
 * until Enter or Buscar runs a query. Elegir copies the current row into the Browse4 results, and
 * done clears the caller's inputs and drops the model.
 */
#include "core/widgets/tfbrowseb.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/hourglass.h"
#include "core/tdm.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tbrowsemodel.h"

namespace {

// Only a-z are raised; "ñ" was raised when it was typed.
QString MayusculasAZ(QString s) {
  // Subtracting 32 maps 'a'..'z' onto 'A'..'Z', e.g. 'q' (113) becomes 'Q' (81); every other
  // character is left as it is.
  for (QChar& c : s)
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - 32);
  return s;
}

// A character of the single-byte code page from 32 up, as typed.
bool CaracterValido(QChar c) {
  // Control characters and DEL are refused before the code page is asked.
  if (c.unicode() < 32 || c.unicode() == 127) return false;
  bool ok = false;
  // The converted text is thrown away; only the success flag decides.
  db::ToCp1252(QString(c), &ok);
  return ok;
}

// Extra order columns: names, each optionally followed by asc or desc.
bool OrdenValido(const QString& lista) {
  // Empty parts are skipped, so the leading comma that Inicia prepends still passes: ",CODIGO
  // desc, NOMBRE" gives "CODIGO desc" and "NOMBRE", both valid, while "NOMBRE up" or "A B C"
  // fails; an empty list is valid.
  for (const QString& parte : lista.split(u',', Qt::SkipEmptyParts)) {
    const QStringList w = parte.trimmed().split(u' ', Qt::SkipEmptyParts);
    if (w.isEmpty() || w.size() > 2 || !db::IsPlainIdentifier(w[0])) return false;
    if (w.size() == 2 && w[1].compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0 &&
        w[1].compare(QLatin1String("desc"), Qt::CaseInsensitive) != 0)
      return false;
  }
  return true;
}

}  // namespace

TfBrowseb::TfBrowseb(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fBrowseb"));
  resize(470, 420);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  Edit1->setFocusPolicy(Qt::NoFocus);
  RbComienza = new QRadioButton(QStringLiteral("Comienza por"), this);
  RbComienza->setObjectName(QStringLiteral("RbComienza"));
  RbComienza->setFocusPolicy(Qt::NoFocus);
  RbContiene = new QRadioButton(QStringLiteral("Contiene (F1)"), this);
  RbContiene->setObjectName(QStringLiteral("RbContiene"));
  RbContiene->setFocusPolicy(Qt::NoFocus);
  BbBuscar = MakePushButton(this, "BbBuscar", QStringLiteral("Buscar"), {.takesFocus = false});
  BbBuscar->setToolTip(QStringLiteral("Buscar (Enter)"));
  DBGrid1 = GridBusqueda(this);
  // Every other control takes no focus, so keys reach the grid, and this filter hands them to
  // TeclaGrid before the view acts on them.
  DBGrid1->installEventFilter(this);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir (Esc)"), {.takesFocus = false});

  auto* arriba = new QHBoxLayout;
  arriba->addWidget(Edit1, 1);
  arriba->addSpacing(8);
  arriba->addWidget(RbComienza);
  arriba->addWidget(RbContiene);
  arriba->addWidget(BbBuscar);
  auto* abajo = new QHBoxLayout;
  abajo->addStretch(1);
  abajo->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addLayout(arriba);
  v->addWidget(DBGrid1, 1);
  v->addLayout(abajo);

  // Each action runs inside ProtegeBusqueda, so a failing query shows the error box instead of an
  // exception leaving the slot.
  connect(RbComienza, &QRadioButton::clicked, this, [this] { ProtegeBusqueda([this] { CambiaModo(false); }); });
  connect(RbContiene, &QRadioButton::clicked, this, [this] { ProtegeBusqueda([this] { CambiaModo(true); }); });
  connect(BbBuscar, &QPushButton::clicked, this, [this] {
    ProtegeBusqueda([this] { Buscar(); });
    DBGrid1->setFocus();
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { ProtegeBusqueda([this] { Elegir(); }); });
}

// The view is detached first so it never keeps a pointer to the deleted model.
TfBrowseb::~TfBrowseb() {
  DBGrid1->setModel(nullptr);
  delete model_;
}

// Any n outside 1..5 gives an empty name, which the callers treat as a field that is not set.
QString TfBrowseb::Campo(int n) const {
  switch (n) {
    case 1: return Browse4Campo1;
    case 2: return Browse4Campo2;
    case 3: return Browse4Campo3;
    case 4: return Browse4Campo4;
    case 5: return Browse4Campo5;
    default: return {};
  }
}

QStringList TfBrowseb::Campos() const { return CamposNoVacios({Campo(1), Campo(2), Campo(3), Campo(4), Campo(5)}); }

// The table, the fields and the extra order columns are all checked, because they are written into
// the statement; a bad one throws db::Error before any query runs.
void TfBrowseb::CompruebaNombres() const {
  ::CompruebaNombres(Browse4Tab, {Campo(1), Campo(2), Campo(3), Campo(4), Campo(5)});
  if (!OrdenValido(Browse4Indice2))
    throw db::Error(QStringLiteral("Orden no válido en la búsqueda: '%1'").arg(Browse4Indice2),
                    QStringLiteral("Busqueda"));
}

ConsultaBusqueda TfBrowseb::Tabla() const { return {Browse4Tab, Campos(), Browse4Filtro}; }

// Only shows made by the program (show or exec) restart the search; a window shown again by the
// system keeps its state.
void TfBrowseb::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!e->spontaneous()) ProtegeBusqueda([this] { Inicia(); });
}

void TfBrowseb::Inicia() {
  Browse4Return = 0;
  Browse4ReturnChar.clear();
  Browse4Array = {};
  setWindowTitle(Browse4Caption.isEmpty() ? QStringLiteral("Ayuda ") + Browse4Tab.toUpper() : Browse4Caption);
  // The comma lets Indice2 be appended straight after Campo2 in an order list, e.g. "NOMBRE" +
  // ",CODIGO"; the startsWith check keeps a second show from adding another comma.
  if (!Browse4Indice2.isEmpty() && !Browse4Indice2.startsWith(u',')) Browse4Indice2.prepend(u',');

  db::DataSet* ds = Browse4DS ? Browse4DS : (Tdm ? &Tdm->IbqBuscar : nullptr);
  // The model is rebuilt only when the dataset changed or done dropped it, so the grid is never
  // left bound to the previous dataset.
  if (ds != ds_ || !model_) {
    DBGrid1->setModel(nullptr);
    delete model_;
    model_ = nullptr;
    ds_ = ds;
  }
  if (!ds_) throw db::Error(QStringLiteral("La búsqueda no tiene datos"), QStringLiteral("Busqueda"));
  if (!model_) {
    // The row argument is ignored: SincronizaGrid reads the dataset's row itself and keeps the
    // cursor on the search column.
    model_ = EnlazaGrid(DBGrid1, ds_, this, [this](int) { SincronizaGrid(); });
  }

  texto_.clear();
  Edit1->clear();
  col_ = 2;
  buscado_ = false;
  // With swBrowse4CS the radio buttons are hidden, and TeclaGrid only toggles the mode on F1 while
  // they are visible, so contains mode cannot be left.
  contiene_ = swBrowse4CS;
  RbComienza->setVisible(!swBrowse4CS);
  RbContiene->setVisible(!swBrowse4CS);
  (contiene_ ? RbContiene : RbComienza)->setChecked(true);
  RbComienza->setText(contiene_ ? QStringLiteral("Comienza por (F1)") : QStringLiteral("Comienza por"));
  RbContiene->setText(contiene_ ? QStringLiteral("Contiene") : QStringLiteral("Contiene (F1)"));
  BbBuscar->setVisible(contiene_);
  PintaGrid(DBGrid1, contiene_ ? kColorContiene : kColorComienza);

  const QString titulos[5] = {Browse4Titulo1, Browse4Titulo2, Browse4Titulo3, Browse4Titulo4, Browse4Titulo5};
  std::vector<db::DataSetModel::Column> cols;
  for (int n = 1; n <= 5; ++n)
    if (!Campo(n).isEmpty())
      cols.push_back({Campo(n), titulos[n - 1].isEmpty() && n >= 3 ? Campo(n).toUpper() : titulos[n - 1]});
  model_->SetColumns(cols);

  CompruebaNombres();
  {
    HourGlass espera;
    // In contains mode the query is opened only so that AjustaColumnas has rows to measure;
    // Deshabilita closes it right after, so the grid starts empty.
    if (contiene_) {
      Tabla().AbrePrimera(*ds_);
    } else {
      Tabla().Abre(*ds_, Browse4Campo2 + Browse4Indice2, Browse4orden == 1);
      ds_->First();
    }
  }
  const int ancho = model_->AjustaColumnas(DBGrid1);
  if (contiene_) Deshabilita();
  // The width is the columns' sum or 420, whichever is larger, plus 50: columns summing 300 give
  // 470, and 600 give 650.
  resize(std::max(ancho, 420) + 50, height());
  MarcaColumna();
  SincronizaGrid();
  DBGrid1->setFocus();
  RefrescaScrollGrid(DBGrid1);
}

// Once the dataset is closed, Resultados is false, so Elegir in contains mode does nothing until a
// search has found rows.
void TfBrowseb::Deshabilita() {
  if (ds_ && ds_->Active()) ds_->Close();
}

// A closed dataset, or one with no current row (RecNo below 0), has nothing to choose.
bool TfBrowseb::Resultados() const { return ds_ && ds_->Active() && ds_->RecNo() >= 0; }

void TfBrowseb::MarcaColumna() {
  if (model_) ResaltaColGrid(DBGrid1, Campo(col_));
}

// The grid column is col_ - 1, so search column 2 puts the cursor on the grid's second column, on
// the dataset's current row.
void TfBrowseb::SincronizaGrid() {
  if (!model_) return;
  const int row = ds_ && ds_->Active() ? ds_->RecNo() : -1;
  if (row < 0) return;
  const QModelIndex idx = model_->index(row, col_ - 1);
  if (DBGrid1->currentIndex() != idx) DBGrid1->setCurrentIndex(idx);
  DBGrid1->scrollTo(idx);
}

// With the default Ninguna no condition is added; after opening, the first row becomes current and
// the grid follows it.
void TfBrowseb::Consulta(const QString& orden, ConsultaBusqueda::Comparacion c, const QString& campo,
                         const QVariant& valor) {
  HourGlass espera;
  Tabla().Abre(*ds_, orden, Browse4orden == 1, c, campo, valor);
  ds_->First();
  SincronizaGrid();
  RefrescaScrollGrid(DBGrid1);
}

void TfBrowseb::ConsultaInicial() {
  Consulta(Browse4Campo2 + Browse4Indice2);
}

// Entering contains mode clears the text and closes the dataset, leaving the grid empty until a
// search. Going back resets to column 2 and reruns the initial ordered query. The "(F1)" hint
// moves to the button that F1 would select.
void TfBrowseb::CambiaModo(bool contiene) {
  contiene_ = contiene;
  RbComienza->setChecked(!contiene);
  RbContiene->setChecked(contiene);
  RbComienza->setText(contiene ? QStringLiteral("Comienza por (F1)") : QStringLiteral("Comienza por"));
  RbContiene->setText(contiene ? QStringLiteral("Contiene") : QStringLiteral("Contiene (F1)"));
  texto_.clear();
  Edit1->clear();
  PintaGrid(DBGrid1, contiene ? kColorContiene : kColorComienza);
  BbBuscar->setVisible(contiene);
  if (contiene) {
    buscado_ = false;
    Deshabilita();
  } else {
    col_ = 2;
    MarcaColumna();
    ConsultaInicial();
  }
}

// The typed text is a bound value; only the caller's names and filter are part of the statement.
void TfBrowseb::BusquedaIncremental() {
  // A numeric key in column 1 is queried again with a Desde comparison on the typed number. Any
  // other column is scanned in the loaded rows for the first value that starts with the text,
  // ignoring case: "GAR" stops on the first "Garcia". With no match the current row stays. Empty
  // text on column 1 with a type other than "C" reruns the unfiltered query ordered by Campo1;
  // otherwise it goes back to the first row.
  const bool numerica = Browse4C1Tipo == QLatin1String("N");
  if (!texto_.isEmpty()) {
    if (col_ == 1 && numerica) {
      Consulta(Browse4Campo1, ConsultaBusqueda::Comparacion::Desde, Browse4Campo1, texto_.toLongLong());
    } else {
      const int f = ds_->FieldIndex(Campo(col_));
      for (int r = 0; r < ds_->RecordCount(); ++r)
        if (ds_->RowText(r, f).startsWith(texto_, Qt::CaseInsensitive)) {
          ds_->MoveTo(r);
          break;
        }
    }
  } else if (col_ == 1 && Browse4C1Tipo != QLatin1String("C")) {
    Consulta(Browse4Campo1);
  } else if (ds_->Active()) {
    ds_->First();
  }
  SincronizaGrid();
}

// Empty text runs no query. A numeric column 1 uses Desde with the number, a text column 1 uses
// Contiene, and column 2 uses Contiene ordered by Campo2 and Indice2.
void TfBrowseb::Buscar() {
  if (texto_.isEmpty()) return;
  using C = ConsultaBusqueda::Comparacion;
  if (col_ == 1 && Browse4C1Tipo == QLatin1String("N"))
    Consulta(Browse4Campo1, C::Desde, Browse4Campo1, texto_.toLongLong());
  else if (col_ == 1)
    Consulta(Browse4Campo1, C::Contiene, Browse4Campo1, texto_);
  else
    Consulta(Browse4Campo2 + Browse4Indice2, C::Contiene, Browse4Campo2, texto_);
}

void TfBrowseb::Elegir() {
  // In begins-with mode an empty result still closes the dialog as accepted, with the results left
  // as Inicia reset them.
  if (contiene_ && !Resultados()) return;
  if (Resultados()) {
    LeeEleccion(*ds_, {Campo(1), Campo(2), Campo(3), Campo(4), Campo(5)}, Browse4C1Tipo == QLatin1String("N"),
                Browse4Return, Browse4ReturnChar, Browse4Array);
  }
  accept();
}

bool TfBrowseb::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // It starts as true, so a key whose handling threw is still swallowed; false from TeclaGrid
    // lets the grid handle the key, e.g. Up or PageDown.
    bool consumida = true;
    ProtegeBusqueda([&] { consumida = TeclaGrid(k->key(), k->text()); });
    return consumida;
  }
  return QDialog::eventFilter(o, e);
}

bool TfBrowseb::TeclaGrid(int key, const QString& text) {
  switch (key) {
    case Qt::Key_F1:
      if (RbComienza->isVisible()) CambiaModo(!contiene_);
      DBGrid1->setFocus();
      return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    // These keys are swallowed so the grid's cursor stays on the search column.
    case Qt::Key_End: return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      texto_.clear();
      Edit1->clear();
      // Tab and Backtab both toggle between columns 1 and 2. In begins-with mode the rows are
      // queried again, ordered by the new column's field.
      col_ = col_ == 1 ? 2 : 1;
      MarcaColumna();
      if (contiene_) {
        Deshabilita();
      } else {
        Consulta(Campo(col_));
      }
      SincronizaGrid();
      return true;
    case Qt::Key_Escape:
      reject();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // In contains mode the first Enter searches and the next one chooses, unless a key typed
      // between them cleared buscado_.
      if (!contiene_ || buscado_) {
        Elegir();
      } else {
        buscado_ = true;
        Buscar();
      }
      return true;
    case Qt::Key_Backspace:
      if (texto_.isEmpty()) {
        // An empty text still reaches the shared tail, so the search runs again with no text.
        QApplication::beep();
      } else {
        texto_.chop(1);
      }
      break;
    default: {
      if (text.size() != 1 || !CaracterValido(text[0])) return false;
      QChar c = text[0];
      // MayusculasAZ raises only a-z, so "ñ" is raised here.
      if (c == QChar(0xF1)) c = QChar(0xD1);  // ñ
      if (col_ == 1) {
        // Keys that are refused are consumed but leave the text unchanged: the length limits
        // Browse4Len1 and Browse4Len2 apply, and a numeric column 1 takes digits only.
        if (texto_.size() >= Browse4Len1) return true;
        if (Browse4C1Tipo == QLatin1String("N") && (c < u'0' || c > u'9')) return true;
      } else if (texto_.size() >= Browse4Len2) {
        return true;
      }
      texto_ += c;
      break;
    }
  }
  // Every change to the text makes the next Enter search again. Begins-with mode searches at once;
  // contains mode waits for Enter.
  buscado_ = false;
  texto_ = MayusculasAZ(texto_);
  Edit1->setText(texto_);
  if (!contiene_) BusquedaIncremental();
  return true;
}

// On cancel only the key results are cleared; Browse4Array keeps what Inicia reset. The fields,
// order, caption and Indice2 are cleared, so each use must set them again. The table, titles,
// filter, key type, lengths, dataset and swBrowse4CS are kept.
void TfBrowseb::done(int r) {
  if (r != QDialog::Accepted) {
    Browse4Return = 0;
    Browse4ReturnChar.clear();
  }
  Browse4Campo1.clear();
  Browse4Campo2.clear();
  Browse4Campo3.clear();
  Browse4Campo4.clear();
  Browse4Campo5.clear();
  Browse4orden = 1;
  Browse4Caption.clear();
  Browse4Indice2.clear();
  // A closed dialog no longer follows the shared dataset.
  DBGrid1->setModel(nullptr);
  delete model_;
  model_ = nullptr;
  QDialog::done(r);
}
