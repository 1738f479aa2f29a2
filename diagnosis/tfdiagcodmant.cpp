/*
 * Builds the coded-diagnoses dialog with two tabs, both made by one lambda, each holding a search
 * bar, level buttons, an icon switch and a tree filled from the data module dm. Llena rebuilds a
 * tree from a Nodo list, and each item keeps its kind and id under kRolEstado and kRolId, which
 * editing, deleting and the icon switch read back. On the personal tab the PnAbajo stack swaps its
 * button bar for one of three editing panels. The New handlers open a blank panel with
 * idModificando 0, Editar fills one from a record, and the Ok handlers save through dm, go back to
 * the buttons and reload the personal tree. Load and search failures are thrown as
 * std::runtime_error from inside Guarded calls.
 */
#include "diagnosis/tfdiagcodmant.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/widgets/tklprogressbar.h"

using namespace diag;

namespace {

const QString kAtencion = QStringLiteral("¡ Atención !");

// Maps a node kind to a standard style icon: closed folder for chapters, open folder for sections,
// detailed view for diagnoses with a value, and the plain file icon for any other kind, including
// kDiagnostico.
QIcon IconoEstado(int estado) {
  // The array is static, so it is built on the first call and needs the application style to exist
  // by then.
  static const QIcon iconos[] = {QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon),
                                 QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon),
                                 QApplication::style()->standardIcon(QStyle::SP_FileIcon),
                                 QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView)};
  switch (estado) {
    case kCapitulo: return iconos[0];
    case kSeccion: return iconos[1];
    case kDiagnosticoValor: return iconos[3];
    default: return iconos[2];
  }
}

// Spin box whose lower bound is min (0 by default) and whose upper bound is 32767; callers can
// widen the range afterwards.
QSpinBox* Numero(QWidget* parent, const char* name, int min = 0) {
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(min, 32767);
  return s;
}

// Moving the mouse into a tree focuses it.
class FocoAlEntrar : public QObject {
 public:
  using QObject::QObject;
  // Returning false lets the Enter event go on to the tree, so focusing it does not swallow the
  // event.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Enter)
      if (auto* w = qobject_cast<QWidget*>(o)) w->setFocus();
    return false;
  }
};

}  // namespace

