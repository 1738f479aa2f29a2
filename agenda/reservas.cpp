/*
 * Runs the booking operations shared by the day and week views, through the TVistaReservas
 * interface and on the view's current row. Before writing, an operation re-reads the appointment
 * or re-checks the slot through the data module. When the database disagrees with the screen, it
 * shows a message and rebuilds the view with Rehace. After a successful write it reloads the
 * affected dates, recounts them and tells the other tabs through Refresca. Copy and cut fill the
 * host's shared TCopyPaste buffer, which OpPegar later uses and clears. Most operations end with
 * FinLecturas.
 */
#include "agenda/reservas.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "agenda/agendacomun.h"
#include "agenda/diaagenda.h"
#include "agenda/tfagapunte.h"
#include "agenda/tfagendatabs.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/texthelpers.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfklmessagedlg.h"
#include "core/widgets/tkleditnum.h"

const QString kHuecoOcupado =
    QStringLiteral("Este hueco ya ha sido ocupado por otro usuario o desde otra pestaña de la agenda.");

const QString kApunteNoExiste = QStringLiteral(
    "Este apunte ya no existe.\n\nProbablemente haya sido borrado por otro usuario o desde otra pestaña de la agenda.");

namespace {

const QString kNoCoincide = QStringLiteral(
    "Los datos que hay actualmente en la base de datos no coinciden con los que tiene en pantalla, probablemente "
    "debido a cambios hechos por otro usuario.\nVamos a actualizar los datos en pantalla y a continuación repita la "
    "operación si procede.");

// The hours are the first two characters and the minutes the last two, so "09:30" gives "09" and
// "30". A blank part becomes "00", so an empty time gives 00:00.
QString Hh(const QString& hora) {
  const QString h = hora.left(2).trimmed();
  return h.isEmpty() ? QStringLiteral("00") : h;
}
QString Mm(const QString& hora) {
  const QString m = hora.right(2).trimmed();
  return m.isEmpty() ? QStringLiteral("00") : m;
}

// The view's rows again after a refusal, and the other tabs' when something was stored.
void Rehace(TVistaReservas& v, const QString& hora = {}) {
  // With id 0 the current row is chosen by hora, else it is the first row.
  v.RecargaDia(v.FechaOperacion(), 0, hora);
  v.Recuenta(v.FechaOperacion());
}

void Refresca(TVistaReservas& v, int agendaAnt, const QDate& fechaNueva, const QDate& fechaAnt) {
  v.Host().RefrescaAgenda(agendaAnt, v.AgendaVista(), v.Vista(), fechaNueva, fechaAnt);
}


// The appointment window on `a`; the saved appointment's id, 0 when nothing was saved. After a
// refusal of the save (slot taken, row changed) the view is rebuilt.
int MuestraApunte(TVistaReservas& v, const TApunte& a, bool nuevo, bool fueraHorario, const std::vector<int>& duraciones,
                  bool foco0Guardar, const TPacienteCita* paciente, bool pacienteLeido) {
  Tfagapunte& w = v.Host().Apunte();
  w.Prepara(a, nuevo);
  w.swFueraDeHorario = fueraHorario;
  // Out of schedule the list of durations is left unfilled.
  if (!fueraHorario) w.LlenaDuraciones(duraciones, a.Tiempo);
  // When the patient is found, the policy and age are shown. When a patient was looked up but not
  // found, the user is warned and the window still opens.
  if (paciente) {
    w.EdPoliza->setText(paciente->Poliza);
    w.PnPoliza->show();
    w.LbEdad->setText(QStringLiteral("Edad : ") +
                      (paciente->FNaci.isValid() ? AgeText(paciente->FNaci, QDate::currentDate()) : QString()));
  } else if (pacienteLeido) {
    MsgAtencion(QStringLiteral("No se encuentra la historia de esta cita."));
  }
  // Focus goes to EdHora for a new out-of-schedule booking, to Save when foco0Guardar is set, and
  // otherwise to DbEdHist.
  w.ComponenteFoco = fueraHorario && nuevo ? static_cast<QWidget*>(w.EdHora)
                     : foco0Guardar        ? static_cast<QWidget*>(w.BbGuardar)
                                           : static_cast<QWidget*>(w.DbEdHist);
  // Modificado is reset here and read back after exec as the saved id.
  w.Modificado = 0;
  // The reads are ended before the modal window opens.
  FinLecturas(v.Host().dm());
  w.exec();
  // A refused save returns 0 even if Modificado was set, and the view is rebuilt at the
  // appointment's original time.
  if (w.swHuecoOcupado || w.swConflicto) {
    Rehace(v, a.Hora());
    return 0;
  }
  return w.Modificado;
}

// After the appointment window saved: the days it touched and the other tabs.
void TrasGuardar(TVistaReservas& v, int id) {
  // The window may have moved the appointment to another date. That date is recounted and reloaded
  // first; then the operation date is reloaded with the saved row current. Refresca gets the saved
  // date as the new one and the operation date as the old one.
  const QDate fecha = v.FechaOperacion();
  const QDate guardada = v.Host().Apunte().Apunte().Fecha;
  if (guardada != fecha) {
    v.Recuenta(guardada);
    v.RecargaDia(guardada);
  }
  v.RecargaDia(fecha, id);
  v.Recuenta(fecha);
  Refresca(v, v.AgendaVista(), guardada, fecha);
}

bool PideTexto(TVistaReservas& v, const QString& titulo, const QString& etiqueta, const QString& texto, QString* r) {
  TfInputbox f(v.Vista());
  f.setWindowTitle(titulo);
  f.Label1->setText(etiqueta);
  // The text is forced to upper case.
  f.SetCharCase(TEditCharCase::UpperCase);
  // A text block's text is stored in NOMBRE.
  f.Edit1->setMaxLength(kLongitudTexto);
  f.Edit1->setText(texto);
  f.exec();
  *r = f.Edit1->text();
  // An empty text is refused. So is the continuation marker, because MarcaDuracionCita writes that
  // marker into covered slots and a block with that text would look like one.
  if (r->isEmpty()) return false;
  if (*r == kContinuacion) {
    MsgInfo(QStringLiteral("Este texto no se puede utilizar. Elija otro."));
    return false;
  }
  return true;
}

}  // namespace

