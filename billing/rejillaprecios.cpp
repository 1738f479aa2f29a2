/*
 * An editable grid of service prices. The caller gives the columns, each bound to one kind of data
 * (Dato), and the rows are the TdmServicios::Fila vector filas. OrdenaPor sorts filas and rebuilds
 * every cell. A user edit fires cellChanged, which GuardaFila turns into an update of the row and
 * a save through TdmServicios::GuardaFila, while cargando_ blocks that path whenever code writes
 * cells. GuardaPendiente commits an open editor before rows are replaced, re-sorted or printed,
 * and when the mouse leaves. PreparaInforme turns filas, in their current order, into a report
 * table.
 */
#include "billing/rejillaprecios.h"

#include "billing/informe.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <algorithm>

#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/reporthelpers.h"
#include "core/report/tklreport.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"

namespace {
// In the price column the key "." types ",".
class DelegadoPrecio : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    QWidget* w = QStyledItemDelegate::createEditor(parent, o, index);
    if (auto* e = qobject_cast<QLineEdit*>(w))
      QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        if (!t.contains(QLatin1Char('.'))) return;
        const int pos = e->cursorPosition();
        e->setText(QString(t).replace(QLatin1Char('.'), QLatin1Char(',')));
        e->setCursorPosition(pos);
      });
    return w;
  }
};

// Fijo and Titulo columns are read-only; every other kind is editable.
bool Editable(RejillaPrecios::Dato d) { return d != RejillaPrecios::Dato::Fijo && d != RejillaPrecios::Dato::Titulo; }
}  // namespace

RejillaPrecios::RejillaPrecios(std::vector<Columna> columnas, const QColor& conDato, QWidget* parent)
    : QTableWidget(0, int(columnas.size()), parent), cols_(std::move(columnas)), conDato_(conDato) {
  QStringList titulos;
  for (const Columna& c : cols_) titulos << c.titulo;
  setHorizontalHeaderLabels(titulos);
  verticalHeader()->hide();
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed | QAbstractItemView::DoubleClicked |
                  QAbstractItemView::SelectedClicked);
  // The comma delegate is installed only on the Precio column, when there is one.
  if (const int c = ColumnaDe(Dato::Precio); c >= 0) setItemDelegateForColumn(c, new DelegadoPrecio(this));
  const int titulo = ColumnaDe(Dato::Titulo);
  // The initial sort is by the title column, or by the first column when there is no title column.
  orden_ = titulo >= 0 ? titulo : 0;
  horizontalHeader()->setSectionsClickable(true);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { Guarded([this, c] { OrdenaPor(c); }); });
  // cellChanged also fires when code writes text or colours; cargando_ keeps those writes from
  // saving.
  connect(this, &QTableWidget::cellChanged, this, [this](int row, int) {
    if (!cargando_) Guarded([this, row] { GuardaFila(row); });
  });
  ResaltaColGrid(this, GridColumnField(this, orden_));
}

int RejillaPrecios::ColumnaDe(Dato d) const {
  for (size_t i = 0; i < cols_.size(); ++i)
    if (cols_[i].dato == d) return int(i);
  return -1;
}

// The fixed kinds map to Fila fields, and any other kind uses the column's texto callback, or an
// empty string without one. A zero price or percentage shows as an empty cell.
QString RejillaPrecios::Texto(const TdmServicios::Fila& f, int c) const {
  switch (cols_[size_t(c)].dato) {
    case Dato::NomCom:
      return f.nomcom;
    case Dato::CodigoExt:
      return f.codigo;
    case Dato::Precio:
      return f.pvp == Money() ? QString() : f.pvp.Texto(2, false);
    case Dato::Porcentaje:
      return f.porcentaje == 0 ? QString() : QString::number(f.porcentaje);
    default:
      return cols_[size_t(c)].texto ? cols_[size_t(c)].texto(f) : QString();
  }
}

