/*
 * A dialog that lists an agenda's random-schedule entries from `desde` on, filtered by weekday and
 * by whether the doctor consults, each beside the fixed schedule of its weekday. Users with the
 * schedules right can delete one entry, every listed entry, or the current one with those before
 * or after it. IdAgenda, NomAgenda and desde are read when the dialog is first shown; that first
 * show reads the fixed agenda and loads the list. Every deletion goes through Borra and is
 * followed by a reload, and swModificado records that something was deleted. The window position
 * and grid columns are restored in the constructor and saved in done.
 */
#include "agenda/tfagaleatorios.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/texthelpers.h"
#include "core/tklfecha.h"
#include "core/widgets/tklformutils.h"

TfAgAleatorios::TfAgAleatorios(QWidget* parent) : QDialog(parent) {
  setObjectName("TfAgAleatorios");
  CbDia = Named(new QComboBox(this), "CbDia");
  CbDia->addItem(QStringLiteral("Todos"));
  for (int n = 1; n <= 7; ++n) CbDia->addItem(DayName(n));
  CbConsulta = Named(new QComboBox(this), "CbConsulta");
  // CargaApuntes compares these texts, so "Si" and "No" must stay spelled as they are.
  CbConsulta->addItems({QStringLiteral("Todos"), QStringLiteral("Si"), QStringLiteral("No")});
  DBGrid1 = Named(new QTableWidget(0, 6, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Eliminar"), QStringLiteral("Fecha"), QStringLiteral("Consulta"),
                                      QStringLiteral("Mañana"), QStringLiteral("Tarde"), QStringLiteral("Horario fijo")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
  DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->setColumnWidth(0, 60);
  DBGrid1->setColumnWidth(1, 150);
  for (int c : {3, 4}) DBGrid1->setColumnWidth(c, 130);
  DBGrid1->horizontalHeader()->setSectionResizeMode(5, QHeaderView::Stretch);
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  PumEliminar = Named(new QMenu(this), "PumEliminar");
  miTodos = Named(PumEliminar->addAction(QStringLiteral("Eliminar todos")), "miTodos");
  miAnteriores = Named(PumEliminar->addAction(QStringLiteral("Eliminar el actual y los anteriores")), "miAnteriores");
  miSiguientes = Named(PumEliminar->addAction(QStringLiteral("Eliminar el actual y los siguientes")), "miSiguientes");
  BbEliminar->setMenu(PumEliminar);
  LbEstado = Named(new QLabel(this), "LbEstado");

  auto* filtros = new QHBoxLayout;
  filtros->addWidget(new QLabel(QStringLiteral("Dia"), this));
  filtros->addWidget(CbDia);
  filtros->addSpacing(16);
  filtros->addWidget(new QLabel(QStringLiteral("Consulta"), this));
  filtros->addWidget(CbConsulta);
  filtros->addStretch();
  filtros->addWidget(BbEliminar);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(filtros);
  lay->addWidget(DBGrid1, 1);
  lay->addWidget(LbEstado);
  resize(780, 480);

  // These can fire before the first show, but CargaApuntes returns early until cargado_ is set.
  connect(CbDia, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { CargaApuntes(); }); });
  connect(CbConsulta, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { CargaApuntes(); }); });
  connect(miTodos, &QAction::triggered, this, [this] { Guarded([this] { EliminaApuntes(0); }); });
  connect(miAnteriores, &QAction::triggered, this, [this] { Guarded([this] { EliminaApuntes(-1); }); });
  connect(miSiguientes, &QAction::triggered, this, [this] { Guarded([this] { EliminaApuntes(1); }); });
  // Deleting dated rows needs the schedules right, as the schedule pages do.
  BbEliminar->setVisible(TdmAgendas::PermisoHorarios());
  // Without the right, both the delete button and the per-row delete column are hidden.
  DBGrid1->setColumnHidden(0, !TdmAgendas::PermisoHorarios());

  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 1);
  fu.LoadGridColumns(this, DBGrid1, 1);
}

void TfAgAleatorios::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Only the first show loads; later shows keep the list as it is.
  if (cargado_) return;
  cargado_ = true;
  setWindowTitle(QStringLiteral("Horario aleatorio de hoy en adelante ") + NomAgenda);
  Guarded([this] {
    // The fixed schedule is read once per dialog and reused for every row's last column.
    fijo_ = TdmAgendas::LeeAgenda(IdAgenda);
    CargaApuntes();
  });
}

QString TfAgAleatorios::Texto(const TdmAgendas::Bloque& b) const {
  // An undefined block gives empty text, which HorarioFijo then leaves out; a defined one reads as
  // "09:00 - 14:00 (" plus its interval and ")".
  if (!b.Definido()) return {};
  return b.ini.toString(QStringLiteral("hh:mm")) + QStringLiteral(" - ") + b.fin.toString(QStringLiteral("hh:mm")) +
         QStringLiteral(" (") + b.intervalo + QStringLiteral(")");
}

