/*
 * Holds the visit window's services tab, which shows two data-set-backed grids: the invoices that
 * concern the current visit, and the service lines still to be invoiced. CargaPestanaServicios
 * reads the visit and reloads both data sets only when the visit id differs from
 * idVisitaLoadedSer, so commands that change invoices reset that id to 0 to force a reload.
 * Toolbar buttons and double-clicks run the service and invoice commands through Guarded, and most
 * of them reload the grids afterwards. Both grids draw their cells through a delegate that asks
 * EstiloServicio or EstiloFactura, which read the raw row values by column field name.
 */
#include "billing/tfrservicios.h"

#include "billing/tffacturas.h"
#include "billing/tfimprimefra.h"

#include "billing/tdmlistas.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "billing/billingresources.h"
#include "billing/tfintroser.h"
#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"

namespace {
// Icons for the FACTURARA column: the patient icon for "P" lines, the insurer icon for all other
// values.
const QString kPaciente = QStringLiteral(":/billing/icons/paciente.svg");
const QString kSeguro = QStringLiteral(":/billing/icons/seguro.svg");

// Draws the cells as the tab says (EstiloServicio, EstiloFactura).
class DelegadoServicios : public QStyledItemDelegate {
 public:
  // facturas picks which tab method styles the cells: EstiloFactura when true, EstiloServicio when
  // false. grid maps a column to its field, so styling follows the field, not the column position.
  DelegadoServicios(TfrServicios* tab, bool facturas, QTableView* grid)
      : QStyledItemDelegate(grid), tab_(tab), facturas_(facturas), grid_(grid) {}

 protected:
  // Runs for every cell the view paints. It starts from the default option and overrides only what
  // the Celda sets, so an invalid colour, false negrita, an unset texto or an empty icono leave
  // the grid's own look.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    const QString campo = GridColumnField(grid_, index.column());
    const TfrServicios::Celda c = facturas_ ? tab_->EstiloFactura(index.row(), campo) : tab_->EstiloServicio(index.row(), campo);
    if (c.fondo.isValid()) o->backgroundBrush = c.fondo;
    if (c.tinta.isValid()) o->palette.setColor(QPalette::Text, c.tinta);
    if (c.negrita) o->font.setBold(true);
    // An engaged but empty texto blanks the cell's text, which leaves room for an icon or a
    // background alone.
    if (c.texto) o->text = *c.texto;
    if (!c.icono.isEmpty()) {
      o->icon = QIcon(c.icono);
      o->features |= QStyleOptionViewItem::HasDecoration;
      o->decorationSize = QSize(16, 16);
      // With no text, the 16x16 icon is centred on its own, as in the MENSUAL column.
      if (o->text.isEmpty()) o->decorationAlignment = Qt::AlignCenter;
    }
  }

 private:
  TfrServicios* tab_;
  bool facturas_;
  QTableView* grid_;
};
}  // namespace

