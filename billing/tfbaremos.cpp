/*
 * Dialogs for maintaining fee schedules. In TfBaremos the user picks an insurer, which fills the
 * schedule list (CargaBaremos), which loads that schedule's rows into the grid (CargaGrid); Nuevo,
 * Editar and Eliminar change the schedules through TdmServicios and then reload the list with the
 * affected schedule selected. Every action that replaces the grid first calls
 * Grid->GuardaPendiente, so a row still being typed is stored before it is lost. TfBaremosEdit
 * collects a schedule's name, co-payment switch and percentage in co-payment mode.
 * TfaumentarBaremo and TfCopiarBaremo keep each listed schedule's insurer and schedule keys in
 * item data and pass the checked ones to TdmServicios::Aumentar and TdmServicios::Copiar.
 */
#include "billing/tfbaremos.h"

#include "billing/tdmlistas.h"
#include "billing/rejillaprecios.h"
#include "billing/tflistamaestro.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/texthelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"

// The insurer combo starts with nothing selected and the schedule combo hidden; each action
// therefore checks CbSeguro->currentIndex() before it reads any key.
TfBaremos::TfBaremos(QWidget* parent) : QDialog(parent) {
  setObjectName("TfBaremos");
  setWindowTitle(QStringLiteral("Baremos"));
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbBaremo = Named(new TklComboBox(this), "CbBaremo");
  CbVer = Named(new QComboBox(this), "CbVer");
  CbVer->addItems({QStringLiteral("Todos los servicios"), QStringLiteral("Sólo los que tienen algún dato")});
  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEliminar = MakeToolButton(this, "SbEliminar", QStringLiteral("Eliminar"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  SbImprimir = MakeToolButton(this, "SbImprimir", QStringLiteral("Imprimir"));
  SbAyuda = MakeToolButton(this, "SbAyuda", QStringLiteral("?"));
  using D = RejillaPrecios::Dato;
  // The first two columns read the service code and name straight from each Fila; the other four
  // are bound to editable data kinds. Column 5 is the "%" column, and setColumnHidden, Imprimir
  // and CargaGrid all refer to it by that number, so reordering these entries means changing those
  // indexes too.
  Grid = Named(new RejillaPrecios({{QStringLiteral("Código"), D::Fijo, [](const auto& f) { return f.codser; }},
                                   {QStringLiteral("Nombre"), D::Titulo, [](const auto& f) { return f.nomgen; }},
                                   {QStringLiteral("Nombre para el seguro"), D::NomCom},
                                   {QStringLiteral("Código para el seguro"), D::CodigoExt},
                                   {QStringLiteral("Precio"), D::Precio},
                                   {QStringLiteral("%"), D::Porcentaje}},
                                  QColor(255, 255, 0), this),
               "Grid");
  Grid->setColumnWidth(1, 260);
  Grid->setColumnWidth(2, 200);
  Grid->setColumnWidth(5, 45);
  // The "%" column stays hidden until CargaGrid finds a schedule with co-payment.
  Grid->setColumnHidden(5, true);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Seguro"), this));
  top->addWidget(CbSeguro, 1);
  top->addWidget(new QLabel(QStringLiteral("Baremo"), this));
  top->addWidget(CbBaremo, 1);
  top->addWidget(new QLabel(QStringLiteral("Ver"), this));
  top->addWidget(CbVer);
  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEliminar, SbEditar}) bar->addWidget(b);
  bar->addStretch();
  for (QToolButton* b : {SbImprimir, SbAyuda, SbSalir}) bar->addWidget(b);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(bar);
  lay->addWidget(Grid, 1);
  resize(900, 560);
  for (const auto& [id, nombre] : Listas::Seguros(Tdm->Ibt)) CbSeguro->LoadInt(nombre, id);
  // Index -1 leaves no insurer chosen, so the grid is empty until the user picks one.
  CbSeguro->setCurrentIndex(-1);
  CbBaremo->hide();
  // Choosing an insurer rebuilds the schedule list and then the grid; choosing a schedule or a
  // view reloads only the grid.
  connect(CbSeguro, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaBaremos(); }); });
  connect(CbBaremo, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaGrid(); }); });
  connect(CbVer, &QComboBox::activated, this, [this] { Guarded([this] { CargaGrid(); }); });
  connect(SbNuevo, &QToolButton::clicked, this, [this] { Guarded([this] { Nuevo(); }); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { Guarded([this] { Editar(); }); });
  connect(SbEliminar, &QToolButton::clicked, this, [this] { Guarded([this] { Eliminar(); }); });
  connect(SbImprimir, &QToolButton::clicked, this, [this] { Guarded([this] { Imprimir(); }); });
  connect(SbAyuda, &QToolButton::clicked, this, [] {
    MsgInfo(QStringLiteral("Para introducir los datos, sitúese en la casilla correspondiente y teclee directamente.\n\n"
                           "Para modificar los datos ya introducidos, sitúese en la casilla correspondiente y haga clic sobre "
                           "ella o pulse Enter para entrar en modo edición.\n\n"
                           "Para guardar los datos introducidos, pulse Enter o cambie de linea."));
  });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::accept);
}

