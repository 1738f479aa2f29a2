/*
 * Builds the old-data cleanup dialog as a five-entry tree that selects one of five stacked pages.
 * There is one page per purge kind, built by CreaPagina, followed by a summary page. Each kind's
 * controls are kept in Paginas at index size_t(Tipo). The constructor loads every kind's saved
 * automatic setting through MuestraEstado, which also writes the summary labels, and opens on the
 * summary. "Borrar ahora" confirms and purges immediately. "Guardar" stores the automatic setting
 * and redisplays it.
 */
#include "admin/tflimpieza.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

using limpieza::Tipo;

namespace {
// The tree items are created in this order and SeleccionaNodo uses the same index for the tree and
// the stacked pages, so this order must match the order pages are added; index 4 is the summary.
const char* const kNodos[] = {"Agenda", "Agenda web", "Correo electrónico", "Sms", "Resumen"};
}

TfLimpieza::TfLimpieza(QWidget* parent) : QDialog(parent) {
  HourGlass wait;
  setObjectName("TfLimpieza");
  setWindowTitle(QStringLiteral("Limpieza de datos antiguos"));
  TreeView1 = new QTreeWidget(this);
  TreeView1->setObjectName("TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setRootIsDecorated(false);
  TreeView1->setMaximumWidth(180);
  for (const char* n : kNodos) new QTreeWidgetItem(TreeView1, {QString::fromUtf8(n)});
  int ancho = 0;
  // Minimum width is the widest node text plus both frame borders and 16 pixels, capped at the 180
  // maximum. For example, a widest text of 120 px with a 1 px frame gives 120 + 2 + 16 = 138.
  for (const char* n : kNodos) ancho = std::max(ancho, TreeView1->fontMetrics().horizontalAdvance(QString::fromUtf8(n)));
  TreeView1->setMinimumWidth(std::min(180, ancho + 2 * TreeView1->frameWidth() + 16));
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName("PageControl1");
  // Pages are added in the same order as kNodos, so the tree row index equals the stacked page
  // index.
  PageControl1->addWidget(CreaPagina(Tipo::Agenda, QStringLiteral("Esta opción permite eliminar las citas antiguas de las agendas."),
                                     QStringLiteral("Activar la eliminación automática de las citas con una antigüedad superior a")));
  PageControl1->addWidget(CreaPagina(
      Tipo::Netcita,
      QStringLiteral("Si utiliza la agenda web, el programa guarda un historial de todos los apuntes enviados a la agenda web. "
                     "Desde aquí podrá eliminar ese historial."),
      QStringLiteral("Activar la eliminación automática de los apuntes con una antigüedad superior a")));
  PageControl1->addWidget(
      CreaPagina(Tipo::Emails, QStringLiteral("Esta opción permite eliminar los correos electrónicos antiguos enviados a los pacientes"),
                 QStringLiteral("Activar la eliminación automática de los correos electrónicos con una antigüedad superior a")));
  PageControl1->addWidget(CreaPagina(Tipo::Sms, QStringLiteral("Esta opción permite eliminar los SMS antiguos enviados a los pacientes"),
                                     QStringLiteral("Activar la eliminación automática de los SMS con una antigüedad superior a")));
  auto* resumen = new QWidget(this);
  auto* rl = new QVBoxLayout(resumen);
  const char* const titulos[] = {"  Agenda  ", "  Agenda web  ", "  Correo electrónico  ", "  SMS  "};
  // Fills LbResumen for Paginas[0..3] by position under these titles. Each kind's summary line
  // lands under the right title only when Tipo values run 0 to 3 in the order the pages were
  // added.
  for (int i = 0; i < 4; ++i) {
    auto* g = new QGroupBox(QString::fromUtf8(titulos[i]), resumen);
    auto* gl = new QVBoxLayout(g);
    Paginas[size_t(i)].LbResumen = new QLabel(g);
    Paginas[size_t(i)].LbResumen->setObjectName(QStringLiteral("LbResumen%1").arg(i + 1));
    gl->addWidget(Paginas[size_t(i)].LbResumen);
    rl->addWidget(g);
  }
  rl->addStretch();
  PageControl1->addWidget(resumen);
  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName("StatusBar1");
  connect(TreeView1, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* it) { SeleccionaNodo(TreeView1->indexOfTopLevelItem(it)); });
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(TreeView1);
  top->addWidget(PageControl1, 1);
  lay->addLayout(top, 1);
  lay->addWidget(StatusBar1);
  resize(760, 420);
  // MuestraEstado writes LbEstado and LbResumen together, so it can only run here, after all four
  // pages and the summary labels exist.
  Guarded([this] {
    for (Tipo t : limpieza::kTipos) MuestraEstado(t);
  });
  SeleccionaNodo(4);
}