TfDiagcodMant::TfDiagcodMant(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fDiagcodMant"));
  setWindowTitle(QStringLiteral("Diagnósticos codificados"));
  auto* foco = new FocoAlEntrar(this);

  PcDiag = Named(new QTabWidget(this), "PcDiag");
  // One tab: search bar, level buttons, tree.
  const auto pestana = [&](const char* nombre, const QString& titulo, QChar tipo, QTreeWidget** tv, QLineEdit** ed,
                           QPushButton** buscar, QPushButton** cargar, const QString& textoCargar, QCheckBox** iconos) {
    auto* p = Named(new QWidget, nombre);
    // The suffix gives both tabs different object names, for example "EdBuscarPer" and
    // "EdBuscarCie", and 'P' also picks "BbCargar" over "BbCargarCie".
    const QString suf = tipo == QLatin1Char('P') ? QStringLiteral("Per") : QStringLiteral("Cie");
    *cargar = Named(MakePushButton(p, "", textoCargar), tipo == QLatin1Char('P') ? "BbCargar" : "BbCargarCie");
    *ed = Named(new QLineEdit(p), QStringLiteral("EdBuscar") + suf);
    *buscar = Named(MakePushButton(p, "", QStringLiteral("Buscar")), QStringLiteral("BbBuscar") + suf);
    *tv = Named(new QTreeWidget(p), QStringLiteral("Tv") + suf);
    (*tv)->setHeaderHidden(true);
    (*tv)->installEventFilter(foco);
    *iconos = Named(new QCheckBox(QStringLiteral("Iconos"), p), QStringLiteral("CbIconos") + suf);
    (*iconos)->setChecked(true);
    auto* barra = new QHBoxLayout;
    barra->addWidget(*cargar);
    barra->addWidget(*ed, 1);
    barra->addWidget(*buscar);
    // n numbers the level buttons 0, 1 and 2, and each connection copies its own value, so the
    // third button calls Nivel(arbol, 2).
    int n = 0;
    for (const QString& t : {QStringLiteral("Capítulos"), QStringLiteral("Secciones"), QStringLiteral("Diagnósticos")}) {
      auto* b = Named(MakePushButton(p, "", t), QStringLiteral("BbNivel%1").arg(n) + suf);
      // The tree pointer is copied out of tv because the lambda outlives this call and must not
      // hold the pointer-to-pointer.
      QTreeWidget* arbol = *tv;
      connect(b, &QPushButton::clicked, this, [this, arbol, n] { Nivel(arbol, n); });
      barra->addWidget(b);
      ++n;
    }
    barra->addWidget(*iconos);
    auto* v = new QVBoxLayout(p);
    v->addLayout(barra);
    v->addWidget(*tv, 1);
    PcDiag->addTab(p, titulo);
    // The search button and Return in the box both search the same tab, chosen by the copied tipo.
    connect(*buscar, &QPushButton::clicked, this, [this, tipo] { Guarded([&] { BuscarDiagnosticos(tipo); }); });
    connect(*ed, &QLineEdit::returnPressed, this, [this, tipo] { Guarded([&] { BuscarDiagnosticos(tipo); }); });
    QTreeWidget* arbol = *tv;
    // Toggling the switch walks every item in the tree and sets or clears its icon from the kind
    // stored in kRolEstado, without reloading data.
    connect(*iconos, &QCheckBox::toggled, this, [arbol](bool on) {
      for (QTreeWidgetItemIterator it(arbol); *it; ++it)
        (*it)->setIcon(0, on ? IconoEstado((*it)->data(0, kRolEstado).toInt()) : QIcon());
    });
    return p;
  };
  TsPersonales = pestana("TsPersonales", QStringLiteral("Personales"), QLatin1Char('P'), &TvPer, &EdBuscarPer, &BbBuscarPer,
                         &BbCargar, QStringLiteral("Cargar"), &CbIconosPer);
  TsCie = pestana("TsCie", QStringLiteral("CIE"), QLatin1Char('C'), &TvCie, &EdBuscarCie, &BbBuscarCie, &BbCargarCie,
                  QStringLiteral("Cargar CIE"), &CbIconosCie);

  // Under the personal tree: the button bar or an editing panel.
  PnAbajo = Named(new QStackedWidget(TsPersonales), "PnAbajo");
  PnBotones = Named(new QWidget, "PnBotones");
  BbNuevoCap = MakePushButton(PnBotones, "BbNuevoCap", QStringLiteral("Nuevo Capítulo"));
  BbNuevaSec = MakePushButton(PnBotones, "BbNuevaSec", QStringLiteral("Nueva Sección"));
  BbNuevoDia = MakePushButton(PnBotones, "BbNuevoDia", QStringLiteral("Nuevo Diagnóstico"));
  BbEditar = MakePushButton(PnBotones, "BbEditar", QStringLiteral("Editar"));
  SbBorrar = MakePushButton(PnBotones, "SbBorrar", QStringLiteral("Eliminar"));
  auto* hb = new QHBoxLayout(PnBotones);
  for (QPushButton* b : {BbNuevoCap, BbNuevaSec, BbNuevoDia, BbEditar, SbBorrar}) hb->addWidget(b);
  hb->addStretch(1);
  PnAbajo->addWidget(PnBotones);

  // Builds one editing group box with a form layout, a Guardar button returned through ok, and a
  // Cancelar button named after the box, such as "GbCapCancelar", which goes back to the button
  // bar.
  const auto panel = [&](const char* nombre, QPushButton** ok, const char* okNombre) {
    auto* g = Named(new QGroupBox, nombre);
    auto* f = new QFormLayout(g);
    *ok = MakePushButton(g, okNombre, QStringLiteral("Guardar"));
    auto* cancelar = MakePushButton(g, (QByteArray(nombre) + "Cancelar").constData(), QStringLiteral("Cancelar"));
    connect(cancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
    PnAbajo->addWidget(g);
    // The caller gets the box, then the form layout as first and the cancel button as second, so
    // it can add its own rows and put both buttons on the last one.
    return std::pair(g, std::pair(f, cancelar));
  };
  {
    auto [g, fc] = panel("GbCap", &BbCapOk, "BbCapOk");
    GbCap = g;
    EdCapNum = Numero(g, "EdCapNum");
    EdCapDesc = Named(new QLineEdit(g), "EdCapDesc");
    EdCapDesc->setMaxLength(200);
    ForceEditCase(EdCapDesc, true);
    fc.first->addRow(QStringLiteral("Número"), EdCapNum);
    fc.first->addRow(QStringLiteral("Descripción"), EdCapDesc);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(BbCapOk);
    h->addWidget(fc.second);
    fc.first->addRow(h);
  }
  {
    auto [g, fc] = panel("GbSec", &BbSecOk, "BbSecOk");
    GbSec = g;
    CbSecCap = Named(new QComboBox(g), "CbSecCap");
    EdSecNum = Numero(g, "EdSecNum");
    EdSecDesc = Named(new QLineEdit(g), "EdSecDesc");
    EdSecDesc->setMaxLength(200);
    fc.first->addRow(QStringLiteral("Capítulo"), CbSecCap);
    fc.first->addRow(QStringLiteral("Número"), EdSecNum);
    fc.first->addRow(QStringLiteral("Descripción"), EdSecDesc);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(BbSecOk);
    h->addWidget(fc.second);
    fc.first->addRow(h);
  }
  {
    auto [g, fc] = panel("GbDia", &BbDiaOk, "BbDiaOk");
    GbDia = g;
    CbDiaCap = Named(new QComboBox(g), "CbDiaCap");
    CbDiaSec = Named(new QComboBox(g), "CbDiaSec");
    EdDiaCod = Named(new QLineEdit(g), "EdDiaCod");
    EdDiaCod->setMaxLength(10);
    ForceEditCase(EdDiaCod, true);
    EdDiaDesc = Named(new QLineEdit(g), "EdDiaDesc");
    EdDiaDesc->setMaxLength(200);
    CbDiaValor = Named(new QCheckBox(QStringLiteral("Asociado a un valor numérico / cuantificador"), g), "CbDiaValor");
    // The later setRange calls replace this lower bound, so both limits end up running from
    // -999999 to 999999.
    EdDiaMin = Numero(g, "EdDiaMin", -99999);
    EdDiaMax = Numero(g, "EdDiaMax", -99999);
    EdDiaMin->setRange(-999999, 999999);
    EdDiaMax->setRange(-999999, 999999);
    fc.first->addRow(QStringLiteral("Capítulo"), CbDiaCap);
    fc.first->addRow(QStringLiteral("Sección"), CbDiaSec);
    fc.first->addRow(QStringLiteral("Código"), EdDiaCod);
    fc.first->addRow(QStringLiteral("Descripción"), EdDiaDesc);
    auto* hv = new QHBoxLayout;
    hv->addWidget(CbDiaValor);
    hv->addWidget(new QLabel(QStringLiteral("Mínimo"), g));
    hv->addWidget(EdDiaMin);
    hv->addWidget(new QLabel(QStringLiteral("Máximo"), g));
    hv->addWidget(EdDiaMax);
    fc.first->addRow(hv);
    auto* h = new QHBoxLayout;
    h->addStretch(1);
    h->addWidget(BbDiaOk);
    h->addWidget(fc.second);
    fc.first->addRow(h);
    // Minimum and maximum can only be edited while the value box is ticked.
    connect(CbDiaValor, &QCheckBox::toggled, this, [this](bool on) {
      EdDiaMin->setEnabled(on);
      EdDiaMax->setEnabled(on);
    });
    // activated fires only on a user choice, not on setCurrentIndex, so the section list follows
    // the chapter when the user picks one; Editar has to reload the sections itself.
    connect(CbDiaCap, &QComboBox::activated, this, [this] { Guarded([&] { CargaSeccionesCombo(CbDiaCap->currentData().toInt()); }); });
  }
  // Adds the stack to the vertical layout made for the personal tab, under its tree.
  TsPersonales->layout()->addWidget(PnAbajo);

  StatusBar = Named(new QStatusBar(this), "StatusBar");
  LbStatus = Named(new QLabel(StatusBar), "LbStatus");
  PbCie = Named(new TklProgressBar(StatusBar), "PbCie");
  PbCie->setMaximumWidth(400);
  PbCie->setValue(0);
  StatusBar->addWidget(LbStatus, 1);
  StatusBar->addPermanentWidget(PbCie);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PcDiag, 1);
  lay->addWidget(StatusBar);
  ResizeWithinScreen(this, QSize(900, 620));
  RestauraPosicion(this);

  connect(BbCargar, &QPushButton::clicked, this, [this] { Guarded([&] { CargaPersonales(); }); });
  connect(BbCargarCie, &QPushButton::clicked, this, [this] { Guarded([&] { acCargarCieExecute(); }); });
  connect(BbNuevoCap, &QPushButton::clicked, this, [this] { NuevoCapitulo(); });
  connect(BbNuevaSec, &QPushButton::clicked, this, [this] { Guarded([&] { NuevaSeccion(); }); });
  connect(BbNuevoDia, &QPushButton::clicked, this, [this] { Guarded([&] { NuevoDiagnostico(); }); });
  connect(BbEditar, &QPushButton::clicked, this, [this] { Guarded([&] { Editar(); }); });
  // Double-clicking edits only diagnoses; chapters and sections keep the tree's own double-click
  // behaviour.
  connect(TvPer, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* i) {
    const int e = i->data(0, kRolEstado).toInt();
    if (e == kDiagnostico || e == kDiagnosticoValor) Guarded([&] { Editar(); });
  });
  connect(SbBorrar, &QPushButton::clicked, this, [this] { Guarded([&] { SbBorrarClick(); }); });
  connect(BbCapOk, &QPushButton::clicked, this, [this] { Guarded([&] { BbCapOkClick(); }); });
  connect(BbSecOk, &QPushButton::clicked, this, [this] { Guarded([&] { BbSecOkClick(); }); });
  connect(BbDiaOk, &QPushButton::clicked, this, [this] { Guarded([&] { BbDiaOkClick(); }); });

  // Nothing is loaded until the user asks.
  Guarded([&] { PcDiag->setTabVisible(1, dm.HayCie()); });
  // The CIE tab is shown only when dm.HayCie() returns true.
  PcDiag->setCurrentIndex(0);
}