// Decides whether Nuevo and Editar use TfBaremosEdit (switch and percentage) or only a name
// prompt; false while no insurer is chosen or the configuration is missing.
bool TfBaremos::ModoCopago() const {
  return klConfig && klConfig->Consulta.swCopago && CbSeguro->currentIndex() >= 0 && CbSeguro->GetKeyInt() != 1;
}

// Goes by CopagoDe of the current schedule, so for schedule 0 the insurer's own switch counts, and
// a named schedule without co-payment hides the column even when co-payment mode is on.
bool TfBaremos::ConPorcentaje() const {
  return klConfig && klConfig->Consulta.swCopago && CbSeguro->currentIndex() >= 0 &&
         TdmServicios::CopagoDe(CbSeguro->GetKeyInt(), CbBaremo->GetKeyInt()).copago;
}

// The pending row is stored first because the grid is about to be refilled for another insurer or
// schedule. seleccion is the schedule key to select; after Nuevo creates schedule 12,
// CargaBaremos(12) selects it.
void TfBaremos::CargaBaremos(int seleccion) {
  Grid->GuardaPendiente();
  CbBaremo->Zap();
  for (const auto& [id, nombre] : TdmServicios::Baremos(CbSeguro->GetKeyInt(), klConfig && klConfig->Consulta.swCopago))
    CbBaremo->LoadInt(nombre, id);
  // If seleccion is not in the list, the first entry is selected, which is "PREDETERMINADO" (key
  // 0) because Baremos puts it first.
  if (!CbBaremo->SetKeyInt(seleccion)) CbBaremo->setCurrentIndex(0);
  CbBaremo->show();
  CargaGrid();
}

void TfBaremos::CargaGrid() {
  // The pending row is stored before the no-insurer check as well, so it is kept even when the
  // message is shown.
  Grid->GuardaPendiente();
  if (CbSeguro->currentIndex() < 0) {
    ShowMessage(QStringLiteral("Debe seleccionar un seguro."), QStringLiteral("Atención"), MsgIcon::Information);
    return;
  }
  HourGlass hg;
  Grid->setColumnHidden(5, !ConPorcentaje());
  // View index 1 ("Sólo los que tienen algún dato") asks Baremo for only the rows that have a
  // price, an insurer name or an insurer code.
  Grid->Carga(TdmServicios::Baremo(CbSeguro->GetKeyInt(), CbBaremo->GetKeyInt(), CbVer->currentIndex() == 1));
}

// Returns the name trimmed and upper-cased, or an empty string on cancel. Callers treat an empty
// result as cancel, so a blank entry also changes nothing.
QString TfBaremos::PideNombre(const QString& caption, const QString& actual) {
  TfInputbox box(this);
  box.setWindowTitle(caption);
  box.Label1->setText(QStringLiteral("Introduzca el nombre"));
  box.SetCharCase(TEditCharCase::UpperCase);
  box.Edit1->setMaxLength(80);
  box.Edit1->setText(actual);
  if (box.exec() != QDialog::Accepted) return {};
  return box.Edit1->text().trimmed().toUpper();
}

