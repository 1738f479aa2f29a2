/*
 * Lists the prescriptions of one visit, or of every visit of the patient, in a grid that
 * CargaRecetas rebuilds from filas_, and runs new, edit, delete, print, preview and settings on
 * the selected row. Activa is the refresh entry point. It sets the title from the visit combo and
 * decides whether the user works with pooled numbers (oficial). It then recounts the pool into the
 * status bar and reloads the grid, keeping a given prescription selected. Each action that can
 * change the stored prescriptions ends by calling Activa, so the count and the list show what was
 * stored. Button, key and double-click handlers run inside Guarded.
 */
#include "recetas/tfrecetasof.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tfsombra.h"
#include "recetas/botones.h"
#include "recetas/imprimereceta.h"
#include "recetas/tfrecetasconfig.h"
#include "recetas/tfrecetaseliminar.h"
#include "recetas/tfrecetasintrooficial.h"

namespace {
// Column order of the grid; cColumnas is the count and sizes both the table and the per-row text
// array in CargaRecetas, so a new column must go before it.
enum Columna { cVisita, cFecha, cBloqueo, cMedico, cNumero, cEnvases, cPrescripcion, cColumnas };
const char* kHintBloqueo =
    "Un icono indica que debido a la configuración de\r\nseguridad esta receta no se puede editar ni eliminar.";
}  // namespace

TfRecetasOf::TfRecetasOf(QWidget* parent, int visita, int historia)
    : QDialog(parent), idVisita(visita), numHistoria(historia) {
  setObjectName("fRecetasOf");
  QString error;
  // The patient name is read before anything else so that Activa can put it in the title; its
  // error is held and shown only once the dialog is wired.
  NomPax = TdmRecetas::NombrePaciente(historia, &error);
  auto* l = new QVBoxLayout(this);
  auto* barra = new QHBoxLayout;
  SbNuevo = MakePushButton(this, "SbNuevo", "Nuevo");
  SbEdit = MakePushButton(this, "SbEdit", "Editar");
  SbBorrar = MakePushButton(this, "SbBorrar", "Eliminar");
  SbImprimir = MakePushButton(this, "SbImprimir", "Imprimir");
  SbVer = MakePushButton(this, "SbVer", "Ver");
  SbConfig = MakePushButton(this, "SbConfig", "Configuración");
  SbSalir = MakePushButton(this, "SbSalir", "Salir");
  CbVisitas = Named(new QComboBox(this), "CbVisitas");
  CbVisitas->addItems({"De esta visita", "De todas sus visitas"});
  for (QWidget* w : std::initializer_list<QWidget*>{SbNuevo, SbEdit, SbBorrar, SbImprimir, SbVer, SbConfig, CbVisitas})
    barra->addWidget(w);
  barra->addStretch();
  barra->addWidget(SbSalir);
  l->addLayout(barra);
  Grid = Named(new QTableWidget(0, cColumnas, this), "DBGrid1");
  Grid->setHorizontalHeaderLabels({"Visita", "Fecha", "B", "Médico", "Número", "Envases", "Prescripción"});
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->verticalHeader()->hide();
  Grid->setColumnWidth(cBloqueo, 16);
  Grid->setColumnWidth(cNumero, 150);
  Grid->horizontalHeader()->setStretchLastSection(true);
  l->addWidget(Grid);
  StatusBar = Named(new QLabel(this), "StatusBar1");
  l->addWidget(StatusBar);
  resize(900, 500);
  // Restores the saved size and column widths after the defaults above, so the defaults apply only
  // when nothing was saved; done() writes them back.
  RestauraDisposicion(this, Grid, FormsIniPath());
  TfSombra::Install(this);

  connect(SbNuevo, &QPushButton::clicked, this, [this] { Guarded([this] { SbNuevoClick(); }); });
  connect(SbEdit, &QPushButton::clicked, this, [this] { Guarded([this] { SbEditClick(); }); });
  connect(SbBorrar, &QPushButton::clicked, this, [this] { Guarded([this] { SbBorrarClick(); }); });
  connect(SbImprimir, &QPushButton::clicked, this, [this] { Guarded([this] { ImprimirReceta("I"); }); });
  connect(SbVer, &QPushButton::clicked, this, [this] { Guarded([this] { ImprimirReceta("V"); }); });
  connect(SbConfig, &QPushButton::clicked, this, [this] { Guarded([this] { SbConfigClick(); }); });
  // A double click on any cell edits that row, the same as Editar.
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { Guarded([this] { SbEditClick(); }); });
  connect(SbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // Switching to all visits loads the full list once only to find the first prescription of this
  // visit, so that Activa reselects it. Back on this visit, id stays 0 and the first row is
  // selected.
  connect(CbVisitas, &QComboBox::currentIndexChanged, this, [this] {
    Guarded([this] {
      int id = 0;
      if (CbVisitas->currentIndex() == 1) {
        CargaRecetas(0);
        for (const TRecetaFila& f : filas_)
          if (f.idVisita == idVisita) {
            id = f.id;
            break;
          }
      }
      Activa(id);
    });
  });
  if (!error.isEmpty()) MsgError(error);
  // The first load runs after every connection is made, under the same Guarded wrapper as the
  // handlers.
  Guarded([this] { Activa(); });
}