TfDiagcodMant::~TfDiagcodMant() = default;

// repaint draws the label at once, because callers go on with long work before control returns to
// the event loop.
void TfDiagcodMant::Status(const QString& texto) {
  LbStatus->setText(texto);
  LbStatus->repaint();
}

// Updates are turned off while the tree is cleared and rebuilt, so it is not redrawn for each
// item. The recursive filler is a std::function because a lambda cannot call itself by name.
// Chapters are drawn dark green and underlined, sections blue.
void TfDiagcodMant::Llena(QTreeWidget* tv, const std::vector<Nodo>& arbol, bool iconos) {
  tv->setUpdatesEnabled(false);
  tv->clear();
  QFont capFont = tv->font();
  capFont.setUnderline(true);
  std::function<void(QTreeWidgetItem*, const Nodo&)> pon = [&](QTreeWidgetItem* it, const Nodo& n) {
    it->setText(0, n.texto);
    it->setData(0, kRolEstado, n.estado);
    it->setData(0, kRolId, n.id);
    if (iconos) it->setIcon(0, IconoEstado(n.estado));
    if (n.estado == kCapitulo) {
      it->setForeground(0, Qt::darkGreen);
      it->setFont(0, capFont);
    } else if (n.estado == kSeccion) {
      it->setForeground(0, Qt::blue);
    }
    for (const Nodo& h : n.hijos) pon(new QTreeWidgetItem(it), h);
  };
  for (const Nodo& n : arbol) pon(new QTreeWidgetItem(tv), n);
  tv->setUpdatesEnabled(true);
}