void RejillaPrecios::Carga(std::vector<TdmServicios::Fila> f) {
  GuardaPendiente();  // into the rows it was typed in, before they go
  filas = std::move(f);
  OrdenaPor(orden_);
}

void RejillaPrecios::OrdenaPor(int columna) {
  // An out-of-range column does nothing. The pending edit is saved first, because the rebuild
  // below replaces every item.
  if (columna < 0 || columna >= int(cols_.size())) return;
  GuardaPendiente();
  orden_ = columna;
  const Dato d = cols_[size_t(columna)].dato;
  // Price and percentage sort as numbers; other columns compare their shown text
  // case-insensitively. stable_sort keeps the earlier order among equal keys, so equal prices stay
  // in the previous sort's order.
  std::stable_sort(filas.begin(), filas.end(), [&](const TdmServicios::Fila& a, const TdmServicios::Fila& b) {
    if (d == Dato::Precio) return a.pvp < b.pvp;
    if (d == Dato::Porcentaje) return a.porcentaje < b.porcentaje;
    return Texto(a, columna).compare(Texto(b, columna), Qt::CaseInsensitive) < 0;
  });
  cargando_ = true;
  setRowCount(int(filas.size()));
  for (int r = 0; r < int(filas.size()); ++r) {
    for (int c = 0; c < int(cols_.size()); ++c) {
      auto* it = new QTableWidgetItem(Texto(filas[size_t(r)], c));
      if (!Editable(cols_[size_t(c)].dato)) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      if (cols_[size_t(c)].dato == Dato::Precio || cols_[size_t(c)].dato == Dato::Porcentaje)
        it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      setItem(r, c, it);
    }
    Pinta(r);
  }
  cargando_ = false;
  ResaltaColGrid(this, GridColumnField(this, orden_));
  // An empty list disables the grid.
  setEnabled(!filas.empty());
}

void RejillaPrecios::Pinta(int row) {
  const TdmServicios::Fila& f = filas[size_t(row)];
  // cargando_ is saved and restored rather than cleared, because Pinta runs both inside
  // OrdenaPor's rebuild and after GuardaFila, and colour changes also emit cellChanged.
  const bool wasLoading = cargando_;
  cargando_ = true;
  for (int c = 0; c < int(cols_.size()); ++c) {
    QTableWidgetItem* it = item(row, c);
    switch (cols_[size_t(c)].dato) {
      case Dato::Titulo:
        // The title is red when the row is Vacia() and green otherwise.
        it->setForeground(f.Vacia() ? QColor(255, 0, 0) : QColor(0, 128, 0));
        break;
      case Dato::NomCom:
      case Dato::CodigoExt:
      case Dato::Precio:
        // Code, name and price cells get the conDato_ background only when they hold text.
        it->setBackground(Texto(f, c).trimmed().isEmpty() ? QBrush() : QBrush(conDato_));
        break;
      default:
        break;
    }
  }
  cargando_ = wasLoading;
}

void RejillaPrecios::GuardaPendiente() {
  // Does nothing unless an editor is open.
  if (state() != QAbstractItemView::EditingState) return;
  if (QWidget* ed = indexWidget(currentIndex()); ed) {
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
    return;
  }
  // The delegate's editor is not an index widget: the focus holds it.
  if (QWidget* ed = focusWidget(); ed && ed != this && isAncestorOf(ed)) {
    commitData(ed);
    closeEditor(ed, QAbstractItemDelegate::NoHint);
  }
}

