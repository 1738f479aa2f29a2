/*
 * Lists monthly insurer invoices, filtered by company, insurer and collection state, and starts
 * the actions on the selected one. The constructor builds the grid, fills the combos from dm_'s
 * read transaction and loads once. Every filter selection reloads through CargarFacturas, which
 * replaces filas_ and rebuilds the rows. Grid rows match filas_ index for index, so Actual and
 * Situa move between the current row and a Mensual by position. When the wizard or the correction
 * dialog reports an issued invoice, the list reloads and the cursor moves to that invoice's id;
 * the grid layout is restored on construction and saved in done.
 */
#include "billing/tffactmens.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include "billing/billingresources.h"
#include "billing/disposicion.h"
#include "billing/tdmlistas.h"
#include "billing/tffacturas.h"
#include "billing/tffactmensnew.h"
#include "billing/tfimprimefra.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklfecha.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tklcombobox.h"

namespace {
// CargarFacturas writes cells by fixed index (0 is the state picture, 13 the pending amount), so
// this order must match those indexes. eventFilter finds the state column by its "€" header text,
// not by its position.
const QStringList kColumnas = {QStringLiteral("€"),          QStringLiteral("Fecha"),         QStringLiteral("Serie"),
                               QStringLiteral("Factura"),    QStringLiteral("SerieR"),        QStringLiteral("FacturaR"),
                               QStringLiteral("Facturado por"), QStringLiteral("Seguro"),     QStringLiteral("Imp.Fra."),
                               QStringLiteral("I.Cobrado"),  QStringLiteral("Incobrable"),    QStringLiteral("Nº Cobro"),
                               QStringLiteral("Fec.Cobro"),  QStringLiteral("Pendiente")};
// Shown by eventFilter whenever the pointer is over the "€" column.
const QString kHintCobro = QStringLiteral("Pendiente/Cobrada/Rectificada");

// The collection state's picture, centred in its cell.
class DelegadoCobro : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // Clearing HasDisplay and the text makes the style lay the cell out as a picture only. The 16x16
  // icon then sits centred, with no empty text area beside it; the state letter kept in UserRole
  // is never drawn.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    o->features &= ~QStyleOptionViewItem::HasDisplay;  // no room kept for a text
    o->text.clear();
    o->decorationAlignment = Qt::AlignCenter;
    o->decorationSize = QSize(16, 16);
  }
};
}  // namespace

// Any state other than 'S' or 'R', including 'N' or an unexpected character, falls through to the
// pending picture.
QString TfFactmens::PictureCobro(QChar estado) {
  if (estado == QLatin1Char('S')) return QStringLiteral(":/billing/icons/cobrada.svg");
  if (estado == QLatin1Char('R')) return QStringLiteral(":/billing/icons/rectificada.svg");
  return QStringLiteral(":/billing/icons/pendiente.svg");
}

TfFactmens::TfFactmens(QWidget* parent) : QDialog(parent) {
  setObjectName("TfFactmens");
  InitBillingResources();
  setWindowTitle(QStringLiteral("Facturas mensuales"));
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbCobro = Named(new TklComboBox(this), "CbCobro");
  DBGrid1 = Named(new QTableWidget(0, int(kColumnas.size()), this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels(kColumnas);
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setItemDelegateForColumn(0, new DelegadoCobro(DBGrid1));
  DBGrid1->setColumnWidth(0, 28);
  DBGrid1->setMouseTracking(true);
  // Installed on the viewport rather than the table, because mouse moves and tooltip events over
  // the cells go to the viewport.
  DBGrid1->viewport()->installEventFilter(this);
  BbNueva = MakePushButton(this, "BbNueva", QStringLiteral("Nueva factura"));
  BbRectificar = MakePushButton(this, "BbRectificar", QStringLiteral("Rectificar factura"));
  BbImprimir = MakePushButton(this, "BbImprimir", QStringLiteral("Imprimir"));
  BbObs = MakePushButton(this, "BbObs", QStringLiteral("Editar observaciones"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* filtros = new QHBoxLayout;
  for (auto [t, c] : {std::pair{QStringLiteral("Empresa"), CbEmpresa}, std::pair{QStringLiteral("Seguro"), CbSeguro},
                      std::pair{QStringLiteral("Cobro"), CbCobro}}) {
    auto* f = new QFormLayout;
    f->addRow(t, c);
    filtros->addLayout(f, 1);
  }
  auto* barra = new QHBoxLayout;
  for (QPushButton* b : {BbNueva, BbRectificar, BbImprimir, BbObs}) barra->addWidget(b);
  barra->addStretch();
  barra->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(barra);
  lay->addLayout(filtros);
  lay->addWidget(DBGrid1, 1);
  resize(1000, 520);
  // Restores the saved window and column layout before any rows exist; done saves it again.
  Disposicion::Restaura(this, {DBGrid1});
  TfSombra::Install(this);

  CbEmpresa->LoadAll(Listas::Empresas(dm_.IbtFactRo), QStringLiteral("TODAS"));
  CbSeguro->LoadAll(Listas::SegurosSinPrivado(dm_.IbtFactRo),
                    QStringLiteral("TODOS"));
  // Keys 1 and 2 are converted by TdmMensual::Cobro; "TODAS" is the entry that does not filter.
  CbCobro->LoadAll({{1, QStringLiteral("COBRADAS")}, {2, QStringLiteral("PENDIENTES DE COBRO")}}, QStringLiteral("TODAS"));
  // Each filter combo reloads the whole list as soon as an entry is selected.
  for (TklComboBox* c : {CbEmpresa, CbSeguro, CbCobro})
    connect(c, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargarFacturas(); }); });
  connect(BbNueva, &QPushButton::clicked, this, [this] { Guarded([this] { BbNuevaClick(); }); });
  connect(BbRectificar, &QPushButton::clicked, this, [this] { Guarded([this] { BbRectificarClick(); }); });
  connect(BbObs, &QPushButton::clicked, this, [this] { Guarded([this] { BbObsClick(); }); });
  connect(BbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { BbImprimirClick(); }); });
  // A double-click does the same as Imprimir.
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([this] { BbImprimirClick(); }); });
  // Accept still goes through done, so the layout is saved on this path as on every other close.
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // Runs last, because it reads the keys of the combos that were filled just above.
  CargarFacturas();
}

