/*
 * A vaccine course for one patient. On first show it reads vaccine idVacuna. A new course asks for
 * the composition and creates its header at once, so doses have an idCreado to hang on; an
 * existing one loads its composition. The dose grid is read-only. Nuevo and Editar fill the
 * PnDatos panel, and Guardar writes one dose, with editando_ as its id, and reloads. Each change
 * sets cambiado_, so done() stamps an existing course as modified.
 */
#include "diagnosis/tfalerintrovacunas.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/widgets/tfinputbox.h"

namespace {
// The composition asked in the input box; cancelled: "" (cancelado true).
QString PideComposicion(QWidget* parent, const QString& titulo, const QString& texto, bool* cancelado) {
  // Cancelling gives "" with cancelado true; accepted text comes back trimmed, and blank text also
  // gives "".
  TfInputbox box(parent);
  box.setWindowTitle(titulo);
  box.Label1->setText(QStringLiteral("Introduzca composición"));
  box.SetCharCase(TEditCharCase::Normal);
  box.Edit1->setMaxLength(50);
  box.Edit1->setText(texto);
  *cancelado = box.exec() != QDialog::Accepted;
  return *cancelado ? QString() : box.Edit1->text().trimmed();
}

void Falla(const aler::Resultado& r) {
  // Throws only on failure without a warning; a failure that carries a warning passes through here
  // silently.
  if (!r.ok && r.aviso.isEmpty()) throw std::runtime_error(r.error.toStdString());
}
}  // namespace

TfAlerIntroVacunas::TfAlerIntroVacunas(Tdmaler& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fAlerIntroVacunas"));
  EdComposicion = Named(new QLineEdit(this), "EdComposicion");
  // The composition changes only through the "..." button and EditaComposicion.
  EdComposicion->setReadOnly(true);
  SbComposicion = Named(new QToolButton(this), "SbComposicion");
  SbComposicion->setText(QStringLiteral("..."));
  DBGrid1 = Named(new QTableWidget(0, 6, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Dosis"), QStringLiteral("Fecha"), QStringLiteral("Brazo"),
                                      QStringLiteral("FEV1"), QStringLiteral("Medicación actual / Observaciones"),
                                      QStringLiteral("Observaciones internas")});
  DBGrid1->verticalHeader()->hide();
  // No in-cell editing; every change goes through PnDatos and GuardaDosis.
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->horizontalHeader()->setSectionResizeMode(4, QHeaderView::Stretch);
  BbNuevo = MakePushButton(this, "BbNuevo", QStringLiteral("Nuevo"));
  BbEditar = MakePushButton(this, "BbEditar", QStringLiteral("Editar"));
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  PnDatos = Named(new QGroupBox(this), "PnDatos");
  LbApunte = Named(new QLabel(PnDatos), "LbApunte");
  EdFecha = Named(new QDateEdit(PnDatos), "EdFecha");
  EdFecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
  EdFecha->setCalendarPopup(true);
  EdHora = Named(new QTimeEdit(PnDatos), "EdHora");
  EdHora->setDisplayFormat(QStringLiteral("HH:mm"));
  EdDosis = Named(new QLineEdit(PnDatos), "EdDosis");
  EdDosis->setMaxLength(20);
  CbBrazo = Named(new QComboBox(PnDatos), "CbBrazo");
  // Editable, so an arm other than the two listed can be typed, up to 20 characters.
  CbBrazo->setEditable(true);
  CbBrazo->addItems({QStringLiteral("Izquierdo"), QStringLiteral("Derecho")});
  CbBrazo->lineEdit()->setMaxLength(20);
  EdFev1 = Named(new QLineEdit(PnDatos), "EdFev1");
  EdFev1->setMaxLength(50);
  EdObs = Named(new QLineEdit(PnDatos), "EdObs");
  EdObs->setMaxLength(250);
  EdObsInternas = Named(new QLineEdit(PnDatos), "EdObsInternas");
  EdObsInternas->setMaxLength(250);
  BbGuardar = MakePushButton(PnDatos, "BbGuardar", QStringLiteral("Guardar"));
  BbCancelar = MakePushButton(PnDatos, "BbCancelar", QStringLiteral("Cancelar"));
  auto* f = new QFormLayout(PnDatos);
  f->addRow(LbApunte);
  auto* fh = new QHBoxLayout;
  fh->addWidget(EdFecha);
  fh->addWidget(EdHora);
  fh->addStretch(1);
  f->addRow(QStringLiteral("Fecha"), fh);
  f->addRow(QStringLiteral("Dosis"), EdDosis);
  f->addRow(QStringLiteral("Brazo"), CbBrazo);
  f->addRow(QStringLiteral("FEV1"), EdFev1);
  f->addRow(QStringLiteral("Medicación actual / Observaciones"), EdObs);
  f->addRow(QStringLiteral("Observaciones internas"), EdObsInternas);
  auto* fb = new QHBoxLayout;
  fb->addStretch(1);
  fb->addWidget(BbGuardar);
  fb->addWidget(BbCancelar);
  f->addRow(fb);
  // Hidden until Nuevo or Editar fills it.
  PnDatos->hide();

  auto* comp = new QHBoxLayout;
  comp->addWidget(new QLabel(QStringLiteral("Composición"), this));
  comp->addWidget(EdComposicion, 1);
  comp->addWidget(SbComposicion);
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BbNuevo, BbEditar, BbEliminar}) botones->addWidget(b);
  botones->addStretch(1);
  botones->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addLayout(comp);
  v->addWidget(DBGrid1, 1);
  v->addWidget(PnDatos);
  v->addLayout(botones);
  ResizeWithinScreen(this, QSize(860, 600));
  RestauraPosicion(this);

  connect(SbComposicion, &QToolButton::clicked, this, [this] { Guarded([&] { EditaComposicion(); }); });
  connect(BbNuevo, &QPushButton::clicked, this, [this] { Guarded([&] { Nuevo(); }); });
  connect(BbEditar, &QPushButton::clicked, this, [this] { Guarded([&] { Editar(); }); });
  connect(DBGrid1, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([&] { Editar(); }); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Guarded([&] { Eliminar(); }); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  // Cancelar only hides the panel; the next Nuevo or Editar refills every field.
  connect(BbCancelar, &QPushButton::clicked, PnDatos, &QWidget::hide);
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
}

