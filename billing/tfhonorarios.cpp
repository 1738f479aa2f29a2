/*
 * Edits doctors' fee percentages per service through a paged dialog. The main page shows a grid of
 * services with one percentage column per level: level 1 covers every doctor, level 2 the chosen
 * doctor, and level 3 that doctor with one insurer. vNivel is set by the two combo boxes and
 * decides which columns show, which cell the entry dialog edits and which key Nivel() hands to the
 * data module. The copy and delete pages collect doctors, levels and insurers through
 * PanelNiveles, run the job on the data module and switch to the log page, whose back button
 * returns to the page that started the run. The listing page feeds row tables to the level 1 and
 * level 2 report templates through Informe.
 */
#include "billing/tfhonorarios.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "billing/informe.h"
#include "billing/tdmlistas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfrgridinfo.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkleditnum.h"

namespace {
// Level n's percentage lives in column kColPor1 + n - 1, so levels 1, 2 and 3 are columns 2, 3 and
// 4; columns 0 and 1 hold the service code and description.
constexpr int kColPor1 = 2;  // "% 1"; "% 2" and "% 3" follow

// The stretch goes in first, so the buttons are packed at the right end in the order given.
QHBoxLayout* Barra(std::initializer_list<QPushButton*> botones) {
  auto* bar = new QHBoxLayout;
  bar->addStretch();
  for (QPushButton* b : botones) bar->addWidget(b);
  return bar;
}

// Rebuilds the list with every row unchecked and the id in Qt::UserRole, which Marcados reads
// back. The row whose id equals excepto is left out; the default -1 leaves out nothing unless some
// id is -1.
void CargaLista(TklCheckListBox* l, const IdNombres& filas, int excepto = -1) {
  l->clear();
  for (const auto& [id, nombre] : filas) {
    if (id == excepto) continue;
    auto* it = new QListWidgetItem(nombre, l);
    it->setData(Qt::UserRole, id);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
  }
}

// Returns the id and text of each checked row in list order, or an empty vector when nothing is
// checked, which callers test to ask for a choice.
std::vector<std::pair<int, QString>> Marcados(const TklCheckListBox* l) {
  std::vector<std::pair<int, QString>> out;
  for (int i = 0; i < l->count(); ++i)
    if (l->Checked(i)) out.emplace_back(l->item(i)->data(Qt::UserRole).toInt(), l->item(i)->text());
  return out;
}
}  // namespace

// The caller fills the three labels and the field before exec and reads swGuardado after it, since
// Cancelar and closing the window both reject without setting it.
TfHonorariosIntro::TfHonorariosIntro(QWidget* parent) : QDialog(parent) {
  setObjectName("TfHonorariosIntro");
  setWindowTitle(QStringLiteral("Introduzca el porcentaje de honorarios "));
  LbSer = Named(new QLabel(this), "LbSer");
  LbMed = Named(new QLabel(this), "LbMed");
  LbSeg = Named(new QLabel(this), "LbSeg");
  EdPor = Named(new TklEditNum(this), "EdPor");
  // Whole numbers only, at most four characters.
  EdPor->SetDecimales(0);
  EdPor->setMaxLength(4);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  BbAyuda = MakePushButton(this, "BbAyuda", QStringLiteral("Ayuda"));
  BbGuardar->setDefault(true);
  auto* por = new QHBoxLayout;
  por->addWidget(new QLabel(QStringLiteral("%"), this));
  por->addWidget(EdPor);
  por->addStretch();
  auto* lay = new QVBoxLayout(this);
  for (QLabel* l : {LbSer, LbMed, LbSeg}) lay->addWidget(l);
  lay->addLayout(por);
  lay->addLayout(Barra({BbAyuda, BbGuardar, BbCancelar}));
  connect(BbGuardar, &QPushButton::clicked, this, [this] {
    // Set before accept so the caller can tell Guardar apart from any other way the dialog closes.
    swGuardado = true;
    accept();
  });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
  connect(BbAyuda, &QPushButton::clicked, this, [] {
    MsgInfo(QStringLiteral("Para introducir el porcentaje, sitúese en la linea correspondiente y pulse Enter o haga un "
                           "doble clic sobre esa linea."));
  });
}

