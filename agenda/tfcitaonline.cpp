/*
 * Lists the doctors and agendas, and the insurers, with their online-booking flag in two read-only
 * grids on two tabs. The constructor reads both lists from TdmAgendas into medicos_ and seguros_,
 * and Muestra draws each grid from its list. A double click toggles one row's flag, and the two
 * buttons set the flag of every row on the active tab. Both write through
 * TdmAgendas::PonCitaOnline first and change the local list and redraw only when the write
 * succeeds. The window position is restored on construction and saved in done.
 */
#include "agenda/tfcitaonline.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/widgets/tklformutils.h"

namespace {

}  // namespace

TfCitaOnline::TfCitaOnline(QWidget* parent) : QDialog(parent) {
  setObjectName("TfCitaOnline");
  setWindowTitle(QStringLiteral("Cita Online"));
  auto* nota = new QLabel(QStringLiteral("Esta pantalla permite configurar los seguros y médicos/agendas que se muestran en "
                                         "la Cita Online. Para cambiar el valor de un elemento, haga un doble clic sobre él."),
                          this);
  nota->setWordWrap(true);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  DBGridMedicos = RejillaLectura(PageControl1, "DBGridMedicos",
                          {QStringLiteral("Tipo"), QStringLiteral("Nombre del médico o agenda"),
                           QStringLiteral("Especialidad"), QStringLiteral("Cita Online")});
  DBGridSeguros = RejillaLectura(PageControl1, "DBGridSeguros", {QStringLiteral("Nombre"), QStringLiteral("Visible en Cita Online")});
  DBGridMedicos->setColumnWidth(0, 40);
  DBGridMedicos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  DBGridMedicos->setColumnWidth(2, 200);
  DBGridSeguros->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  PageControl1->addTab(DBGridMedicos, QStringLiteral("Médicos y agendas"));
  PageControl1->addTab(DBGridSeguros, QStringLiteral("Seguros"));
  BbMarcar = MakePushButton(this, "BbMarcar", QStringLiteral("Marcar todos"));
  BbDesmarcar = MakePushButton(this, "BbDesmarcar", QStringLiteral("Desmarcar todos"));
  auto* botones = new QHBoxLayout;
  botones->addWidget(BbMarcar);
  botones->addWidget(BbDesmarcar);
  botones->addStretch();
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(nota);
  lay->addWidget(PageControl1, 1);
  lay->addLayout(botones);
  resize(680, 480);

  connect(DBGridMedicos, &QTableWidget::cellDoubleClicked, this,
          [this](int r) { Guarded([this, r] { Cambia(false, r); }); });
  connect(DBGridSeguros, &QTableWidget::cellDoubleClicked, this,
          [this](int r) { Guarded([this, r] { Cambia(true, r); }); });
  connect(BbMarcar, &QPushButton::clicked, this, [this] { Guarded([this] { MarcaTodos(1); }); });
  connect(BbDesmarcar, &QPushButton::clicked, this, [this] { Guarded([this] { MarcaTodos(0); }); });

  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 1);
  // The lists must be loaded before the two Muestra calls below, which only draw what medicos_ and
  // seguros_ hold.
  Guarded([this] {
    medicos_ = TdmAgendas::MedicosOnline();
    seguros_ = TdmAgendas::SegurosOnline();
  });
  Muestra(false);
  Muestra(true);
  PageControl1->setCurrentIndex(0);
}

TfCitaOnline::~TfCitaOnline() = default;

// Rebuilds every row from the list and reselects the row that was current before, when it still
// exists. The doctors grid has type icon, name, specialty and flag, and the insurers grid only
// name and flag, so c leaves the flag in column 3 or 1. The flag shows yes for any citaonline
// above 0 and keeps the raw value under Qt::UserRole.
void TfCitaOnline::Muestra(bool seguros) {
  const auto& filas = seguros ? seguros_ : medicos_;
  QTableWidget* g = seguros ? DBGridSeguros : DBGridMedicos;
  const int fila = g->currentRow();
  g->setRowCount(int(filas.size()));
  const QIcon si = style()->standardIcon(QStyle::SP_DialogYesButton), no = style()->standardIcon(QStyle::SP_DialogNoButton);
  const QIcon medico = style()->standardIcon(QStyle::SP_DirHomeIcon), otra = style()->standardIcon(QStyle::SP_FileIcon);
  for (int r = 0; r < filas.size(); ++r) {
    const TdmAgendas::FilaMedico& f = filas[r];
    int c = 0;
    // Tipo "M" gets the home icon, every other type the file icon.
    if (!seguros) g->setItem(r, c++, new QTableWidgetItem(f.tipo == QLatin1String("M") ? medico : otra, QString()));
    g->setItem(r, c++, new QTableWidgetItem(f.nombre));
    if (!seguros) g->setItem(r, c++, new QTableWidgetItem(f.especialidad));
    auto* flag = new QTableWidgetItem(f.citaonline > 0 ? si : no, QString());
    flag->setData(Qt::UserRole, f.citaonline);
    flag->setToolTip(f.citaonline > 0 ? QStringLiteral("Sí") : QStringLiteral("No"));
    g->setItem(r, c, flag);
  }
  if (fila >= 0 && fila < filas.size()) g->selectRow(fila);
}

void TfCitaOnline::Cambia(bool seguros, int fila) {
  auto& filas = seguros ? seguros_ : medicos_;
  if (fila < 0 || fila >= filas.size()) return;
  // Example: citaonline 1 becomes 0, while 0 or any other value becomes 1.
  const int valor = filas[fila].citaonline == 1 ? 0 : 1;
  QString error;
  if (!TdmAgendas::PonCitaOnline(seguros, {filas[fila].id}, valor, &error)) {
    MsgError(error);
    return;
  }
  filas[fila].citaonline = valor;
  Muestra(seguros);
}

// Page index 1 is the insurers tab. Every id of that list goes in one PonCitaOnline call; on
// failure the list and grid stay as they were. After a success the first row is selected.
void TfCitaOnline::MarcaTodos(int valor) {
  const bool seguros = PageControl1->currentIndex() == 1;
  auto& filas = seguros ? seguros_ : medicos_;
  QList<int> ids;
  for (const auto& f : filas) ids << f.id;
  QString error;
  if (!TdmAgendas::PonCitaOnline(seguros, ids, valor, &error)) {
    MsgError(error);
    return;
  }
  for (auto& f : filas) f.citaonline = valor;
  Muestra(seguros);
  QTableWidget* g = seguros ? DBGridSeguros : DBGridMedicos;
  if (g->rowCount() > 0) g->selectRow(0);
}

// Overriding done saves the position on accept and reject alike.
void TfCitaOnline::done(int r) {
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 1);
  QDialog::done(r);
}
