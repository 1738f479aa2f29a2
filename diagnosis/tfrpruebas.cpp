/*
 * Shows the patient's tests in a seven-column read-only grid, with a toolbar whose "Nuevo" button
 * pops up a menu of test kinds. On the first entry, Entra fills the Prick and Vacunas submenus
 * from dm; on every entry it reloads the grid through CargaPruebas. CargaPruebas refills the row
 * cache filas_, and IdActual, edit and delete all look up the current row in it, so grid rows and
 * filas_ must stay in step. New and edit both go through Abre, which runs the kind's modal dialog
 * and, when the dialog reports a saved id, reloads the grid and selects that id.
 */
#include "diagnosis/tfrpruebas.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/doors.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "diagnosis/informeprueba.h"
#include "diagnosis/tfalerintroepicutaneas.h"
#include "diagnosis/tfalerintroprick.h"
#include "diagnosis/tfalerintrovacunas.h"
#include "diagnosis/tfpruebasintroesfuerzo.h"

namespace {
// Patients().Nombre is tested before the call; when it is not set the name is empty.
QString NombrePaciente(int historia) { return Patients().Nombre ? Patients().Nombre(historia) : QString(); }
}  // namespace

TfrPruebas::TfrPruebas(const VisitaAbierta& visita, QWidget* parent) : QWidget(parent), visita_(visita) {
  setObjectName(QStringLiteral("TSAler"));
  // The header order must match the Col enum and the textos array in CargaPruebas, which fills the
  // seven columns by index.
  DBGridAler = Named(new QTableWidget(0, 7, this), "DBGridAler");
  DBGridAler->setHorizontalHeaderLabels({QStringLiteral("Visita"), QStringLiteral("Tipo"), QStringLiteral("+ info"),
                                         QStringLiteral("Creada"), QStringLiteral("Creada por"), QStringLiteral("Modificado"),
                                         QStringLiteral("Modificado por")});
  DBGridAler->verticalHeader()->hide();
  DBGridAler->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGridAler->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGridAler->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGridAler->horizontalHeader()->setSectionResizeMode(cTipo, QHeaderView::Stretch);
  // Every toolbar button shows text only and gets its object name through Named.
  const auto boton = [this](const char* nombre, const QString& texto) {
    auto* b = Named(new QToolButton(this), nombre);
    b->setText(texto);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  SbAlerNuevo = boton("SbAlerNuevo", QStringLiteral("Nuevo"));
  SbAlerEdit = boton("SbAlerEdit", QStringLiteral("Editar"));
  SbAlerBorrar = boton("SbAlerBorrar", QStringLiteral("Eliminar"));
  SbAlerVer = boton("SbAlerVer", QStringLiteral("Ver"));
  SbAlerImprimir = boton("SbAlerImprimir", QStringLiteral("Imprimir"));
  // Prick and Vacunas are submenus whose entries are added in Entra. Their menu actions are named
  // like the plain actions so that the visibility check in the constructor can treat all four
  // alike.
  PumPruebasNuevo = Named(new QMenu(this), "PumPruebasNuevo");
  miAlerPrickMenu = PumPruebasNuevo->addMenu(QStringLiteral("Prick"));
  miAlerPrick = Named(miAlerPrickMenu->menuAction(), "miAlerPrick");
  miAlerEpicutaneas = Named(PumPruebasNuevo->addAction(QStringLiteral("Epicutáneas")), "miAlerEpicutaneas");
  miAlerVacunasMenu = PumPruebasNuevo->addMenu(QStringLiteral("Vacunas"));
  miAlerVacunas = Named(miAlerVacunasMenu->menuAction(), "miAlerVacunas");
  miEsfuerzo = Named(PumPruebasNuevo->addAction(QStringLiteral("Prueba de esfuerzo")), "miEsfuerzo");
  // Epicutaneas and Esfuerzo have no submenu, so their actions open the dialog directly.
  connect(miAlerEpicutaneas, &QAction::triggered, this, [this] { Guarded([&] { NuevaEpicutanea(); }); });
  connect(miEsfuerzo, &QAction::triggered, this, [this] { Guarded([&] { NuevoEsfuerzo(); }); });
  // The menu opens just below the button, at its bottom-left corner.
  connect(SbAlerNuevo, &QToolButton::clicked, this, [this] {
    PumPruebasNuevo->popup(SbAlerNuevo->mapToGlobal(QPoint(0, SbAlerNuevo->height())));
  });
  auto* h = new QHBoxLayout;
  for (QToolButton* b : {SbAlerNuevo, SbAlerEdit, SbAlerBorrar, SbAlerVer, SbAlerImprimir}) h->addWidget(b);
  h->addStretch(1);
  auto* v = new QVBoxLayout(this);
  v->addLayout(h);
  v->addWidget(DBGridAler, 1);
  connect(SbAlerEdit, &QToolButton::clicked, this, [this] { Guarded([&] { SbAlerEditClick(); }); });
  connect(DBGridAler, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([&] { SbAlerEditClick(); }); });
  // IdActual returns 0 when no row is current, so Ver and Imprimir then do nothing. Ver passes
  // u'V' and Imprimir passes u'I'.
  connect(SbAlerVer, &QToolButton::clicked, this, [this] { Guarded([&] { if (IdActual()) ImprimePrueba(dm, IdActual(), u'V', window()); }); });
  connect(SbAlerImprimir, &QToolButton::clicked, this,
          [this] { Guarded([&] { if (IdActual()) ImprimePrueba(dm, IdActual(), u'I', window()); }); });
  connect(SbAlerBorrar, &QToolButton::clicked, this, [this] { Guarded([&] { SbAlerBorrarClick(); }); });
  // The kinds of test the practice uses.
  Guarded([&] {
    // Each of the four kinds stays visible only if its action's objectName is in the list from
    // PruebasActivas.
    const QStringList activas = dm.PruebasActivas();
    for (QAction* a : {miAlerPrick, miAlerEpicutaneas, miAlerVacunas, miEsfuerzo}) a->setVisible(activas.contains(a->objectName()));
  });
}