void TfRecetasOf::Activa(int id) {
  HourGlass reloj;
  setWindowTitle(CbVisitas->currentIndex() == 0 ? NomPax + " - Recetas de esta visita : " + QString::number(idVisita)
                                                : NomPax + " - Recetas de todas sus visitas");
  // Settings open for doctors and for the user with Id 0; for Id 0, SbConfigClick shows the
  // configuration of the selected row's doctor.
  SbConfig->setEnabled(klConfig->Usuario.MedicoSw || klConfig->Usuario.Id == 0);
  QString error;
  // A non-doctor is never oficial, whatever the store says; the flag is copied into the global
  // user settings so code outside this dialog sees the same value.
  oficial = klConfig->Usuario.MedicoSw && TdmRecetas::UsaOficiales(klConfig->Usuario.Id, &error);
  klConfig->Usuario.RecetaOficialSw = oficial;
  CuentaRecetasDisponibles();
  CargaRecetas(id);
  if (!error.isEmpty()) MsgError(error);
}

void TfRecetasOf::CuentaRecetasDisponibles() {
  NumRecetasDisponibles = 0;
  StatusBar->clear();
  // Without pooled numbering the count stays 0 and the status bar empty.
  if (!oficial) return;
  QString error;
  const int n = TdmRecetas::Disponibles(klConfig->Usuario.Id, &error);
  // A negative count means the read failed. The count is left at 0, which makes SbNuevoClick
  // refuse new prescriptions for a pooled user.
  if (n < 0) {
    MsgError(error);
    return;
  }
  NumRecetasDisponibles = n;
  StatusBar->setText(TdmRecetas::TextoDisponibles(n));
}

// The user with Id 0 is never blocked. For others the lock depends on the insertion date, the
// paragraph-edit limit in days from the security settings, and today.
bool TfRecetasOf::Bloqueada(const TRecetaFila& f) const {
  return klConfig->Usuario.Id != 0 &&
         TdmRecetas::Bloqueada(f.fecIns, klConfig->Seguridad.ParrafoModificar, QDate::currentDate());
}

void TfRecetasOf::CargaRecetas(int id) {
  QString error;
  // On a failed read the error is shown, but the grid is still rebuilt from filas_ as Lista left
  // it.
  if (!TdmRecetas::Lista(idVisita, numHistoria, CbVisitas->currentIndex() == 1, &filas_, &error)) MsgError(error);
  Grid->setRowCount(int(filas_.size()));
  // The first row is the default selection, or -1 on an empty list. A row whose id equals `id`
  // overrides it, so with id 0 row 0 stays selected.
  int fila = filas_.empty() ? -1 : 0;
  QFont negrita = Grid->font();
  negrita.setBold(true);
  for (int i = 0; i < int(filas_.size()); ++i) {
    const TRecetaFila& f = filas_[size_t(i)];
    // The lock column holds no text, only the tooltip and possibly the icon set below.
    const QString textos[cColumnas] = {
        QString::number(f.idVisita), f.fecha.toString("dd/MM/yyyy"), QString(), f.medico, f.numero,
        QString::number(f.envases),  f.prescripcion.simplified()};
    for (int c = 0; c < cColumnas; ++c) {
      auto* it = new QTableWidgetItem(textos[c]);
      // In the all-visits view, rows of other visits show their visit number in bold white on
      // black.
      if (c == cVisita && f.idVisita != idVisita) {
        it->setForeground(Qt::white);
        it->setBackground(Qt::black);
        it->setFont(negrita);
      }
      if (c == cBloqueo) {
        it->setToolTip(QString::fromUtf8(kHintBloqueo));
        // Every lock cell gets the tooltip; only blocked rows get the warning icon.
        if (Bloqueada(f)) it->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
      }
      Grid->setItem(i, c, it);
    }
    if (f.id == id) fila = i;
  }
  if (fila >= 0) Grid->selectRow(fila);
}

// Returns a pointer into filas_, valid until the next CargaRecetas refills the vector. Callers
// take what they need before calling Activa.
const TRecetaFila* TfRecetasOf::Actual() const {
  const int r = Grid->currentRow();
  return r >= 0 && r < int(filas_.size()) ? &filas_[size_t(r)] : nullptr;
}

