/*
 * A two-tab dialog for keeping the diagnosis catalogue: one tab shows the codes that match the
 * search text in a read-only table, and the other shows chapters as top-level tree items with
 * their sections beneath them. Each table row and tree item carries the data its edit needs.
 * CodigoActual reads a record back from the cell texts and the code's id, and GrupoActual reads
 * one from four item roles. Add and edit actions prepare a record and pass it through the
 * FormCodigo or FormGrupo callables. They loop until the cie save succeeds or the form is
 * cancelled, and then reload the list. Muestra turns each cie::Resultado into a message box and
 * tells the caller whether it succeeded.
 */
#include "visit/tfdiagcodmant.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/texthelpers.h"

namespace {

// Column indexes in header-label order. cTotal is the column count (8) and sizes both the table
// and the text array in BuscaCodigos, so a new column must go before it and also get a header
// label.
enum ColCodigo { cCodigo, cDesc, cCap, cSec, cTipo, cValor, cMin, cMax, cTotal };
// Groups use this role and the next three (kRolId+1..+3 for capitulo, seccion, desc). PonGrupo and
// GrupoActual must keep the same offsets.
constexpr int kRolId = Qt::UserRole + 1;
constexpr int kMaxFilas = 2000;  // codes listed at once; the words narrow it

// Stores the whole group in the item, so GrupoActual can rebuild it later without a query.
void PonGrupo(QTreeWidgetItem* i, const cie::Grupo& g) {
  i->setData(0, kRolId, g.id);
  i->setData(0, kRolId + 1, g.capitulo);
  i->setData(0, kRolId + 2, g.seccion);
  i->setData(0, kRolId + 3, g.desc);
}

QPushButton* Boton(QWidget* parent, const char* name, const QString& text) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// The range is set before the value, so the value is clamped into the wanted range. Setting the
// value first against the spin box's default 0..99 range would turn 150 into 99.
QSpinBox* Numero(QWidget* parent, int min, int max, int value) {
  auto* s = new QSpinBox(parent);
  s->setRange(min, max);
  s->setValue(value);
  return s;
}

// Adds "Guardar" and "Cancelar" under the form and runs it; true when saved.
bool Ejecuta(QDialog& d, QFormLayout* f) {
  // The button box is a child of d, so it goes away with the stack-allocated dialog.
  auto* bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  bb->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Guardar"));
  bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  f->addRow(bb);
  QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(bb, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  return d.exec() == QDialog::Accepted;
}

}  // namespace

TfDiagcodMant::TfDiagcodMant(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fDiagcodMant"));
  setWindowTitle(QStringLiteral("Diagnósticos codificados"));
  // Every add and edit path calls through these public callables, which can be reassigned after
  // construction. By default they open the built-in forms below.
  FormCodigo = [this](cie::Codigo& c) { return EditaFormCodigo(c); };
  FormGrupo = [this](cie::Grupo& g) { return EditaFormGrupo(g); };

  PcMant = new QTabWidget(this);
  PcMant->setObjectName(QStringLiteral("PcMant"));
  auto* pDia = new QWidget;
  EdBuscar = new QLineEdit(pDia);
  EdBuscar->setObjectName(QStringLiteral("EdBuscar"));
  EdBuscar->setPlaceholderText(QStringLiteral("Palabras o código"));
  auto* bBuscar = Boton(pDia, "BbBuscar", QStringLiteral("Buscar"));
  TwCodigos = new QTableWidget(0, cTotal, pDia);
  TwCodigos->setObjectName(QStringLiteral("TwCodigos"));
  TwCodigos->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Descripción"), QStringLiteral("Cap."),
                                        QStringLiteral("Sec."), QStringLiteral("Tipo"), QStringLiteral("Valor"),
                                        QStringLiteral("Mín."), QStringLiteral("Máx.")});
  TwCodigos->verticalHeader()->hide();
  // Cells are not edited in place. CodigoActual rebuilds the record from the cell texts, so every
  // change has to go through FormCodigo.
  TwCodigos->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TwCodigos->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Single selection, because CodigoActual and the edit actions work on currentRow only.
  TwCodigos->setSelectionMode(QAbstractItemView::SingleSelection);
  TwCodigos->horizontalHeader()->setSectionResizeMode(cDesc, QHeaderView::Stretch);
  BbNuevo = Boton(pDia, "BbNuevo", QStringLiteral("Nuevo"));
  BbEditar = Boton(pDia, "BbEditar", QStringLiteral("Editar"));
  BbEliminar = Boton(pDia, "BbEliminar", QStringLiteral("Eliminar"));
  auto* hb = new QHBoxLayout;
  hb->addWidget(EdBuscar, 1);
  hb->addWidget(bBuscar);
  auto* hd = new QHBoxLayout;
  hd->addWidget(BbNuevo);
  hd->addWidget(BbEditar);
  hd->addWidget(BbEliminar);
  hd->addStretch(1);
  auto* vd = new QVBoxLayout(pDia);
  vd->addLayout(hb);
  vd->addWidget(TwCodigos, 1);
  vd->addLayout(hd);
  PcMant->addTab(pDia, QStringLiteral("Diagnósticos"));

  auto* pGru = new QWidget;
  TvGrupos = new QTreeWidget(pGru);
  TvGrupos->setObjectName(QStringLiteral("TvGrupos"));
  TvGrupos->setHeaderHidden(true);
  BbNuevoCap = Boton(pGru, "BbNuevoCap", QStringLiteral("Nuevo capítulo"));
  BbNuevaSec = Boton(pGru, "BbNuevaSec", QStringLiteral("Nueva sección"));
  BbEditarGrupo = Boton(pGru, "BbEditarGrupo", QStringLiteral("Editar"));
  BbEliminarGrupo = Boton(pGru, "BbEliminarGrupo", QStringLiteral("Eliminar"));
  auto* hg = new QHBoxLayout;
  for (QPushButton* b : {BbNuevoCap, BbNuevaSec, BbEditarGrupo, BbEliminarGrupo}) hg->addWidget(b);
  hg->addStretch(1);
  auto* vg = new QVBoxLayout(pGru);
  vg->addWidget(TvGrupos, 1);
  vg->addLayout(hg);
  PcMant->addTab(pGru, QStringLiteral("Capítulos y secciones"));

  BbSalir = Boton(this, "BbSalir", QStringLiteral("Salir"));
  auto* hs = new QHBoxLayout;
  hs->addStretch(1);
  hs->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PcMant, 1);
  lay->addLayout(hs);
  resize(860, 560);

  connect(bBuscar, &QPushButton::clicked, this, [this] { BuscaCodigos(); });
  connect(EdBuscar, &QLineEdit::returnPressed, this, [this] { BuscaCodigos(); });
  connect(BbNuevo, &QPushButton::clicked, this, [this] { NuevoCodigo(); });
  connect(BbEditar, &QPushButton::clicked, this, [this] { EditaCodigo(); });
  connect(TwCodigos, &QTableWidget::cellDoubleClicked, this, [this] { EditaCodigo(); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { EliminaCodigo(); });
  connect(BbNuevoCap, &QPushButton::clicked, this, [this] { NuevoCapitulo(); });
  connect(BbNuevaSec, &QPushButton::clicked, this, [this] { NuevaSeccion(); });
  connect(BbEditarGrupo, &QPushButton::clicked, this, [this] { EditaGrupo(); });
  connect(TvGrupos, &QTreeWidget::itemDoubleClicked, this, [this] { EditaGrupo(); });
  connect(BbEliminarGrupo, &QPushButton::clicked, this, [this] { EliminaGrupo(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // Initial fill: with EdBuscar empty, at most kMaxFilas codes are listed.
  BuscaCodigos();
  CargaGrupos();
}

// An aviso takes precedence, and in that case the error text is not shown even when ok is false.
// The return value is r.ok either way. For example, ok=false with an aviso shows an info box and
// returns false, so the calling loop reopens the form.
bool TfDiagcodMant::Muestra(const cie::Resultado& r) {
  if (!r.aviso.isEmpty()) MsgInfo(r.aviso);
  else if (!r.ok) MsgError(r.error);
  return r.ok;
}

void TfDiagcodMant::BuscaCodigos() {
  // The table is cleared before the search, so a search that produces nothing leaves an empty
  // table, never the previous rows.
  TwCodigos->setRowCount(0);
  Guarded([this] {
    int fila = 0;
    for (const cie::Codigo& c : cie::BuscaCodigos(EdBuscar->text(), kMaxFilas)) {
      TwCodigos->insertRow(fila);
      // Texts are in column order. The three value columns stay empty for a code without a value,
      // and CodigoActual reads conValor back from that emptiness.
      const QString textos[cTotal] = {c.codigo,
                                      c.desc,
                                      QString::number(c.capitulo),
                                      QString::number(c.seccion),
                                      c.tipo,
                                      c.conValor ? QStringLiteral("Sí") : QString(),
                                      c.conValor ? QString::number(c.minimo) : QString(),
                                      c.conValor ? QString::number(c.maximo) : QString()};
      for (int k = 0; k < cTotal; ++k) TwCodigos->setItem(fila, k, new QTableWidgetItem(textos[k]));
      // Only the code column's item holds the database id.
      TwCodigos->item(fila, cCodigo)->setData(kRolId, c.id);
      ++fila;
    }
  });
  // Selecting the first row gives Editar and Eliminar a current row straight after each search.
  if (TwCodigos->rowCount() > 0) TwCodigos->selectRow(0);
}

// Two passes: chapters first, indexed by chapter number, then each section goes under its
// chapter's item. A section whose chapter was not listed is skipped. If two chapters share a
// number, sections go under the later one.
void TfDiagcodMant::CargaGrupos() {
  TvGrupos->clear();
  Guarded([this] {
    std::map<int, QTreeWidgetItem*> caps;
    for (const cie::Grupo& g : cie::Capitulos()) {
      auto* i = new QTreeWidgetItem(TvGrupos, {cie::TextoCapitulo(g.capitulo, g.desc)});
      PonGrupo(i, g);
      caps[g.capitulo] = i;
    }
    for (const cie::Grupo& g : cie::Secciones()) {
      const auto c = caps.find(g.capitulo);
      if (c == caps.end()) continue;
      PonGrupo(new QTreeWidgetItem(c->second, {cie::TextoSeccion(g.seccion, g.desc)}), g);
    }
  });
}

// Rebuilds the selected code from the visible cells, with no query. With no current row it returns
// the default record, and callers treat id 0 as "nothing selected".
cie::Codigo TfDiagcodMant::CodigoActual() const {
  cie::Codigo c;
  const int r = TwCodigos->currentRow();
  if (r < 0) return c;
  c.id = TwCodigos->item(r, cCodigo)->data(kRolId).toInt();
  c.codigo = TwCodigos->item(r, cCodigo)->text();
  c.desc = TwCodigos->item(r, cDesc)->text();
  c.capitulo = TwCodigos->item(r, cCap)->text().toInt();
  c.seccion = TwCodigos->item(r, cSec)->text().toInt();
  c.tipo = TwCodigos->item(r, cTipo)->text();
  // The value flag comes back from the "Sí" cell; empty min and max texts read as 0.
  c.conValor = !TwCodigos->item(r, cValor)->text().isEmpty();
  c.minimo = TwCodigos->item(r, cMin)->text().toInt();
  c.maximo = TwCodigos->item(r, cMax)->text().toInt();
  return c;
}

// With no current item the default group is returned, and callers test its id against 0.
cie::Grupo TfDiagcodMant::GrupoActual() const {
  cie::Grupo g;
  if (const QTreeWidgetItem* i = TvGrupos->currentItem()) {
    g.id = i->data(0, kRolId).toInt();
    g.capitulo = i->data(0, kRolId + 1).toInt();
    g.seccion = i->data(0, kRolId + 2).toInt();
    g.desc = i->data(0, kRolId + 3).toString();
  }
  return g;
}

// Keeps the chapter and section of the selected code as defaults and clears the rest. Tipo "P"
// makes the form preselect "Personal".
void TfDiagcodMant::NuevoCodigo() {
  cie::Codigo c = CodigoActual();  // chapter and section of the selected code
  c.id = 0;
  c.tipo = QStringLiteral("P");
  c.codigo.clear();
  c.desc.clear();
  c.conValor = false;
  c.minimo = c.maximo = 0;
  // c keeps what the form wrote back, so a refused save reopens the form with the typed values.
  // Cancelling ends without saving.
  while (FormCodigo(c))
    if (Muestra(cie::GuardaCodigo(c))) {
      // Putting the new code into the search box makes the reload list it.
      EdBuscar->setText(c.codigo);
      BuscaCodigos();
      return;
    }
}

void TfDiagcodMant::EditaCodigo() {
  const cie::Codigo leido = CodigoActual();
  if (leido.id == 0) return;
  // leido stays as it was read and is passed to GuardaCodigo beside the edited copy.
  cie::Codigo c = leido;
  while (FormCodigo(c))
    if (Muestra(cie::GuardaCodigo(c, &leido))) {
      BuscaCodigos();
      return;
    }
}

void TfDiagcodMant::EliminaCodigo() {
  const cie::Codigo c = CodigoActual();
  if (c.id == 0) return;
  // "No" is the default button, so pressing Enter does not delete.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar el diagnóstico ") + c.codigo + QStringLiteral(" ?"),
                  QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  if (Muestra(cie::BorraCodigo(c.id))) BuscaCodigos();
}

// The form treats a group with seccion 0 as a chapter, hiding the section field.
void TfDiagcodMant::NuevoCapitulo() {
  cie::Grupo g;
  while (FormGrupo(g))
    if (Muestra(cie::GuardaGrupo(g))) return CargaGrupos();
}

// Takes the chapter of the selected chapter or section. seccion=1 makes the form show the section
// field; the form raises a chapter of 0 to 1.
void TfDiagcodMant::NuevaSeccion() {
  cie::Grupo g = GrupoActual();
  g.id = 0;
  g.seccion = 1;
  g.desc.clear();
  while (FormGrupo(g))
    if (Muestra(cie::GuardaGrupo(g))) return CargaGrupos();
}

void TfDiagcodMant::EditaGrupo() {
  const cie::Grupo leido = GrupoActual();
  if (leido.id == 0) return;
  cie::Grupo g = leido;
  while (FormGrupo(g))
    if (Muestra(cie::GuardaGrupo(g, &leido))) return CargaGrupos();
}

void TfDiagcodMant::EliminaGrupo() {
  const cie::Grupo g = GrupoActual();
  if (g.id == 0) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminarlo ?"), QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo,
                  mbNo) != mbYes)
    return;
  if (Muestra(cie::BorraGrupo(g))) CargaGrupos();
}

// Builds a modal form on the stack. Fields are written back to c only after "Guardar", so
// cancelling leaves c as it was.
bool TfDiagcodMant::EditaFormCodigo(cie::Codigo& c) {
  QDialog d(this);
  d.setWindowTitle(c.id ? QStringLiteral("Editar diagnóstico") : QStringLiteral("Nuevo diagnóstico"));
  auto* codigo = new QLineEdit(c.codigo, &d);
  codigo->setMaxLength(10);
  auto* desc = new QLineEdit(c.desc, &d);
  desc->setMaxLength(300);
  // Spin ranges start at 1, so 0 is shown as 1. For example, a new code with no row selected gets
  // capitulo 1 and seccion 1.
  auto* cap = Numero(&d, 1, 999, std::max(1, c.capitulo));
  auto* sec = Numero(&d, 1, 9999, std::max(1, c.seccion));
  auto* tipo = new QComboBox(&d);
  tipo->addItem(QStringLiteral("Personal"), QStringLiteral("P"));
  tipo->addItem(QStringLiteral("CIE-10"), QStringLiteral("C"));
  // Any tipo other than "C" shows as "Personal" and is saved back as "P".
  tipo->setCurrentIndex(c.tipo == QLatin1String("C") ? 1 : 0);
  auto* valor = new QCheckBox(QStringLiteral("Lleva un valor"), &d);
  valor->setChecked(c.conValor);
  auto* min = Numero(&d, -999999, 999999, c.minimo);
  auto* max = Numero(&d, -999999, 999999, c.maximo);
  auto* f = new QFormLayout(&d);
  f->addRow(QStringLiteral("Código"), codigo);
  f->addRow(QStringLiteral("Descripción"), desc);
  f->addRow(QStringLiteral("Capítulo"), cap);
  f->addRow(QStringLiteral("Sección"), sec);
  f->addRow(QStringLiteral("Tipo"), tipo);
  f->addRow(QString(), valor);
  f->addRow(QStringLiteral("Mínimo"), min);
  f->addRow(QStringLiteral("Máximo"), max);
  if (!Ejecuta(d, f)) return false;
  c.codigo = codigo->text();
  c.desc = desc->text();
  c.capitulo = cap->value();
  c.seccion = sec->value();
  c.tipo = tipo->currentData().toString();
  c.conValor = valor->isChecked();
  c.minimo = min->value();
  c.maximo = max->value();
  return true;
}

// Chapter or section is chosen by g.seccion == 0. Chapter and section numbers are editable only
// for a new group (id 0). For a chapter, the section box is hidden and never read, so seccion
// stays 0.
bool TfDiagcodMant::EditaFormGrupo(cie::Grupo& g) {
  QDialog d(this);
  d.setWindowTitle(g.seccion == 0 ? QStringLiteral("Capítulo") : QStringLiteral("Sección"));
  auto* cap = Numero(&d, 1, 999, std::max(1, g.capitulo));
  auto* sec = Numero(&d, 1, 9999, std::max(1, g.seccion));
  cap->setEnabled(g.id == 0);
  sec->setEnabled(g.id == 0);
  auto* desc = new QLineEdit(g.desc, &d);
  desc->setMaxLength(200);
  auto* f = new QFormLayout(&d);
  f->addRow(QStringLiteral("Capítulo"), cap);
  if (g.seccion != 0) f->addRow(QStringLiteral("Sección"), sec);
  else sec->hide();
  f->addRow(QStringLiteral("Descripción"), desc);
  if (!Ejecuta(d, f)) return false;
  g.capitulo = cap->value();
  if (g.seccion != 0) g.seccion = sec->value();
  g.desc = desc->text();
  return true;
}