void TfrPruebas::Entra() {
  // The flag keeps the submenu entries from being added again on later entries into the tab.
  if (!swAlerCargadoVacunas) {
    for (const auto& [id, nombre] : dm.Plantillas()) {
      // The id is copied so that each lambda captures its own value.
      const int idPrick = id;
      QAction* a = miAlerPrickMenu->addAction(nombre.trimmed());
      a->setData(id);
      connect(a, &QAction::triggered, this, [this, idPrick] { Guarded([&] { NuevoPrick(idPrick); }); });
    }
    for (const aler::Vacuna& v : dm.Vacunas()) {
      const int idVacuna = v.id;
      QAction* a = miAlerVacunasMenu->addAction(v.nombre);
      a->setData(v.id);
      connect(a, &QAction::triggered, this, [this, idVacuna] { Guarded([&] { NuevaVacuna(idVacuna); }); });
    }
    swAlerCargadoVacunas = true;
  }
  // Passing 0 leaves the first row selected, unless a row has id 0.
  CargaPruebas(0);
}

void TfrPruebas::CargaPruebas(int posicionar) {
  HourGlass hg;
  // Historia and IdVisita are callables that may be unset; 0 is used then.
  filas_ = dm.Resultados(visita_.Historia ? visita_.Historia() : 0);
  const int actual = visita_.IdVisita ? visita_.IdVisita() : 0;
  // Setting the count to 0 first drops every old item before the grid is resized.
  DBGridAler->setRowCount(0);
  DBGridAler->setRowCount(int(filas_.size()));
  QFont negrita = DBGridAler->font();
  negrita.setBold(true);
  int fila = 0;
  for (int r = 0; r < int(filas_.size()); ++r) {
    const aler::Cabecera& c = filas_[size_t(r)];
    const QString textos[] = {QString::number(c.idVisita), c.descripcion, c.composicion, c.creada, c.creadaPor,
                              c.modificado, c.modificadoPor};
    for (int k = 0; k < 7; ++k) DBGridAler->setItem(r, k, new QTableWidgetItem(textos[k]));
    // Rows from other visits get a black, white and bold visit cell. For example, in visit 12 a
    // row of visit 9 is marked and a row of visit 12 is not.
    if (c.idVisita != actual) {
      QTableWidgetItem* v = DBGridAler->item(r, cVisita);
      v->setBackground(Qt::black);
      v->setForeground(Qt::white);
      v->setFont(negrita);
    }
    // After a save, CargaPruebas(57) selects the row whose id is 57; if no row matches, row 0
    // stays selected.
    if (c.id == posicionar) fila = r;
  }
  // An empty grid gets no current cell, so currentRow stays negative and IdActual returns 0.
  if (!filas_.empty()) DBGridAler->setCurrentCell(fila, cVisita);
}

int TfrPruebas::IdActual() const {
  const int r = DBGridAler->currentRow();
  // A row outside filas_ (none current, or the grid not yet reloaded) gives 0, which callers treat
  // as "no test".
  return r < 0 || r >= int(filas_.size()) ? 0 : filas_[size_t(r)].id;
}

bool TfrPruebas::PuedeCrear() {
  // klConfig may be null; then creating is allowed.
  if (klConfig && klConfig->Usuario.Id == -1) {
    MsgAtencion(QStringLiteral("El administrador no puede crear pruebas, sólo los médicos."));
    return false;
  }
  return true;
}