void TfFactmens::CargarFacturas() {
  HourGlass hg;
  filas_ = ops_.Mensuales(CbEmpresa->GetKeyInt(), CbSeguro->GetKeyInt(), TdmMensual::Cobro(CbCobro->GetKeyInt()));
  // setRowCount drops the extra rows, and setItem replaces the items of rows that are kept, so no
  // cell from the previous load survives.
  DBGrid1->setRowCount(int(filas_.size()));
  const auto dinero = [](const Money& m) {
    auto* it = new QTableWidgetItem(m.Texto(2, true));
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
  };
  for (int r = 0; r < int(filas_.size()); ++r) {
    const TdmMensual::Mensual& m = filas_[size_t(r)];
    const QChar estado = m.Cobrada();
    auto* ce = new QTableWidgetItem(QIcon(PictureCobro(estado)), QString());
    // The state letter is also stored as data, because the cell shows no text.
    ce->setData(Qt::UserRole, QString(estado));
    DBGrid1->setItem(r, 0, ce);
    DBGrid1->setItem(r, 1, new QTableWidgetItem(DateToDmy(m.fecha)));
    DBGrid1->setItem(r, 2, new QTableWidgetItem(m.serie));
    DBGrid1->setItem(r, 3, new QTableWidgetItem(QString::number(m.factura)));
    // Any rect value other than "N" (a corrected invoice or a correcting one) paints its serie and
    // number red. Both items were created just above, so item() is not null here.
    if (m.rect != QLatin1String("N"))
      for (int c : {2, 3}) DBGrid1->item(r, c)->setBackground(QColor(255, 76, 84));
    DBGrid1->setItem(r, 4, new QTableWidgetItem(m.serieR));
    // A zero number is shown as a blank cell, not as "0"; columns 11 and 12 do the same.
    DBGrid1->setItem(r, 5, new QTableWidgetItem(m.facturaR ? QString::number(m.facturaR) : QString()));
    DBGrid1->setItem(r, 6, new QTableWidgetItem(m.empresa));
    DBGrid1->setItem(r, 7, new QTableWidgetItem(m.seguro));
    DBGrid1->setItem(r, 8, dinero(m.importe));
    DBGrid1->setItem(r, 9, dinero(m.cobrado));
    DBGrid1->setItem(r, 10, dinero(m.incobrable));
    DBGrid1->setItem(r, 11, new QTableWidgetItem(m.numCobro ? QString::number(m.numCobro) : QString()));
    DBGrid1->setItem(r, 12, new QTableWidgetItem(m.fecCobro.isValid() ? DateToDmy(m.fecCobro) : QString()));
    DBGrid1->setItem(r, 13, dinero(m.Pendiente()));
  }
  Disposicion::AjustaColumnas(DBGrid1);
  // Selecting the first row gives Actual a current row, so the row buttons act on it without a
  // click.
  if (!filas_.empty()) DBGrid1->selectRow(0);
  // With no rows, only Nueva and Salir stay enabled.
  for (QPushButton* b : {BbRectificar, BbImprimir, BbObs}) b->setEnabled(!filas_.empty());
}

