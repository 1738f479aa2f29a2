/*
 * Builds the shared list window of billing's master tables and the helpers their editors reuse. A
 * read-only grid sits under a toolbar, and the buttons, a double click and the grid's keys all
 * reach the pure virtual Nuevo, Editar and Borrar, each run inside Guarded. EjecutaEditor reads
 * the dataset pointer set by Lista, so a subclass must call Lista before any editor opens. The
 * first show runs Cargar, and every close of the window ends with TdmEmpresas::Termina.
 */
#include "billing/tflistamaestro.h"

#include "billing/tdmempresas.h"

#include <QColor>
#include <QDesktopServices>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/doors.h"
#include "core/msgbox.h"
#include "core/widgets/marcodocumentos.h"
#include "core/widgets/tkldatalink.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/db/dataset.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/widgets/tkldbgrid.h"

TfListaMaestro::TfListaMaestro(QWidget* parent, const char* name, const QString& caption, const QString& borrar)
    : QDialog(parent) {
  setObjectName(QString::fromLatin1(name));
  setWindowTitle(caption);
  barra_ = new QHBoxLayout;
  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbBorrar = MakeToolButton(this, "SbBorrar", borrar);
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar}) barra_->addWidget(b);
  barra_->addStretch();
  barra_->addWidget(SbSalir);
  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGrid1->installEventFilter(this);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(barra_);
  lay->addWidget(DBGrid1, 1);
  resize(640, 440);
  connect(SbNuevo, &QToolButton::clicked, this, [this] { Guarded([this] { Nuevo(); }); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { Guarded([this] { Editar(); }); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { Guarded([this] { Borrar(); }); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::accept);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] { Guarded([this] { Editar(); }); });
  // finished is emitted on accept and on reject alike, so Salir, Escape and the window's close
  // button all reach Termina.
  connect(this, &QDialog::finished, this, [] { Guarded([] { TdmEmpresas::Termina(); }); });
}

void TfListaMaestro::Lista(db::DataSet& ds) {
  lista_ = &ds;
  DBGrid1->SetDataSource(&ds);
}

void TfListaMaestro::EjecutaEditor(QDialog& ed, const QString& caption) {
  ed.setWindowTitle(caption);
  // An editor closed without acceptance may leave the list's dataset in insert or edit state, and
  // Cancel drops that pending row. An accepted editor leaves the state as it is, and TrasEditor
  // runs in both cases.
  if (ed.exec() != QDialog::Accepted && lista_->State() != db::DsState::Browse) lista_->Cancel();
  Guarded([this] { TrasEditor(); });
}

void TfListaMaestro::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Later shows, such as after the window is hidden and shown again, do not reload the list.
  if (shown_) return;
  shown_ = true;
  Guarded([this] { Cargar(); });
  DBGrid1->setFocus();
}

void TfListaMaestro::keyPressEvent(QKeyEvent* e) {
  // Escape closes the window with accept, as Salir does, instead of QDialog's default reject.
  if (e->key() == Qt::Key_Escape) {
    accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

bool TfListaMaestro::eventFilter(QObject* o, QEvent* e) {
  if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    // The three actions go in the order new, delete, edit; when RunListKey reports the key as
    // handled, returning true keeps it from the grid.
    if (RunListKey(key, {[this] { Guarded([this] { Nuevo(); }); }, [this] { Guarded([this] { Borrar(); }); },
                         [this] { Guarded([this] { Editar(); }); }}))
      return true;
  }
  return QDialog::eventFilter(o, e);
}

// Red is the lowest byte, green the next and blue the third, and higher bits are ignored: 0x123456
// gives red 0x56, green 0x34 and blue 0x12. EnteroDeColor turns QColor(1, 2, 3) into 1 + 2*256 +
// 3*65536 = 197121, dropping alpha.
QColor ColorDeEntero(int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
int EnteroDeColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

TklDBEdit* CampoTexto(QFormLayout* form, QWidget* parent, db::DataSet& ds, const char* field, const QString& label,
                      int maxLength, bool upper) {
  auto* ed = new TklDBEdit(parent, &ds, QString::fromLatin1(field), upper ? 1 : 0);
  ed->setObjectName(QStringLiteral("DbEd") + QString::fromLatin1(field).toLower());
  ed->setMaxLength(maxLength);
  form->addRow(label, ed);
  return ed;
}

void CamposDireccion(QFormLayout* form, QWidget* parent, db::DataSet& ds) {
  CampoTexto(form, parent, ds, "DIRECCION", QStringLiteral("Dirección"), 50);
  CampoTexto(form, parent, ds, "DIRECCION2", QString(), 50);
  CampoTexto(form, parent, ds, "POBLACION", QStringLiteral("Población"), 50);
  CampoTexto(form, parent, ds, "CP", QStringLiteral("CP"), 5);
  CampoTexto(form, parent, ds, "PROVINCIA", QStringLiteral("Provincia"), 30);
  CampoTexto(form, parent, ds, "TELEFONO", QStringLiteral("Teléfono"), 30);
  CampoTexto(form, parent, ds, "FAX", QStringLiteral("Fax"), 30);
  auto* email = new QLabel(QStringLiteral("<a href=\"#\">Email</a>"), parent);
  email->setObjectName("LbEmail");
  TklDBEdit* ed = new TklDBEdit(parent, &ds, QStringLiteral("EMAIL"));
  ed->setObjectName("DbEdemail");
  ed->setMaxLength(50);
  form->addRow(email, ed);
  // The address is read from the edit and trimmed at click time. An empty one only warns;
  // otherwise a mailto URL goes to the desktop's mail handler.
  QObject::connect(email, &QLabel::linkActivated, parent, [ed] {
    const QString a = ed->text().trimmed();
    if (a.isEmpty()) {
      MsgAtencion(QStringLiteral("Debe introducir el correo electrónico."));
      return;
    }
    QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + a));
  });
}

MarcoDocumentos* MarcoDocumentosDe(QWidget* parent, int accion, const std::function<QString()>& prefijo) {
  // Without a documents factory in Patients() no frame exists, and callers get null.
  if (!Patients().Documentos) return nullptr;
  MarcoDocumentos* m = Patients().Documentos(parent);
  // A document delete goes through EliminaBloqueable with accion. prefijo is called at delete
  // time, so the logged text follows the current row, then FECHA=, ARCH= and DES= with the
  // document's values.
  m->OnDelDoc = [m, accion, prefijo] {
    m->EliminaBloqueable(accion, [prefijo](const QString& fecha, const QString& archivo, const QString& descripcion) {
      return prefijo() + QStringLiteral(" FECHA=") + fecha + QStringLiteral(" ARCH=") + archivo + QStringLiteral(" DES=") +
             descripcion;
    });
  };
  return m;
}

void EscribeControles(QWidget* window) {
  // findChildren walks every descendant, and widgets that are not data-aware controls fail the
  // dynamic_cast. Call this before saving so text still in an editor reaches the row.
  for (QWidget* c : window->findChildren<QWidget*>())
    if (auto* d = dynamic_cast<TklDBControl*>(c)) d->DataLink().UpdateRecord();
}

QHBoxLayout* FilaBotones(std::initializer_list<QPushButton*> botones) {
  // The leading stretch right-aligns the buttons.
  auto* l = new QHBoxLayout;
  l->addStretch();
  for (QPushButton* b : botones) l->addWidget(b);
  return l;
}
