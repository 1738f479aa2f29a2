/*
 * Shared helpers for the day and week views of the appointment book. They show message boxes
 * (second-visit warnings, missing agendas, configuration changes), build small widgets (hidden
 * top-bar icons, the month calendar panel, drop-down tool buttons) and paint grid rows for both
 * grids. The functions keep no state of their own; the web synchronisation test reads the
 * configuration through klConfig.
 */
#include "agenda/agendacomun.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "agenda/iconosagenda.h"
#include "agenda/tdma.h"
#include "agenda/tstringgridcal.h"
#include "core/controlhelpers.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"

bool TestSegundaVisita(Tdma& dm, int historia, int seguro, QWidget* owner, bool insertando, const QDate& fecha,
                       int agenda) {
  (void)owner;
  // An empty text from SegundaVisita means there is nothing to warn about.
  const QString texto = dm.SegundaVisita(historia, seguro, fecha, agenda);
  if (texto.isEmpty()) return true;
  // While inserting, the question defaults to No and only No refuses the appointment; otherwise
  // the warning only informs and the result is always true.
  if (insertando)
    return MsgAtencionPregunta(texto + QStringLiteral("\n\n¿ Desea guardar esta cita ?"), mbYes | mbNo, mbNo,
                               MsgIcon::Question) != mbNo;
  MsgAtencion(texto);
  return true;
}

bool PosicionaEnPrincipal(QWidget* owner, TDiaGrid& g) {
  (void)owner;
  // Delegates to the one-argument overload and only adds the error message when it fails.
  if (PosicionaEnPrincipal(g)) return true;
  ShowMessage(QStringLiteral("Ha ocurrido un error inesperado."), QStringLiteral("!"), MsgIcon::Warning);
  return false;
}

QLabel* IconoVista(QWidget* parent, const char* nombre, int icono, const QString& pista) {
  auto* l = Named(new QLabel(parent), nombre);
  l->setPixmap(IconoAgenda(icono));
  l->setToolTip(pista);
  // Created hidden; the view shows it when its state applies.
  l->hide();
  return l;
}

QString PistaSyncOn() { return QStringLiteral("Esta agenda se sincroniza con su agenda web."); }

QString PistaSyncOff() {
  return QStringLiteral("Esta agenda no se sincroniza con Agenda Web.\nPara más información haga clic sobre este icono.");
}

bool SincronizaWeb(const QString& usuNetcita, const QString& pwdNetcita, const QString& swNetcita) {
  // All four must hold: a service address is configured, the user and password are non-empty, and
  // the switch is exactly "S" ("s" does not count).
  return !klConfig->Agenda.NetcitaUrl.isEmpty() && !usuNetcita.isEmpty() && !pwdNetcita.isEmpty() &&
         swNetcita == QLatin1String("S");
}

TPanelCalendario CreaPanelCalendario(QWidget* owner, QVBoxLayout* l) {
  TPanelCalendario c;
  auto* mes = new QHBoxLayout;
  c.SbMesAnt = MakeToolButton(owner, "SbMesAnt", QStringLiteral("<"));
  c.LbCalendario = Named(new QLabel(owner), "LbCalendario");
  c.LbCalendario->setAlignment(Qt::AlignCenter);
  c.SbMesSig = MakeToolButton(owner, "SbMesSig", QStringLiteral(">"));
  mes->addWidget(c.SbMesAnt);
  // Stretch factor 1 lets the month label take the width left between the two arrows.
  mes->addWidget(c.LbCalendario, 1);
  mes->addWidget(c.SbMesSig);
  l->addLayout(mes);
  c.SgCal = NuevoGridCalendario(owner);
  l->addWidget(c.SgCal);
  c.CbNumVisitas = Named(new QCheckBox(QStringLiteral("Mostrar el nº de visitas diarias"), owner), "CbNumVisitas");
  l->addWidget(c.CbNumVisitas);
  return c;
}

void AvisoSinAgendas() {
  // A user id of -1 gets the instructions for creating agendas; any other user is sent to the
  // administrator.
  if (klConfig->Usuario.Id == -1)
    MsgAtencion(QStringLiteral("No tiene ninguna agenda creada.\n\nPuede crear agendas de las siguientes maneras :\n\n"
                               "- crear médicos con agenda en Maestros -> Usuarios\n"
                               "- crear agendas no asociadas a un médico en Maestros -> Agendas"));
  else
    MsgAtencion(QStringLiteral("No tiene acceso a ninguna agenda. Consulte con el administrador."));
}

void AvisoConfiguracion() {
  MsgInfo(QStringLiteral("Los cambios realizados en los accesos a agendas sólo se aplicarán en las nuevas pestañas que abra.\n\n"
                         "Los cambios realizados en el horario fijo sólo se aplicarán en las nuevas pestañas.\n\n"
                         "Los cambios realizados en el horario aleatorio se aplicarán al cambiar de fecha y en las nuevas "
                         "pestañas.\n\n"));
}

QMenu* MenuBoton(QToolButton* b, const std::vector<std::pair<QString, std::function<void()>>>& items) {
  auto* m = new QMenu(b);
  // Each action is connected with the button as context, so the handlers go away with the button;
  // the menu itself is the button's child.
  for (const auto& [texto, f] : items) QObject::connect(m->addAction(texto), &QAction::triggered, b, f);
  b->setMenu(m);
  // InstantPopup opens the menu on any click on the button.
  b->setPopupMode(QToolButton::InstantPopup);
  return m;
}

void PintaSeparador(QPainter* p, const QRect& r) {
  // The white fill goes first, so the gaps of the black cross-hatch show white rather than the
  // row's own background.
  p->fillRect(r, Qt::white);
  p->fillRect(r, QBrush(Qt::black, Qt::DiagCrossPattern));
}

void PintaTextoFila(QPainter* p, const QStyleOptionViewItem& opt, const QFont& fuente, const QString& texto,
                    bool seleccionada, const QColor& fondo) {
  if (texto.isEmpty()) return;
  p->setFont(fuente);
  // A selected row uses the palette's highlighted text colour. An unselected row on its own valid
  // background uses black. Any other row uses the palette's normal text colour.
  p->setPen(seleccionada      ? opt.palette.color(QPalette::HighlightedText)
            : fondo.isValid() ? QColor(Qt::black)
                              : opt.palette.color(QPalette::Text));
  // Leaves a 3-pixel margin on each side; text wider than what remains is cut with an ellipsis at
  // the right.
  const QRect r = opt.rect.adjusted(3, 0, -3, 0);
  p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(fuente).elidedText(texto, Qt::ElideRight, r.width()));
}