void TfRecetasOf::SbNuevoClick() {
  // Checks in order: a stored visit, then a doctor, then, for pooled users, at least one free
  // number.
  if (idVisita == 0) {
    MsgInfo("Para poder crear recetas, antes debe crear una visita.");
    return;
  }
  if (!klConfig->Usuario.MedicoSw) {
    MsgInfo("Sólo los médicos pueden crear recetas.");
    return;
  }
  if (oficial && NumRecetasDisponibles == 0) {
    MsgAtencion(kSinRecetas);
    return;
  }
  // Remembers the selected prescription, so the list comes back to it when the dialog leaves
  // idActual at 0.
  const int antes = Actual() ? Actual()->id : 0;
  TfRecetasIntroOficial dlg(this, TdmRecetas::Nueva(idVisita, klConfig->Usuario.Id, QDate::currentDate()), oficial,
                            false, QString());
  dlg.exec();
  Activa(dlg.idActual != 0 ? dlg.idActual : antes);
}

void TfRecetasOf::SbEditClick() {
  const TRecetaFila* f = Actual();
  if (!f) return;
  // The id is copied because f points into filas_, which Activa refills at the end.
  const int id = f->id;
  TReceta r;
  QString error;
  // The prescription is loaded fresh from the store. If that fails, the list is reloaded from the
  // first row.
  if (!TdmRecetas::Carga(id, &r, &error)) {
    MsgError(error);
    Activa();
    return;
  }
  // The editor gets the lock state and the doctor's name from the grid row.
  TfRecetasIntroOficial dlg(this, r, oficial, Bloqueada(*f), f->medico);
  dlg.exec();
  Activa(id);
}

void TfRecetasOf::SbBorrarClick() {
  const TRecetaFila* f = Actual();
  if (!f) return;
  // Checks in order: the lock, then authorship (anyone but the Id 0 user must be the
  // prescription's doctor), then a fresh load, then the confirmation.
  if (Bloqueada(*f)) {
    MsgInfo("Debido a la configuración de seguridad esta receta no se puede eliminar.");
    return;
  }
  if (klConfig->Usuario.Id != 0 && klConfig->Usuario.Id != f->idMedico) {
    MsgInfo("Sólo el médico que ha creado la receta puede eliminarla.");
    return;
  }
  TReceta r;
  QString error;
  if (!TdmRecetas::Carga(f->id, &r, &error)) {
    MsgError(error);
    Activa();
    return;
  }
  bool recuperar = false;
  // When idImp is below 1, a plain yes/no is asked. Otherwise TfRecetasEliminar asks: Respuesta 0
  // cancels, 1 sets recuperar, and any other answer deletes with recuperar false.
  if (r.idImp < 1) {
    if (ShowMessage("¿ Seguro que quiere eliminar esta receta ?", "¿?", MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
      return;
  } else {
    TfRecetasEliminar dlg(this);
    dlg.exec();
    if (dlg.Respuesta == 0) return;
    recuperar = dlg.Respuesta == 1;
  }
  bool ok;
  {
    // The hourglass is scoped so it is gone before an error box appears.
    HourGlass reloj;
    ok = TdmRecetas::Elimina(r.id, recuperar, &error);
  }
  if (!ok) MsgError(error);
  // The list is reloaded from the first row whether or not the delete worked.
  Activa();
}

void TfRecetasOf::SbConfigClick() {
  const TRecetaFila* f = Actual();
  const bool admin = klConfig->Usuario.Id == 0;
  // For the Id 0 user the dialog shows the selected row's doctor, so a row is required.
  if (admin && !f) {
    MsgInfo(
        "Como administrador, esta opción muestra la configuración del médico que hizo la receta. Por lo tanto debe "
        "esta situado sobre una receta para que esta opción tenga sentido.");
    return;
  }
  int medico = 0;
  QString titulo, nota;
  if (admin) {
    medico = f->idMedico;
    titulo = f->medico;
    nota =
        "Como administrador, la configuración que se muestra en esta pantalla es la del médico que ha hecho la "
        "receta sobre la que está posicionado.";
  } else if (klConfig->Usuario.MedicoSw) {
    medico = klConfig->Usuario.Id;
    titulo = klConfig->Usuario.Nombre;
    nota = "Esta configuración es específica para usted. Los otros médicos podrían tener una configuración distinta.";
  }
  TfRecetasConfig dlg(this, medico, titulo, nota);
  dlg.exec();
}

void TfRecetasOf::ImprimirReceta(const QString& modo) {
  // Does nothing without a selected row. The dialog's visit id is passed, not the row's.
  if (const TRecetaFila* f = Actual()) ::ImprimirReceta(this, f->id, idVisita, modo);
}

void TfRecetasOf::keyPressEvent(QKeyEvent* e) {
  // RunListKey gets three handlers, in the order new, delete, edit, each under Guarded; keys it
  // does not handle go to QDialog.
  const bool hecho = RunListKey(
      e->key(), {[this] { Guarded([this] { SbNuevoClick(); }); }, [this] { Guarded([this] { SbBorrarClick(); }); },
                 [this] { Guarded([this] { SbEditClick(); }); }});
  if (!hecho) QDialog::keyPressEvent(e);
}

void TfRecetasOf::done(int r) {
  // Every way of closing (accept, reject, Esc) passes through done(), so the layout is saved each
  // time.
  GuardaDisposicion(this, Grid, FormsIniPath());
  QDialog::done(r);
}
