/*
 * Two dialogs around service lines and their billing. TfIntroser edits one line in place: it
 * writes straight into the referenced Tdmf::LineaServicio as the user picks payer, tariff and
 * service code, prices the code for the current insurer (or id 1 when the patient pays), and on
 * Guardar validates and stores the line through Tdmf. TfFacturar issues an invoice: Prepara loads
 * the companies with pending services and, when co-payment is configured, the insurer's co-payment
 * flag and percentage, then builds the recipient list from the letters of what is pending.
 * BbFacturarClick turns the chosen company and recipient into a Tdmf::Emision for Emitir. Both
 * expect Prepara after construction, once their inputs are set.
 */
#include "billing/tfintroser.h"

#include "billing/tdmfacturas.h"

#include "billing/billingresources.h"

#include "billing/tdmlistas.h"
#include "billing/tflistamaestro.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"

namespace {
// Clears the combo and loads each (id, name) pair with the id as its integer key, keeping the
// given order.
void Llena(TklComboBox* cb, const IdNombres& filas) {
  cb->Zap();
  for (const auto& [id, nombre] : filas) cb->LoadInt(nombre, id);
}
}  // namespace

// dm_ and l_ are references: the caller's line itself is changed, not a copy, and both must
// outlive the dialog.
TfIntroser::TfIntroser(Tdmf& dm, Tdmf::LineaServicio& linea, QWidget* parent) : QDialog(parent), dm_(dm), l_(linea) {
  setObjectName("TfIntroser");
  setWindowTitle(QStringLiteral("Introducción de servicios"));
  EdFecha = Named(new TklEdFecha(this), "EdFecha");
  auto* grupo = new QGroupBox(QStringLiteral("Facturar al"), this);
  RbSeguro = Named(new QRadioButton(QStringLiteral("Seguro"), grupo), "RbSeguro");
  RbPaciente = Named(new QRadioButton(QStringLiteral("Paciente"), grupo), "RbPaciente");
  auto* gl = new QHBoxLayout(grupo);
  gl->addWidget(RbSeguro);
  gl->addWidget(RbPaciente);
  // Resources are registered before the toggled connection can call Imagenes, whose icons come
  // from resource paths.
  InitBillingResources();
  connect(RbSeguro, &QRadioButton::toggled, this, &TfIntroser::Imagenes);
  DbEdCodser = Named(new QLineEdit(this), "DbEdCodser");
  // At most 10 characters, the same width the search dialog uses for codes (Browse4Len1).
  DbEdCodser->setMaxLength(10);
  ForceEditCase(DbEdCodser, true);
  // The filter catches F1 and F2 on this field to open the service search.
  DbEdCodser->installEventFilter(this);
  LbNomSer = Named(new QLabel(this), "LbNomSer");
  LbNomSerCom = Named(new QLabel(this), "LbNomSerCom");
  EdCant = Named(new QSpinBox(this), "EdCant");
  // Negative units are allowed, down to -9999.
  EdCant->setRange(-9999, 9999);
  EdPvp = Named(new QLineEdit(this), "EdPvp");
  CbFormaPago = Named(new TklComboBox(this), "CbFormaPago");
  CbMedico = Named(new TklComboBox(this), "CbMedico");
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbTarifas = Named(new TklComboBox(this), "CbTarifas");
  MeObs = Named(new QPlainTextEdit(this), "MeObs");
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fecha"), EdFecha);
  form->addRow(grupo);
  SbBuscar = Named(new QToolButton(this), "SbBuscar");
  SbBuscar->setText(QStringLiteral("..."));
  SbBuscar->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(SbBuscar);
  miPornombreinterno = menu->addAction(QStringLiteral("Por nombre interno (F1)"));
  miPornombreinterno->setObjectName("miPornombreinterno");
  miPornombredelseguro = menu->addAction(QStringLiteral("Por nombre del seguro (F2)"));
  miPornombredelseguro->setObjectName("miPornombredelseguro");
  SbBuscar->setMenu(menu);
  connect(miPornombreinterno, &QAction::triggered, this, [this] { Guarded([this] { Buscar(true); }); });
  connect(miPornombredelseguro, &QAction::triggered, this, [this] { Guarded([this] { Buscar(false); }); });
  auto* codigo = new QHBoxLayout;
  codigo->addWidget(DbEdCodser);
  codigo->addWidget(SbBuscar);
  codigo->addStretch();
  form->addRow(QStringLiteral("Servicio"), codigo);
  form->addRow(QStringLiteral("Nombre interno"), LbNomSer);
  form->addRow(QStringLiteral("Nombre para el seguro"), LbNomSerCom);
  form->addRow(QStringLiteral("Baremo"), CbTarifas);
  form->addRow(QStringLiteral("Unidades"), EdCant);
  form->addRow(QStringLiteral("PVP unitario"), EdPvp);
  form->addRow(QStringLiteral("Forma de pago"), CbFormaPago);
  form->addRow(QStringLiteral("Médico que realiza el servicio"), CbMedico);
  form->addRow(QStringLiteral("Quién factura el servicio"), CbEmpresa);
  form->addRow(QStringLiteral("Observaciones"), MeObs);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {true, true, true});
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  BbActualizar = MakePushButton(this, "BbActualizar", QStringLiteral("Actualizar precio"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(FilaBotones({BbActualizar, BbGuardar, BbSalir}));
  // Only a user edit reprices; clearing the modified flag afterwards stops a second
  // editingFinished (e.g. Return followed by focus loss) from repricing again.
  connect(DbEdCodser, &QLineEdit::editingFinished, this, [this] {
    if (DbEdCodser->isModified()) Guarded([this] { BuscaPrecio(); });
    DbEdCodser->setModified(false);
  });
  connect(RbSeguro, &QRadioButton::clicked, this, [this] { Guarded([this] { RgFacturaraClick(); }); });
  connect(RbPaciente, &QRadioButton::clicked, this, [this] { Guarded([this] { RgFacturaraClick(); }); });
  // A tariff change is written to the line at once and reprices when a code is present, since the
  // price depends on cia, tariff and code.
  connect(CbTarifas, &TklComboBox::OnSelect, this, [this] {
    Guarded([this] {
      l_.tarifa = CbTarifas->GetKeyInt();
      if (!DbEdCodser->text().isEmpty()) BuscaPrecio();
    });
  });
  connect(CbMedico, &TklComboBox::OnSelect, this, [this] { Guarded([this] { EmpresaDelMedico(); }); });
  connect(BbActualizar, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      if (DbEdCodser->text().trimmed().isEmpty())
        ShowMessage(QStringLiteral("Introduzca el código del servicio."), QStringLiteral("Info"), MsgIcon::Information);
      else
        BuscaPrecio();
    });
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

// l_.id != 0 marks an existing line, which alone gets the Actualizar precio button and the
// mismatch warnings.
void TfIntroser::Prepara() {
  BbActualizar->setVisible(l_.id != 0);
  Llena(CbMedico, Listas::MedicosActivos(dm_.IbtFactRo));
  Llena(CbEmpresa, Listas::Empresas(dm_.IbtFactRo));
  CbMedico->SetKeyInt(l_.idMedico);
  CbEmpresa->SetKeyInt(l_.idEmpresa);
  // Blocking stops setChecked from firing the toggled connection to Imagenes mid-setup, so
  // Imagenes is called explicitly below; RgFacturaraClick hangs on clicked, which setChecked does
  // not emit, so the stored payer, tariff and payment form are not reset here.
  const QSignalBlocker b1(RbSeguro), b2(RbPaciente);
  (l_.facturara == QLatin1String("S") ? RbSeguro : RbPaciente)->setChecked(true);
  // Id 1 is what this code uses for patient billing, so with paramIdCia 1 the Seguro option is
  // disabled.
  RbSeguro->setEnabled(paramIdCia != 1);
  Imagenes();
  // Only patient billing lets the user pick a tariff.
  CbTarifas->setEnabled(RbPaciente->isChecked());
  // An existing line priced at baremo 1 loads the tariffs of id 1; every other case loads those of
  // the current paramIdCia.
  if (l_.id != 0 && l_.baremo == 1)
    CargarBaremos(1);
  else
    CargarBaremos(paramIdCia);
  if (l_.id != 0) CbTarifas->SetKeyInt(l_.tarifa);
  // The first warning fires for an existing insurer-billed line while the current cia is 1; the
  // second when the line's baremo is neither 1 nor the current cia, e.g. baremo 4 with paramIdCia
  // 7.
  if (l_.id != 0 && paramIdCia == 1 && l_.facturara == QLatin1String("S"))
    MsgAtencion(QStringLiteral("Este servicio tiene un \"Facturar al\" que no coincide con el seguro actual del paciente."));
  if (l_.id != 0 && paramIdCia != 1 && l_.baremo != 1 && l_.baremo != paramIdCia)
    MsgAtencion(QStringLiteral("Este servicio tiene un baremo que no coincide con el seguro actual del paciente.\n"
                               "Para actualizar el precio del servicio al baremo actual clique en el botón \"Actualizar precio\""));
  // Payment forms load after the radio is set, because the list depends on which option is
  // checked.
  CargarFormasPago();
  EdFecha->SetAsDate(l_.fecha);
  DbEdCodser->setText(l_.codser);
  EdCant->setValue(l_.cant);
  EdPvp->setText(l_.pvp.Texto(2, false));
  MeObs->setPlainText(l_.obs);
  Nombres();
  EdFecha->setFocus();
}

void TfIntroser::Imagenes() {
  // Only the checked option carries an icon; the other is cleared on each toggle.
  RbSeguro->setIcon(RbSeguro->isChecked() ? QIcon(QStringLiteral(":/billing/icons/seguro.svg")) : QIcon());
  RbPaciente->setIcon(RbPaciente->isChecked() ? QIcon(QStringLiteral(":/billing/icons/paciente.svg")) : QIcon());
}

// The list always starts with PREDETERMINADO (key 0), then the tariffs of cia. paramIdTarifa is
// preselected only when cia equals paramIdCia, else key 0. With no tariffs for cia only the
// default entry remains and the combo is hidden. The selection overwrites l_.tarifa, e.g. cia 1
// with no tariffs and paramIdCia 7 leaves tarifa 0.
void TfIntroser::CargarBaremos(int cia) {
  CbTarifas->Zap();
  CbTarifas->LoadInt(QStringLiteral("PREDETERMINADO"), 0);
  for (const auto& [id, nombre] : Listas::Tarifas(dm_.IbtFactRo, cia)) CbTarifas->LoadInt(nombre, id);
  CbTarifas->SetKeyInt(cia == paramIdCia ? paramIdTarifa : 0);
  CbTarifas->setVisible(CbTarifas->count() > 1);
  l_.tarifa = CbTarifas->GetKeyInt();
}

void TfIntroser::CargarFormasPago() {
  // The list is filtered by payer type, then the line's formap is selected.
  const bool seguro = RbSeguro->isChecked();
  Llena(CbFormaPago, Listas::FormasPagoPara(dm_.IbtFactRo, seguro));
  CbFormaPago->SetKeyInt(l_.formap);
}

// Switching payer resets the line: letter S or P, baremos of paramIdCia or 1, payment form
// paramIdFormaPagoSeguro or 1, and a new price when a code is entered, so a code valid for one
// payer may be cleared as missing for the other.
void TfIntroser::RgFacturaraClick() {
  const bool seguro = RbSeguro->isChecked();
  l_.facturara = seguro ? QStringLiteral("S") : QStringLiteral("P");
  CargarBaremos(seguro ? paramIdCia : 1);
  CbTarifas->setEnabled(!seguro);
  l_.formap = seguro ? paramIdFormaPagoSeguro : 1;
  CargarFormasPago();
  if (!DbEdCodser->text().trimmed().isEmpty()) BuscaPrecio();
}

void TfIntroser::Nombres() {
  // The payer comes from l_.facturara, not the radio, and the tariff from l_.tarifa, so l_ must
  // already reflect both.
  const int cia = l_.facturara == QLatin1String("S") ? paramIdCia : 1;
  QString nombre, nombreCia;
  Listas::NombresServicio(dm_.IbtFactRo, cia, l_.tarifa, DbEdCodser->text().trimmed(), &nombre, &nombreCia);
  LbNomSer->setText(nombre);
  LbNomSerCom->setText(nombreCia);
}

// An empty code returns false with no message. A code missing for the chosen cia and tariff is
// cleared with a message, and the names are refreshed to match the empty field. On success price,
// baremo, tariff and code go into l_ together, e.g. Seguro with paramIdCia 7 stores baremo 7 and
// cia 7's price.
bool TfIntroser::BuscaPrecio() {
  const QString codigo = DbEdCodser->text().trimmed();
  if (codigo.isEmpty()) return false;
  const bool seguro = RbSeguro->isChecked();
  const int cia = seguro ? paramIdCia : 1;
  const std::optional<Money> precio = Listas::Precio(dm_.IbtFactRo, cia, CbTarifas->GetKeyInt(), codigo);
  if (!precio) {
    ShowMessage(QStringLiteral("Este servicio no existe o no está en el baremo."), QStringLiteral("Info"), MsgIcon::Information);
    DbEdCodser->clear();
    DbEdCodser->setFocus();
    Nombres();
    return false;
  }
  l_.pvp = *precio;
  EdPvp->setText(l_.pvp.Texto(2, false));
  l_.baremo = seguro ? paramIdCia : 1;
  l_.tarifa = CbTarifas->GetKeyInt();
  l_.codser = codigo;
  Nombres();
  return true;
}

bool TfIntroser::eventFilter(QObject* o, QEvent* e) {
  // F1 (search by internal name) and F2 (by insurer name) are consumed by returning true; every
  // other event goes on to the base filter.
  if (o == DbEdCodser && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_F1 || key == Qt::Key_F2) {
      Guarded([this, key] { Buscar(key == Qt::Key_F1); });
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfIntroser::Buscar(bool nombreInterno) {
  TfBrowseb b(this);
  b.Browse4Tab = QStringLiteral("VW_SERCIA");
  b.Browse4Campo1 = QStringLiteral("CODIGO");
  b.Browse4Titulo1 = QStringLiteral("Codigo");
  b.Browse4Campo2 = nombreInterno ? QStringLiteral("NOMGEN") : QStringLiteral("NOMCOM");
  b.Browse4Titulo2 = nombreInterno ? QStringLiteral("Nombre interno") : QStringLiteral("Nombre del seguro");
  b.Browse4Caption = nombreInterno ? QStringLiteral("Búsqueda de servicios por nombre interno")
                                   : QStringLiteral("Búsqueda de servicios por nombre del seguro");
  b.Browse4Len1 = 10;
  b.Browse4Len2 = 80;
  // Cia is 1 when paramIdCia is 1 or the patient pays, so e.g. paramIdCia 7, Seguro checked and
  // tariff 0 give the filter cia=7 and tarifa=0.
  const int cia = paramIdCia == 1 || RbPaciente->isChecked() ? 1 : paramIdCia;
  b.Browse4Filtro = QStringLiteral("cia=%1 and tarifa=%2").arg(cia).arg(CbTarifas->GetKeyInt());
  // A cancelled or blank pick leaves the field untouched.
  if (b.exec() != QDialog::Accepted || b.Browse4ReturnChar.trimmed().isEmpty()) return;
  DbEdCodser->setText(b.Browse4ReturnChar.trimmed());
  // BuscaPrecio runs here directly, so the field is marked unmodified to keep a later
  // editingFinished from pricing it twice.
  DbEdCodser->setModified(false);
  if (BuscaPrecio()) EdCant->setFocus();
}

void TfIntroser::EmpresaDelMedico() {
  // A single company is always the one chosen; otherwise the doctor's company, and the default
  // company when that key is not in the list (SetKeyInt returns false).
  if (CbEmpresa->count() == 1) {
    CbEmpresa->setCurrentIndex(0);
    return;
  }
  if (!CbEmpresa->SetKeyInt(Listas::EmpresaDelMedico(dm_.IbtFactRo, CbMedico->GetKeyInt())))
    CbEmpresa->SetKeyInt(Listas::EmpresaPredeterminada(dm_.IbtFactRo));
}

void TfIntroser::BbGuardarClick() {
  // Every field is copied into l_ before validation, so the caller's line holds the edits even
  // when CompruebaLinea rejects them or the save fails; accept runs only after GuardaLinea
  // succeeds.
  l_.fecha = EdFecha->AsDate();
  l_.codser = DbEdCodser->text().trimmed();
  l_.cant = EdCant->value();
  // Unparseable price text becomes a default Money instead of an error.
  l_.pvp = Money::Parse(EdPvp->text()).value_or(Money());
  l_.idMedico = CbMedico->GetKeyInt();
  l_.idEmpresa = CbEmpresa->GetKeyInt();
  l_.formap = CbFormaPago->GetKeyInt();
  l_.tarifa = CbTarifas->GetKeyInt();
  // baremo is derived from the payer again, overriding whatever BuscaPrecio left.
  l_.baremo = l_.facturara == QLatin1String("S") ? paramIdCia : 1;
  // Observations keep only their first 100 characters.
  l_.obs = MeObs->toPlainText().left(100);
  if (const QString r = Tdmf::CompruebaLinea(l_); !r.isEmpty()) {
    ShowMessage(r, QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  HourGlass hg;
  QString error;
  if (!dm_.GuardaLinea(l_, &error)) {
    MsgError(error);
    return;
  }
  accept();
}

TfFacturar::TfFacturar(Tdmf& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfFacturar");
  setWindowTitle(QStringLiteral("Facturar"));
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbDestinatario = Named(new TklComboBox(this), "CbDestinatario");
  EdFecha = Named(new TklEdFecha(this), "EdFecha");
  MeObs = Named(new QPlainTextEdit(this), "MeObs");
  CbDatos = Named(new QCheckBox(QStringLiteral("Emitir la factura con datos distintos del paciente"), this), "CbDatos");
  // The billing-data panel stays hidden until CbDatos is checked, and the dialog widens from 530
  // to 872 to fit it.
  PnDatos = Named(new QGroupBox(QStringLiteral("Datos de facturación"), this), "PnDatos");
  auto* df = new QFormLayout(PnDatos);
  CreaEdits(PnDatos, df);
  PnDatos->hide();
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Servicios facturados por"), CbEmpresa);
  form->addRow(QStringLiteral("Servicios facturados a"), CbDestinatario);
  form->addRow(QStringLiteral("Fecha de la factura"), EdFecha);
  form->addRow(QStringLiteral("Observaciones de la factura"), MeObs);
  form->addRow(CbDatos);
  BbFacturar = MakePushButton(this, "BbFacturar", QStringLiteral("Facturar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* cuerpo = new QHBoxLayout;
  cuerpo->addLayout(form, 1);
  cuerpo->addWidget(PnDatos);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(cuerpo);
  lay->addLayout(FilaBotones({BbFacturar, BbSalir}));
  resize(530, 360);
  const auto visibilidadDatos = [this] {
    const QString t = CbDestinatario->currentText();
    // In co-payment mode the patient is recognised by the text PACIENTE, otherwise by index 0,
    // where Paciente is loaded first; CbDatos shows only for a patient with a selection (index -1
    // means none) and is unchecked when hidden.
    const bool paciente = swCopago_ ? t == QLatin1String("PACIENTE") : CbDestinatario->currentIndex() == 0;
    CbDatos->setVisible(paciente && CbDestinatario->currentIndex() >= 0);
    if (!CbDatos->isVisible() && CbDatos->isChecked()) CbDatos->setChecked(false);
  };
  connect(CbDestinatario, &TklComboBox::OnSelect, this, visibilidadDatos);
  connect(CbDatos, &QCheckBox::toggled, this, [this](bool on) {
    PnDatos->setVisible(on);
    resize(on ? 872 : 530, height());
    if (on) EdNombre->setFocus();
  });
  // Recipients reload before visibility is judged, so the check runs on the new list.
  connect(CbEmpresa, &TklComboBox::OnSelect, this, [this, visibilidadDatos] {
    Guarded([this] { CargarDestinatarios(); });
    visibilidadDatos();
  });
  connect(BbFacturar, &QPushButton::clicked, this, [this] { Guarded([this] { BbFacturarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

// Expects idVisita, Historia, swVisitasAnteriores, idSeguro, idSeguro2 and idTarifa set
// beforehand; swEmitidoFra starts false and turns true only after a successful emission.
void TfFacturar::Prepara() {
  HourGlass hg;
  EdFecha->SetAsDate(QDate::currentDate());
  swEmitidoFra = false;
  CbEmpresa->Zap();
  for (const auto& [id, nombre] : dm_.EmpresasPendientes(idVisita, Historia, swVisitasAnteriores)) CbEmpresa->LoadInt(nombre, id);
  if (CbEmpresa->count() == 1) {
    CbEmpresa->setCurrentIndex(0);
    CbEmpresa->setEnabled(false);
  }
  // The co-payment flag and percentage are read only when the configuration enables co-payment,
  // and before CargarDestinatarios, which branches on swCopago_.
  if (klConfig && klConfig->Consulta.swCopago) {
    db::Query q(dm_.IbtFactRo);
    if (OpenQuery(q, SqlCopago(idSeguro, idTarifa))) {
      swCopago_ = q.Fields(0).AsString() == QLatin1String("S");
      porCopago_ = q.Fields(1).AsInt();
    }
  }
  CargarDestinatarios();
  CbDatos->setVisible(CbDestinatario->currentIndex() == 0 &&
                      (!swCopago_ || CbDestinatario->currentText() == QLatin1String("PACIENTE")));
}

void TfFacturar::CargarDestinatarios() {
  CbDestinatario->Zap();
  // letras holds P when patient services are pending and S for insurer ones; earlier visits count
  // only outside co-payment.
  const QString letras = dm_.LetrasPendientes(idVisita, CbEmpresa->GetKeyInt(), Historia, swVisitasAnteriores && !swCopago_);
  const bool pax = letras.contains(QLatin1Char('P')), cia = letras.contains(QLatin1Char('S'));
  // The insurer pair (keys 1 and 2, the second named PACIENTE when idSeguro2 is 1) appears when S
  // is pending; PACIENTE key 3 is added for P unless already listed.
  if (swCopago_) {
    const auto nombre = [&](int id) { return Listas::NombreSeguro(dm_.IbtFactRo, id); };
    if (cia) {
      CbDestinatario->LoadInt(nombre(idSeguro), 1);
      CbDestinatario->LoadInt(idSeguro2 == 1 ? QStringLiteral("PACIENTE") : nombre(idSeguro2), 2);
    }
    if (pax && CbDestinatario->findText(QStringLiteral("PACIENTE")) < 0) CbDestinatario->LoadInt(QStringLiteral("PACIENTE"), 3);
    // With fewer than two entries the first is selected; with more none is, so the user must
    // choose.
    if (CbDestinatario->count() < 2) CbDestinatario->setCurrentIndex(0);
    else CbDestinatario->setCurrentIndex(-1);
    CbDestinatario->setEnabled(CbDestinatario->count() > 1);
    return;
  }
  // Outside co-payment both entries are always listed but free to choose only when both letters
  // are pending, e.g. letras "S" alone selects Seguro at index 1 and locks the combo.
  CbDestinatario->LoadInt(QStringLiteral("Paciente"), 1);
  CbDestinatario->LoadInt(QStringLiteral("Seguro"), 2);
  if (pax && cia) {
    CbDestinatario->setEnabled(true);
    CbDestinatario->setCurrentIndex(-1);
  } else {
    CbDestinatario->setEnabled(false);
    CbDestinatario->setCurrentIndex(pax ? 0 : 1);
  }
}

void TfFacturar::BbFacturarClick() {
  HourGlass hg;
  if (CbEmpresa->currentIndex() < 0) {
    ShowMessage(QStringLiteral("Debe seleccionar la empresa/profesional que emite la factura."), QStringLiteral("Atención"),
                MsgIcon::Information);
    return;
  }
  if (CbDestinatario->currentIndex() < 0) {
    ShowMessage(QStringLiteral("Debe seleccionar si quiere facturar los servicios facturables al paciente o al seguro."),
                QStringLiteral("Atención"), MsgIcon::Information);
    return;
  }
  Tdmf::Emision e;
  e.idVisita = idVisita;
  e.historia = Historia;
  e.visitasAnteriores = swVisitasAnteriores;
  e.idEmpresa = CbEmpresa->GetKeyInt();
  e.fecha = EdFecha->AsDate();
  // Blank observations leave e.obs unset; other text is converted to CP-1252.
  if (!MeObs->toPlainText().trimmed().isEmpty()) e.obs = db::ToCp1252(MeObs->toPlainText());
  const bool irpfEmpresa = Listas::EmpresaConIrpf(dm_.IbtFactRo, e.idEmpresa);
  const int pos = CbDestinatario->currentIndex();
  // Configuration without co-payment gives Normal, co-payment configured but off for this insurer
  // gives ModoCopago, both on gives Copago. In the first two, index 0 bills the patient (P, seguro
  // 1, no IRPF) and index 1 bills idSeguro, with IRPF when the company applies it.
  if (!(klConfig && klConfig->Consulta.swCopago)) {
    e.modo = Tdmf::Modo::Normal;
    e.letra = pos == 0 ? QStringLiteral("P") : QStringLiteral("S");
    e.idSeguro = pos == 0 ? 1 : idSeguro;
    e.irpf = irpfEmpresa && pos != 0;
  } else if (!swCopago_) {
    e.modo = Tdmf::Modo::ModoCopago;
    e.letra = pos == 0 ? QStringLiteral("P") : QStringLiteral("S");
    e.idSeguro = pos == 0 ? 1 : idSeguro;
    e.irpf = irpfEmpresa && pos != 0;
  } else {
    e.modo = Tdmf::Modo::Copago;
    // tipo follows the entry keys: a single entry can only be PACIENTE (key 3), otherwise tipo is
    // pos+1. E.g. idSeguro 5, idSeguro2 1, pos 1 give tipo 2, letter T, idSeguro 1 and no IRPF,
    // since idSeguro2 is 1.
    const int n = CbDestinatario->count();
    e.tipo = n == 1 ? 3 : pos + 1;
    e.letra = n == 1 ? QStringLiteral("P")
              : n == 2 ? (pos == 0 ? QStringLiteral("S") : (CbDestinatario->currentText() == QLatin1String("PACIENTE") ? QStringLiteral("T") : QStringLiteral("S")))
                       : (pos == 2 ? QStringLiteral("P") : QStringLiteral("S"));
    e.idSeguro = e.tipo == 1 ? idSeguro : e.tipo == 2 ? idSeguro2 : 1;
    e.irpf = e.tipo == 1 ? irpfEmpresa : e.tipo == 2 ? (idSeguro2 != 1 && irpfEmpresa) : false;
    e.idSeguroVisita = idSeguro;
    e.idTarifa = idTarifa;
    e.porCopago = porCopago_;
    e.idSeguro2 = idSeguro2;
  }
  // Alternate billing data is sent only when the box is both visible and checked; a non-empty list
  // of missing fields from CompruebaDatosFra stops the emission.
  if (CbDatos->isVisible() && CbDatos->isChecked()) {
    const Tdmf::DatosFactura d = LeeEdits();
    if (const QString faltan = TdmFacturas::CompruebaDatosFra(d); !faltan.isEmpty()) {
      ShowMessage(faltan, QStringLiteral("Atención"), MsgIcon::Warning);
      return;
    }
    e.datos = d;
  }
  QString error;
  Tdmf::Emitida hecha;
  if (!dm_.Emitir(e, &hecha, &error)) {
    ShowMessage(error, QStringLiteral("Atención"), MsgIcon::Error);
    return;
  }
  // swEmitidoFra lets the caller know an invoice was issued.
  swEmitidoFra = true;
  accept();
}