QString TfAgAleatorios::HorarioFijo(int diaSemana) const {
  // Outside 1..7 the column shows "?".
  if (diaSemana < 1 || diaSemana > 7) return QStringLiteral("?");
  const TdmAgendas::Dia& d = fijo_.dias[size_t(diaSemana - 1)];
  // A day not worked shows nothing. Otherwise morning and afternoon are joined with " / ", and an
  // empty part is skipped.
  if (!d.trabaja) return {};
  QStringList partes;
  for (const QString& t : {Texto(d.manana), Texto(d.tarde)})
    if (!t.isEmpty()) partes << t;
  return partes.join(QStringLiteral(" / "));
}

void TfAgAleatorios::CargaApuntes() {
  if (!cargado_) return;
  LbEstado->setText(QStringLiteral("Cargando apuntes ..."));
  const int dia = CbDia->currentIndex();
  const QString consulta = CbConsulta->currentText();
  filas_.clear();
  // Each load reads the entries again; the weekday and consultation filters are applied here, not
  // in the query.
  for (const TdmAgendas::Fila& f : TdmAgendas::Aleatorios(IdAgenda, desde)) {
    if (dia != 0 && f.fecha.dayOfWeek() != dia) continue;
    if (consulta == QLatin1String("Si") && f.viene != QLatin1String("S")) continue;
    if (consulta == QLatin1String("No") && f.viene != QLatin1String("N")) continue;
    filas_ << f;
  }
  DBGrid1->setRowCount(int(filas_.size()));
  for (int r = 0; r < filas_.size(); ++r) {
    const TdmAgendas::Fila& f = filas_[r];
    const bool si = f.viene == QLatin1String("S");
    auto* borra = Named(new QToolButton(DBGrid1), "SbBorrarFila");
    borra->setText(QStringLiteral("X"));
    borra->setToolTip(QStringLiteral("Eliminar este apunte"));
    // The button keeps the entry's id rather than its row and looks it up in filas_ when clicked,
    // because the list may have been reloaded since.
    connect(borra, &QToolButton::clicked, this, [this, id = f.id] {
      Guarded([this, id] {
        for (int i = 0; i < filas_.size(); ++i)
          if (filas_[i].id == id) return EliminaFila(i);
      });
    });
    DBGrid1->setCellWidget(r, 0, borra);
    DBGrid1->setItem(r, 1, new QTableWidgetItem(DateToDmy(f.fecha) + QLatin1Char(' ') + DayName(f.fecha.dayOfWeek())));
    auto* c = new QTableWidgetItem(si ? QStringLiteral("Si") : QStringLiteral("No"));
    c->setBackground(si ? QColor(0x00, 0xFF, 0x00) : QColor(0xFF, 0x00, 0x00));
    DBGrid1->setItem(r, 2, c);
    // The morning and afternoon blocks are shown only on days the doctor consults.
    DBGrid1->setItem(r, 3, new QTableWidgetItem(si ? Texto(f.manana) : QString()));
    DBGrid1->setItem(r, 4, new QTableWidgetItem(si ? Texto(f.tarde) : QString()));
    DBGrid1->setItem(r, 5, new QTableWidgetItem(HorarioFijo(f.fecha.dayOfWeek())));
  }
  if (!filas_.isEmpty()) DBGrid1->selectRow(0);
  BbEliminar->setEnabled(!filas_.isEmpty());
  LbEstado->setText(QStringLiteral("Total apuntes : %1").arg(filas_.size()));
}

void TfAgAleatorios::Borra(const QList<int>& ids) {
  QString error;
  if (!TdmAgendas::EliminaFechas(IdAgenda, ids, &error)) {
    MsgAtencion(error);
    return;
  }
  // Set only when the deletion succeeded; on an error the message is shown, and the caller reloads
  // the list anyway.
  swModificado = true;
}

void TfAgAleatorios::EliminaFila(int fila) {
  // Rows out of range, or with an id of 0 or less, are ignored.
  if (fila < 0 || fila >= filas_.size() || filas_[fila].id <= 0) return;
  Borra({filas_[fila].id});
  CargaApuntes();
}

void TfAgAleatorios::EliminaApuntes(int cuales) {
  if (filas_.isEmpty()) {
    MsgInfo(QStringLiteral("No hay ningún apunte para eliminar."));
    return;
  }
  const QString pregunta =
      cuales == 0 ? QStringLiteral("¿ Seguro que quiere eliminar todos los apuntes de horario aleatorio que tiene cargados "
                                   "en este momento en pantalla ?")
      : cuales > 0 ? QStringLiteral("¿ Seguro que quiere eliminar el apunte actual y los siguientes ?")
                   : QStringLiteral("¿ Seguro que quiere eliminar el apunte actual y los anteriores ?");
  if (ShowMessage(pregunta, QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes) return;
  LbEstado->setText(QStringLiteral("Eliminando apuntes ..."));
  // With no current row (-1), row 0 is taken. With the current row at 3 of 10, "siguientes"
  // deletes rows 3 to 9 and "anteriores" rows 0 to 3.
  const int actual = std::max(0, DBGrid1->currentRow());
  QList<int> ids;
  for (int i = 0; i < filas_.size(); ++i)
    if (cuales == 0 || (cuales > 0 && i >= actual) || (cuales < 0 && i <= actual)) ids << filas_[i].id;
  Borra(ids);
  CargaApuntes();
}

// Saving here covers accept, reject and closing the window alike.
void TfAgAleatorios::done(int r) {
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 1);
  fu.SaveGridColumns(this, DBGrid1, 1);
  QDialog::done(r);
}