// Fills the Paginas slot for t and suffixes object names with int(t) + 1; a Tipo of value 2 gives
// CbManual3, ChkAuto3 and so on. The manual combo starts at purge::Def(t).defaultIndex. The
// automatic combo stays on its first item until MuestraEstado sets the saved index.
QWidget* TfLimpieza::CreaPagina(Tipo t, const QString& info, const QString& activar) {
  TPagina& p = Paginas[size_t(t)];
  const int n = int(t) + 1;
  auto* page = new QWidget(this);
  auto* lay = new QVBoxLayout(page);
  auto* panel = new QLabel(info, page);
  panel->setWordWrap(true);
  panel->setAutoFillBackground(true);
  panel->setStyleSheet(QStringLiteral("background-color: #FFFFE1; padding: 8px;"));
  lay->addWidget(panel);
  auto* manual = new QGroupBox(QStringLiteral("Eliminar ahora"), page);
  auto* ml = new QHBoxLayout(manual);
  p.CbManual = new QComboBox(manual);
  p.CbManual->setObjectName(QStringLiteral("CbManual%1").arg(n));
  p.CbManual->addItems(limpieza::Antiguedades(t));
  p.CbManual->setCurrentIndex(purge::Def(t).defaultIndex);
  p.BtBorrar = MakePushButton(manual, QStringLiteral("BtBorrar%1").arg(n).toLatin1().constData(), QStringLiteral("Borrar ahora"));
  // t is captured by value, so each page's buttons act on their own kind.
  connect(p.BtBorrar, &QPushButton::clicked, this, [this, t] { Guarded([this, t] { BorrarAhora(t); }); });
  ml->addWidget(p.CbManual);
  ml->addWidget(p.BtBorrar);
  ml->addStretch();
  lay->addWidget(manual);
  auto* automatico = new QGroupBox(QStringLiteral("Eliminación automática"), page);
  auto* al = new QVBoxLayout(automatico);
  p.ChkAuto = new QCheckBox(activar, automatico);
  p.ChkAuto->setObjectName(QStringLiteral("ChkAuto%1").arg(n));
  p.CbAuto = new QComboBox(automatico);
  p.CbAuto->setObjectName(QStringLiteral("CbAuto%1").arg(n));
  p.CbAuto->addItems(limpieza::Antiguedades(t));
  p.LbEstado = new QLabel(automatico);
  p.LbEstado->setObjectName(QStringLiteral("LbEstado%1").arg(n));
  p.BtGuardar = MakePushButton(automatico, QStringLiteral("BtGuardar%1").arg(n).toLatin1().constData(),
                               QStringLiteral("Guardar esta configuración"));
  connect(p.BtGuardar, &QPushButton::clicked, this, [this, t] { Guarded([this, t] { GuardarConfiguracion(t); }); });
  auto* row = new QHBoxLayout;
  row->addWidget(p.ChkAuto);
  row->addWidget(p.CbAuto);
  row->addStretch();
  al->addLayout(row);
  al->addWidget(p.LbEstado);
  al->addWidget(p.BtGuardar, 0, Qt::AlignLeft);
  lay->addWidget(automatico);
  lay->addStretch();
  return page;
}

// Indices outside 0 to 4 are ignored. The title is "Resumen" for 4, otherwise "Limpieza de " plus
// the node name; index 3 gives "Limpieza de Sms".
void TfLimpieza::SeleccionaNodo(int indice) {
  if (indice < 0 || indice > 4) return;
  setWindowTitle(indice == 4 ? QStringLiteral("Resumen") : QStringLiteral("Limpieza de ") + QString::fromUtf8(kNodos[indice]));
  TreeView1->setCurrentItem(TreeView1->topLevelItem(indice));
  PageControl1->setCurrentIndex(indice);
}

// Reloads the saved state into the check box and combo. The same text goes to the page label and
// the summary label, green when automatic purging is active and red when not.
void TfLimpieza::MuestraEstado(Tipo t) {
  TPagina& p = Paginas[size_t(t)];
  const limpieza::TEstado e = limpieza::LeerEstado(t);
  p.ChkAuto->setChecked(e.activo);
  p.CbAuto->setCurrentIndex(e.indice);
  const QString texto = limpieza::TextoEstado(t, e);
  const QString estilo = e.activo ? QStringLiteral("color: green;") : QStringLiteral("color: red;");
  for (QLabel* l : {p.LbEstado, p.LbResumen}) {
    l->setText(texto);
    l->setStyleSheet(estilo);
  }
}

// The question is the kind's text, the chosen age and " ?", with No as the default. The hourglass
// lives in an inner scope, so the cursor is restored and the status line cleared before the final
// message appears.
void TfLimpieza::BorrarAhora(Tipo t) {
  TPagina& p = Paginas[size_t(t)];
  const limpieza::TDef& d = limpieza::Def(t);
  if (ShowMessage(QString::fromUtf8(d.pregunta) + p.CbManual->currentText() + QStringLiteral(" ?"), QStringLiteral("?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  {
    HourGlass wait;
    StatusBar1->setText(QString::fromUtf8(d.estado));
    limpieza::BorrarAhora(t, p.CbManual->currentIndex(), QDate::currentDate());
    StatusBar1->clear();
  }
  ShowMessage(QString::fromUtf8(d.hecho), QStringLiteral("Info"), MsgIcon::Information);
}

// The controls are reloaded from the stored state whether or not the save succeeded, so after a
// failure they show what is actually stored. The inner scope ends the hourglass before any message
// box.
void TfLimpieza::GuardarConfiguracion(Tipo t) {
  TPagina& p = Paginas[size_t(t)];
  QString error;
  bool ok;
  {
    HourGlass wait;
    ok = limpieza::GuardarEstado(t, p.ChkAuto->isChecked(), p.CbAuto->currentIndex(), &error);
    MuestraEstado(t);
  }
  if (!ok) {
    MsgError(error);
    return;
  }
  ShowMessage(QStringLiteral("Configuración guardada correctamente."), QStringLiteral("Guardar configuración"),
              MsgIcon::Information);
}