// In co-payment mode the name, switch and percentage come from TfBaremosEdit; otherwise only a
// name is asked, and the schedule is made with no co-payment and 0%. On a refused create the error
// is shown and the list stays as it was.
void TfBaremos::Nuevo() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  Grid->GuardaPendiente();
  const QString caption = QStringLiteral("Nuevo baremo de ") + CbSeguro->currentText();
  QString nombre;
  bool copago = false;
  int porcentaje = 0;
  if (ModoCopago()) {
    TfBaremosEdit ed(this);
    ed.setWindowTitle(caption);
    ed.swInsertando = true;
    ed.exec();
    // Closing TfBaremosEdit any way other than "Guardar" leaves swGuardar false and cancels.
    if (!ed.swGuardar) return;
    nombre = ed.EdNombre->text();
    copago = ed.CbCopago->isChecked();
    porcentaje = StrToIntZero(ed.EdPorcentaje->text());
  } else {
    nombre = PideNombre(caption, {});
    if (nombre.isEmpty()) return;
  }
  QString error;
  int id = 0;
  if (!TdmServicios::CreaTarifa(CbSeguro->GetKeyInt(), nombre, copago, porcentaje, &id, &error)) {
    MsgInfo(error);
    return;
  }
  // Reloads the list with the new schedule selected, which also loads its grid.
  CargaBaremos(id);
}

// In co-payment mode schedule 0 edits the insurer's own co-payment (GuardaCopagoSeguro) with the
// name locked, and a named schedule goes to EditaTarifa. Outside that mode schedule 0 is refused
// and a named schedule can only be renamed.
void TfBaremos::Editar() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  Grid->GuardaPendiente();
  const int cia = CbSeguro->GetKeyInt(), id = CbBaremo->GetKeyInt();
  QString error;
  bool ok = true;
  if (ModoCopago()) {
    TfBaremosEdit ed(this);
    ed.setWindowTitle(QStringLiteral("Editar baremo de ") + CbSeguro->currentText());
    const TdmServicios::Copago c = TdmServicios::CopagoDe(cia, id);
    // The name is looked up in the Tarifas list rather than taken from the combo, because in
    // co-payment mode the combo caption carries a " (copago N%)" suffix.
    QString nombre = QStringLiteral("PREDETERMINADO");
    if (id != 0)
      for (const auto& [t, n] : Listas::Tarifas(Tdm->Ibt, cia))
        if (t == id) nombre = n;
    ed.EdNombre->setText(nombre);
    ed.EdNombre->setEnabled(id != 0);
    ed.CbCopago->setChecked(c.copago);
    ed.EdPorcentaje->setText(QString::number(c.porcentaje));
    ed.exec();
    if (!ed.swGuardar) return;
    const bool copago = ed.CbCopago->isChecked();
    const int porcentaje = StrToIntZero(ed.EdPorcentaje->text());
    ok = id == 0 ? TdmServicios::GuardaCopagoSeguro(cia, copago, porcentaje, &error)
                 : TdmServicios::EditaTarifa(id, ed.EdNombre->text(), copago, porcentaje, &error);
  } else {
    if (id == 0) {
      MsgInfo(QStringLiteral("El baremo PREDETERMINADO no se puede editar."));
      return;
    }
    const QString nombre = PideNombre(QStringLiteral("Editar baremo"), CbBaremo->currentText());
    // A cancelled prompt or an unchanged name skips the write.
    if (nombre.isEmpty() || nombre == CbBaremo->currentText()) return;
    ok = TdmServicios::RenombraTarifa(id, nombre, &error);
  }
  if (!ok) {
    MsgInfo(error);
    return;
  }
  // Reloading with the same key shows the new name or caption and keeps the schedule selected.
  CargaBaremos(id);
}

// CompruebaBorrarTarifa is asked first, so a schedule that visits, patients or pending lines still
// use is refused before any confirmation. The question defaults to No.
void TfBaremos::Eliminar() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  Grid->GuardaPendiente();
  const int id = CbBaremo->GetKeyInt();
  if (const QString r = TdmServicios::CompruebaBorrarTarifa(id); !r.isEmpty()) {
    MsgInfo(r);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar el baremo %1 ?").arg(CbBaremo->currentText()), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!TdmServicios::BorraTarifa(CbSeguro->GetKeyInt(), id, &error)) MsgInfo(error);
  // The list is reloaded on schedule 0 whether or not BorraTarifa succeeded, since a deleted key
  // could no longer be selected.
  CargaBaremos(0);
}

void TfBaremos::Imprimir() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  const QString texto = CbSeguro->currentText() + QStringLiteral(" - ") + CbBaremo->currentText();
  // The title is "insurer - schedule", and the last argument prints the "%" column only when it is
  // visible, so the printout matches the screen.
  Grid->Imprime(QStringLiteral("Baremo"), texto, QStringLiteral("Baremo ") + texto, !Grid->isColumnHidden(5));
}