// With interval 15 and maximo 50 the list is 15, 30, 45, since 60 exceeds 50. A zero or negative
// interval gives an empty list.
std::vector<int> Duraciones(int intervalo, int maximo) {
  std::vector<int> r;
  for (int k = 1; k <= 4 && intervalo > 0 && k * intervalo <= maximo; ++k) r.push_back(k * intervalo);
  return r;
}

void OpDobleClic(TVistaReservas& v) {
  TDiaGrid& g = v.Grid();
  const TFilaDia* f = g.Fila();
  // Nothing happens without a current row or on a separator.
  if (!f || Tipo(*f) == TipoFila::Separador) return;
  // Historia -1 with an id marks a text block, which the appointment window does not edit.
  if (f->Historia == -1 && f->Id != 0) {
    MsgInfo(QStringLiteral("Esta cita no es editable. Sólo puede eliminarla o utilizar la opción \"Quitar texto a "
                           "todos\" del menú emergente con el botón derecho del ratón."));
    return;
  }
  // The row is taken only after PosicionaEnPrincipal succeeds, and it is copied by value because
  // the rebuilds below replace the grid's rows.
  if (!PosicionaEnPrincipal(v.Vista(), g)) return;
  const TFilaDia fila = *g.Fila();
  // An out-of-schedule row can only keep a duration of 1; otherwise CalcTiempoMaximo bounds the
  // durations offered.
  const int maximo = fila.Tiempo == 1 ? 1 : CalcTiempoMaximo(g);
  Tdma& dm = v.Host().dm();
  const int agenda = v.AgendaVista();
  const QDate fecha = v.FechaOperacion();
  TApunte a;
  bool nuevo = false;
  {
    HourGlass hg;
    // An existing appointment is re-read by id; if it is gone, the view is rebuilt and nothing
    // opens.
    if (fila.Id != 0) {
      if (!dm.LeeApunte(fila.Id, &a)) {
        MsgAtencion(kApunteNoExiste);
        return Rehace(v);
      }
      if (a.Tiempo == 0) {  // an old appointment without a duration takes its slot's
        TApunte b = a;
        b.Tiempo = fila.Intervalo;
        QString error;
        // GuardaApunte gets the new and the old version. On refusal the error is shown and the
        // window is not opened.
        if (!dm.GuardaApunte(b, a, &error)) {
          MsgAtencion(error);
          return Rehace(v);
        }
        a = b;
      }
    } else {
      // A new booking first checks that the slot is still free in the database, since the screen
      // may show an older state.
      if (!dm.HuecoLibre(agenda, fila.Hora.left(2), fila.Hora.right(2), fecha)) {
        MsgAtencion(kHuecoOcupado);
        return Rehace(v, fila.Hora);
      }
      nuevo = true;
      a.IdAgenda = agenda;
      a.Fecha = fecha;
      a.HoraIni = fila.Hora.left(2);
      a.MinIni = fila.Hora.right(2);
      a.Primera = QStringLiteral(".");
      a.Tiempo = fila.Intervalo;
    }
  }
  TPacienteCita p;
  // The patient is looked up only in the day view, for a stored appointment with a history number.
  // conPaciente still goes to MuestraApunte, so a failed lookup is reported there.
  const bool conPaciente = !v.EsSemanal() && a.Id > 0 && a.Historia > 0;
  const bool hay = conPaciente && dm.LeePacienteCita(a.Historia, &p);
  std::vector<int> lista = Duraciones(fila.Intervalo, maximo);
  // Save gets the focus when an existing appointment is opened.
  const int id = MuestraApunte(v, a, nuevo, fila.Tiempo == 1, lista, !nuevo, hay ? &p : nullptr, conPaciente);
  if (id != 0) TrasGuardar(v, id);
  FinLecturas(dm);
}