// accion starts both check box texts, so one panel class serves the copy page and the delete page.
PanelNiveles::PanelNiveles(const QString& accion, QWidget* parent) : QWidget(parent) {
  CbNivel2 = Named(new QCheckBox(accion + QStringLiteral(" los % de TODOS LOS SEGUROS (nivel 2)"), this), "CbNivel2");
  CbNivel3 = Named(new QCheckBox(accion + QStringLiteral(" los % de seguros concretos (nivel 3)"), this), "CbNivel3");
  RbTodos = Named(new QRadioButton(QStringLiteral("Todos los seguros"), this), "RbTodos");
  RbSeleccionados = Named(new QRadioButton(QStringLiteral("Sólo los seguros seleccionados"), this), "RbSeleccionados");
  RbTodos->setChecked(true);
  ClbSeguros = Named(new TklCheckListBox(this), "ClbSeguros");
  BbTodos = MakePushButton(this, "BbTodos", QStringLiteral("Todos"));
  BbNinguno = MakePushButton(this, "BbNinguno", QStringLiteral("Ninguno"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(CbNivel2);
  lay->addWidget(CbNivel3);
  auto* radios = new QHBoxLayout;
  radios->addSpacing(20);
  radios->addWidget(RbTodos);
  radios->addWidget(RbSeleccionados);
  radios->addStretch();
  lay->addLayout(radios);
  lay->addWidget(ClbSeguros, 1);
  lay->addLayout(Barra({BbTodos, BbNinguno}));
  // Habilita runs on every change of the level 3 box or the radio pair, and once at the end of the
  // constructor, so the insurer list starts disabled.
  connect(CbNivel3, &QCheckBox::toggled, this, [this] { Habilita(); });
  connect(RbSeleccionados, &QRadioButton::toggled, this, [this] { Habilita(); });
  connect(BbTodos, &QPushButton::clicked, ClbSeguros, &TklCheckListBox::CheckAll);
  connect(BbNinguno, &QPushButton::clicked, ClbSeguros, &TklCheckListBox::CheckNone);
  Habilita();
}

// The radio pair is usable only with level 3 ticked; the insurer list and its buttons are usable
// only when level 3 is ticked and "Sólo los seguros seleccionados" is chosen.
void PanelNiveles::Habilita() {
  RbTodos->setEnabled(CbNivel3->isChecked());
  RbSeleccionados->setEnabled(CbNivel3->isChecked());
  const bool lista = CbNivel3->isChecked() && RbSeleccionados->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{ClbSeguros, BbTodos, BbNinguno}) w->setEnabled(lista);
}

void PanelNiveles::CargaSeguros(const IdNombres& seguros) { CargaLista(ClbSeguros, seguros); }

// Answers by the radio button alone, without looking at CbNivel3. With the selected-insurers
// option and nothing ticked it returns an empty vector, not nullopt.
std::optional<std::vector<std::pair<int, QString>>> PanelNiveles::Seguros() const {
  if (RbTodos->isChecked()) return std::nullopt;
  return Marcados(ClbSeguros);
}

// True only when level 3 is asked, specific insurers are chosen and none is ticked; Copiar refuses
// to run in that case.
bool PanelNiveles::SinSegurosMarcados() const {
  return CbNivel3->isChecked() && RbSeleccionados->isChecked() && Marcados(ClbSeguros).empty();
}

TfHonorarios::TfHonorarios(QWidget* parent) : QDialog(parent) {
  setObjectName("TfHonorarios");
  setWindowTitle(QStringLiteral("Mantenimiento de honorarios"));
  resize(760, 560);
  // One entry dialog is kept and reused for every cell; IntroducirPorcentaje refills it each time.
  Intro = new TfHonorariosIntro(this);
  Paginas = Named(new QStackedWidget(this), "Paginas");
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Paginas);

  // Main page
  TsPrincipal = Named(new QWidget(Paginas), "TsPrincipal");
  CbMed = Named(new TklComboBox(TsPrincipal), "CbMed");
  CbSeg = Named(new TklComboBox(TsPrincipal), "CbSeg");
  auto* niveles = new QHBoxLayout;
  niveles->addWidget(new QLabel(QStringLiteral("Nivel"), TsPrincipal));
  for (int i = 0; i < 3; ++i) {
    LbNivel[i] = Named(new QLabel(QString::number(i + 1), TsPrincipal), QStringLiteral("LbNivel%1").arg(i + 1));
    LbNivel[i]->setAlignment(Qt::AlignCenter);
    LbNivel[i]->setFixedSize(24, 20);
    LbNivel[i]->setAutoFillBackground(true);
    niveles->addWidget(LbNivel[i]);
  }
  niveles->addStretch();
  Grid = Named(new QTableWidget(0, 5, TsPrincipal), "Grid");
  Grid->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("% 1"),
                                   QStringLiteral("% 2"), QStringLiteral("% 3")});
  // Cells are never edited in place; percentages change only through the entry dialog or the bulk
  // actions, which also write to the data module.
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->verticalHeader()->hide();
  Grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  Grid->setColumnWidth(0, 90);
  for (int c = kColPor1; c < kColPor1 + 3; ++c) Grid->setColumnWidth(c, 50);
  // Lets eventFilter catch Enter on the grid.
  Grid->installEventFilter(this);
  BbPonerTodos = MakePushButton(TsPrincipal, "BbPonerTodos", QStringLiteral("Poner % a todos"));
  BbCopiar = MakePushButton(TsPrincipal, "BbCopiar", QStringLiteral("Copiar %"));
  BbBorrar = MakePushButton(TsPrincipal, "BbBorrar", QStringLiteral("Borrar %"));
  BbListado = MakePushButton(TsPrincipal, "BbListado", QStringLiteral("Listado"));
  BbAyuda = MakePushButton(TsPrincipal, "BbAyuda", QStringLiteral("Ayuda"));
  BbSalir = MakePushButton(TsPrincipal, "BbSalir", QStringLiteral("Salir"));
  {
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Médico"), CbMed);
    form->addRow(QStringLiteral("Seguro"), CbSeg);
    auto* l = new QVBoxLayout(TsPrincipal);
    l->addLayout(form);
    l->addLayout(niveles);
    l->addWidget(Grid, 1);
    auto* bar = Barra({BbPonerTodos, BbCopiar, BbBorrar, BbListado, BbAyuda, BbSalir});
    l->addLayout(bar);
  }

  // "Copiar %"
  TsCopiar = Named(new QWidget(Paginas), "TsCopiar");
  CbMedOrigen = Named(new TklComboBox(TsCopiar), "CbMedOrigen");
  ClbDestino = Named(new TklCheckListBox(TsCopiar), "ClbDestino");
  Copia = Named(new PanelNiveles(QStringLiteral("Copiar"), TsCopiar), "Copia");
  BbCopiarOk = MakePushButton(TsCopiar, "BbCopiarOk", QStringLiteral("Copiar"));
  BbCopiarAtras = MakePushButton(TsCopiar, "BbCopiarAtras", QStringLiteral("Atrás"));
  {
    auto* l = new QGridLayout(TsCopiar);
    l->addWidget(new QLabel(QStringLiteral("Médico origen"), TsCopiar), 0, 0);
    l->addWidget(CbMedOrigen, 1, 0);
    l->addWidget(new QLabel(QStringLiteral("Médico destino"), TsCopiar), 2, 0);
    l->addWidget(ClbDestino, 3, 0);
    l->addWidget(Copia, 0, 1, 4, 1);
    l->addLayout(Barra({BbCopiarOk, BbCopiarAtras}), 4, 0, 1, 2);
  }

  // "Borrar %"
  TsBorrar = Named(new QWidget(Paginas), "TsBorrar");
  ClbBorrarMed = Named(new TklCheckListBox(TsBorrar), "ClbBorrarMed");
  Borrado = Named(new PanelNiveles(QStringLiteral("Borrar"), TsBorrar), "Borrado");
  BbBorrarOk = MakePushButton(TsBorrar, "BbBorrarOk", QStringLiteral("Borrar"));
  BbBorrarAtras = MakePushButton(TsBorrar, "BbBorrarAtras", QStringLiteral("Atrás"));
  {
    auto* l = new QGridLayout(TsBorrar);
    l->addWidget(new QLabel(QStringLiteral("Médicos"), TsBorrar), 0, 0);
    l->addWidget(ClbBorrarMed, 1, 0);
    l->addWidget(Borrado, 0, 1, 2, 1);
    l->addLayout(Barra({BbBorrarOk, BbBorrarAtras}), 2, 0, 1, 2);
  }

  // The runs' log
  TsLog = Named(new QWidget(Paginas), "TsLog");
  Log = Named(new TfrGridInfo(TsLog), "Log");
  BbLogAtras = MakePushButton(TsLog, "BbLogAtras", QStringLiteral("Atrás"));
  {
    auto* l = new QVBoxLayout(TsLog);
    l->addWidget(Log, 1);
    l->addLayout(Barra({BbLogAtras}));
  }

  // "Listado"
  TsListado = Named(new QWidget(Paginas), "TsListado");
  RbPorCodigo = Named(new QRadioButton(QStringLiteral("código"), TsListado), "RbPorCodigo");
  RbPorNombre = Named(new QRadioButton(QStringLiteral("nombre"), TsListado), "RbPorNombre");
  RbPorCodigo->setChecked(true);
  CbMedListado = Named(new TklComboBox(TsListado), "CbMedListado");
  CbIncluirNivel3 = Named(new QCheckBox(QStringLiteral("Incluir honorarios de seguros concretos (nivel 3)"), TsListado),
                          "CbIncluirNivel3");
  BbVerNivel1 = MakePushButton(TsListado, "BbVerNivel1", QStringLiteral("Ver"));
  BbImprimirNivel1 = MakePushButton(TsListado, "BbImprimirNivel1", QStringLiteral("Imprimir"));
  BbVerNivel2 = MakePushButton(TsListado, "BbVerNivel2", QStringLiteral("Ver"));
  BbImprimirNivel2 = MakePushButton(TsListado, "BbImprimirNivel2", QStringLiteral("Imprimir"));
  BbListadoAtras = MakePushButton(TsListado, "BbListadoAtras", QStringLiteral("Atrás"));
  {
    auto* orden = new QHBoxLayout;
    orden->addWidget(new QLabel(QStringLiteral("Ordenar servicios por"), TsListado));
    orden->addWidget(RbPorCodigo);
    orden->addWidget(RbPorNombre);
    orden->addStretch();
    auto* g1 = new QGroupBox(QStringLiteral("Honorarios de nivel 1 - TODS LOS MEDICOS - TODOS LOS SEGUROS"), TsListado);
    auto* l1 = new QHBoxLayout(g1);
    l1->addStretch();
    l1->addWidget(BbVerNivel1);
    l1->addWidget(BbImprimirNivel1);
    auto* g2 = new QGroupBox(QStringLiteral("Honorarios de médicos (nivel 2)"), TsListado);
    auto* l2 = new QVBoxLayout(g2);
    auto* f2 = new QFormLayout;
    f2->addRow(QStringLiteral("Médico"), CbMedListado);
    l2->addLayout(f2);
    l2->addWidget(CbIncluirNivel3);
    l2->addLayout(Barra({BbVerNivel2, BbImprimirNivel2}));
    auto* l = new QVBoxLayout(TsListado);
    l->addLayout(orden);
    l->addWidget(g1);
    l->addWidget(g2);
    l->addStretch();
    l->addLayout(Barra({BbListadoAtras}));
  }
  // TsPrincipal is added first, so it is the page shown when the dialog opens.
  for (QWidget* p : {TsPrincipal, TsCopiar, TsBorrar, TsLog, TsListado}) Paginas->addWidget(p);

  // The active doctors are kept in medicos_ because the destination and delete lists are rebuilt
  // from them later.
  medicos_ = Listas::MedicosActivos(dm.Ibt);
  CbMed->LoadAll(medicos_, QStringLiteral("TODOS LOS MEDICOS"));
  CbMedOrigen->LoadAll(medicos_, QString());
  // No origin doctor is chosen at first, so ClbDestino stays empty until one is activated.
  CbMedOrigen->setCurrentIndex(-1);
  CbMedListado->LoadAll(medicos_, QStringLiteral("TODOS"));
  const IdNombres seguros = Listas::Seguros(dm.Ibt);
  CbSeg->LoadAll(seguros, QStringLiteral("TODOS LOS SEGUROS"));
  // The insurer box stays disabled until a specific doctor is chosen, so level 3 can only be
  // reached through level 2.
  CbSeg->setEnabled(false);
  Copia->CargaSeguros(seguros);
  Borrado->CargaSeguros(seguros);
  const auto servicios = dm.Servicios();
  // One grid row per service. Each percentage cell is created here, empty, because
  // CargarPorcentajes and IntroducirPorcentaje set text on the existing items without creating
  // them.
  Grid->setRowCount(int(servicios.size()));
  for (int r = 0; r < int(servicios.size()); ++r) {
    Grid->setItem(r, 0, new QTableWidgetItem(servicios[size_t(r)].first));
    Grid->setItem(r, 1, new QTableWidgetItem(servicios[size_t(r)].second));
    for (int c = kColPor1; c < kColPor1 + 3; ++c) {
      auto* it = new QTableWidgetItem;
      it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      Grid->setItem(r, c, it);
    }
  }
  // vNivel is still 1 here, so only level 1 percentages are loaded and the level 2 and 3 columns
  // get hidden.
  CargarPorcentajes();
  MostrarNivel();

  // activated fires only on a user's choice, not on setCurrentIndex, so the reset of CbSeg inside
  // CambiaMedico does not trigger CambiaSeguro.
  connect(CbMed, &QComboBox::activated, this, [this] { Guarded([this] { CambiaMedico(); }); });
  connect(CbSeg, &QComboBox::activated, this, [this] { Guarded([this] { CambiaSeguro(); }); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row) { Guarded([this, row] { IntroducirPorcentaje(row); }); });
  connect(BbPonerTodos, &QPushButton::clicked, this, [this] { Guarded([this] { PonerATodos(); }); });
  connect(BbCopiar, &QPushButton::clicked, this, [this] { MuestraCopiar(); });
  connect(BbBorrar, &QPushButton::clicked, this, [this] { MuestraBorrar(); });
  connect(BbListado, &QPushButton::clicked, this, [this] { Paginas->setCurrentWidget(TsListado); });
  connect(BbAyuda, &QPushButton::clicked, this, [] {
    MsgInfo(QStringLiteral("Para introducir el porcentaje, sitúese en la linea correspondiente y pulse Enter o haga un "
                           "doble clic sobre esa linea."));
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  connect(CbMedOrigen, &QComboBox::activated, this, [this] { CargaDestinos(); });
  connect(BbCopiarOk, &QPushButton::clicked, this, [this] { Guarded([this] { Copiar(); }); });
  connect(BbBorrarOk, &QPushButton::clicked, this, [this] { Guarded([this] { Borrar(); }); });
  // Leaving the copy, delete or listing page goes through Vuelve, which reloads the grid since a
  // run may have changed stored percentages.
  for (QPushButton* b : {BbCopiarAtras, BbBorrarAtras, BbListadoAtras})
    connect(b, &QPushButton::clicked, this, [this] { Guarded([this] { Vuelve(); }); });
  // Returns to the page remembered by EmpiezaProceso, without reloading the grid.
  connect(BbLogAtras, &QPushButton::clicked, this, [this] { Paginas->setCurrentWidget(tsVolver_); });
  connect(BbVerNivel1, &QPushButton::clicked, this,
          [this] { Informe(this, QStringLiteral("Honorarios nivel 1"), true, [this](TklReport& r, QString* e) { return PreparaNivel1(r, e); }); });
  connect(BbImprimirNivel1, &QPushButton::clicked, this,
          [this] { Informe(this, QStringLiteral("Honorarios nivel 1"), false, [this](TklReport& r, QString* e) { return PreparaNivel1(r, e); }); });
  connect(BbVerNivel2, &QPushButton::clicked, this,
          [this] { Informe(this, QStringLiteral("Honorarios nivel 2 y 3"), true, [this](TklReport& r, QString* e) { return PreparaNivel2(r, e); }); });
  connect(BbImprimirNivel2, &QPushButton::clicked, this,
          [this] { Informe(this, QStringLiteral("Honorarios nivel 2 y 3"), false, [this](TklReport& r, QString* e) { return PreparaNivel2(r, e); }); });
}

// Builds the data module's key for the active level. Level 1 leaves both ids at their defaults,
// level 2 sets the doctor, and level 3 sets the doctor and the insurer.
TdmHonorarios::Nivel TfHonorarios::Nivel() const {
  TdmHonorarios::Nivel n;
  if (vNivel >= 2) n.idMed = CbMed->GetKeyInt();
  if (vNivel == 3) n.idSeg = CbSeg->GetKeyInt();
  return n;
}

// Resets the insurer box to its first entry, and the level becomes 2 or 1 by SelectedNoPrimero on
// the doctor box, so a change of doctor never leaves level 3 active.
void TfHonorarios::CambiaMedico() {
  CbSeg->setCurrentIndex(0);
  CbSeg->setEnabled(CbMed->SelectedNoPrimero());
  vNivel = CbMed->SelectedNoPrimero() ? 2 : 1;
  CargarPorcentajes();
  MostrarNivel();
  Grid->setFocus();
}

// Only reachable with a doctor chosen, since CbSeg is otherwise disabled; the level goes to 3 when
// SelectedNoPrimero accepts the insurer and back to 2 otherwise.
void TfHonorarios::CambiaSeguro() {
  vNivel = CbSeg->SelectedNoPrimero() ? 3 : 2;
  CargarPorcentajes();
  MostrarNivel();
  Grid->setFocus();
}

// Queries only the levels up to vNivel; the maps of higher levels stay empty.
void TfHonorarios::CargarPorcentajes() {
  HourGlass hg;
  const int med = CbMed->GetKeyInt();
  std::map<QString, int> niveles[3];
  // Level 1 is read with the key {0, 0}, the same whatever doctor or insurer is chosen.
  niveles[0] = dm.Porcentajes({0, 0});
  if (vNivel >= 2) niveles[1] = dm.Porcentajes({med, 0});
  if (vNivel == 3) niveles[2] = dm.Porcentajes({med, CbSeg->GetKeyInt()});
  for (int r = 0; r < Grid->rowCount(); ++r) {
    const QString codigo = Grid->item(r, 0)->text();
    for (int n = 0; n < 3; ++n) {
      const auto it = niveles[n].find(codigo);
      // A cell gets a value only when its level is at most vNivel and the service has a stored
      // percentage; otherwise it is cleared, so hidden columns keep no values from a previous
      // doctor. Example: at level 2, with 10 stored at level 1 and nothing at level 2, the three
      // columns show "10", empty, empty.
      const int por = n < vNivel && it != niveles[n].end() ? it->second : 0;
      Grid->item(r, kColPor1 + n)->setText(por == 0 ? QString() : QString::number(por));
    }
  }
}

void TfHonorarios::MostrarNivel() {
  for (int i = 0; i < 3; ++i) {
    const bool activo = i + 1 == vNivel;
    LbNivel[i]->setStyleSheet(activo ? QStringLiteral("background-color: blue; color: white;")
                                     : QStringLiteral("background-color: white; color: black;"));
  }
  // Columns above the active level are hidden: level 1 shows only "% 1", and level 3 shows all
  // three.
  Grid->setColumnHidden(kColPor1 + 1, vNivel < 2);
  Grid->setColumnHidden(kColPor1 + 2, vNivel < 3);
  // Moves the cursor to the active level's column on the current row, or to row 0 when no row is
  // current; for level 3 that is column 4.
  Grid->setCurrentCell(std::max(Grid->currentRow(), 0), kColPor1 + vNivel - 1);
}

void TfHonorarios::IntroducirPorcentaje(int row) {
  // currentRow() is -1 when no row is current, and eventFilter passes it straight here.
  if (row < 0 || row >= Grid->rowCount()) return;
  const QString codigo = Grid->item(row, 0)->text();
  // Only the active level's cell is edited; the lower levels stay visible for reference.
  QTableWidgetItem* celda = Grid->item(row, kColPor1 + vNivel - 1);
  Intro->LbSer->setText(QStringLiteral("Servicio : ") + codigo + QStringLiteral(" - ") + Grid->item(row, 1)->text());
  Intro->LbMed->setText(QStringLiteral("Médico : ") + CbMed->currentText());
  Intro->LbSeg->setText(QStringLiteral("Seguro : ") + CbSeg->currentText());
  // An empty cell reads as 0, so the field starts at 0 for services with no percentage.
  Intro->EdPor->SetAsInteger(celda->text().toInt());
  Intro->EdPor->selectAll();
  Intro->EdPor->setFocus();
  // Cleared before each run because the dialog instance is reused and a previous Guardar would
  // otherwise still count.
  Intro->swGuardado = false;
  Intro->exec();
  if (!Intro->swGuardado) return;
  int por = 0;
  QString error;
  // The field is read inside Try, so a failed read comes back as an error message; the && then
  // skips the store.
  bool ok = Try(&error, [&] { por = Intro->EdPor->AsInteger(); });
  ok = ok && dm.PonPorcentaje(Nivel(), codigo, por, &error);
  if (!ok) {
    MsgAtencion(error);
    return;
  }
  // Only this cell is updated, not reloaded from the data module; 0 shows as an empty cell.
  celda->setText(por == 0 ? QString() : QString::number(por));
}

void TfHonorarios::PonerATodos() {
  TfInputbox box(this);
  box.setWindowTitle(QStringLiteral("Poner un % a todos"));
  box.Label1->setText(QStringLiteral("Esta opción le permite introducir un mismo % a todos los servicios y en el nivel "
                                     "activo.\r\nIntroduzca el %"));
  box.SetCharCase(TEditCharCase::Normal);
  if (box.exec() != QDialog::Accepted) return;
  const QString texto = box.Edit1->text();
  bool numero = false;
  // Parsed after trimming spaces; text that is not a whole number is refused, with the text quoted
  // in the message.
  const int por = texto.trimmed().toInt(&numero);
  if (!numero) {
    MsgAtencion(texto + QStringLiteral(" no es un número válido."));
    return;
  }
  // CompruebaPorcentaje returns an empty string when the value is accepted and the message to show
  // otherwise.
  if (const QString r = TdmHonorarios::CompruebaPorcentaje(por); !r.isEmpty()) {
    MsgAtencion(r);
    return;
  }
  // Setting every percentage of the active level to 0 asks first, with No as the default button.
  if (por == 0 &&
      ShowMessage(QStringLiteral("¿ Seguro que quiere poner todos los % a 0 ?"), QString(), MsgIcon::Question, mbYes | mbNo, mbNo) !=
          mbYes)
    return;
  QString error;
  bool ok = false;
  {
    HourGlass hg;
    ok = dm.PonATodos(Nivel(), por, &error);
  }
  if (!ok) MsgError(error);
  // Reloads even after a failure, so the grid shows what the data module holds.
  CargarPorcentajes();
}

// The destination list is not rebuilt here; it keeps its ticks until CbMedOrigen is activated
// again.
void TfHonorarios::MuestraCopiar() {
  Paginas->setCurrentWidget(TsCopiar);
}

void TfHonorarios::CargaDestinos() {
  // The origin doctor is left out of the destinations; with no origin selected, -1 is passed and
  // every doctor is listed.
  CargaLista(ClbDestino, medicos_, CbMedOrigen->Selected() ? CbMedOrigen->GetKeyInt() : -1);
}

// Returns a callback that adds each message of a run to the log grid, with the row kind chosen by
// its mark.
TdmHonorarios::Log TfHonorarios::Registro() {
  return [this](TdmHonorarios::Marca m, const QString& t) {
    switch (m) {
      case TdmHonorarios::Marca::Info: Log->AddInfo(t); break;
      case TdmHonorarios::Marca::Ninguna: Log->AddNone(t); break;
      case TdmHonorarios::Marca::Ok: Log->AddOk(t); break;
      case TdmHonorarios::Marca::Error: Log->AddError(t); break;
    }
  };
}

// Called before each job: it fixes where the log's back button returns, clears the previous run's
// lines and disables that button until the caller enables it after the job.
void TfHonorarios::EmpiezaProceso(QWidget* volver) {
  tsVolver_ = volver;
  Log->Clear();
  BbLogAtras->setEnabled(false);
  Paginas->setCurrentWidget(TsLog);
}

void TfHonorarios::Copiar() {
  // Collects every missing choice before returning, so the user sees all of them in one message.
  QString falta;
  if (!CbMedOrigen->Selected()) falta += QStringLiteral("Seleccione el médico origen.\r\n");
  if (Marcados(ClbDestino).empty()) falta += QStringLiteral("Seleccione algún médico de destino.\r\n");
  if (!Copia->CbNivel2->isChecked() && !Copia->CbNivel3->isChecked())
    falta += QStringLiteral("Seleccione los % que quiere copiar (nivel 2 / nivel 3).\r\n");
  if (Copia->SinSegurosMarcados()) falta += QStringLiteral("Seleccione algún seguro.\r\n");
  if (!falta.isEmpty()) {
    MsgInfo(falta);
    return;
  }
  TdmHonorarios::Copia c;
  c.origen = CbMedOrigen->GetKeyInt();
  c.nombreOrigen = CbMedOrigen->currentText();
  c.destinos = Marcados(ClbDestino);
  c.nivel2 = Copia->CbNivel2->isChecked();
  c.nivel3 = Copia->CbNivel3->isChecked();
  // nullopt means every insurer; Seguros decides by the radio button alone.
  c.seguros = Copia->Seguros();
  EmpiezaProceso(TsCopiar);
  {
    HourGlass hg;
    dm.Copiar(c, Registro(), nullptr);  // a failure is the log's last line
  }
  // Enabled only once the run has returned, letting the user go back to the copy page.
  BbLogAtras->setEnabled(true);
}

void TfHonorarios::MuestraBorrar() {
  // The doctor list is rebuilt with nothing ticked each time the delete page opens, so ticks from
  // an earlier deletion do not carry over.
  CargaLista(ClbBorrarMed, medicos_);
  Paginas->setCurrentWidget(TsBorrar);
}

void TfHonorarios::Borrar() {
  if (ShowMessage(QStringLiteral("Este proceso es irreversible. ¿ Desea continuar ?"), QString(), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  TdmHonorarios::Borrado b;
  b.medicos = Marcados(ClbBorrarMed);
  b.nivel2 = Borrado->CbNivel2->isChecked();
  b.nivel3 = Borrado->CbNivel3->isChecked();
  b.seguros = Borrado->Seguros();
  EmpiezaProceso(TsBorrar);
  {
    HourGlass hg;
    dm.Borrar(b, Registro(), nullptr);
  }
  BbLogAtras->setEnabled(true);
}

// Reloads first because a copy or delete run may have changed stored percentages; MostrarNivel
// then puts the cursor back on the active level's column.
void TfHonorarios::Vuelve() {
  CargarPorcentajes();
  Paginas->setCurrentWidget(TsPrincipal);
  MostrarNivel();
}

// Enter or Return on the grid opens the entry dialog for the current row and is consumed, so the
// table never acts on it; every other event goes on to QDialog.
bool TfHonorarios::eventFilter(QObject* o, QEvent* e) {
  if (o == Grid && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      Guarded([this] { IntroducirPorcentaje(Grid->currentRow()); });
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

namespace {
// Flattens level rows into a string table with the columns the templates read. SEGNOM tells the
// levels apart by idSeg: 0 gives the level 2 label, and any other id gives the insurer's name
// followed by " (nivel 3)".
report::MemTable TablaNiveles(const std::vector<TdmHonorarios::FilaNivel>& filas) {
  report::MemTable t({{QStringLiteral("IDMED")},
                      {QStringLiteral("MEDNOM")},
                      {QStringLiteral("IDSEG")},
                      {QStringLiteral("SEGNOM")},
                      {QStringLiteral("CODIGO")},
                      {QStringLiteral("SERNOM")},
                      {QStringLiteral("PORCEN")}});
  for (const auto& f : filas) {
    const int row = t.Append();
    t.SetValue(row, QStringLiteral("IDMED"), QString::number(f.idMed));
    t.SetValue(row, QStringLiteral("MEDNOM"), f.medico);
    t.SetValue(row, QStringLiteral("IDSEG"), QString::number(f.idSeg));
    t.SetValue(row, QStringLiteral("SEGNOM"), f.idSeg == 0 ? QStringLiteral("TODOS LOS SEGUROS (nivel 2)")
                                                            : f.seguro + QStringLiteral(" (nivel 3)"));
    t.SetValue(row, QStringLiteral("CODIGO"), f.codigo);
    t.SetValue(row, QStringLiteral("SERNOM"), f.servicio);
    t.SetValue(row, QStringLiteral("PORCEN"), QString::number(f.por));
  }
  return t;
}
}  // namespace

bool TfHonorarios::PreparaNivel1(TklReport& r, QString* error) {
  // Rows are fetched before the template is loaded; the flag asks for name order when RbPorNombre
  // is chosen.
  const auto filas = dm.Nivel1(RbPorNombre->isChecked());
  if (!CargaPlantilla(r, QStringLiteral("Honorarios1"), error)) return false;
  const report::MemTable t = TablaNiveles(filas);  // read while preparing
  r.SetDataSet(QStringLiteral("Cds"), t);
  // nomreg is empty when klConfig is null.
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  return r.PrepareReport();
}

bool TfHonorarios::PreparaNivel2(TklReport& r, QString* error) {
  const bool nivel3 = CbIncluirNivel3->isChecked();
  // Passes 0 as the doctor when SelectedNoPrimero rejects the listing's doctor choice; the level 3
  // check box also widens the query.
  const auto filas =
      dm.Niveles23(CbMedListado->SelectedNoPrimero() ? CbMedListado->GetKeyInt() : 0, nivel3, RbPorNombre->isChecked());
  if (!CargaPlantilla(r, QStringLiteral("Honorarios2"), error)) return false;
  const report::MemTable t = TablaNiveles(filas);
  r.SetDataSet(QStringLiteral("Cds"), t);
  r.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  // The title follows the same check box that widened the query, so the heading matches the rows.
  r.SetVariable(QStringLiteral("titulo"), nivel3 ? QStringLiteral("Honorarios de nivel 2 y 3") : QStringLiteral("Honorarios de nivel 2"));
  return r.PrepareReport();
}
