// Booking in the appointment book over 20 agendas and 1,000,000 appointments (the data of
// bench_agenda, made once under a cache folder: the first argument, else "kalvendra-bench" in the
// temporary folder), each next to the bare statements it runs; the median of 5 runs:
//  - a booking on a free slot of the busy day: its steps (the slot checked again, the insert with its
//    slot check, the web row of an agenda that synchronises, the day rebuilt and painted), and the
//    whole double click with the appointment window shown and saved;
//  - a paste of a cut 10-minute appointment onto the day's last 5-minute slot, the duration question
//    answered;
//  - the week view of the busy week built and painted, and the move to the next week (its columns
//    repainted, and as the event loop lays out and paints what the click changed).
// The rows it writes are taken away again. --smoke: a new program folder with a few appointments.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cstdio>

#include "agenda/tdma.h"
#include "agenda/tfagapunte.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tfagsemanal.h"
#include "bench/agendadata.h"
#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tklcombobox.h"

using namespace agendadata;

namespace {

void Run(const QString& sql, const std::vector<QVariant>& params = {}) {
  db::Query q(Tdm->Ibt, sql);
  q.BindAll(params);
  q.Execute();
  Tdm->Ibt.Commit();
}

QDateTime Dia(const QDate& d) { return QDateTime(d, QTime(0, 0)); }

QString HoraDe(int id) {
  db::Query q(Tdm->Ibt, QStringLiteral("select horaini || ':' || minini from apuntes where id = ?"));
  q.Bind(0, id);
  q.Open();
  const QString r = q.Eof() ? QString() : q.Fields(0).AsString();
  q.Close();
  Tdm->Ibt.Commit();
  return r;
}

int FilaDe(const TfAgenda* v, const QString& hora) {
  for (int k = 0; k < int(v->Filas().size()); ++k)
    if (v->Filas()[size_t(k)].Hora == hora) return k;
  return -1;
}

// Saves the appointment window as soon as it shows.
void GuardaAlAbrir() {
  QTimer::singleShot(0, [] {
    if (auto* w = qobject_cast<Tfagapunte*>(QApplication::activeModalWidget())) {
      w->DbEdNombre->setText(QStringLiteral("EVA"));
      w->BbGuardar->click();
    } else {
      GuardaAlAbrir();
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  QTemporaryDir smokeDir;
  const QString folder = AbreDatos(argc, argv, smoke, smokeDir.path());
  if (folder.isEmpty()) return 2;
  const int total = smoke ? 2000 : kCitas;
  // What earlier runs may have left; agenda 1 synchronises with the web service.
  const int primero = total + 100;
  try {
    Run(QStringLiteral("delete from apuntes where id > ?"), {primero});
    Run(QStringLiteral("delete from netcita"));
    Run(QStringLiteral("update agendas set usunetcita = 'u', pwdnetcita = 'p', swnetcita = 'S' where id = 1"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot prepare the data: %s\n", e.what());
    return 2;
  }
  klConfig->Agenda.NetcitaUrl = QStringLiteral("http://127.0.0.1:9/");
  MessageRecorder quiet;  // answers the duration question with its first button, "Sí"
  {
    TfAgendaTabs w;
    w.resize(1200, 760);
    w.show();
    QCoreApplication::processEvents();
    TfAgenda* v = w.Diaria(0);
    v->CbMed->SetKeyInt(1);
    v->CbMedSelect(true);
    v->CargaApuntes(1, true, kDiaLleno);
    QCoreApplication::processEvents();

    // Booking the first free slot (11:45) by double click.
    const QString hora = QStringLiteral("11:45");
    const auto reserva = [&] {
      GuardaAlAbrir();
      v->SetFilaActual(FilaDe(v, hora));
      v->DobleClic();
      v->DBGrid1->repaint();
    };
    const auto libera = [&] {
      Run(QStringLiteral("delete from apuntes where id > ?"), {primero});
      v->CargaApuntes(1, true, kDiaLleno);
    };
    std::vector<QVariant> pHueco = {1, Dia(kDiaLleno), QStringLiteral("11"), QStringLiteral("45")};
    const QString dia = QStringLiteral(
        "select a.*, s.nombre as nomseguro, s.agcolor as colorseguro from apuntes a "
        "left outer join seguros s on a.seguro = s.id where a.idagenda = ? and a.fecha = ?");
    const QString cuenta = QStringLiteral(
        "select fecha, count(1) from apuntes where idagenda = ? and (historia <> -1 or historia is null) "
        "and fecha between ? and ? group by fecha");
    const auto bareReserva = [&] {
      ReadAll(QStringLiteral("select first 1 id from apuntes where idagenda = ? and fecha = ? and horaini = ? and "
                             "minini = ?"),
              pHueco);
      db::Transaction& tr = Tdm->Ibt;
      db::Query(tr, QStringLiteral("update agendas set id = id where id = 1")).Execute();
      db::Query q(tr, QStringLiteral("insert into apuntes (id, idagenda, fecha, horaini, minini, nombre, tiempo, usrins, "
                                     "fecins) values (gen_id(idapuntes, 1), ?, ?, ?, ?, 'EVA', 5, -1, "
                                     "current_timestamp)"));
      q.BindAll(pHueco);
      q.Execute();
      tr.Commit();
      db::Query n(tr, QStringLiteral("insert into netcita (id, idagenda, idapu, fecha, accion, status, texto, usuario) "
                                     "values (gen_id(idnetcita, 1), 1, 0, current_timestamp, 'A', 0, '', -1)"));
      n.Execute();
      tr.Commit();
      ReadAll(dia, {1, Dia(kDiaLleno)});
      ReadAll(cuenta, {1, Dia(kDiaLleno), Dia(kDiaLleno)});
    };
    // The booking's own steps as the double click and the window's "Guardar" run them, without the
    // window: the slot checked again, the insert with its check and web row, the day rebuilt and painted.
    Tdma& dm = w.dm();
    const auto pasos = [&] {
      if (!dm.HuecoLibre(1, QStringLiteral("11"), QStringLiteral("45"), kDiaLleno)) return;
      TApunte a;
      a.IdAgenda = 1, a.Fecha = kDiaLleno, a.HoraIni = QStringLiteral("11"), a.MinIni = QStringLiteral("45");
      a.Nombre = QStringLiteral("EVA"), a.Tiempo = 5;
      QString e;
      dm.InsertaApunte(a, &e, true);
      v->CargaApuntes(1, true, kDiaLleno);
      v->ActualizaNumVisitas(kDiaLleno);
      v->DBGrid1->repaint();
    };
    const double bare = Median(libera, bareReserva);
    const double pasosMs = Median(libera, pasos);
    const double reservaMs = Median(libera, reserva);
    libera();
    const bool reservado = FilaDe(v, hora) >= 0;
    reserva();
    if (!reservado || v->Filas()[size_t(FilaDe(v, hora))].Texto != QLatin1String("EVA")) {
      std::fprintf(stderr, "the booking did not show: %s\n", qPrintable(quiet.Texts().join('|')));
      return 2;
    }
    Compare("booking (re-check, insert, queue, rebuild)", pasosMs, bare, 30);
    ReportUnder("booking by double click, the appointment window shown and saved", reservaMs, 30, "ms");

    // A cut 10-minute appointment of the day before, pasted on the busy day's last slot (12:55): only
    // 5 minutes there, so the question comes and is answered "Sí".
    const QDate antes = kDiaLleno.addDays(-1);
    // Its own appointment, so that the small data of a smoke run has one too.
    const int origen = primero - 1;
    const QString horaOrigen = QStringLiteral("09"), minOrigen = QStringLiteral("00");
    Run(QStringLiteral("delete from apuntes where id = ?"), {origen});
    Run(QStringLiteral("insert into apuntes (id, idagenda, fecha, horaini, minini, historia, nombre, app1, tiempo) "
                       "values (?, 1, ?, '09', '00', 7, 'ANA', 'RUIZ', 10)"),
        {origen, Dia(antes)});
    const auto devuelve = [&] {
      Run(QStringLiteral("update apuntes set fecha = ?, horaini = ?, minini = ?, tiempo = 10 where id = ?"),
          {Dia(antes), horaOrigen, minOrigen, origen});
      v->CargaApuntes(1, true, antes);
      for (int k = 0; k < int(v->Filas().size()); ++k)
        if (v->Filas()[size_t(k)].Id == origen) v->SetFilaActual(k);
      v->Copia(true);
      v->CargaApuntes(1, true, kDiaLleno);
    };
    const auto pega = [&] {
      v->SetFilaActual(FilaDe(v, QStringLiteral("12:55")));
      v->Pega();
      v->DBGrid1->repaint();
    };
    const auto barePega = [&] {
      ReadAll(QStringLiteral("select * from apuntes where id = ?"), {origen});
      db::Transaction& tr = Tdm->Ibt;
      db::Query(tr, QStringLiteral("update agendas set id = id where id = 1")).Execute();
      ReadAll(QStringLiteral("select first 1 id from apuntes where idagenda = 1 and fecha = ? and horaini = '12' and "
                             "minini = '55' and id <> ?"),
              {Dia(kDiaLleno), origen});
      db::Query q(tr, QStringLiteral("update apuntes set fecha = ?, horaini = '12', minini = '55', tiempo = 5, usrmod = -1, "
                                     "fecmod = current_timestamp where id = ?"));
      q.BindAll({Dia(kDiaLleno), origen});
      q.Execute();
      tr.Commit();
      db::Query n(tr, QStringLiteral("insert into netcita (id, idagenda, idapu, fecha, accion, status, texto, usuario) "
                                     "values (gen_id(idnetcita, 1), 1, ?, current_timestamp, 'A', 0, '', -1)"));
      n.Bind(0, origen);
      n.Execute();
      tr.Commit();
      ReadAll(dia, {1, Dia(kDiaLleno)});
      ReadAll(cuenta, {1, Dia(antes), Dia(antes)});
      ReadAll(cuenta, {1, Dia(kDiaLleno), Dia(kDiaLleno)});
      ReadAll(QStringLiteral("select agdias from seguros where id = 0"), {});
    };
    const double barePegaMs = Median(devuelve, barePega);
    const double pegaMs = Median(devuelve, pega);
    if (HoraDe(origen) != QLatin1String("12:55")) {
      std::fprintf(stderr, "the paste did not land: %s\n", qPrintable(quiet.Texts().join('|')));
      return 2;
    }
    Compare("paste with the duration question answered", pegaMs, barePegaMs, 30);
    devuelve();
    w.CopyPaste->Id = 0;

    // The busy week in the week view, and the next week.
    w.PcPrincipal->setCurrentIndex(1);
    QCoreApplication::processEvents();
    TfAgSemanal* s = w.Semanal(0);
    const QDate lunes = kDiaLleno.addDays(1 - kDiaLleno.dayOfWeek());
    const auto bareSemana = [&](const QDate& l, bool agenda) {
      if (agenda) ReadAll(QStringLiteral("select * from agendas where id = 1"), {});
      const QDate d1(l.year(), l.month(), 1);
      ReadAll(QStringLiteral("select fecha from horariosa where agenda = 0 and fecha between ? and ?"),
              {Dia(d1), Dia(d1.addMonths(1))});
      ReadAll(QStringLiteral("select * from horariosa where agenda = 1 and fecha between ? and ? order by fecha, id"),
              {Dia(d1.addDays(-7)), Dia(d1.addMonths(1).addDays(7))});
      ReadAll(QStringLiteral("select fecha, count(1) from apuntes where idagenda = 1 and (historia <> -1 or historia is "
                             "null) and fecha between ? and ? group by fecha"),
              {Dia(d1), Dia(d1.addMonths(1).addDays(-1))});
      ReadAll(QStringLiteral("select a.*, s.nombre as nomseguro, s.agcolor as colorseguro from apuntes a left outer "
                             "join seguros s on a.seguro = s.id where a.idagenda = 1 and a.fecha between ? and ? "
                             "order by a.fecha, a.horaini, a.minini"),
              {Dia(l), Dia(l.addDays(6))});
    };
    const auto pinta = [&] {
      for (int n = 1; n <= 7; ++n)
        if (s->Grid[size_t(n)]->isVisible()) s->Grid[size_t(n)]->repaint();
    };
    const double bareSemanaMs = Median([] {}, [&] { bareSemana(lunes, true); });
    const double semanaMs = Median([&] { s->Muestra(2, lunes.addDays(-14)); },
                                   [&] {
                                     s->Muestra(1, kDiaLleno);
                                     pinta();
                                   });
    int filas = 0;
    for (int n = 1; n <= 7; ++n) filas += int(s->Filas(n).size());
    std::printf("busy week: %d rows\n", filas);
    Compare("week view built and painted", semanaMs, bareSemanaMs, 60);
    const double bareSiguienteMs = Median([] {}, [&] { bareSemana(lunes.addDays(7), false); });
    const double siguienteMs = Median([&] { s->Muestra(1, kDiaLleno); },
                                      [&] {
                                        s->SbSiguiente->click();
                                        pinta();
                                      });
    Compare("move to the next week", siguienteMs, bareSiguienteMs, 60);
    // The same click as the event loop carries it on: the layout it asks for and the paint of what
    // it left to paint, rather than every column repainted whole.
    const auto termina = [] {
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    };
    const double bucleMs = Median(
        [&] {
          s->Muestra(1, kDiaLleno);
          termina();
        },
        [&] {
          s->SbSiguiente->click();
          termina();
        });
    Compare("move to the next week, laid out and painted by the event loop", bucleMs, bareSiguienteMs, 60);
    w.close();
  }
  try {
    Run(QStringLiteral("delete from apuntes where id >= ?"), {primero - 1});
    Run(QStringLiteral("delete from netcita"));
  } catch (const std::exception&) {
  }
  visitdata::DisconnectProgram();
  return 0;
}