// The state column's hint shows at once, not after the usual delay.
bool TfFactmens::eventFilter(QObject* o, QEvent* e) {
  // Mouse moves and tooltip requests over the viewport are both handled, so the hint appears as
  // soon as the pointer enters a "€" cell and hides when it leaves.
  if (o == DBGrid1->viewport() && (e->type() == QEvent::MouseMove || e->type() == QEvent::ToolTip)) {
    const QPoint pos = e->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(e)->position().toPoint()
                                                      : static_cast<QHelpEvent*>(e)->pos();
    const QModelIndex i = DBGrid1->indexAt(pos);
    if (i.isValid() && GridColumnField(DBGrid1, i.column()) == QStringLiteral("€"))
      QToolTip::showText(DBGrid1->viewport()->mapToGlobal(pos + QPoint(10, 30)), kHintCobro, DBGrid1->viewport());
    else
      QToolTip::hideText();
    // The ToolTip event is consumed so Qt's delayed tooltip does not replace this hint. Mouse
    // moves pass on, so hover and selection keep working.
    return e->type() == QEvent::ToolTip;
  }
  return QDialog::eventFilter(o, e);
}

// Every close path (Salir, Esc, the window's close button) ends here, so the grid layout is always
// saved.
void TfFactmens::done(int r) {
  Disposicion::Guarda(this, {DBGrid1});
  QDialog::done(r);
}

// Returns null with no current row (-1). The pointer points into filas_ and is only valid until
// the next CargarFacturas.
const TdmMensual::Mensual* TfFactmens::Actual() const {
  const int r = DBGrid1->currentRow();
  return r >= 0 && r < int(filas_.size()) ? &filas_[size_t(r)] : nullptr;
}

// Linear search by invoice id. If the id is not in the filtered list, the selection stays as it
// was.
void TfFactmens::Situa(int id) {
  for (int r = 0; r < int(filas_.size()); ++r)
    if (filas_[size_t(r)].id == id) return DBGrid1->selectRow(r);
}

void TfFactmens::BbNuevaClick() {
  // The wizard reports the new invoice's id, or 0 when it was closed without issuing. Only a
  // nonzero id reloads the list and moves to that invoice.
  idFraEmitida = 0;
  TfFactmensnew w(this);
  w.exec();
  idFraEmitida = w.idFraEmitida;
  if (idFraEmitida == 0) return;
  CargarFacturas();
  Situa(idFraEmitida);
}

void TfFactmens::BbRectificarClick() {
  const TdmMensual::Mensual* m = Actual();
  if (!m) return;
  // serieR and facturaR name the related invoice, which the two messages below print.
  const QString ref = m->serieR + QLatin1Char('-') + QString::number(m->facturaR);
  // "R" marks the correcting invoice itself; any other value except "N" means it is already
  // corrected. In both cases no new correction is offered.
  if (m->rect != QLatin1String("N")) {
    ShowMessage((m->rect == QLatin1String("R") ? QStringLiteral("Esta factura es la rectificativa de la factura ")
                                                : QStringLiteral("Esta factura ya esta rectificada con la factura ")) + ref,
                QStringLiteral("Atención"), MsgIcon::Information);
    return;
  }
  // Collected invoices can still be corrected, but only after confirmation; Yes is the default
  // button.
  if (m->cobrado > Money()) {
    const QString t = m->numCobro > 0 ? QStringLiteral("Esta factura ya esta cobrada en el cobro nº %1").arg(m->numCobro)
                                      : QStringLiteral("Esta factura ya tiene cobrado %1 euros").arg(m->cobrado.ToDouble(), 0, 'g');
    if (ShowMessage(t + QStringLiteral("\r\n\r\n¿ Desea continuar ?"), QStringLiteral("Información"), MsgIcon::Question,
                    mbYes | mbNo, mbYes) != mbYes)
      return;
  }
  // The id is copied because m points into filas_, and CargarFacturas replaces filas_ before Situa
  // runs.
  const int id = m->id;
  bool emitida;
  {
    Tdmf dm;
    TfRectificaFra w(dm, id, this);
    w.exec();
    emitida = w.swEmitidoFra;
  }
  if (emitida) {
    CargarFacturas();
    Situa(id);
  }
}

void TfFactmens::BbObsClick() {
  const TdmMensual::Mensual* m = Actual();
  if (!m) return;
  Tdmf dm;
  // Nothing reloads afterwards, since the grid shows no observations.
  TfEditarObs(dm, m->id, this).exec();
}

void TfFactmens::BbImprimirClick() {
  // Does nothing when no row is current.
  if (const TdmMensual::Mensual* m = Actual()) TfImprimefra(m->id, this).exec();
}