void OpFueraHorario(TVistaReservas& v) {
  if (v.AgendaVista() <= 0) return;
  TApunte a;
  a.IdAgenda = v.AgendaVista();
  a.Fecha = v.FechaOperacion();
  const TFilaDia* f = v.Grid().Fila();
  // The proposed time is the current row's in the day view. In the week view, or with no row, Hh
  // and Mm turn it into 00:00.
  const QString hora = f && !v.EsSemanal() ? f->Hora : QString();
  a.HoraIni = Hh(hora);
  a.MinIni = Mm(hora);
  a.Primera = QStringLiteral(".");
  a.Tiempo = 1;
  // A new appointment, out of schedule, with no durations offered and the focus on EdHora.
  const int id = MuestraApunte(v, a, true, true, {}, false, nullptr, false);
  if (id != 0) TrasGuardar(v, id);
  FinLecturas(v.Host().dm());
}

void OpEliminar(TVistaReservas& v) {
  if (v.AgendaVista() <= 0) return;
  TDiaGrid& g = v.Grid();
  if (!g.Fila() || !PosicionaEnPrincipal(v.Vista(), g)) return;
  const TFilaDia fila = *g.Fila();
  // Only a stored appointment (positive id) can be deleted; free slots have id 0.
  if (fila.Id <= 0) return;
  Tdma& dm = v.Host().dm();
  const int agenda = v.AgendaVista();
  const QDate fecha = v.FechaOperacion();
  TApunte a;
  if (!dm.LeeApunte(fila.Id, &a)) {
    MsgAtencion(kApunteNoExiste);
    return Rehace(v);
  }
  // The stored appointment must still match the row on screen. Otherwise the user is told and the
  // view reloaded, so nothing is deleted on an outdated picture.
  if (!ComoEnPantalla(a, agenda, fecha, fila)) {
    MsgAtencion(kNoCoincide);
    return Rehace(v);
  }
  // Reads are ended before the question, so no read transaction stays open while it waits for the
  // user.
  FinLecturas(dm);
  // No is the default answer.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la cita de\n\n") + fila.Texto + QStringLiteral("\n\na las ") +
                      fila.Hora + QStringLiteral(" ?"),
                  QStringLiteral("Eliminar cita"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  TBorrado r;
  {
    HourGlass hg;
    r = dm.EliminaApunte(agenda, fecha, fila, &error);
  }
  // On Error the appointment is re-read. If it still exists, the view is rebuilt and nothing else
  // happens. If it is gone, the error is only shown and the cleanup below runs.
  switch (r) {
    case TBorrado::NoExiste: MsgAtencion(kApunteNoExiste); return Rehace(v);
    case TBorrado::Distinto: MsgAtencion(kNoCoincide); return Rehace(v);
    case TBorrado::Error:
      MsgAtencion(error);
      if (dm.LeeApunte(fila.Id, nullptr)) return Rehace(v);
      break;  // deleted; only its web row failed
    case TBorrado::Borrado: break;
  }
  TfAgendaTabs& host = v.Host();
  // A deleted appointment waiting in the paste buffer is dropped from it, and the paste icon
  // turned off.
  if (host.CopyPaste->Id == fila.Id) {
    host.CopyPaste->Id = 0;
    host.DesactivaIconoPegar();
  }
  v.RecargaDia(fecha);
  v.Recuenta(fecha);
  Refresca(v, agenda, fecha, fecha);
  FinLecturas(dm);
}

void OpPonerTexto(TVistaReservas& v) {
  if (v.AgendaVista() <= 0) {
    MsgInfo(QStringLiteral("Seleccione una agenda."));
    return;
  }
  // An empty grid has no slots to fill.
  if (v.Grid().Vacio()) return;
  QString texto;
  if (!PideTexto(v, QStringLiteral("Poner Texto a  Todos"), QStringLiteral("Texto (vacaciones, baja ...)"), {}, &texto))
    return;
  HourGlass hg;
  const QDate fecha = v.FechaOperacion();
  // The day is reloaded before collecting the hours, so only the slots that are free now are
  // offered to PonTexto, which reports how many it filled in puestos.
  v.RecargaDia(fecha);
  QStringList horas;
  for (const TFilaDia& f : v.Grid().Filas)
    if (f.Id == 0 && Tipo(f) == TipoFila::Libre) horas << f.Hora;
  QString error;
  int puestos = 0;
  const bool ok = v.Host().dm().PonTexto(v.AgendaVista(), fecha, horas, texto, &puestos, &error);
  v.RecargaDia(fecha);
  // The other tabs are refreshed only when some text was placed. Any error is shown after the
  // reload.
  if (puestos > 0) Refresca(v, v.AgendaVista(), fecha, fecha);
  FinLecturas(v.Host().dm());
  if (!ok) MsgAtencion(error);
}

void OpQuitarTexto(TVistaReservas& v) {
  if (v.AgendaVista() <= 0 || v.Grid().Vacio()) return;
  const TFilaDia* f = v.Grid().Fila();
  QString texto;
  // On a text block the prompt starts with that block's text; otherwise it starts empty.
  if (!PideTexto(v, QStringLiteral("Quitar Texto a Todos"), QStringLiteral("Texto a quitar"),
                 f && f->Historia == -1 && f->Id > 0 ? f->Texto : QString(), &texto))
    return;
  HourGlass hg;
  const QDate fecha = v.FechaOperacion();
  QString error;
  int quitados = 0;
  const bool ok = v.Host().dm().QuitaTexto(v.AgendaVista(), fecha, texto, &quitados, &error);
  v.RecargaDia(fecha);
  // Unlike OpPonerTexto, the other tabs are refreshed even when nothing was removed.
  Refresca(v, v.AgendaVista(), fecha, fecha);
  FinLecturas(v.Host().dm());
  if (!ok) MsgAtencion(error);
}

void OpReservarDesdeVisitas(TVistaReservas& v) {
  TfAgendaTabs& host = v.Host();
  // paramHistoria is the history number to book; with 0 there is nothing to do.
  if (v.AgendaVista() <= 0 || host.paramHistoria == 0) return;
  const TFilaDia* f = v.Grid().Fila();
  if (!f) {
    MsgInfo(QStringLiteral("No hay ninguna cita libre para pegar."));
    return;
  }
  // In the week view only a free row takes the booking. The day view can also book over a used
  // row, out of schedule.
  if (f->Id != 0 && v.EsSemanal()) {
    MsgInfo(QStringLiteral("Sólo se puede reservar en una cita libre."));
    return;
  }
  Tdma& dm = host.dm();
  TApunte a;
  a.IdAgenda = v.AgendaVista();
  a.Fecha = v.FechaOperacion();
  a.HoraIni = Hh(f->Hora);
  a.MinIni = Mm(f->Hora);
  // On a row in use the day view books out of schedule at its time; a free slot is taken.
  const bool libre = f->Id == 0;
  a.Tiempo = libre ? f->Intervalo : 1;
  a.Primera = QStringLiteral(".");
  a.Historia = host.paramHistoria;
  TPacienteCita p;
  // The patient's name and contact details are copied when found; otherwise the appointment
  // carries only the history number.
  if (dm.LeePacienteCita(a.Historia, &p)) {
    a.Nombre = p.Nombre, a.App1 = p.App1, a.App2 = p.App2;
    a.Telefono = p.Telefono, a.Movil = p.Movil, a.Seguro = p.Seguro, a.Email = p.Email;
  }
  QString error;
  bool ocupado = false;
  const QString hora = f->Hora;
  {
    HourGlass hg;
    // A failed insert that still set an id counts as stored, and its error is shown below as a
    // warning. Without an id, the taken slot or the error is reported and the view rebuilt.
    if (!dm.InsertaApunte(a, &error, libre, &ocupado) && a.Id == 0) {
      MsgAtencion(ocupado ? kHuecoOcupado : error);
      return Rehace(v, hora);
    }
  }
  if (!error.isEmpty()) MsgAtencion(error);
  v.RecargaDia(a.Fecha, a.Id);
  v.Recuenta(a.Fecha);
  // The booking from the visit window is used up: both parameters are cleared and the reserve icon
  // turned off.
  host.paramIdAgenda = 0;
  host.paramHistoria = 0;
  host.DesactivaIconoReservar();
  Refresca(v, a.IdAgenda, a.Fecha, a.Fecha);
  FinLecturas(dm);
}

void OpCopiar(TVistaReservas& v, bool cortar) {
  TDiaGrid& g = v.Grid();
  if (!g.Fila() || !PosicionaEnPrincipal(v.Vista(), g)) return;
  const TFilaDia& f = *g.Fila();
  // Free slots (id 0) and negative ids cannot be copied.
  if (f.Id <= 0) {
    MsgInfo(cortar ? QStringLiteral("Para poder cortar debe situarse en una cita.")
                   : QStringLiteral("Para poder copiar debe situarse en una cita."));
    return;
  }
  TCopyPaste& b = *v.Host().CopyPaste;
  // Tipo "R" marks a cut and "P" a copy; OpPegar tests for "R".
  b.Tipo = cortar ? QStringLiteral("R") : QStringLiteral("P");
  b.Id = f.Id;
  // An old appointment without a duration takes its slot's interval, as in OpDobleClic.
  b.Tiempo = f.Tiempo == 0 ? f.Intervalo : f.Tiempo;
  b.Hint = QStringLiteral("Tiene una cita disponible para pegar.") +
           (cortar ? QStringLiteral(" (cortar)") : QStringLiteral(" (copiar)")) + QStringLiteral("\nPaciente : ") +
           f.Texto + QStringLiteral("\nFecha original : ") + TextoFechaDia(v.FechaOperacion()) +
           QStringLiteral("\nHora : ") + f.Hora + QLatin1Char('\n') +
           (b.Tiempo == 1 ? QStringLiteral("Cita fuera de horario")
                          : QStringLiteral("Duración : ") + QString::number(b.Tiempo) + QStringLiteral(" min."));
  b.swMedicoNetcita = v.SincronizaVista();
  // The buffer also keeps the source agenda and date; nothing is written to the database until the
  // paste.
  b.IdAgenda = v.AgendaVista();
  b.Fecha = v.FechaOperacion();
  v.Host().ActivaIconoPegar();
}

namespace {

// The duration of a paste on a free slot; 0 when the user cancels.
int DuracionPegar(const TDiaGrid& g, const TCopyPaste& b) {
  // Reads the row at g.Actual directly, so the caller must have a current row.
  const TFilaDia& f = g.Filas[size_t(g.Actual)];
  const int t = b.Tiempo, i = f.Intervalo;
  const QString inicio = QStringLiteral("La cita que está pegando tiene una duración de ") + QString::number(t) +
                         QStringLiteral(" minutos.\n\n");
  const auto pregunta = [&](const QString& medio, int minutos) {
    return ShowMessage(inicio + medio + QStringLiteral("\n\n¿ Desea continuar y cambiar la duración de la cita a ") +
                           QString::number(minutos) + QStringLiteral(" minutos ?\n"),
                       QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo) == mbYes
               ? minutos
               : 0;
  };
  // With a slot interval of 15: an out-of-schedule appointment takes 15, a 15-minute one keeps 15,
  // and a 10-minute one is asked to become 15, returning 0 on No.
  if (t == 1) return i;
  if (t == i) return t;
  if (t < i)
    return pregunta(QStringLiteral("Sin embargo la cita donde la esta pegando tiene una duración de ") +
                        QString::number(i) + QStringLiteral(" minutos."),
                    i);
  // A longer appointment goes to CalcTiempoPegar, which fills corto and largo. Result 1 keeps the
  // duration, 2 offers to shorten it to corto, and 3 lets the user shorten to corto or lengthen to
  // largo.
  int corto = 0, largo = 0;
  switch (CalcTiempoPegar(g, b, &corto, &largo)) {
    case 1: return t;
    case 2:
      return pregunta(QStringLiteral("Sin embargo la cita donde la esta pegando sólo dispone de ") +
                          QString::number(corto) + QStringLiteral(" minutos."),
                      corto);
    case 3: {
      TfklMessageDlg d;
      d.setWindowTitle(QStringLiteral("Atención"));
      d.LbMsg->setText(inicio +
                       QStringLiteral("Sin embargo, debido al intervalo de las citas de este dia, no se pueden reservar "
                                      "esa cantidad exacta de minutos.\n\n¿ Que hacemos ?"));
      d.AddOptions({QStringLiteral("Nada, cancelar la operación"),
                    QStringLiteral("Pegamos y reducimos la duración de la cita a ") + QString::number(corto) +
                        QStringLiteral(" minutos"),
                    QStringLiteral("Pegamos y ampliamos la duración de la cita a ") + QString::number(largo) +
                        QStringLiteral(" minutos")});
      d.SetItemIndex(0);
      // Closing the dialog or picking the first option returns 0, which cancels the paste.
      if (d.exec() != QDialog::Accepted) return 0;
      return d.ItemIndex() == 1 ? corto : d.ItemIndex() == 2 ? largo : 0;
    }
    default:
      ShowMessage(QStringLiteral("Error desconocido al calcular el tiempo en CalcTiempoPegar"), QStringLiteral("Info"),
                  MsgIcon::Error);
      // Any other result is reported and the original duration is kept.
      return t;
  }
}

}  // namespace

void OpPegar(TVistaReservas& v) {
  TfAgendaTabs& host = v.Host();
  // The buffer is copied, so clearing host.CopyPaste below does not change b.
  const TCopyPaste b = *host.CopyPaste;
  if (b.Id == 0) return;
  TDiaGrid& g = v.Grid();
  const TFilaDia* f = g.Fila();
  if (!f) {
    MsgInfo(QStringLiteral("No hay ninguna cita libre para pegar."));
    return;
  }
  // A separator never takes a paste; in the week view, neither does another appointment's row.
  if (Tipo(*f) == TipoFila::Separador || (v.EsSemanal() && f->Id > 0 && f->Id != b.Id)) {
    MsgInfo(QStringLiteral("Sólo se puede pegar en una cita libre."));
    return;
  }
  // A free slot (in the week view also a row of the appointment itself) takes the appointment with a
  // duration that fits; a row in use of the day view takes it out of schedule, without questions.
  const bool enHueco = f->Id < 1 || v.EsSemanal();
  const int agenda = v.AgendaVista();
  const QDate fecha = v.FechaOperacion();
  const QString hora = f->Hora;
  // Outside a free slot tiempo stays 1, so the paste is out of schedule.
  int tiempo = 1;
  if (enHueco) {
    tiempo = DuracionPegar(g, b);
    if (tiempo == 0) return;
  }
  Tdma& dm = host.dm();
  const bool cortar = b.Tipo == QLatin1String("R");
  TApunte src;
  // A cut whose source is gone is ignored without a message when pasting into a free slot; every
  // other case is reported.
  if (!dm.LeeApunte(b.Id, &src)) {
    if (!cortar || !enHueco) MsgAtencion(QStringLiteral("No se ha podido cargar el apunte."));
    return;
  }
  // Asked only when a paste into a free slot changes the appointment's agenda; No cancels.
  if (src.IdAgenda != agenda && enHueco &&
      ShowMessage(QStringLiteral("        Está cambiando la cita de médico.\n\n        ¿ Desea continuar ?"),
                  QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  TApunte a;
  QString error;
  bool ocupado = false, guardado = false;
  {
    HourGlass hg;
    // A cut updates the stored appointment from src to its new agenda, date, time and duration. A
    // copy inserts a new appointment with the source's patient fields.
    if (cortar) {
      a = src;
      a.IdAgenda = agenda;
      a.Fecha = fecha;
      a.HoraIni = Hh(hora);
      a.MinIni = Mm(hora);
      a.Tiempo = tiempo;
      const TApunte antes = a;
      // A changed FecMod means the row was written although the call reported failure, so it
      // counts as saved and the error is shown as a warning.
      guardado = dm.GuardaApunte(a, src, &error, enHueco, &ocupado) || a.FecMod != antes.FecMod;
    } else {
      a.IdAgenda = agenda;
      a.Fecha = fecha;
      a.HoraIni = Hh(hora);
      a.MinIni = Mm(hora);
      a.Tiempo = tiempo;
      a.Historia = src.Historia, a.HistoriaNula = src.HistoriaNula;
      a.Nombre = src.Nombre, a.App1 = src.App1, a.App2 = src.App2;
      a.Movil = src.Movil, a.Telefono = src.Telefono, a.Obs = src.Obs, a.Primera = src.Primera;
      a.Seguro = src.Seguro, a.Email = src.Email, a.MotivoC = src.MotivoC;
      // Likewise, an insert that reports failure but set an id counts as saved.
      guardado = dm.InsertaApunte(a, &error, enHueco, &ocupado) || a.Id != 0;
    }
  }
  if (!guardado) {
    MsgAtencion(ocupado ? kHuecoOcupado : error);
    return Rehace(v, hora);
  }
  if (!error.isEmpty()) MsgAtencion(error);
  // The move is stored: now the source agenda's web book loses it. A run the save started meanwhile
  // may have missed this row; the request makes one more.
  if (cortar && src.IdAgenda != agenda && !dm.CortarApunteNetcita(b, true, &error)) MsgAtencion(error);
  host.CopyPaste->Id = 0;
  host.DesactivaIconoPegar();
  // A cut from another date reloads that date too; Refresca gets the source agenda and both dates.
  if (cortar && src.Fecha != fecha) v.RecargaDia(src.Fecha);
  v.RecargaDia(fecha, a.Id);
  Refresca(v, src.IdAgenda, fecha, src.Fecha);
  if (cortar) v.Recuenta(src.Fecha);
  v.Recuenta(fecha);
  // TestSegundaVisita runs only for pastes into a free slot.
  if (enHueco) TestSegundaVisita(dm, a.Historia, a.Seguro, v.Vista(), false, fecha, agenda);
  FinLecturas(dm);
}

void OpSituacion(TVistaReservas& v, int situacion) {
  TDiaGrid& g = v.Grid();
  // Free slots are skipped before PosicionaEnPrincipal, and the copied row is checked again after
  // it. Nothing is written when the situation is already the one asked for.
  if (!g.Fila() || g.Fila()->Id == 0 || !PosicionaEnPrincipal(v.Vista(), g)) return;
  const TFilaDia f = *g.Fila();
  if (f.Id <= 0 || f.Situacion == situacion) return;
  QString error;
  if (!v.Host().dm().CambiaSituacion(f.Id, situacion, &error)) {
    MsgAtencion(error);
    return Rehace(v);
  }
  // Only the operation date is reloaded, with the same row current; there is no recount and no
  // refresh of other tabs.
  v.RecargaDia(v.FechaOperacion(), f.Id);
}