// QDialog routes accept, reject and the window's close button through done, so this stores a row
// still being typed however the dialog is closed, before the dialog is hidden.
void TfBaremos::done(int r) {
  Guarded([this] { Grid->GuardaPendiente(); });
  QDialog::done(r);
}

// Callers read swGuardar rather than the exec() result; Salir rejects and leaves it false.
TfBaremosEdit::TfBaremosEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("TfBaremosEdit");
  EdNombre = Named(new QLineEdit(this), "EdNombre");
  EdNombre->setMaxLength(80);
  ForceEditCase(EdNombre, true);
  CbCopago = Named(new QCheckBox(QStringLiteral("Este baremo está sujeto a copago"), this), "CbCopago");
  EdPorcentaje = Named(new QLineEdit(this), "EdPorcentaje");
  EdPorcentaje->setMaxLength(3);
  // The validator and the length of 3 both limit the percentage to 0–999; nothing here caps it at
  // 100.
  EdPorcentaje->setValidator(new QIntValidator(0, 999, EdPorcentaje));
  EdPorcentaje->setMaximumWidth(50);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Nombre"), EdNombre);
  form->addRow(CbCopago);
  form->addRow(QStringLiteral("Porcentaje predeterminado que cubre el seguro"), EdPorcentaje);
  auto* nota = new QLabel(QStringLiteral("Nota : en la pantalla de baremos podrá introducir un porcentaje específico para cada "
                                         "servicio si este fuera distinto al porcentaje predeterminado."),
                          this);
  nota->setWordWrap(true);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(nota);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir}));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

// The checks use a trimmed, upper-cased copy of the name; EdNombre keeps the text as typed, and
// that text is what the callers read.
void TfBaremosEdit::BbGuardarClick() {
  const QString nombre = EdNombre->text().trimmed().toUpper();
  if (nombre.isEmpty()) {
    MsgInfo(QStringLiteral("Introduzca el nombre del baremo."));
    return;
  }
  // The reserved name is refused only when creating a schedule. When editing schedule 0 the field
  // shows "PREDETERMINADO" and is disabled, so it has to pass here.
  if (swInsertando && nombre == QLatin1String("PREDETERMINADO")) {
    MsgInfo(QStringLiteral("El baremo PREDETERMINADO está reservado. Seleccione otro."));
    return;
  }
  // swGuardar is set before accept() so the caller sees it once exec() returns.
  swGuardar = true;
  accept();
}