// Both data sets use dm.IbtFactRo. Calculated fields are registered before OnCalcFields, which
// fills them whenever a record is calculated.
TfrServicios::TfrServicios(const VisitaAbierta& visita, QWidget* parent)
    : QWidget(parent), IbdFralin(dm.IbtFactRo), IbqFracab(dm.IbtFactRo), abierta_(visita) {
  setObjectName("TsServicios");
  IbdFralin.AddCalcField("CALCTOTAL");
  IbdFralin.AddCalcField("CALCTARIFA");
  IbdFralin.AddCalcField("CALCIVA");
  IbdFralin.AddCalcField("CALCPVP");
  // PVP is read as a scaled value with 4 decimals. CALCTOTAL is that price times CANT, so PVP 12.5
  // with CANT 3 shows 37.5.
  IbdFralin.OnCalcFields = [this](db::DataSet& ds) {
    const Money pvp = Money::FromUnits(ds.FieldByName("PVP").AsScaled(4));
    ds.FieldByName("CALCPVP").SetString(pvp.Texto());
    ds.FieldByName("CALCTOTAL").SetString((pvp * ds.FieldByName("CANT").AsInt()).Texto());
    QString tarifa;
    if (ds.FieldByName("BAREMO").AsInt() != 0) {
      tarifa = ds.FieldByName("NOMBAREMO").AsString();
      if (ds.FieldByName("TARIFA").AsInt() > 0)
        tarifa += QStringLiteral(" : ") + (ds.FieldByName("NOMTARIFA").IsNull() ? QStringLiteral("???") : ds.FieldByName("NOMTARIFA").AsString());
    }
    ds.FieldByName("CALCTARIFA").SetString(tarifa);
    // Without klConfig the IVA column shows 0. Otherwise the CLASE code is turned into a
    // percentage by the configured IVA table.
    ds.FieldByName("CALCIVA").SetString(QString::number(klConfig ? klConfig->Iva.Tipo2Por(ds.FieldByName("CLASE").AsInt()) : 0));
  };
  InitBillingResources();
  IbqFracab.AddCalcField("CALCIMPORTE");
  IbqFracab.AddCalcField("MENSUAL");
  // Only CALCIMPORTE is filled. MENSUAL gets no text, because the delegate draws an icon in its
  // place.
  IbqFracab.OnCalcFields = [](db::DataSet& ds) {
    ds.FieldByName("CALCIMPORTE").SetString(Money::FromUnits(ds.FieldByName("IMPORTE").AsScaled(4)).Texto());
  };

  auto* bar = new QHBoxLayout;
  SbNuevo = MakeToolButton(this, "acServicioNuevo", QStringLiteral("Nuevo servicio"));
  SbEditar = MakeToolButton(this, "acServicioEditar", QStringLiteral("Editar servicio"));
  SbBorrar = MakeToolButton(this, "acServicioBorrar", QStringLiteral("Eliminar servicio"));
  SbFacturar = MakeToolButton(this, "acServicioFacturar", QStringLiteral("Facturar"));
  SbTotal = MakeToolButton(this, "SbServiciosTotal", QStringLiteral("Total"));
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar, SbFacturar, SbTotal}) bar->addWidget(b);
  bar->addStretch();
  CbServiciosOtrasVisitas =
      Named(new QCheckBox(QStringLiteral("Mostrar servicios sin facturar de visitas anteriores"), this), "CbServiciosOtrasVisitas");
  bar->addWidget(CbServiciosOtrasVisitas);

  auto* barFra = new QHBoxLayout;
  SbFraImprimir = MakeToolButton(this, "acFraImprimir", QStringLiteral("Imprimir factura"));
  SbFraRectificar = MakeToolButton(this, "acFraRectificar", QStringLiteral("Rectificar factura"));
  SbFraObs = MakeToolButton(this, "acFraEditObs", QStringLiteral("Editar Observaciones de la factura"));
  SbFraDatos = MakeToolButton(this, "acFraEditDatosFra", QStringLiteral("Editar datos de facturación"));
  SbFraEliminar = MakeToolButton(this, "acFraEliminarUltima", QStringLiteral("Eliminar última factura emitida"));
  barFra->addWidget(new QLabel(QStringLiteral("Facturas"), this));
  for (QToolButton* b : {SbFraImprimir, SbFraRectificar, SbFraObs, SbFraDatos, SbFraEliminar}) barFra->addWidget(b);
  barFra->addStretch();

  DbGridFra = Named(new TklDBGrid(this), "DbGridFra");
  // The invoice grid binds to IbqFracab and the services grid to IbdFralin. Columns are listed by
  // field name, which is what GridColumnField resolves for the delegates and the tooltip filter.
  DbGridFra->SetDataSource(&IbqFracab);
  DbGridFra->DataModel()->SetColumns({{"FECHA", QStringLiteral("Fecha")},
                                      {"MENSUAL", QStringLiteral("Tipo")},
                                      {"SERIE", QStringLiteral("Serie")},
                                      {"FACTURA", QStringLiteral("Factura")},
                                      {"IRPFIMP", QStringLiteral("IRPF")},
                                      {"CALCIMPORTE", QStringLiteral("Importe"), Qt::AlignRight | Qt::AlignVCenter},
                                      {"LKNOMEMP", QStringLiteral("Facturado por")},
                                      {"LKNOMCIA", QStringLiteral("Seguro")},
                                      {"SERIER", QStringLiteral("SerieR")},
                                      {"FACTURAR", QStringLiteral("FacturaR")},
                                      {"SWDATOSFRA", QStringLiteral("DF")}});
  DbGridSer = Named(new TklDBGrid(this), "DbGridSer");
  DbGridSer->SetDataSource(&IbdFralin);
  DbGridSer->DataModel()->SetColumns({{"IDVISITA", QStringLiteral("Visita")},
                                      {"FECHA", QStringLiteral("Fecha")},
                                      {"CODSER", QStringLiteral("Servicio")},
                                      {"LKNOMSER", QStringLiteral("Nombre")},
                                      {"CANT", QStringLiteral("Uni.")},
                                      {"CALCPVP", QStringLiteral("Precio"), Qt::AlignRight | Qt::AlignVCenter},
                                      {"CALCTOTAL", QStringLiteral("Total"), Qt::AlignRight | Qt::AlignVCenter},
                                      {"LKNOMMED", QStringLiteral("Médico")},
                                      {"LKNOMEMPRESA", QStringLiteral("Facturado por")},
                                      {"FACTURARA", QStringLiteral("Fact.A")},
                                      {"LKFORMAP", QStringLiteral("F.P.")},
                                      {"CALCTARIFA", QStringLiteral("Baremo")},
                                      {"CALCIVA", QStringLiteral("IVA")}});
  DbGridSer->setItemDelegate(new DelegadoServicios(this, false, DbGridSer));
  DbGridFra->setItemDelegate(new DelegadoServicios(this, true, DbGridFra));
  // Mouse tracking makes the viewport receive MouseMove without a button pressed, so eventFilter
  // can show column hints as the pointer moves.
  DbGridFra->viewport()->setMouseTracking(true);
  DbGridFra->viewport()->installEventFilter(this);
  for (TklDBGrid* g : {DbGridFra, DbGridSer}) {
    g->verticalHeader()->hide();
    // Both grids are read-only and select whole rows. Edits go through the dialogs opened by the
    // commands.
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
  }
  MeObs = Named(new QPlainTextEdit(this), "MeObsServicio");
  MeObs->setReadOnly(true);
  MeObs->setMaximumHeight(60);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(barFra);
  lay->addWidget(DbGridFra, 1);
  lay->addWidget(new QLabel(QStringLiteral("Servicios pendientes de facturar"), this));
  lay->addLayout(bar);
  lay->addWidget(DbGridSer, 2);
  lay->addWidget(new QLabel(QStringLiteral("Observaciones del servicio seleccionado"), this));
  lay->addWidget(MeObs);

  // Each move of the services cursor shows that line's OBS, and clears the box when the set is
  // empty.
  IbdFralin.AfterScroll = [this](db::DataSet& ds) { MeObs->setPlainText(ds.IsEmpty() ? QString() : ds.FieldByName("OBS").AsString()); };
  // Every handler runs inside Guarded, so a failure in a command does not escape the Qt slot.
  connect(SbNuevo, &QToolButton::clicked, this, [this] { Guarded([this] { Nuevo(); }); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { Guarded([this] { Editar(); }); });
  connect(DbGridSer, &TklDBGrid::doubleClicked, this, [this] { Guarded([this] { Editar(); }); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { Guarded([this] { Borrar(); }); });
  connect(SbFacturar, &QToolButton::clicked, this, [this] { Guarded([this] { Facturar(); }); });
  connect(SbTotal, &QToolButton::clicked, this, [this] { Guarded([this] { Total(); }); });
  connect(SbFraImprimir, &QToolButton::clicked, this, [this] { Guarded([this] { FraImprimir(); }); });
  connect(DbGridFra, &TklDBGrid::doubleClicked, this, [this] { Guarded([this] { FraImprimir(); }); });
  connect(SbFraRectificar, &QToolButton::clicked, this, [this] { Guarded([this] { FraRectificar(); }); });
  connect(SbFraObs, &QToolButton::clicked, this, [this] { Guarded([this] { FraEditObs(); }); });
  connect(SbFraDatos, &QToolButton::clicked, this, [this] { Guarded([this] { FraEditDatos(); }); });
  connect(SbFraEliminar, &QToolButton::clicked, this, [this] { Guarded([this] { FraEliminarUltima(); }); });
  // The checkbox is restyled on every toggle. Services are reloaded with the new filter only while
  // the tab is visible.
  connect(CbServiciosOtrasVisitas, &QCheckBox::toggled, this, [this] {
    MarcaOtrasVisitas();
    if (isVisible()) Guarded([this] { CargaServicios(); });
  });
  HabilitarAccionesServicios();
}

TfrServicios::~TfrServicios() = default;

// A checked box is drawn in green and underlined. An unchecked box takes back the tab's own text
// colour.
void TfrServicios::MarcaOtrasVisitas() {
  const bool on = CbServiciosOtrasVisitas->isChecked();
  QPalette pal = CbServiciosOtrasVisitas->palette();
  pal.setColor(QPalette::WindowText, on ? QColor(0, 128, 0) : palette().color(QPalette::WindowText));
  CbServiciosOtrasVisitas->setPalette(pal);
  QFont f = CbServiciosOtrasVisitas->font();
  f.setUnderline(on);
  CbServiciosOtrasVisitas->setFont(f);
}

TfrServicios::Celda TfrServicios::EstiloServicio(int row, const QString& campo) {
  Celda c;
  db::DataSet& d = IbdFralin;
  // Rows outside the loaded records, or an inactive set, get a default Celda, so the delegate
  // changes nothing.
  if (!d.Active() || row < 0 || row >= d.RecordCount()) return c;
  const auto valor = [&](const char* f) { return d.RowValue(row, d.FieldIndex(QString::fromLatin1(f))); };
  // Lines from other visits, which appear when the checkbox is on, get a black, bold IDVISITA cell
  // with white text.
  if (campo == QLatin1String("IDVISITA") && valor("IDVISITA").toInt() != visita.id) {
    c.fondo = Qt::black;
    c.tinta = Qt::white;
    c.negrita = true;
  } else if (campo == QLatin1String("FACTURARA")) {
    const bool pax = valor("FACTURARA").toString() == QLatin1String("P");
    c.icono = pax ? kPaciente : kSeguro;
    c.texto = pax ? QStringLiteral("PAX") : QStringLiteral("Seguro");
  } else if (campo == QLatin1String("CALCTARIFA") && valor("BAREMO").toInt() > 1) {
    if (valor("BAREMO").toInt() != visita.seguro)
      c.fondo = Qt::red;
    else if (valor("TARIFA").toInt() != visita.tarifa)
      c.fondo = QColor(255, 161, 45);
  }
  return c;
}

TfrServicios::Celda TfrServicios::EstiloFactura(int row, const QString& campo) {
  Celda c;
  db::DataSet& d = IbqFracab;
  if (!d.Active() || row < 0 || row >= d.RecordCount()) return c;
  const auto valor = [&](const char* f) { return d.RowValue(row, d.FieldIndex(QString::fromLatin1(f))); };
  // SERIE and FACTURA are highlighted whenever RECT is anything but "N", including empty. That
  // covers both rectifying invoices and rectified ones.
  if ((campo == QLatin1String("SERIE") || campo == QLatin1String("FACTURA")) && valor("RECT").toString() != QLatin1String("N")) {
    c.fondo = QColor(255, 76, 84);
  } else if (campo == QLatin1String("SWDATOSFRA")) {
    c.fondo = valor("SWDATOSFRA").toInt() != 0 ? QColor(0, 255, 0) : QColor(Qt::white);
    c.texto = QString();
  } else if (campo == QLatin1String("MENSUAL")) {
    const int idVisita = valor("IDVISITA").toInt();
    c.texto = QString();
    if (idVisita == -1)
      c.icono = QStringLiteral(":/billing/icons/mensual.svg");
    else if (idVisita != visita.id)
      c.icono = QStringLiteral(":/billing/icons/otravisita.svg");
  }
  return c;
}

QString TfrServicios::HintFactura(const QString& campo) {
  if (campo == QLatin1String("SWDATOSFRA")) return QStringLiteral("En color verde indica unos datos\nde facturación particulares.");
  if (campo == QLatin1String("MENSUAL"))
    return QStringLiteral("Un icono indica una factura mensual o una factura\npor tratamiento emitida en una visita posterior.");
  return {};
}

// Handles both MouseMove and ToolTip on the invoice viewport, so a column hint shows as soon as
// the pointer enters the cell instead of after the tooltip delay.
bool TfrServicios::eventFilter(QObject* o, QEvent* e) {
  if (o == DbGridFra->viewport() && (e->type() == QEvent::MouseMove || e->type() == QEvent::ToolTip)) {
    const QPoint pos = e->type() == QEvent::MouseMove ? static_cast<QMouseEvent*>(e)->position().toPoint()
                                                      : static_cast<QHelpEvent*>(e)->pos();
    const QModelIndex index = DbGridFra->indexAt(pos);
    const QString hint = index.isValid() ? HintFactura(GridColumnField(DbGridFra, index.column())) : QString();
    // Over cells without a hint, or outside any cell, an open hint is hidden.
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(DbGridFra->viewport()->mapToGlobal(pos), hint, DbGridFra->viewport());  // at once
    // ToolTip events are consumed so the default tooltip does not replace the hint. MouseMove is
    // passed on so the grid still gets it.
    return e->type() == QEvent::ToolTip;
  }
  return QWidget::eventFilter(o, e);
}

// The hourglass covers the whole reload. The visit is read again on every call, with id 0 used
// when the window supplies no visit getter.
void TfrServicios::CargaPestanaServicios() {
  HourGlass hg;
  visita = dm.LeeVisita(abierta_.IdVisita ? abierta_.IdVisita() : 0);
  // Reloads only for a new visit id. FraRectificar and Facturar set idVisitaLoadedSer to 0
  // beforehand to force a reload of the same visit.
  if (visita.id != idVisitaLoadedSer) {
    CargaFacturas();
    CargaServicios();
    idVisitaLoadedSer = visita.id;
  }
  // Insurer 1 always uses payment method 1. Other insurers take their configured method from
  // Listas.
  idFormaPagoSeguro = visita.seguro != 1 ? Listas::FormaPagoSeguro(dm.IbtFactRo, visita.seguro) : 1;
}

void TfrServicios::CargaFacturas() {
  dm.AbreFacturasVisita(IbqFracab, visita.id);
  const bool hay = IbqFracab.Active() && !IbqFracab.IsEmpty();
  // The four buttons that act on the current invoice follow whether any invoice is loaded.
  // SbFraEliminar is not touched here; FraEliminarUltima checks the user instead.
  for (QToolButton* b : {SbFraImprimir, SbFraRectificar, SbFraObs, SbFraDatos}) b->setEnabled(hay);
}

namespace {
const QString kMensualSinAcceso = QStringLiteral(
    "Esta factura es una factura mensual y su usuario no tiene acceso a las facturas mensuales. Si cree que esto es "
    "incorrecto consulte con el Administrador.");
}  // namespace

void TfrServicios::FraImprimir() {
  if (!IbqFracab.Active() || IbqFracab.IsEmpty()) return;
  // Monthly invoices (IDVISITA -1) print only for users allowed to see them. Others get the
  // no-access message.
  if (IbqFracab.FieldByName("IDVISITA").AsInt() == -1 && !PuedeVerFacturasMensuales()) {
    MsgInfo(kMensualSinAcceso);
    return;
  }
  TfImprimefra(IbqFracab.FieldByName("ID").AsInt(), this).exec();
}

void TfrServicios::FraRectificar() {
  if (!IbqFracab.Active() || IbqFracab.IsEmpty()) return;
  db::DataSet& f = IbqFracab;
  // ref joins SERIER and FACTURAR with a dash, so series "A" and number "12" read "A-12".
  const QString rect = f.FieldByName("RECT").AsString(), ref = f.FieldByName("SERIER").AsString() + QLatin1Char('-') + f.FieldByName("FACTURAR").AsString();
  if (f.FieldByName("IDVISITA").AsInt() == -1) {
    MsgInfo(kMensualSinAcceso);
    return;
  }
  // "R" means this invoice rectifies another. Any other non-empty value but "N" means it is
  // already rectified. Either way it is refused, with ref named in the message.
  if (rect == QLatin1String("R") || (rect != QLatin1String("N") && !rect.isEmpty())) {
    ShowMessage((rect == QLatin1String("R") ? QStringLiteral("Esta factura es la rectificativa de la factura ")
                                            : QStringLiteral("Esta factura ya esta rectificada con la factura ")) + ref,
                QStringLiteral("Atención"), MsgIcon::Information);
    return;
  }
  // Either collected amount above zero triggers a question, with Yes as the default.
  const Money cobrado = Money::FromUnits(f.FieldByName("IMPCOBRADO").AsScaled(4)),
              inc = Money::FromUnits(f.FieldByName("IMPCOBRADOINC").AsScaled(4));
  if (cobrado > Money() || inc > Money()) {
    const int numCobro = f.FieldByName("NUMCOBRO").AsInt();
    // Without a collection number (NUMCOBRO < 1), the message shows the sum of both collected
    // amounts. With one, it names that number.
    const QString t = numCobro < 1 ? QStringLiteral("Esta factura ya tiene cobrado %1 euros").arg((cobrado + inc).ToDouble(), 0, 'g')
                                   : QStringLiteral("Esta factura ya esta cobrada en el cobro nº %1").arg(numCobro);
    if (ShowMessage(t + QStringLiteral("\n\n¿ Desea continuar ?"), QStringLiteral("Información"), MsgIcon::Question, mbYes | mbNo,
                    mbYes) != mbYes)
      return;
  }
  TfRectificaFra w(dm, f.FieldByName("ID").AsInt(), this);
  w.exec();
  // After a rectifying invoice is issued, the visit is reloaded and the window's diary refreshed
  // when a callback is set.
  if (w.swEmitidoFra) {
    idVisitaLoadedSer = 0;
    CargaPestanaServicios();
    if (abierta_.RecargaDiario) abierta_.RecargaDiario();
  }
}

void TfrServicios::FraEditObs() {
  if (!IbqFracab.Active() || IbqFracab.IsEmpty()) return;
  if (IbqFracab.FieldByName("IDVISITA").AsInt() == -1) {
    MsgInfo(kMensualSinAcceso);
    return;
  }
  TfEditarObs(dm, IbqFracab.FieldByName("ID").AsInt(), this).exec();
}

void TfrServicios::FraEditDatos() {
  if (!IbqFracab.Active() || IbqFracab.IsEmpty()) return;
  const int id = IbqFracab.FieldByName("ID").AsInt();
  // Billing data can be edited only on invoices of insurer 1. The dialog explains this and stops.
  if (IbqFracab.FieldByName("IDSEGURO").AsInt() != 1) {
    MsgAtencion(QStringLiteral("Los datos de facturación sólo se pueden editar en las facturas de PRIVADOS"), MsgIcon::Information);
    return;
  }
  // When the invoice has no billing data yet, creating it needs a Yes, and the default is No.
  if (IbqFracab.FieldByName("SWDATOSFRA").AsInt() == 0 &&
      MsgAtencionPregunta(QStringLiteral("Esta factura no tiene datos de facturación\n\n¿ Desea crearlos ?"), mbYes | mbNo, mbNo) != mbYes)
    return;
  TfEditarDatosFra w(dm, id, this);
  w.exec();
  // After a refresh the invoices reload and the cursor returns to the edited invoice, or to the
  // first one if it is gone.
  if (w.swRefrescar) {
    CargaFacturas();
    if (!IbqFracab.Locate(QStringLiteral("ID"), id)) IbqFracab.First();
  }
}

void TfrServicios::FraEliminarUltima() {
  // Only user id -1, the administrator according to the message, can go on. A missing klConfig is
  // refused as well.
  if (!klConfig || klConfig->Usuario.Id != -1) {
    MsgInfo(QStringLiteral("Sólo el Administrador puede acceder a esta opción."));
    return;
  }
  // After a deletion both grids reload, since invoices and pending lines are both affected.
  TfFacturaEliminar w(dm, this);
  w.exec();
  if (w.swEliminado) {
    CargaFacturas();
    CargaServicios();
  }
}

// The checkbox decides whether pending lines of earlier visits are loaded along with this visit's.
void TfrServicios::CargaServicios() {
  dm.AbreServiciosVisita(IbdFralin, visita, CbServiciosOtrasVisitas->isChecked());
  HabilitarAccionesServicios();
}

void TfrServicios::HabilitarAccionesServicios() {
  // A current row with ID 0 counts as no service, so the row commands stay disabled.
  const bool hay = IbdFralin.Active() && !IbdFralin.IsEmpty() && IbdFralin.FieldByName("ID").AsInt() != 0;
  for (QToolButton* b : {SbEditar, SbBorrar, SbFacturar, SbTotal}) b->setEnabled(hay);
}

// Opens the line editor with the visit's insurer, tariff and payment method as its parameters.
// Prepara must run after they are set and before exec.
void TfrServicios::Abre(Tdmf::LineaServicio& l) {
  TfIntroser ed(dm, l, this);
  ed.paramIdCia = visita.seguro;
  ed.paramIdTarifa = visita.tarifa;
  ed.paramIdFormaPagoSeguro = idFormaPagoSeguro;
  ed.Prepara();
  if (ed.exec() != QDialog::Accepted) return;
  CargaServicios();
  // After an accepted edit the list reloads and the cursor moves to the line's id, or to the first
  // row if it is not found.
  if (!IbdFralin.Locate(QStringLiteral("ID"), l.id)) IbdFralin.First();
}

// A visit must exist (id not 0) and at least one company must exist before a line can be started.
void TfrServicios::Nuevo() {
  if (visita.id == 0) {
    MsgInfo(QStringLiteral("Antes de introducir servicios debe introducir una visita.\n"
                           "Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior izquierda."));
    return;
  }
  const IdNombres empresas = Listas::Empresas(dm.IbtFactRo);
  if (empresas.empty()) {
    MsgInfo(QStringLiteral("No tiene creada ninguna empresa.\n\nPara crear una empresa, vaya al menú Facturación, Empresas/Profesionales."));
    return;
  }
  Tdmf::LineaServicio l;
  l.idVisita = visita.id;
  l.idMedico = visita.medico;
  // With a single company that company is used. Otherwise Listas picks the doctor's company.
  l.idEmpresa = empresas.size() == 1 ? empresas[0].first : Listas::EmpresaDelMedico(dm.IbtFactRo, visita.medico);
  // Insurer 1 bills the patient ("P"), and any other insurer bills the insurer ("S").
  l.facturara = visita.seguro == 1 ? QStringLiteral("P") : QStringLiteral("S");
  l.fecha = visita.fecha;
  l.formap = idFormaPagoSeguro;
  l.tarifa = visita.tarifa;
  Abre(l);
}

void TfrServicios::Editar() {
  if (visita.id == 0 || IbdFralin.IsEmpty()) return;
  Tdmf::LineaServicio l = dm.LeeLinea(IbdFralin.FieldByName("ID").AsInt());
  // An id of 0 from LeeLinea means the line could not be read, so no editor opens.
  if (l.id == 0) return;
  Abre(l);
}

void TfrServicios::Borrar() {
  if (visita.id == 0 || IbdFralin.IsEmpty()) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar este servicio ?"), QStringLiteral("Atención"), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!dm.BorraLinea(IbdFralin.FieldByName("ID").AsInt(), &error)) MsgError(error);
  // The list reloads even when the delete fails, after the error has been shown.
  CargaServicios();
}

void TfrServicios::Facturar() {
  if (visita.id == 0 || IbdFralin.IsEmpty()) return;
  db::Query q(dm.IbtFactRo);
  // The dialog is blocked only when the tariff query returns "S", copago is on in the
  // configuration and the visit has no copago insurer (copagoCia 0).
  if (OpenQuery(q, SqlCopago(visita.seguro, visita.tarifa)) && q.Fields(0).AsString() == QLatin1String("S") &&
      klConfig && klConfig->Consulta.swCopago && visita.copagoCia == 0) {
    MsgAtencion(QStringLiteral("Seleccione el Copago"));
    return;
  }
  TfFacturar w(dm, this);
  const bool copago = klConfig && klConfig->Consulta.swCopago;
  // Earlier visits' lines are invoiced only when the checkbox is on and copago is off. The
  // patient's historia then identifies them.
  if (CbServiciosOtrasVisitas->isChecked() && !copago) {
    w.Historia = visita.historia;
    w.swVisitasAnteriores = true;
  }
  w.idVisita = visita.id;
  w.idSeguro = visita.seguro;
  w.idTarifa = visita.tarifa;
  w.idSeguro2 = visita.copagoCia;
  w.Prepara();
  w.exec();
  // After an invoice is issued, the diary is refreshed first, then the cached visit id is cleared
  // and the tab reloaded.
  if (w.swEmitidoFra) {
    if (abierta_.RecargaDiario) abierta_.RecargaDiario();
    idVisitaLoadedSer = 0;
    CargaPestanaServicios();
  }
}

// Groups the loaded lines by company and by FACTURARA letter, and sums each group's amount and
// IVA.
void TfrServicios::Total() {
  std::vector<Tdmf::TotalServicios> grupos;
  IbdFralin.First();
  for (; !IbdFralin.Eof(); IbdFralin.Next()) {
    const QString empresa = IbdFralin.FieldByName("LKNOMEMPRESA").AsString();
    const QString letra = IbdFralin.FieldByName("FACTURARA").AsString();
    // Lines are grouped by company name and FACTURARA letter. A pair seen for the first time
    // starts a group with zero amounts.
    auto it = std::find_if(grupos.begin(), grupos.end(), [&](const auto& g) { return g.empresa == empresa && g.paxSeg == letra; });
    if (it == grupos.end()) it = grupos.insert(grupos.end(), {empresa, letra, Money(), Money()});
    // Line total is PVP times CANT, so PVP 12.5 with CANT 2 adds 25 to the group.
    const Money total = Money::FromUnits(IbdFralin.FieldByName("PVP").AsScaled(4)) * IbdFralin.FieldByName("CANT").AsInt();
    it->importe += total;
    const int iva = klConfig ? klConfig->Iva.Tipo2Por(IbdFralin.FieldByName("CLASE").AsInt()) : 0;
    // The IVA percentage becomes whole Money units (21 becomes 21 * kUnits) before Porcentaje2
    // applies it to the line total. Lines whose class has no IVA add nothing.
    if (iva > 0) it->importeIva += Porcentaje2(total, Money::FromUnits(qint64(iva) * Money::kUnits));
  }
  // The scan leaves the cursor at Eof, so it is moved back to the first row, and AfterScroll
  // refreshes the notes box. The row selected before is not restored.
  IbdFralin.First();
  ShowMessage(Tdmf::TextoTotal(grupos), QStringLiteral("Total de servicios"), MsgIcon::Information);
}
