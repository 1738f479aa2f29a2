/*
 * A three-page wizard that issues one monthly invoice to an insurer. Page 1 takes a company and an
 * insurer, both required, plus an optional doctor, specialty, payment form and visit date range.
 * Siguiente copies these choices into page 2's labels and loads the matching services as bold
 * visit header rows, each followed by its line rows, all checked. Page 3 takes the invoice date
 * and observations prefilled from the filters. BbEmitirClick collects the checked line ids,
 * validates them through ops_, confirms and issues; on success it stores the new id in
 * idFraEmitida and accepts. cargando_ stops itemChanged from reacting to the grid changes the code
 * makes itself.
 */
#include "billing/tffactmensnew.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <set>

#include "billing/disposicion.h"
#include "billing/tdmlistas.h"
#include "billing/tflistamaestro.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"

namespace {

// LvServicios column indexes, in the header's order.
enum Col { cVisita, cFecha, cNombre, cUni, cPvp, cTotal, cPoliza, cFp, cObs };
// UserRole value of the Visita cell on header rows; line rows store the service line id there
// instead. Pinta, ItemCambiado and Elegidas tell the two kinds of row apart by this value.
constexpr int kTagVisita = -1;

QString Dinero(const Money& m) { return m.Texto(2, true); }

}  // namespace

