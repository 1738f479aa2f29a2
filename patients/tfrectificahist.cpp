/*
 * Builds and runs the dialog that merges two patient histories: the number in the first group is
 * kept, and the number in the second is deleted after its visits move to the first. Each group has
 * a number edit, a search button that opens a menu of three lookups, and a label with the
 * patient's name. A number is checked against the patient database when a search fills the edit,
 * when the edit loses focus, and again on "Ok". comprobada_ holds the value each check saw, so a
 * number that has not changed is not checked again. "Ok" then validates the pair, asks for
 * confirmation and calls Tdmpax::UnificaHistorias through Unifica.
 */
#include "patients/tfrectificahist.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfbrowsef.h"
#include "core/widgets/tkleditnum.h"
#include "patients/tdmpax.h"

namespace {

// Label text of a group with no valid number; it is also restored after a failed check and after a
// merge.
const QString kSeleccione = QStringLiteral("Seleccione una historia");

// Lines of the explanatory note, joined with newlines into Memo1.
const char* const kNota[] = {
    "Esta opción le permite eliminar una historia duplicada.",
    "",
    "Si tiene 2 historias que en realidad son el mismo paciente, desde ",
    "aquí podrá eliminar una de ellas y unificar sus visitas.",
    "",
    "De las 2 historias deberá decidir cual de ellas se queda y cual de ",
    "ellas se elimina.",
    "Las visitas de la historia que se elimina pasarán automáticamente a ",
    "la historia que queda.",
};

}  // namespace

TfRectificaHist::TfRectificaHist(QWidget* parent) : QDialog(parent) {
  setObjectName("TfRectificaHist");
  setWindowTitle(QStringLiteral("Rectificar Historias"));

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFocusPolicy(Qt::NoFocus);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList nota;
  int ancho = 0;
  // The memo is sized to the widest line plus 30 pixels, and to one line more than the note plus
  // 12 pixels (nine lines give ten line spacings). Since wrapping is off, this lets the whole note
  // show without scrollbars.
  for (const char* linea : kNota) {
    nota << QString::fromUtf8(linea);
    ancho = std::max(ancho, Memo1->fontMetrics().horizontalAdvance(nota.last()));
  }
  Memo1->setPlainText(nota.join(QLatin1Char('\n')));
  Memo1->setMinimumWidth(ancho + 30);
  Memo1->setFixedHeight(Memo1->fontMetrics().lineSpacing() * (int(nota.size()) + 1) + 12);

  PmBuscar = new QMenu(this);
  PmBuscar->setObjectName("PmBuscar");
  MiApellidos = PmBuscar->addAction(QStringLiteral("Buscar por apellidos"));
  MiApellidos->setObjectName("MiApellidos");
  MiFechaNacimiento = PmBuscar->addAction(QStringLiteral("Buscar por fecha de nacimiento"));
  MiFechaNacimiento->setObjectName("MiFechaNacimiento");
  MiDni = PmBuscar->addAction(QStringLiteral("Buscar por DNI"));
  MiDni->setObjectName("MiDni");
  // All three actions go to Buscar, which fills the group stored in GrupoBusqueda by
  // SbBuscarClick.
  connect(MiApellidos, &QAction::triggered, this, [this] { Buscar(TBusquedaPaciente::Apellidos); });
  connect(MiFechaNacimiento, &QAction::triggered, this, [this] { Buscar(TBusquedaPaciente::FechaNacimiento); });
  connect(MiDni, &QAction::triggered, this, [this] { Buscar(TBusquedaPaciente::Dni); });

  // Builds one group; n == 1 names it GbConservar, and any other value names it GbEliminar.
  auto grupo = [this](int n, const QString& titulo, QGroupBox*& gb, TklEditNum*& ed, QToolButton*& sb, QLabel*& lb) {
    gb = new QGroupBox(titulo, this);
    gb->setObjectName(n == 1 ? "GbConservar" : "GbEliminar");
    ed = new TklEditNum(gb);
    ed->setObjectName(QStringLiteral("EdHist%1").arg(n));
    // Nine characters allow at most 999,999,999, which fits in an int.
    ed->setMaxLength(9);
    ed->setFixedWidth(90);
    // Sends the edit's FocusOut to eventFilter, which runs the number check.
    ed->installEventFilter(this);
    sb = new QToolButton(gb);
    sb->setObjectName(QStringLiteral("SbBuscar%1").arg(n));
    sb->setToolTip(QStringLiteral("Buscar"));
    sb->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    sb->setFocusPolicy(Qt::StrongFocus);
    connect(sb, &QToolButton::clicked, this, [this, n] { SbBuscarClick(n); });
    lb = new QLabel(kSeleccione, gb);
    lb->setObjectName(QStringLiteral("LbNombre%1").arg(n));
    auto* lay = new QHBoxLayout(gb);
    lay->addWidget(ed);
    lay->addWidget(sb);
    lay->addWidget(lb, 1);
  };
  grupo(1, QStringLiteral("Historia que vamos a conservar"), GbConservar, EdHist1, SbBuscar1, LbNombre1);
  grupo(2, QStringLiteral("Historia que vamos a eliminar"), GbEliminar, EdHist2, SbBuscar2, LbNombre2);

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Ok"), {.isDefault = true});
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  fBrowseb = new TfBrowseb(this);
  fBrowsef = new TFBrowsef(this);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Memo1);
  lay->addWidget(GbConservar);
  lay->addWidget(GbEliminar);
  lay->addStretch();
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(BbGuardar);
  botones->addWidget(BbSalir);
  lay->addLayout(botones);

  // Tab goes through each edit and its search button in turn, then Ok and Salir.
  setTabOrder(EdHist1, SbBuscar1);
  setTabOrder(SbBuscar1, EdHist2);
  setTabOrder(EdHist2, SbBuscar2);
  setTabOrder(SbBuscar2, BbGuardar);
  setTabOrder(BbGuardar, BbSalir);
  EdHist1->setFocus();
}