void TfAlerIntroVacunas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Runs once, after the caller has set idVacuna, historia, idVisita, swAlta and NomPax.
  if (mostrado_) return;
  mostrado_ = true;
  Guarded([&] {
    if (!dm_.LeeVacuna(idVacuna, &vacuna_)) {
      // On a failed read vacuna_ is reset, and brazoInicial is set to "Ninguno" for the arm
      // proposals in Nuevo.
      vacuna_ = {};
      vacuna_.brazoInicial = QStringLiteral("Ninguno");
      MsgAtencion(QStringLiteral("No se ha encontrado la vacuna."));
    }
    setWindowTitle((swAlta ? QStringLiteral("Nueva") : QStringLiteral("Editar")) + QStringLiteral(" vacuna ") + vacuna_.nombre +
                   QStringLiteral(" de ") + NomPax);
    // Creates a course only when none is known yet; with swAlta set and idCreado non-zero, the
    // else branch loads that course.
    if (swAlta && idCreado == 0) {
      bool cancelado = false;
      const QString comp = PideComposicion(
          this, QStringLiteral("Nueva vacuna ") + vacuna_.nombre + QStringLiteral(" de ") + NomPax, {}, &cancelado);
      // cancelado is not consulted, so a cancelled box still creates the course with an empty
      // composition.
      const aler::Resultado r = dm_.NuevaVacuna(historia, idVisita, idVacuna, comp);
      Falla(r);
      idCreado = r.id;
      EdComposicion->setText(comp);
    } else {
      EdComposicion->setText(dm_.Composicion(idCreado));
    }
    CargaDetalle();
    // A new course opens the panel for its first dose straight away.
    if (swAlta) Nuevo();
  });
}

void TfAlerIntroVacunas::done(int r) {
  GuardaPosicion(this);
  // An existing course that changed is stamped; a new one stays even without doses.
  if (!swAlta && cambiado_ && idCreado) Guarded([&] { Falla(dm_.MarcaModificada(idCreado)); });
  QDialog::done(r);
}

