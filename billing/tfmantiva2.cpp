/*
 * Maintains the VAT periods of classes 1 to 3: an information tab at index 0, then one tab per
 * class with its own buttons and grid. The three grids share dm.Ibds, which is bound only to the
 * current tab's grid and reloaded for its class on each tab change. Nuevo and Editar put that
 * dataset into insert or edit state and open TfMantiva22 on its current row.
 */
#include "billing/tfmantiva2.h"

#include "billing/tflistamaestro.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tklfecha.h"
#include "core/widgets/tkldbedfecha.h"
#include "core/widgets/tkldbgrid.h"

TfMantIva2::TfMantIva2(QWidget* parent) : QDialog(parent) {
  setObjectName("TfMantIva2");
  setWindowTitle(QStringLiteral("IVA"));
  dm.Ibds.AddCalcField("CALCINI");
  dm.Ibds.AddCalcField("CALCFIN");
  // Each record gets CALCINI and CALCFIN, which hold the INI and FIN dates as day/month/year text
  // and are left empty when IsNoDate holds, so the grid shows them instead of the raw dates.
  dm.Ibds.OnCalcFields = [](db::DataSet& ds) {
    for (const char* f : {"INI", "FIN"}) {
      const QDate d = ds.FieldByName(f).AsDate();
      ds.FieldByName(QStringLiteral("CALC") + QLatin1String(f))
          .SetString(IsNoDate(d) ? QString() : DateToDmy(d));
    }
  };
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  auto* info = new QLabel(QStringLiteral("Debe definir todos los tipos de IVA aunque no facture con IVA.\n\n"
                                         "Esta ventana sólo está disponible para el Administrador."),
                          PageControl1);
  info->setWordWrap(true);
  info->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  PageControl1->addTab(info, QStringLiteral("IVA"));
  // Entry 0 is empty so that the tab index, the class and the Grids index are one number.
  const QString titulos[] = {{}, QStringLiteral("Tipo 1 (General)"), QStringLiteral("Tipo 2 (Reducido)"),
                             QStringLiteral("Tipo 3 (Superreducido)")};
  for (int c = 1; c <= 3; ++c) {
    auto* page = new QWidget(PageControl1);
    page->setObjectName(QStringLiteral("TsTipo%1").arg(c));
    auto* bar = new QHBoxLayout;
    auto* nuevo = MakeToolButton(page, "SbNuevo", QStringLiteral("Nuevo"));
    auto* editar = MakeToolButton(page, "SbEditar", QStringLiteral("Editar"));
    auto* eliminar = MakeToolButton(page, "SbEliminar", QStringLiteral("Eliminar"));
    for (QToolButton* b : {nuevo, editar, eliminar}) bar->addWidget(b);
    bar->addStretch();
    Grids[c] = Named(new TklDBGrid(page), QStringLiteral("DBGrid%1").arg(c));
    Grids[c]->verticalHeader()->hide();
    Grids[c]->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* lay = new QVBoxLayout(page);
    lay->addLayout(bar);
    lay->addWidget(Grids[c], 1);
    PageControl1->addTab(page, titulos[c]);
    // Every page wires to the same slots, which act on Clase(); only the current page's buttons
    // can be clicked.
    connect(nuevo, &QToolButton::clicked, this, [this] { Guarded([this] { Nuevo(); }); });
    connect(editar, &QToolButton::clicked, this, [this] { Guarded([this] { Editar(); }); });
    connect(eliminar, &QToolButton::clicked, this, [this] { Guarded([this] { Eliminar(); }); });
    connect(Grids[c], &TklDBGrid::doubleClicked, this, [this] { Guarded([this] { Editar(); }); });
  }
  // This is connected after the tabs are added, so nothing is loaded until a class tab is chosen.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { Guarded([this] { PaginaCambiada(); }); });
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  resize(520, 380);
}

int TfMantIva2::Clase() const { return PageControl1->currentIndex(); }