TfRectificaHist::~TfRectificaHist() = default;

TklEditNum* TfRectificaHist::Edit(int grupo) const { return grupo == 1 ? EdHist1 : EdHist2; }

QLabel* TfRectificaHist::Nombre(int grupo) const { return grupo == 1 ? LbNombre1 : LbNombre2; }

int TfRectificaHist::Numero(int grupo) const {
  try {
    // Any std::invalid_argument from the parse counts as 0, the value that means no history is
    // selected.
    return Edit(grupo)->AsInteger();
  } catch (const std::invalid_argument&) {
    return 0;  // a lone "-"
  }
}

void TfRectificaHist::SbBuscarClick(int grupo) {
  GrupoBusqueda = grupo;
  QToolButton* sb = grupo == 1 ? SbBuscar1 : SbBuscar2;
  // The menu opens at the button's bottom-left corner.
  PmBuscar->popup(sb->mapToGlobal(QPoint(0, sb->height())));
}

void TfRectificaHist::Buscar(TBusquedaPaciente tipo) {
  int historia = 0;
  // The empty filter lists every patient, also inactive and cancelled ones.
  if (tipo == TBusquedaPaciente::FechaNacimiento) {
    ConfiguraBusquedaPaciente(*fBrowsef, QString());
    fBrowsef->BrowseFecCaption = QStringLiteral("Busqueda de pacientes por fecha de nacimiento");
    fBrowsef->exec();
    historia = fBrowsef->BrowseFecReturn;
  } else {
    ConfiguraBusquedaPaciente(*fBrowseb, tipo, QString());
    // The surname search also clears the browser's third column, so only the DNI search keeps it.
    fBrowseb->swBrowse4CS = false;
    if (tipo == TBusquedaPaciente::Dni) {
      fBrowseb->Browse4Caption = QStringLiteral("Busqueda de pacientes por DNI");
    } else {
      fBrowseb->Browse4Campo3.clear();
      fBrowseb->Browse4Titulo3.clear();
    }
    fBrowseb->exec();
    historia = fBrowseb->Browse4Return;
  }
  // 0 means nothing was chosen; the edit keeps its old number.
  if (historia == 0) return;
  // GrupoBusqueda is read after the modal browser closes; it still names the group whose button
  // opened the menu.
  const int grupo = GrupoBusqueda;
  Edit(grupo)->SetAsInteger(historia);
  // After a valid number, focus moves on: from group 1 to the second edit, and from group 2 to Ok.
  // When the number is invalid, CompruebaHistoria has already queued focus back to the edit.
  if (CompruebaHistoria(grupo)) (grupo == 1 ? static_cast<QWidget*>(EdHist2) : BbGuardar)->setFocus();
}