TfFactmensnew::TfFactmensnew(QWidget* parent) : QDialog(parent) {
  setObjectName("TfFactmensnew");
  setWindowTitle(QStringLiteral("Emisión de facturas mensuales"));
  PageControl1 = Named(new QStackedWidget(this), "PageControl1");

  // Page 1: the filters.
  auto* p1 = Named(new QWidget, "TsPaso1");
  auto* nota1 = new QLabel(QStringLiteral("En esta pantalla debe seleccionar los servicios que va a facturar. Es imprescindible "
                                          "seleccionar por lo menos una empresa y un seguro."),
                           p1);
  nota1->setWordWrap(true);
  CbEmpresa = Named(new TklComboBox(p1), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(p1), "CbSeguro");
  CbMedico = Named(new TklComboBox(p1), "CbMedico");
  CbEspecialidad = Named(new TklComboBox(p1), "CbEspecialidad");
  CbFormap = Named(new TklComboBox(p1), "CbFormap");
  EdDesde = Named(new TklEdFecha(p1), "EdDesde");
  EdHasta = Named(new TklEdFecha(p1), "EdHasta");
  auto* f1 = new QFormLayout;
  f1->addRow(QStringLiteral("Empresa/Profesional"), CbEmpresa);
  f1->addRow(QStringLiteral("Seguro"), CbSeguro);
  f1->addRow(QStringLiteral("Médico"), CbMedico);
  f1->addRow(QStringLiteral("Especialidad"), CbEspecialidad);
  f1->addRow(QStringLiteral("Forma de pago"), CbFormap);
  f1->addRow(QStringLiteral("Desde"), EdDesde);
  f1->addRow(QStringLiteral("Hasta"), EdHasta);
  auto* l1 = new QVBoxLayout(p1);
  l1->addWidget(nota1);
  l1->addLayout(f1);
  l1->addStretch();

  // Page 2: the lines.
  auto* p2 = Named(new QWidget, "TsPaso2");
  LbEmpresa = Named(new QLabel(p2), "LbEmpresa");
  LbSeguro = Named(new QLabel(p2), "LbSeguro");
  LbMedico = Named(new QLabel(p2), "LbMedico");
  LbEspecialidad = Named(new QLabel(p2), "LbEspecialidad");
  LbFP = Named(new QLabel(p2), "LbFP");
  LbFechas = Named(new QLabel(p2), "LbFechas");
  LbTotales = Named(new QLabel(p2), "LbTotales");
  LvServicios = Named(new QTableWidget(0, 9, p2), "LvServicios");
  LvServicios->setHorizontalHeaderLabels({QStringLiteral("Visita"), QStringLiteral("Fecha"), QStringLiteral("Paciente/Servicio"),
                                          QStringLiteral("Uni."), QStringLiteral("PVP"), QStringLiteral("Total"),
                                          QStringLiteral("Póliza/Médico"), QStringLiteral("FP"), QStringLiteral("Observaciones")});
  LvServicios->verticalHeader()->hide();
  LvServicios->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvServicios->setSelectionBehavior(QAbstractItemView::SelectRows);
  LvServicios->horizontalHeader()->setStretchLastSection(true);
  BbMarcar = MakePushButton(p2, "BbMarcar", QStringLiteral("Marcar todos"));
  BbDesmarcar = MakePushButton(p2, "BbDesmarcar", QStringLiteral("Desmarcar todos"));
  auto* resumen = new QGridLayout;
  resumen->addWidget(LbEmpresa, 0, 0);
  resumen->addWidget(LbSeguro, 0, 1);
  resumen->addWidget(LbFechas, 0, 2);
  resumen->addWidget(LbMedico, 1, 0);
  resumen->addWidget(LbEspecialidad, 1, 1);
  resumen->addWidget(LbFP, 1, 2);
  auto* pie2 = new QHBoxLayout;
  pie2->addWidget(LbTotales, 1);
  pie2->addWidget(BbMarcar);
  pie2->addWidget(BbDesmarcar);
  auto* l2 = new QVBoxLayout(p2);
  l2->addLayout(resumen);
  l2->addWidget(LvServicios, 1);
  l2->addLayout(pie2);

  // Page 3: date and observations.
  auto* p3 = Named(new QWidget, "TsPaso3");
  EdFechaFra = Named(new TklEdFecha(p3), "EdFechaFra");
  MeObs = Named(new QPlainTextEdit(p3), "MeObs");
  BbEmitir = MakePushButton(p3, "BbEmitir", QStringLiteral("Emitir factura"));
  auto* f3 = new QFormLayout;
  f3->addRow(QStringLiteral("Fecha de la factura"), EdFechaFra);
  auto* l3 = new QVBoxLayout(p3);
  l3->addLayout(f3);
  l3->addWidget(new QLabel(QStringLiteral("Observaciones de la factura"), p3));
  l3->addWidget(MeObs, 1);
  l3->addLayout(FilaBotones({BbEmitir}));

  // Page order gives the indexes 0 to 2 that Paso and BbSiguienteClick depend on.
  for (QWidget* p : {p1, p2, p3}) PageControl1->addWidget(p);
  LbPaso = Named(new QLabel(this), "LbPaso");
  BbAnterior = MakePushButton(this, "BbAnterior", QStringLiteral("Anterior"));
  BbSiguiente = MakePushButton(this, "BbSiguiente", QStringLiteral("Siguiente"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* barra = new QHBoxLayout;
  barra->addWidget(LbPaso);
  barra->addStretch();
  for (QPushButton* b : {BbAnterior, BbSiguiente, BbSalir}) barra->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(barra);
  resize(900, 560);
  Disposicion::Restaura(this);

  db::Transaction& tr = dm_.IbtFactRo;
  const IdNombres empresas = Listas::Empresas(tr);
  CbEmpresa->LoadAll(empresas, QString());
  // A single company is preselected. Otherwise none is, so Siguiente makes the user pick one; the
  // insurer below always starts empty.
  CbEmpresa->setCurrentIndex(empresas.size() == 1 ? 0 : -1);
  CbSeguro->LoadAll(Listas::SegurosSinPrivado(tr), QString());
  CbSeguro->setCurrentIndex(-1);
  CbMedico->LoadAll(Listas::MedicosTipoM(tr, false),
                    QStringLiteral("TODOS"));
  IdNombres esp;
  // Specialties get keys 1..n by position. Only the text reaches the filter (see CargarServicios),
  // so the keys only serve the combo.
  for (const QString& e : Listas::Especialidades(tr)) esp.emplace_back(int(esp.size()) + 1, e);
  CbEspecialidad->LoadAll(esp, QStringLiteral("TODAS"));
  CbFormap->LoadAll(Listas::FormasPago(tr), QStringLiteral("TODAS"));
  const QDate hoy = QDate::currentDate();
  // Any day defaults the range to the whole previous month, from its first day to the day before
  // this month's first. In January, addMonths(-1) rolls back to December of the previous year.
  const QDate mes(hoy.year(), hoy.month(), 1);
  EdDesde->SetAsDate(mes.addMonths(-1));
  EdHasta->SetAsDate(mes.addDays(-1));
  EdFechaFra->SetAsDate(hoy);
  // Sets the first page and the initial Anterior/Siguiente states.
  Paso(1);

  connect(BbSiguiente, &QPushButton::clicked, this, [this] { Guarded([this] { BbSiguienteClick(); }); });
  connect(BbAnterior, &QPushButton::clicked, this, [this] { Guarded([this] { BbAnteriorClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(BbEmitir, &QPushButton::clicked, this, [this] { Guarded([this] { BbEmitirClick(); }); });
  // Header rows are toggled too; Marca keeps these changes from cascading through ItemCambiado.
  connect(BbMarcar, &QPushButton::clicked, this, [this] {
    for (int r = 0; r < LvServicios->rowCount(); ++r) Marca(r, true);
  });
  connect(BbDesmarcar, &QPushButton::clicked, this, [this] {
    for (int r = 0; r < LvServicios->rowCount(); ++r) Marca(r, false);
  });
  // itemChanged also fires for every setItem, background, font and check change the code makes;
  // ItemCambiado ignores those while cargando_ is set.
  connect(LvServicios, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) { ItemCambiado(it); });
}

void TfFactmensnew::done(int r) {
  Disposicion::Guarda(this);
  QDialog::done(r);
}

// n runs 1..3. Siguiente is disabled on page 3 because issuing is done with BbEmitir there.
void TfFactmensnew::Paso(int n) {
  PageControl1->setCurrentIndex(n - 1);
  LbPaso->setText(QStringLiteral("Paso %1 / 3").arg(n));
  BbAnterior->setEnabled(n > 1);
  BbSiguiente->setEnabled(n < 3);
}

// The page number is derived from the current index, so this one button moves 1→2 and 2→3.
void TfFactmensnew::BbSiguienteClick() {
  const int n = PageControl1->currentIndex() + 1;
  if (n == 1) {
    if (!CbEmpresa->Selected()) {
      ShowMessage(QStringLiteral("Debe seleccionar una empresa/profesional"), QStringLiteral("Info"), MsgIcon::Information);
      return;
    }
    if (!CbSeguro->Selected()) {
      ShowMessage(QStringLiteral("Debe seleccionar un seguro"), QStringLiteral("Info"), MsgIcon::Information);
      return;
    }
    LbEmpresa->setText(QStringLiteral("Empresa : ") + CbEmpresa->currentText());
    LbSeguro->setText(QStringLiteral("Seguro : ") + CbSeguro->currentText());
    LbMedico->setText(QStringLiteral("Médico : ") + CbMedico->currentText());
    LbEspecialidad->setText(QStringLiteral("Especialidad : ") + CbEspecialidad->currentText());
    LbFP->setText(QStringLiteral("FP : ") + CbFormap->currentText());
    LbFechas->setText(DateToDmy(EdDesde->AsDate()) + QStringLiteral(" - ") + DateToDmy(EdHasta->AsDate()));
    // Paso(2) runs before the load so the list page shows while it fills. CargarServicios disables
    // the buttons and calls Paso(2) again at the end to re-enable them.
    Paso(2);
    CargarServicios();
  } else if (n == 2) {
    // The observations are rebuilt on every move to page 3, which overwrites anything typed on an
    // earlier visit to that page.
    Paso(3);
    QString obs = QStringLiteral("Visitas del %1 al %2").arg(DateToDmy(EdDesde->AsDate()), DateToDmy(EdHasta->AsDate()));
    if (CbMedico->SelectedNoPrimero()) obs += QStringLiteral("\nMédico : ") + CbMedico->currentText();
    if (CbEspecialidad->SelectedNoPrimero()) obs += QStringLiteral("\nEspecialidad : ") + CbEspecialidad->currentText();
    MeObs->setPlainText(obs);
  }
}

// currentIndex is the page number minus one, so this goes back one page; std::max keeps page 1 at
// 1. For example, index 2 (page 3) gives Paso(2).
void TfFactmensnew::BbAnteriorClick() { Paso(std::max(1, PageControl1->currentIndex())); }

void TfFactmensnew::CargarServicios() {
  HourGlass hg;
  // Keeps the user from leaving or changing pages while the query and grid fill run; all three are
  // re-enabled at the end.
  for (QPushButton* b : {BbAnterior, BbSiguiente, BbSalir}) b->setEnabled(false);
  TdmMensual::Filtro f;
  f.idEmpresa = CbEmpresa->GetKeyInt();
  f.idSeguro = CbSeguro->GetKeyInt();
  f.idMedico = CbMedico->GetKeyInt();
  f.formap = CbFormap->GetKeyInt();
  // The specialty filters by its text, and only when a specific entry is chosen.
  if (CbEspecialidad->SelectedNoPrimero()) f.especialidad = CbEspecialidad->currentText();
  f.desde = EdDesde->AsDate();
  f.hasta = EdHasta->AsDate();
  // Grouping below starts a new header whenever idVisita changes from the previous service. A
  // visit whose services are not adjacent in lista_ would therefore get more than one header.
  lista_ = ops_.Servicios(f);
  cargando_ = true;
  LvServicios->setRowCount(0);
  const auto celda = [this](int row, int col, const QString& t, bool derecha = false) {
    auto* it = new QTableWidgetItem(t);
    if (derecha) it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LvServicios->setItem(row, col, it);
  };
  // filaVisita is the row of the open header; its Total cell is written once all its lines are
  // summed.
  int visitas = 0, filaVisita = -1;
  Money total;
  // Writes the finished visit's sum into its header's Total cell. It does nothing before the first
  // header exists.
  const auto cierraVisita = [&] {
    if (filaVisita >= 0) celda(filaVisita, cTotal, Dinero(total), true);
  };
  int prev = 0;
  for (const TdmMensual::Servicio& s : lista_) {
    // filaVisita < 0 forces a header for the first service, even when its idVisita equals prev's
    // initial 0.
    if (filaVisita < 0 || s.idVisita != prev) {
      cierraVisita();
      prev = s.idVisita;
      total = Money();
      ++visitas;
      filaVisita = LvServicios->rowCount();
      LvServicios->insertRow(filaVisita);
      celda(filaVisita, cVisita, QString::number(s.idVisita));
      LvServicios->item(filaVisita, cVisita)->setData(Qt::UserRole, kTagVisita);
      celda(filaVisita, cFecha, DateToDmy(s.fechaVisita));
      celda(filaVisita, cNombre, s.paciente);
      celda(filaVisita, cPoliza, s.poliza);
    }
    const int r = LvServicios->rowCount();
    LvServicios->insertRow(r);
    // For example, a pvp of 12.50 with cant 3 gives a line of 37.50, which is also added to the
    // visit's total.
    const Money linea = s.pvp * s.cant;
    total += linea;
    celda(r, cVisita, QString());
    LvServicios->item(r, cVisita)->setData(Qt::UserRole, s.id);
    celda(r, cFecha, DateToDmy(s.fecha));
    celda(r, cNombre, s.servicio);
    celda(r, cUni, QString::number(s.cant), true);
    celda(r, cPvp, Dinero(s.pvp), true);
    celda(r, cTotal, Dinero(linea), true);
    celda(r, cPoliza, s.medico);
    celda(r, cFp, s.formap);
    celda(r, cObs, s.obs);
  }
  // Closes the last visit, which the loop never reaches a following header for.
  cierraVisita();
  for (int r = 0; r < LvServicios->rowCount(); ++r) {
    for (int c = 0; c < LvServicios->columnCount(); ++c)
      if (!LvServicios->item(r, c)) LvServicios->setItem(r, c, new QTableWidgetItem);
    QTableWidgetItem* it = LvServicios->item(r, cVisita);
    // Only the Visita column carries a check, and every row starts checked.
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Checked);
    Pinta(r);
  }
  cargando_ = false;
  LvServicios->resizeColumnsToContents();
  // The service count is the number of lines in lista_; the visit count is the number of header
  // rows.
  LbTotales->setText(QStringLiteral("Nº de visitas : %1          Nº de servicios : %2").arg(visitas).arg(lista_.size()));
  Paso(2);
  BbSalir->setEnabled(true);
}

// Blue for header rows, green for checked lines, salmon for unchecked ones. The previous cargando_
// is restored because Pinta runs both during the load and from Marca.
void TfFactmensnew::Pinta(int row) {
  QTableWidgetItem* it = LvServicios->item(row, cVisita);
  const bool visita = it->data(Qt::UserRole).toInt() == kTagVisita;
  const QColor fondo = visita ? QColor(166, 202, 240) : it->checkState() == Qt::Checked ? QColor(192, 220, 192) : QColor(250, 170, 143);
  const bool previo = cargando_;
  cargando_ = true;
  for (int c = 0; c < LvServicios->columnCount(); ++c) {
    QTableWidgetItem* cell = LvServicios->item(row, c);
    cell->setBackground(fondo);
    if (visita) {
      QFont f = cell->font();
      f.setBold(true);
      cell->setFont(f);
    }
  }
  cargando_ = previo;
}

// setCheckState emits itemChanged. Holding cargando_ makes ItemCambiado skip that signal, and
// restoring the previous value lets calls nest.
void TfFactmensnew::Marca(int row, bool marcado) {
  const bool previo = cargando_;
  cargando_ = true;
  LvServicios->item(row, cVisita)->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
  Pinta(row);
  cargando_ = previo;
}

void TfFactmensnew::ItemCambiado(QTableWidgetItem* it) {
  // Only user changes to the Visita column matter; text and colour changes, and programmatic ones,
  // are ignored.
  if (cargando_ || it->column() != cVisita) return;
  const int row = it->row();
  const bool marcado = it->checkState() == Qt::Checked;
  Marca(row, marcado);
  // Changing a header's check sets every line up to the next header row to the same state.
  if (it->data(Qt::UserRole).toInt() == kTagVisita) {
    for (int r = row + 1; r < LvServicios->rowCount() && LvServicios->item(r, cVisita)->data(Qt::UserRole).toInt() != kTagVisita; ++r)
      Marca(r, marcado);
  } else if (marcado) {
    int r = row;
    while (r > 0 && LvServicios->item(r, cVisita)->data(Qt::UserRole).toInt() != kTagVisita) --r;
    Marca(r, true);
  }
  LvServicios->clearSelection();
}

// Header rows are skipped whatever their check, so a checked header with no checked line adds
// nothing.
std::vector<int> TfFactmensnew::Elegidas() const {
  std::vector<int> ids;
  for (int r = 0; r < LvServicios->rowCount(); ++r) {
    const QTableWidgetItem* it = LvServicios->item(r, cVisita);
    const int tag = it->data(Qt::UserRole).toInt();
    if (tag != kTagVisita && it->checkState() == Qt::Checked) ids.push_back(tag);
  }
  return ids;
}

void TfFactmensnew::BbEmitirClick() {
  // An empty lista_ means the load found no services for the page 1 filters.
  if (lista_.empty()) {
    ShowMessage(QStringLiteral("No hay ningún servicio para facturar"), QStringLiteral("Atención"), MsgIcon::Warning);
    return;
  }
  TdmMensual::Emision e;
  e.idEmpresa = CbEmpresa->GetKeyInt();
  e.idSeguro = CbSeguro->GetKeyInt();
  e.fecha = EdFechaFra->AsDate();
  // Blank observations leave e.obs unset. Otherwise the text is converted with toLocal8Bit, the
  // local 8-bit encoding.
  if (!MeObs->toPlainText().trimmed().isEmpty()) e.obs = MeObs->toPlainText().toLocal8Bit();
  e.lineas = Elegidas();
  if (e.lineas.empty()) {
    ShowMessage(QStringLiteral("No ha seleccionado ningún servicio"), QStringLiteral("Atención"), MsgIcon::Information);
    return;
  }
  // A non-empty text from CompruebaMensual stops the issue. Texts starting with "La empresa " are
  // shown as warnings, all others as errors.
  if (const QString r = ops_.CompruebaMensual(e); !r.isEmpty()) {
    ShowMessage(r, QStringLiteral("Atención"), r.startsWith(QStringLiteral("La empresa ")) ? MsgIcon::Warning : MsgIcon::Error);
    return;
  }
  // No is the default button, so Enter does not issue.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere emitir esta factura a \r\n\r\n%1\r\n\r\ncon fecha %2 ?")
                      .arg(CbSeguro->currentText(), DateToDmy(e.fecha)),
                  QStringLiteral("Emitir factura"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  TdmMensual::Emitida hecha;
  QString error;
  bool ok;
  {
    HourGlass hg;
    ok = ops_.EmitirMensual(e, &hecha, &error);
  }
  if (!ok) {
    // Keeps the caller from reloading after a failed issue.
    idFraEmitida = 0;
    ShowMessage(QStringLiteral("Ha ocurrido un error al emitir la factura.\r\n\r\n") + error, QStringLiteral("Atención"),
                MsgIcon::Error);
    return;
  }
  idFraEmitida = hecha.id;
  // Some of the chosen lines were left off the invoice; their count is reported before the success
  // message.
  if (hecha.omitidas > 0) MsgAtencion(TdmMensual::TextoOmitidas(hecha.omitidas), MsgIcon::Information);
  ShowMessage(QStringLiteral("Factura emitida correctamente."), QStringLiteral("Info"), MsgIcon::Information);
  // The caller reads idFraEmitida after exec returns; accept also saves the layout through done.
  accept();
}