// A failed load becomes an exception carrying dm's message. Otherwise the first chapter is
// selected and scrolled into view.
void TfDiagcodMant::CargaPersonales() {
  HourGlass hg;
  std::vector<Nodo> arbol;
  QString error;
  if (!dm.CargaPersonales(&arbol, &error)) throw std::runtime_error(error.toStdString());
  Llena(TvPer, arbol, CbIconosPer->isChecked());
  if (TvPer->topLevelItemCount() > 0) {
    TvPer->setCurrentItem(TvPer->topLevelItem(0));
    TvPer->scrollToItem(TvPer->topLevelItem(0));
  }
}

// The button stays disabled while the catalogue loads, so the load cannot be started twice.
void TfDiagcodMant::acCargarCieExecute() {
  HourGlass hg;
  BbCargarCie->setEnabled(false);
  Status(QStringLiteral("Cargando CIE ..."));
  // The maximum is at least 1, so a count of 0 still gives the progress bar a valid range.
  PbCie->setMaximum(std::max(1, dm.TotalCie()));
  PbCie->setValue(0);
  PbCie->Start();
  std::vector<Nodo> arbol;
  QString error;
  int n = 0;
  // The callback runs once per loaded item. Every 250th call moves the bar (to 250, 500, ...) and
  // handles pending events other than user input, so the window repaints but accepts no clicks or
  // keys meanwhile.
  const bool ok = dm.CargaCie(&arbol, [&] {
    if (++n % 250 == 0) {
      PbCie->setValue(n);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  }, &error);
  if (ok) Llena(TvCie, arbol, CbIconosCie->isChecked());
  // Status, bar and button are reset before the exception on failure, so a failed load does not
  // leave the button disabled.
  Status({});
  PbCie->setValue(0);
  BbCargarCie->setEnabled(true);
  TvCie->setFocus();
  if (!ok) throw std::runtime_error(error.toStdString());
}

void TfDiagcodMant::BuscarDiagnosticos(QChar tipo) {
  const bool cie = tipo == QLatin1Char('C');
  QLineEdit* ed = cie ? EdBuscarCie : EdBuscarPer;
  QTreeWidget* tv = cie ? TvCie : TvPer;
  // An empty or blank search does nothing and leaves the tree as it was. The untrimmed text is
  // what goes to dm.Busca.
  if (ed->text().trimmed().isEmpty()) return;
  HourGlass hg;
  Status(QStringLiteral("Buscando diagnósticos ..."));
  std::vector<Nodo> arbol;
  int n = 0;
  QString error;
  // n receives the number of matches from dm. It is shown in the status line, while the tree is
  // expanded to show every hit.
  if (!dm.Busca(tipo, ed->text(), &arbol, &n, &error)) {
    Status({});
    throw std::runtime_error(error.toStdString());
  }
  Llena(tv, arbol, (cie ? CbIconosCie : CbIconosPer)->isChecked());
  tv->expandAll();
  if (tv->topLevelItemCount() > 0) tv->setCurrentItem(tv->topLevelItem(0));
  Status(QStringLiteral("Encontrados %1 diagnósticos.").arg(n));
}

// Level 0 collapses everything, 1 collapses and then opens only the chapters so their sections
// show, and 2 expands all. An empty tree is left untouched.
void TfDiagcodMant::Nivel(QTreeWidget* tv, int nivel) {
  if (tv->topLevelItemCount() == 0) return;
  tv->setUpdatesEnabled(false);
  if (nivel == 2) {
    tv->expandAll();
  } else {
    tv->collapseAll();
    if (nivel == 1)
      for (int i = 0; i < tv->topLevelItemCount(); ++i) tv->topLevelItem(i)->setExpanded(true);
  }
  tv->setUpdatesEnabled(true);
  tv->setCurrentItem(tv->topLevelItem(0));
  tv->scrollToTop();
  // Only the personal tree takes focus here.
  if (tv == TvPer) tv->setFocus();
}

// Edit and delete act only on the personal tree's current item.
QTreeWidgetItem* TfDiagcodMant::Seleccion() const { return TvPer->currentItem(); }

// Items read as "number description" and carry the chapter number as data. Index -1 leaves nothing
// chosen, so a save without a choice sends chapter 0.
void TfDiagcodMant::CargaCapitulosCombo(QComboBox* cb) {
  cb->clear();
  for (const Capitulo& c : dm.CapitulosPersonales()) cb->addItem(QStringLiteral("%1 %2").arg(c.capitulo).arg(c.desc), c.capitulo);
  cb->setCurrentIndex(-1);
}

void TfDiagcodMant::CargaSeccionesCombo(int capitulo) {
  CbDiaSec->clear();
  // Sections read as "number. description", for example "2. text", and carry the section number as
  // data.
  for (const Seccion& s : dm.SeccionesDe(capitulo)) CbDiaSec->addItem(QStringLiteral("%1. %2").arg(s.seccion).arg(s.desc), s.seccion);
  CbDiaSec->setCurrentIndex(-1);
}

void TfDiagcodMant::NuevoCapitulo() {
  // idModificando 0 marks a new record, and the Ok handler then passes no read copy to dm.
  idModificando = 0;
  capLeido_ = {};
  GbCap->setTitle(QStringLiteral(" Nuevo capítulo "));
  EdCapNum->setValue(0);
  EdCapDesc->clear();
  PnAbajo->setCurrentWidget(GbCap);
  EdCapNum->setFocus();
}

void TfDiagcodMant::NuevaSeccion() {
  idModificando = 0;
  secLeida_ = {};
  GbSec->setTitle(QStringLiteral(" Nueva sección "));
  CargaCapitulosCombo(CbSecCap);
  EdSecNum->setValue(0);
  EdSecDesc->clear();
  PnAbajo->setCurrentWidget(GbSec);
  CbSecCap->setFocus();
}

void TfDiagcodMant::NuevoDiagnostico() {
  idModificando = 0;
  diaLeido_ = {};
  GbDia->setTitle(QStringLiteral(" Nuevo diagnóstico "));
  CargaCapitulosCombo(CbDiaCap);
  CbDiaSec->clear();
  EdDiaCod->clear();
  EdDiaDesc->clear();
  CbDiaValor->setChecked(false);
  EdDiaMin->setEnabled(false);
  EdDiaMax->setEnabled(false);
  EdDiaMin->setValue(0);
  EdDiaMax->setValue(0);
  PnAbajo->setCurrentWidget(GbDia);
  CbDiaCap->setFocus();
}

// The switch uses the kind stored on the selected item, and every kind other than chapter or
// section is handled as a diagnosis. A record that cannot be read shows an error and leaves the
// panel as it was.
void TfDiagcodMant::Editar() {
  QTreeWidgetItem* it = Seleccion();
  if (!it) return MsgInfo(QStringLiteral("Seleccione un elemento"));
  const int id = it->data(0, kRolId).toInt();
  switch (it->data(0, kRolEstado).toInt()) {
    case kCapitulo:
      if (!dm.LeeCapitulo(id, &capLeido_))
        return ShowMessage(QStringLiteral("No se encuentra el capítulo."), QStringLiteral("¡ Atención !"), MsgIcon::Error), void();
      // NuevoCapitulo clears capLeido_ and idModificando, so the id is set afterwards and the
      // chapter is read again to refill the copy that BbCapOkClick passes to dm.
      NuevoCapitulo();
      idModificando = id;
      dm.LeeCapitulo(id, &capLeido_);
      GbCap->setTitle(QStringLiteral(" Modificando capítulo "));
      EdCapNum->setValue(capLeido_.capitulo);
      EdCapDesc->setText(capLeido_.desc);
      break;
    case kSeccion:
      if (!dm.LeeSeccion(id, &secLeida_))
        return ShowMessage(QStringLiteral("No se encuentra la sección."), QStringLiteral("¡ Atención !"), MsgIcon::Error), void();
      {
        // The record read is kept aside because NuevaSeccion clears secLeida_ and reloads the
        // chapter combo that is then set from it.
        const Seccion s = secLeida_;
        NuevaSeccion();
        secLeida_ = s;
      }
      idModificando = id;
      GbSec->setTitle(QStringLiteral(" Modificando sección "));
      CbSecCap->setCurrentIndex(CbSecCap->findData(secLeida_.capitulo));
      EdSecNum->setValue(secLeida_.seccion);
      EdSecDesc->setText(secLeida_.desc);
      break;
    default: {
      Diagnostico d;
      // Read into a local copy, because NuevoDiagnostico clears diaLeido_.
      if (!dm.LeeDiagnostico(id, &d))
        return ShowMessage(QStringLiteral("No se encuentra el diagnóstico."), QStringLiteral("¡ Atención !"), MsgIcon::Error),
               void();
      NuevoDiagnostico();
      diaLeido_ = d;
      idModificando = id;
      GbDia->setTitle(QStringLiteral(" Modificando diagnóstico "));
      CbDiaCap->setCurrentIndex(CbDiaCap->findData(d.capitulo));
      // The sections are loaded here because setting the chapter combo from code does not fire
      // activated.
      CargaSeccionesCombo(d.capitulo);
      CbDiaSec->setCurrentIndex(CbDiaSec->findData(d.seccion));
      EdDiaCod->setText(d.codigo);
      EdDiaDesc->setText(d.desc);
      CbDiaValor->setChecked(d.conValor);
      EdDiaMin->setEnabled(d.conValor);
      EdDiaMax->setEnabled(d.conValor);
      EdDiaMin->setValue(d.minimo);
      EdDiaMax->setValue(d.maximo);
    }
  }
}

// A notice takes precedence over an error: with aviso set, it is shown as a warning or as info
// depending on atencion, and error is not shown. The result is still r.ok, so a notice with ok
// true lets the save continue.
bool TfDiagcodMant::Muestra(const Resultado& r) {
  if (!r.aviso.isEmpty()) {
    if (r.atencion) MsgAtencion(r.aviso);
    else MsgInfo(r.aviso);
  } else if (!r.ok) {
    MsgError(r.error);
  }
  return r.ok;
}

void TfDiagcodMant::BbCapOkClick() {
  HourGlass hg;
  const Capitulo c{idModificando, EdCapNum->value(), EdCapDesc->text()};
  // When the save fails the panel stays open with its values so they can be corrected. On success
  // the button bar returns and the tree is reloaded.
  if (!Muestra(dm.GuardaCapitulo(c, idModificando ? &capLeido_ : nullptr))) return;
  PnAbajo->setCurrentWidget(PnBotones);
  CargaPersonales();
}

void TfDiagcodMant::BbSecOkClick() {
  HourGlass hg;
  // With no chapter chosen the section is sent with chapter 0.
  const Seccion s{idModificando, CbSecCap->currentIndex() < 0 ? 0 : CbSecCap->currentData().toInt(), EdSecNum->value(),
                  EdSecDesc->text()};
  if (!Muestra(dm.GuardaSeccion(s, idModificando ? &secLeida_ : nullptr))) return;
  PnAbajo->setCurrentWidget(PnBotones);
  CargaPersonales();
}

void TfDiagcodMant::BbDiaOkClick() {
  HourGlass hg;
  Diagnostico d;
  d.id = idModificando;
  // An unchosen chapter or section is sent as 0. Minimum and maximum are read even when the value
  // box is unticked.
  d.capitulo = CbDiaCap->currentIndex() < 0 ? 0 : CbDiaCap->currentData().toInt();
  d.seccion = CbDiaSec->currentIndex() < 0 ? 0 : CbDiaSec->currentData().toInt();
  d.codigo = EdDiaCod->text();
  d.desc = EdDiaDesc->text();
  d.conValor = CbDiaValor->isChecked();
  d.minimo = EdDiaMin->value();
  d.maximo = EdDiaMax->value();
  if (!Muestra(dm.GuardaDiagnostico(d, idModificando ? &diaLeido_ : nullptr))) return;
  PnAbajo->setCurrentWidget(PnBotones);
  CargaPersonales();
}

void TfDiagcodMant::Cancelar() { PnAbajo->setCurrentWidget(PnBotones); }

// Each kind first reads its record and counts the visit diagnoses that deletion would also remove.
// It asks once, and asks a second time titled "Ultima oportunidad" when that count is above zero.
// Both questions default to No.
void TfDiagcodMant::SbBorrarClick() {
  QTreeWidgetItem* it = Seleccion();
  if (!it) return MsgInfo(QStringLiteral("Seleccione el capítulo, sección o diagnóstico que quiere eliminar."));
  const int id = it->data(0, kRolId).toInt();
  const auto pregunta = [](const QString& texto, const QString& titulo) {
    return ShowMessage(texto, titulo, MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes;
  };
  const QString ultima = QStringLiteral("Ultima oportunidad");
  QString error;
  bool hecho = false;
  switch (it->data(0, kRolEstado).toInt()) {
    case kCapitulo: {
      Capitulo c;
      // When the record can no longer be read, the tree is reloaded instead of asking anything.
      if (!dm.LeeCapitulo(id, &c)) return CargaPersonales();
      const int n = dm.CuentaPaxCapitulo(c.capitulo);
      const QString texto =
          QStringLiteral("Hay %1 diagnósticos introducidos en visitas que corresponden a este capítulo.\n\n"
                         "Si elimina este capítulo se eliminarán también :\n\n"
                         "- todas las secciones que pertenecen a este capítulo\n"
                         "- todos los diagnósticos que pertenecen a este capítulo\n"
                         "- todos los diagnósticos introducidos en visitas que pertenecen a este capítulo (%1)\n\n"
                         "¡ Este proceso es irreversible !\n\n"
                         "¿ Seguro que quiere eliminar el capítulo \"%2\" ?")
              .arg(n)
              .arg(c.desc);
      if (!pregunta(texto, QStringLiteral("¿?"))) return;
      if (n >= 1 && !pregunta(QStringLiteral("¿ Seguro que quiere eliminar este capítulo ?"), ultima)) return;
      HourGlass hg;
      hecho = dm.BorraCapitulo(c, &error);
      break;
    }
    case kSeccion: {
      Seccion s;
      if (!dm.LeeSeccion(id, &s)) return CargaPersonales();
      const int n = dm.CuentaPaxSeccion(s.capitulo, s.seccion);
      const QString texto =
          QStringLiteral("Hay %1 diagnósticos introducidos en visitas que corresponden a esta sección.\n\n"
                         "Si elimina esta sección se eliminarán también :\n\n"
                         "- todos los diagnósticos que pertenecen a esta sección\n"
                         "- todos los diagnósticos introducidos en visitas que pertenecen a esta sección (%1)\n\n"
                         "¡ Este proceso es irreversible !\n\n"
                         "¿ Seguro que quiere eliminar la sección \"%2\" ?")
              .arg(n)
              .arg(s.desc);
      if (!pregunta(texto, QStringLiteral("¿?"))) return;
      if (n > 0 && !pregunta(QStringLiteral("¿ Seguro que quiere eliminar esta sección ?"), ultima)) return;
      HourGlass hg;
      hecho = dm.BorraSeccion(s, &error);
      break;
    }
    default: {
      Diagnostico d;
      if (!dm.LeeDiagnostico(id, &d)) return CargaPersonales();
      const int n = dm.CuentaPaxCodigo(d.codigo);
      // With a count of 0 the text only says the code is in no visit. Otherwise it gives the
      // count, for example 3 times, and warns that those visit entries go too.
      QString texto = n == 0 ? QStringLiteral("Este diagnósticos no está introducido en ninguna visita de pacientes.\n\n")
                             : QStringLiteral("Este diagnósticos está introducido %1 veces en visitas de pacientes.\n\n"
                                              "Si elimina este diagnóstico se eliminarán también todos esos diagnósticos "
                                              "introducidos en esas visitas.\n\n"
                                              "¡ Este proceso es irreversible !\n\n")
                                   .arg(n);
      texto += QStringLiteral("¿ Seguro que quiere eliminar el diagnóstico \"%1\" ?").arg(d.desc);
      if (!pregunta(texto, QStringLiteral("¿?"))) return;
      if (n > 0 && !pregunta(QStringLiteral("¿ Seguro que quiere eliminar este diagnóstico ?"), ultima)) return;
      HourGlass hg;
      hecho = dm.BorraDiagnostico(d, &error);
    }
  }
  // The tree is reloaded after any attempt, failed or not, so it shows what is left in the data.
  if (!hecho) ShowMessage(QStringLiteral("Ha ocurrido un error.\n\n") + error, QStringLiteral("Error"), MsgIcon::Error);
  CargaPersonales();
}

// Saves the window position on every way the dialog closes, then closes it.
void TfDiagcodMant::done(int r) {
  GuardaPosicion(this);
  QDialog::done(r);
}