void RejillaPrecios::GuardaFila(int row) {
  if (row < 0 || row >= int(filas.size())) return;
  TdmServicios::Fila& f = filas[size_t(row)];
  const auto celda = [&](Dato d) {
    const int c = ColumnaDe(d);
    return c >= 0 && item(row, c) ? std::optional<QString>(item(row, c)->text().trimmed()) : std::nullopt;
  };
  if (auto t = celda(Dato::NomCom)) f.nomcom = *t;
  if (auto t = celda(Dato::CodigoExt)) f.codigo = *t;
  // An empty cell clears the price to Money(). Unparseable text keeps the previous price, so "abc"
  // leaves pvp unchanged. A parsed value is rounded to cents.
  if (auto t = celda(Dato::Precio)) f.pvp = t->isEmpty() ? Money() : Money::Parse(*t).value_or(f.pvp).RoundCents();
  if (auto t = celda(Dato::Porcentaje)) f.porcentaje = StrToIntZero(*t);
  TdmServicios::GuardaFila(f);
  // The saved row is written back through Texto, so editable cells show the stored form of each
  // value, and cargando_ keeps these writes from saving again.
  cargando_ = true;
  for (int c = 0; c < int(cols_.size()); ++c)
    if (Editable(cols_[size_t(c)].dato)) item(row, c)->setText(Texto(f, c));
  cargando_ = false;
  Pinta(row);
}

void RejillaPrecios::leaveEvent(QEvent* e) {
  // Moving the mouse out of the grid commits an open editor, so a typed price is saved without
  // pressing Enter.
  Guarded([this] { GuardaPendiente(); });
  QTableWidget::leaveEvent(e);
}

bool RejillaPrecios::PreparaInforme(TklReport& r, const QString& plantilla, const QString& texto, bool copago,
                                    QString* error) {
  // A pending edit is committed first, so the report prints the value being typed.
  GuardaPendiente();
  if (!CargaPlantilla(r, plantilla, error)) return false;
  tabla_ = report::MemTable({{QStringLiteral("CODIGO")},
                             {QStringLiteral("NOMBRE")},
                             {QStringLiteral("NOMCOM")},
                             {QStringLiteral("CODIGOEXT")},
                             {QStringLiteral("PRECIO")},
                             {QStringLiteral("POR")},
                             {QStringLiteral("PAR")}});
  const int titulo = ColumnaDe(Dato::Titulo);
  for (size_t i = 0; i < filas.size(); ++i) {
    const TdmServicios::Fila& fila = filas[i];
    const int row = tabla_.Append();
    tabla_.SetValue(row, QStringLiteral("CODIGO"), fila.codser);
    // NOMBRE takes the title column's text when there is one, otherwise nomgen.
    tabla_.SetValue(row, QStringLiteral("NOMBRE"), titulo >= 0 ? Texto(fila, titulo) : fila.nomgen);
    tabla_.SetValue(row, QStringLiteral("NOMCOM"), fila.nomcom);
    tabla_.SetValue(row, QStringLiteral("CODIGOEXT"), fila.codigo);
    tabla_.SetValue(row, QStringLiteral("PRECIO"), fila.pvp == Money() ? QString() : fila.pvp.Texto());
    tabla_.SetValue(row, QStringLiteral("POR"), fila.porcentaje == 0 ? QString() : QString::number(fila.porcentaje));
    // PAR alternates by position in the current order, "N" for the first row, then "S".
    tabla_.SetValue(row, QStringLiteral("PAR"), i % 2 == 1 ? QStringLiteral("S") : QStringLiteral("N"));
  }
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  r.SetVariable(QStringLiteral("texto"), texto);
  r.SetVariable(QStringLiteral("swcopago"), copago ? QStringLiteral("S") : QStringLiteral("N"));
  r.SetDataSet(QStringLiteral("Cds"), tabla_);
  return r.PrepareReport();
}

// Preview only. Preparation runs under the hourglass; a failure shows its message and nothing is
// previewed.
void RejillaPrecios::Imprime(const QString& plantilla, const QString& texto, const QString& pdfTitulo, bool copago) {
  TklReport r;
  QString error;
  {
    HourGlass hg;
    if (!PreparaInforme(r, plantilla, texto, copago, &error)) {
      MsgError(error);
      return;
    }
  }
  ConfigurarVistaPrevia(r);
  TklPdfExport& pdf = SharedPdfExport();
  ConfigurarPdfExport(pdf, pdfTitulo);
  r.ShowPreparedReport(window(), &pdf);
  LimpiarPdfExport(pdf);
}