TfaumentarBaremo::TfaumentarBaremo(QWidget* parent) : QDialog(parent) {
  setObjectName("TfaumentarBaremo");
  setWindowTitle(QStringLiteral("Aumentar baremos"));
  Lista = Named(new QListWidget(this), "Lista");
  // Each schedule of every insurer becomes a checkable item; its insurer key goes in UserRole and
  // its schedule key in UserRole + 1, which BbOkClick reads back.
  for (const auto& [cia, tarifa, caption] : Listas::TodosLosBaremos(Tdm->Ibt)) {
    auto* it = new QListWidgetItem(caption, Lista);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setData(Qt::UserRole, cia);
    it->setData(Qt::UserRole + 1, tarifa);
  }
  // The field starts at zero, which BbOkClick refuses, so the user has to enter a percentage.
  EdPorcentaje = Named(new QLineEdit(QStringLiteral("0,00"), this), "EdPorcentaje");
  BbOk = MakePushButton(this, "BbOk", QStringLiteral("Ok"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* fila = new QHBoxLayout;
  fila->addWidget(EdPorcentaje);
  fila->addWidget(new QLabel(QStringLiteral("PrecioNuevo = PrecioActual * ( 1 + (% / 100) )"), this));
  fila->addStretch();
  fila->addWidget(BbOk);
  fila->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Seleccione los baremos a aumentar"), this));
  lay->addWidget(Lista, 1);
  lay->addLayout(fila);
  resize(560, 480);
  connect(BbOk, &QPushButton::clicked, this, [this] { Guarded([this] { BbOkClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfaumentarBaremo::BbOkClick() {
  // Text that does not parse becomes zero and gets the same refusal as zero.
  const Money pct = Money::Parse(EdPorcentaje->text()).value_or(Money());
  std::vector<TdmServicios::Destino> marcados;
  for (int i = 0; i < Lista->count(); ++i)
    if (Lista->item(i)->checkState() == Qt::Checked)
      marcados.push_back({Lista->item(i)->data(Qt::UserRole).toInt(), Lista->item(i)->data(Qt::UserRole + 1).toInt()});
  if (pct == Money()) {
    MsgInfo(QStringLiteral("No ha introducido un porcentaje."));
    return;
  }
  if (marcados.empty()) {
    MsgInfo(QStringLiteral("No ha seleccionado ningún seguro."));
    return;
  }
  QString texto = pct.Texto(2, false);
  // Drops trailing zeros and a bare comma for the question: "5,00" loses "0", "0" and "," to read
  // "5", and "2,50" reads "2,5". The comma test stops the loop once the decimals are gone, so "10"
  // is not cut to "1".
  while (texto.contains(QLatin1Char(',')) && (texto.endsWith(QLatin1Char('0')) || texto.endsWith(QLatin1Char(','))))
    texto.chop(1);
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere aumentar un %1 % los baremos seleccionados ?").arg(texto), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  // The buttons are off while Aumentar runs and back on before the result is shown.
  EnableBitButtons(this, false);
  QString error;
  const bool ok = TdmServicios::Aumentar(marcados, pct, &error);
  EnableBitButtons(this, true);
  if (!ok) {
    MsgError(error);
    return;
  }
  MsgInfo(QStringLiteral("Proceso terminado."));
}

// The four "what to copy" boxes start checked, but no radio button in either group is checked, so
// BbCopiarClick makes the user choose both behaviours explicitly.
TfCopiarBaremo::TfCopiarBaremo(QWidget* parent) : QDialog(parent) {
  setObjectName("TfCopiarBaremo");
  setWindowTitle(QStringLiteral("Copiar baremo"));
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbBaremo = Named(new TklComboBox(this), "CbBaremo");
  Destinos = Named(new QListWidget(this), "Destinos");
  auto* que = new QGroupBox(QStringLiteral("¿ Qué hay que copiar ?"), this);
  CbNombre = Named(new QCheckBox(QStringLiteral("Copiar el nombre del seguro"), que), "CbNombre");
  CbCodigo = Named(new QCheckBox(QStringLiteral("Copiar el código del seguro"), que), "CbCodigo");
  CbPvp = Named(new QCheckBox(QStringLiteral("Copiar el PVP"), que), "CbPvp");
  CbPorcentaje = Named(new QCheckBox(QStringLiteral("Copiar el porcentaje de copago"), que), "CbPorcentaje");
  auto* ql = new QVBoxLayout(que);
  for (QCheckBox* c : {CbNombre, CbCodigo, CbPvp, CbPorcentaje}) {
    c->setChecked(true);
    ql->addWidget(c);
  }
  // The percentage box is shown only in co-payment mode; BbCopiarClick counts it only while it is
  // visible.
  CbPorcentaje->setVisible(klConfig && klConfig->Consulta.swCopago);
  auto* existe = new QGroupBox(QStringLiteral("Si el baremo de destino ya tiene un valor en lo que estamos copiando, ¿ qué hacemos ?"), this);
  RbReemplazar = Named(new QRadioButton(QStringLiteral("Reemplazar"), existe), "RbReemplazar");
  RbConservar = Named(new QRadioButton(QStringLiteral("Conservar"), existe), "RbConservar");
  auto* el = new QHBoxLayout(existe);
  el->addWidget(RbReemplazar);
  el->addWidget(RbConservar);
  auto* sobra = new QGroupBox(QStringLiteral("Si el baremo de destino tiene algún servicio que no esta en el origien ¿ qué hacemos ?"), this);
  RbConservarSobrantes = Named(new QRadioButton(QStringLiteral("Conservar"), sobra), "RbConservarSobrantes");
  RbEliminar = Named(new QRadioButton(QStringLiteral("Eliminar"), sobra), "RbEliminar");
  auto* sl = new QHBoxLayout(sobra);
  sl->addWidget(RbConservarSobrantes);
  sl->addWidget(RbEliminar);
  BbCopiar = MakePushButton(this, "BbCopiar", QStringLiteral("Copiar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* origen = new QHBoxLayout;
  origen->addWidget(CbSeguro, 1);
  origen->addWidget(CbBaremo, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Seleccione el seguro que tiene el baremo que quiere copiar (origen)"), this));
  lay->addLayout(origen);
  lay->addWidget(new QLabel(QStringLiteral("Marque los seguros a los que quiere copiar el baremo seleccionado anteriormente (destino)"), this));
  lay->addWidget(Destinos, 1);
  lay->addWidget(que);
  lay->addWidget(existe);
  lay->addWidget(sobra);
  lay->addLayout(FilaBotones({BbCopiar, BbSalir}));
  resize(620, 640);
  for (const auto& [id, nombre] : Listas::Seguros(Tdm->Ibt)) CbSeguro->LoadInt(nombre, id);
  CbSeguro->setCurrentIndex(-1);
  connect(CbSeguro, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaBaremos(); }); });
  connect(CbBaremo, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaDestinos(); }); });
  connect(BbCopiar, &QPushButton::clicked, this, [this] { Guarded([this] { BbCopiarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

// "PREDETERMINADO" is added by hand with key 0 ahead of the insurer's named schedules and
// selected, so a fresh insurer always has an origin schedule chosen.
void TfCopiarBaremo::CargaBaremos() {
  CbBaremo->Zap();
  CbBaremo->LoadInt(QStringLiteral("PREDETERMINADO"), 0);
  for (const auto& [id, nombre] : Listas::Tarifas(Tdm->Ibt, CbSeguro->GetKeyInt())) CbBaremo->LoadInt(nombre, id);
  CbBaremo->setCurrentIndex(0);
  CargaDestinos();
}

// Lists every schedule except the current origin pair, so a schedule cannot be chosen as its own
// destination. The list is rebuilt each time the origin changes, which clears earlier ticks.
void TfCopiarBaremo::CargaDestinos() {
  Destinos->clear();
  for (const auto& [cia, tarifa, caption] : Listas::TodosLosBaremos(Tdm->Ibt)) {
    if (cia == CbSeguro->GetKeyInt() && tarifa == CbBaremo->GetKeyInt()) continue;
    auto* it = new QListWidgetItem(caption, Destinos);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setData(Qt::UserRole, cia);
    it->setData(Qt::UserRole + 1, tarifa);
  }
}

// All missing choices are gathered into one message instead of stopping at the first. The
// percentage alone does not count as something to copy.
void TfCopiarBaremo::BbCopiarClick() {
  std::vector<TdmServicios::Destino> destinos;
  for (int i = 0; i < Destinos->count(); ++i)
    if (Destinos->item(i)->checkState() == Qt::Checked)
      destinos.push_back({Destinos->item(i)->data(Qt::UserRole).toInt(), Destinos->item(i)->data(Qt::UserRole + 1).toInt()});
  QString faltan;
  if (CbSeguro->currentIndex() < 0) faltan += QStringLiteral("Seleccione el baremo que desea copiar.\n");
  if (destinos.empty()) faltan += QStringLiteral("Seleccione por lo menos un seguro de destino.\n");
  const bool algo = CbNombre->isChecked() || CbCodigo->isChecked() || CbPvp->isChecked();
  if (!algo) faltan += QStringLiteral("Seleccione alguno de los datos que hay que copiar.\n");
  const bool existe = RbReemplazar->isChecked() || RbConservar->isChecked();
  if (!existe) faltan += QStringLiteral("Seleccione que hacer si un valor ya existe.\n");
  const bool sobra = RbConservarSobrantes->isChecked() || RbEliminar->isChecked();
  if (!sobra) faltan += QStringLiteral("Seleccione que hacer con los datos que están en destino y no en origen.\n");
  if (!faltan.isEmpty()) {
    MsgInfo(faltan);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere copiar el baremo seleccionado ?"), QStringLiteral("¿ ?"), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  TdmServicios::Copia c;
  c.nombre = CbNombre->isChecked();
  c.codigo = CbCodigo->isChecked();
  c.precio = CbPvp->isChecked();
  // Because the box starts checked, requiring it to be visible keeps percentages from being copied
  // outside co-payment mode.
  c.porcentaje = CbPorcentaje->isVisible() && CbPorcentaje->isChecked();
  c.reemplazar = RbReemplazar->isChecked();
  c.eliminarSobrantes = RbEliminar->isChecked();
  EnableBitButtons(this, false);
  QString error;
  // The origin is the combo pair (insurer key, schedule key); for example, the insurer's
  // "PREDETERMINADO" is passed as schedule 0.
  const bool ok = TdmServicios::Copiar({CbSeguro->GetKeyInt(), CbBaremo->GetKeyInt()}, destinos, c, &error);
  EnableBitButtons(this, true);
  if (!ok) {
    MsgError(error);
    return;
  }
  MsgInfo(QStringLiteral("Copia terminada."));
}