void TfAlerIntroVacunas::CargaDetalle() {
  HourGlass hg;
  dosis_ = dm_.DosisCurso(idCreado);
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(int(dosis_.size()));
  for (int r = 0; r < int(dosis_.size()); ++r) {
    const aler::Dosis& d = dosis_[size_t(r)];
    // An invalid date shows blank. The grid uses a two-digit year, and the delete prompt a
    // four-digit one.
    const QString textos[] = {d.dosis, d.fecha.isValid() ? d.fecha.toString(QStringLiteral("dd/MM/yy HH:mm")) : QString(),
                              d.brazo, d.fev1, d.obs, d.obsInternas};
    for (int c = 0; c < 6; ++c) DBGrid1->setItem(r, c, new QTableWidgetItem(textos[c]));
  }
  // Selects the first row, so Editar and Eliminar work without a click.
  if (!dosis_.empty()) DBGrid1->setCurrentCell(0, 0);
}

void TfAlerIntroVacunas::EditaComposicion() {
  bool cancelado = false;
  const QString comp = PideComposicion(this, QStringLiteral("Editar vacuna ") + vacuna_.nombre + QStringLiteral(" de ") + NomPax,
                                       EdComposicion->text(), &cancelado);
  // Cancel and blank text alike leave the composition as it was, so it can't be emptied here.
  if (comp.isEmpty()) return;
  // Saved at once, not on close.
  Falla(dm_.CambiaComposicion(idCreado, comp));
  EdComposicion->setText(comp);
  cambiado_ = true;
}

void TfAlerIntroVacunas::Nuevo() {
  // 0 goes into the dose as its id, and Editar puts the chosen dose's id here instead.
  editando_ = 0;
  LbApunte->setText(QStringLiteral("Nuevo apunte"));
  const QDateTime ahora = QDateTime::currentDateTime();
  EdFecha->setDate(ahora.date());
  EdHora->setTime(ahora.time());
  // The existing dose count picks the next label: with 2 doses, DosisPropuesta gets 2.
  EdDosis->setText(aler::DosisPropuesta(vacuna_, int(dosis_.size())));
  EdFev1->clear();
  EdObs->clear();
  EdObsInternas->clear();
  QString brazo;
  // The first row's arm is passed as the last one, so this relies on DosisCurso giving newest
  // first. On false it warns, and whatever brazo holds is still set.
  if (!aler::BrazoPropuesto(vacuna_, !dosis_.empty(), dosis_.empty() ? QString() : dosis_.front().brazo, &brazo))
    MsgAtencion(QStringLiteral("No se ha podido averiguar el brazo del último apunte."));
  CbBrazo->setCurrentText(brazo);
  PnDatos->show();
  EdDosis->setFocus();
}

void TfAlerIntroVacunas::Editar() {
  const int r = DBGrid1->currentRow();
  // No current row (-1), or one past dosis_, does nothing.
  if (r < 0 || r >= int(dosis_.size())) return;
  const aler::Dosis& d = dosis_[size_t(r)];
  editando_ = d.id;
  LbApunte->setText(QStringLiteral("Editar apunte"));
  EdFecha->setDate(d.fecha.date());
  EdHora->setTime(d.fecha.time());
  EdDosis->setText(d.dosis);
  CbBrazo->setCurrentText(d.brazo);
  EdFev1->setText(d.fev1);
  EdObs->setText(d.obs);
  EdObsInternas->setText(d.obsInternas);
  PnDatos->show();
  EdDosis->setFocus();
}

void TfAlerIntroVacunas::BbGuardarClick() {
  // Seconds are dropped: 10:15:42 is saved as 10:15:00 on the date from EdFecha.
  const aler::Dosis d{editando_, idCreado, QDateTime(EdFecha->date(), QTime(EdHora->time().hour(), EdHora->time().minute())),
                      EdDosis->text(), CbBrazo->currentText(), EdFev1->text(), EdObs->text(), EdObsInternas->text()};
  const aler::Resultado r = dm_.GuardaDosis(d);
  // A warning keeps the panel open with what was typed, so it can be corrected.
  if (!r.aviso.isEmpty()) return MsgAtencion(r.aviso);
  Falla(r);
  PnDatos->hide();
  // Marks the course as changed for done() and reloads, which also reselects the first row.
  cambiado_ = true;
  CargaDetalle();
}

void TfAlerIntroVacunas::Eliminar() {
  const int r = DBGrid1->currentRow();
  if (r < 0 || r >= int(dosis_.size())) return;
  const aler::Dosis& d = dosis_[size_t(r)];
  // No is the default button, so Enter keeps the dose.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar el apunte del %1 ?").arg(d.fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm"))),
                  QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  // Deleted at once; cambiado_ makes done() stamp the course.
  Falla(dm_.BorraDosis(d.id));
  cambiado_ = true;
  CargaDetalle();
}