bool TfRectificaHist::CompruebaHistoria(int grupo) {
  TklEditNum* ed = Edit(grupo);
  QLabel* lb = Nombre(grupo);
  const int historia = Numero(grupo);
  // The number is recorded before the lookup, so the same value is not checked again when focus
  // leaves. A 0 is accepted and shows the placeholder.
  comprobada_[grupo - 1] = historia;
  if (historia == 0) {
    lb->setText(kSeleccione);
    return true;
  }
  QString nombre;
  if (Tdmpax::NombrePaciente(historia, &nombre)) {
    lb->setText(nombre);
    return true;
  }
  // An unknown number shows a message, and the edit and its record go back to 0.
  MsgAtencion(QStringLiteral("La historia nº %1 no existe").arg(historia));
  ed->SetAsInteger(0);
  comprobada_[grupo - 1] = 0;
  lb->setText(kSeleccione);
  // Focus is deferred to the event loop so the focus change that started this check finishes
  // first; without this, the edit would lose focus again at once.
  QTimer::singleShot(0, ed, [ed] { ed->setFocus(); });
  return false;
}

bool TfRectificaHist::eventFilter(QObject* o, QEvent* e) {
  if ((o == EdHist1 || o == EdHist2) && e->type() == QEvent::FocusOut) {
    const Qt::FocusReason motivo = static_cast<QFocusEvent*>(e)->reason();
    const int grupo = o == EdHist1 ? 1 : 2;
    // No check is run when focus leaves for a popup (the search menu) or for another window (a
    // browser or a message box), or when the number is still the one last checked. For example,
    // typing 123 and pressing Tab checks once; coming back and tabbing out again does not.
    if (motivo != Qt::PopupFocusReason && motivo != Qt::ActiveWindowFocusReason &&
        Numero(grupo) != comprobada_[grupo - 1])
      CompruebaHistoria(grupo);
  }
  return QDialog::eventFilter(o, e);
}

void TfRectificaHist::BbGuardarClick() {
  // Enter runs the default button without leaving the edit: check what was typed.
  for (int grupo : {1, 2})
    if (Numero(grupo) != comprobada_[grupo - 1] && !CompruebaHistoria(grupo)) return;
  // k is the history kept, r the one removed.
  const int k = Numero(1), r = Numero(2);
  if (k == 0 || r == 0) {
    MsgInfo(QStringLiteral("Debe seleccionar ambos nº de historia"));
    return;
  }
  if (k == r) {
    MsgInfo(QStringLiteral("Los nº de historia no pueden ser idénticos."));
    return;
  }
  // The confirmation names both numbers with the patient names their labels show.
  const QString pregunta = QStringLiteral("¿ Seguro que quiere eliminar la historia \n\n") + QString::number(r) +
                           QLatin1Char(' ') + LbNombre2->text() +
                           QStringLiteral("\n\n y asignar sus visitas a la historia\n\n") + QString::number(k) +
                           QLatin1Char(' ') + LbNombre1->text() + QStringLiteral("\n\n");
  if (ShowMessage(pregunta, QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbYes) != mbYes) return;
  // On failure, Unifica has already shown its message, and the numbers stay in place so the user
  // can try again.
  if (!Unifica(k, r)) return;
  MsgInfo(QStringLiteral("Proceso terminado."));
  // After a merge, both groups return to empty with no recorded check, ready for another pair.
  for (int grupo : {1, 2}) {
    Edit(grupo)->clear();
    Nombre(grupo)->setText(kSeleccione);
    comprobada_[grupo - 1] = 0;
  }
  EdHist1->setFocus();
}

bool TfRectificaHist::Unifica(int k, int r) {
  Tdmpax::Unificacion u;
  {
    // The hourglass lasts only while the merge call runs, and it is gone before any message box
    // appears.
    HourGlass reloj;
    u = Tdmpax::UnificaHistorias(k, r);
  }
  switch (u) {
    case Tdmpax::Unificacion::Hecha:
      return true;
    case Tdmpax::Unificacion::FalloHistorias:
      ShowMessage(QStringLiteral("No se ha podido unificar las historias.\n\n"
                                 "Asegúrese que no hay nadie en el programa utilizando esas historias."),
                  QStringLiteral("Aviso"), MsgIcon::Warning);
      return false;
    // Both document outcomes give the same error message.
    case Tdmpax::Unificacion::FalloDocumentos:
    case Tdmpax::Unificacion::DocumentosNoUnificados:
      MsgError(QStringLiteral("No se ha podido unificar los documentos."));
      return false;
  }
  // Reached only by a value outside the enumerators listed above.
  return false;
}

void TfRectificaHist::done(int r) {
  // Runs ReleaseMain through Guarded each time the dialog closes, whether by Ok, Salir or Escape,
  // before the base class closes it.
  Guarded(ReleaseMain);
  QDialog::done(r);
}