void TfrPruebas::NuevoPrick(int idPrick) {
  if (!PuedeCrear()) return;
  QString nombre;
  // The dialog opens only if the panel is found; otherwise a box names the id and nothing opens.
  if (!dm.LeePlantilla(idPrick, &nombre))
    return MsgAtencion(QStringLiteral("No se ha encontrado la plantilla Prick con id=%1").arg(idPrick));
  Abre(QStringLiteral("Prick"), true, 0, idPrick);
}

void TfrPruebas::NuevaVacuna(int idVacuna) {
  if (!PuedeCrear()) return;
  aler::Vacuna v;
  if (!dm.LeeVacuna(idVacuna, &v)) return MsgAtencion(QStringLiteral("No se ha encontrado la vacuna con id=%1").arg(idVacuna));
  Abre(QStringLiteral("Vacuna"), true, 0, idVacuna);
}

void TfrPruebas::NuevaEpicutanea() {
  if (!PuedeCrear()) return;
  Abre(QStringLiteral("Epicutaneas"), true, 0, 0);
}

void TfrPruebas::NuevoEsfuerzo() {
  if (!PuedeCrear()) return;
  Abre(QStringLiteral("Esfuerzo"), true, 0, 0);
}

// The dialogs are modal and live on the stack, so exec returns only once the dialog has closed and
// its idCreado can be read. For a new test, alta is true and id is 0; for an edit, alta is false
// and id is the test's id. The generic lambda sets the fields that all four dialogs share.
void TfrPruebas::Abre(const QString& tipo, bool alta, int id, int entrada) {
  const QString nombre = NombrePaciente(visita_.Historia());
  int creado = 0;
  const auto rellena = [&](auto& w) {
    w.NomPax = nombre;
    w.swAlta = alta;
    w.idCreado = id;
    w.historia = visita_.Historia();
    w.idVisita = visita_.IdVisita();
  };
  // SbAlerEditClick passes these same kind strings from a header's tipo. An unknown kind opens
  // nothing and leaves creado at 0, so the grid is not reloaded.
  if (tipo == QLatin1String("Prick")) {
    TfAlerIntroPrick w(dm, window());
    rellena(w);
    // Only Prick and Vacuna use entrada; the other kinds ignore it.
    w.idPrick = entrada;
    w.exec();
    creado = w.idCreado;
  } else if (tipo == QLatin1String("Vacuna")) {
    TfAlerIntroVacunas w(dm, window());
    rellena(w);
    w.idVacuna = entrada;
    w.exec();
    creado = w.idCreado;
  } else if (tipo == QLatin1String("Epicutaneas")) {
    TfAlerIntroEpicutaneas w(dm, window());
    rellena(w);
    w.exec();
    creado = w.idCreado;
  } else if (tipo == QLatin1String("Esfuerzo")) {
    TfPruebasIntroEsfuerzo w(dm, window());
    rellena(w);
    w.exec();
    creado = w.idCreado;
  }
  // A dialog closed without saving leaves idCreado at the id it was given. For a new test that is
  // 0, so no reload happens.
  if (creado > 0) CargaPruebas(creado);
}

void TfrPruebas::SbAlerEditClick() {
  const int r = DBGridAler->currentRow();
  if (r < 0 || r >= int(filas_.size())) return;
  // The header is copied before Abre, because Abre can reload and replace filas_.
  const aler::Cabecera c = filas_[size_t(r)];
  // Vaccine rows pass their vaccine id; every other row passes idPrick.
  Abre(c.tipo, false, c.id, c.tipo == QLatin1String("Vacuna") ? c.idVacuna : c.idPrick);
}

void TfrPruebas::SbAlerBorrarClick() {
  const int r = DBGridAler->currentRow();
  if (r < 0 || r >= int(filas_.size())) return;
  const aler::Cabecera c = filas_[size_t(r)];
  // "No" is the default button, so only an explicit "Yes" deletes.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar %1 ?").arg(c.descripcion), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  HourGlass hg;
  const aler::Resultado res = dm.BorraResultado(c.id);
  // A failed delete is thrown with the engine's text and leaves the grid unchanged.
  if (!res.ok) throw std::runtime_error(res.error.toStdString());
  // After a delete the grid reloads and selects the first row.
  CargaPruebas(0);
}

// The page name matches the widget's objectName set in the constructor. Each time the tab is
// entered, the entered callback casts the page back and runs Entra inside Guarded.
void RegisterPruebasTab(VisitRegistry& r) {
  VisitPage p;
  p.name = QStringLiteral("TSAler");
  p.caption = QStringLiteral("Pruebas");
  p.permiso = 10;
  p.create = [](const VisitaAbierta& v) -> QWidget* { return new TfrPruebas(v); };
  p.entered = [](QWidget* page, const VisitaAbierta&) {
    if (auto* t = qobject_cast<TfrPruebas*>(page)) Guarded([&] { t->Entra(); });
  };
  r.AddPage(std::move(p));
}