void TfMantIva2::PaginaCambiada() {
  const int c = Clase();
  if (c < 1) return;
  // Only the shown grid is bound to Ibds; the others are detached before the class loads, and the
  // columns are set again on every change.
  for (int i = 1; i <= 3; ++i) Grids[i]->SetDataSource(i == c ? &dm.Ibds : nullptr);
  dm.Cargar(c);
  Grids[c]->DataModel()->SetColumns({{"CALCINI", QStringLiteral("Desde")},
                                     {"CALCFIN", QStringLiteral("Hasta")},
                                     {"IVA", QStringLiteral("%"), Qt::AlignRight | Qt::AlignVCenter}});
}

void TfMantIva2::AbreEditor(const QString& caption) {
  const int c = Clase();
  TfMantiva22 ed(dm, this);
  ed.setWindowTitle(caption);
  // Anything but Guardar's accept, including the window's close button, cancels a pending insert
  // or edit and reloads class c, so the grid drops the unsaved row.
  if (ed.exec() != QDialog::Accepted) {
    if (dm.Ibds.State() != db::DsState::Browse) dm.Ibds.Cancel();
    dm.Cargar(c);
  }
}

void TfMantIva2::Nuevo() {
  if (Clase() < 1) return;
  // The page's class is given to dm.Nuevo before the editor opens on the new row.
  dm.Nuevo(Clase());
  AbreEditor(QStringLiteral("Nuevo IVA"));
}

void TfMantIva2::Editar() {
  if (Clase() < 1 || dm.Ibds.IsEmpty()) return;
  dm.Ibds.Edit();
  AbreEditor(QStringLiteral("Modificar IVA"));
}

void TfMantIva2::Eliminar() {
  if (Clase() < 1 || dm.Ibds.IsEmpty()) return;
  // No is the default button, and any answer but Yes leaves the row.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar este IVA ?"), QStringLiteral("?"), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!dm.Eliminar(&error)) MsgError(error);
}

TfMantiva22::TfMantiva22(TdmIva& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfMantiva22");
  DbEdIni = Named(new TklDBEdFecha(this), "DbEdIni");
  DbEdFin = Named(new TklDBEdFecha(this), "DbEdFin");
  DbEdIni->SetDataSource(&dm.Ibds);
  DbEdIni->SetDataField("INI");
  DbEdFin->SetDataSource(&dm.Ibds);
  DbEdFin->SetDataField("FIN");
  EdIva = Named(new QSpinBox(this), "EdIva");
  EdIva->setRange(0, 100);
  // EdIva is not bound to the dataset: it takes the row's IVA once here, within 0 to 100, and
  // BbGuardarClick writes it back.
  EdIva->setValue(dm.Ibds.FieldByName("IVA").AsInt());
  auto* form = new QFormLayout;
  // Builds a date editor with an Eliminar fecha button that writes TklFecha::Zero's date straight
  // into the field; field points to a string literal, so the captured pointer stays valid.
  const auto conBorrar = [this](TklDBEdFecha* ed, const char* name, const char* field) {
    auto* row = new QHBoxLayout;
    row->addWidget(ed);
    QPushButton* b = MakePushButton(this, name, QStringLiteral("Eliminar fecha"));
    row->addWidget(b);
    connect(b, &QPushButton::clicked, this, [this, field] {
      Guarded([this, field] { dm_.Ibds.FieldByName(QString::fromLatin1(field)).SetDate(TklFecha::Zero().date()); });
    });
    return row;
  };
  form->addRow(QStringLiteral("Desde"), conBorrar(DbEdIni, "BbBorrarIni", "INI"));
  form->addRow(QStringLiteral("Hasta"), conBorrar(DbEdFin, "BbBorrarFin", "FIN"));
  form->addRow(QStringLiteral("Porcentaje"), EdIva);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {true, true, true});
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir sin guardar"));
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir}));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfMantiva22::BbGuardarClick() {
  // Pending text in the date editors goes to the row first, then the spin box's value, so Guardar
  // sees both. On failure the message shows and the dialog stays open.
  EscribeControles(this);
  dm_.Ibds.FieldByName("IVA").SetInt(EdIva->value());
  QString error;
  if (!dm_.Guardar(&error)) {
    MsgAtencion(error);
    return;
  }
  accept();
}
