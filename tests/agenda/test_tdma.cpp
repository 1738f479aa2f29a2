// The appointment data module on a database made by the program's own creation code: the month's
// day records, the free-slot check, the stamps, the booking of a slot by two workstations, the web
// queue after the commit, the second-visit rule and the day sheet's rows.
#include <gtest/gtest.h>

#include "agenda/agendacomun.h"
#include "agenda/tdma.h"
#include "core/msgbox.h"
#include <QTextLayout>

#include "core/report/prepared.h"
#include "core/report/tklreport.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"

namespace {

const QDateTime kAhora(QDate(2027, 2, 20), QTime(8, 30));
const QDate kLunes(2027, 3, 1);  // March 2027 starts on a Monday

QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

QDateTime Hora(const char* hhmm) { return QDateTime(QDate(1899, 12, 30), QTime::fromString(QString::fromLatin1(hhmm), "hh:mm")); }

// A second connection to the main database, as another workstation has.
struct Puesto {
  Puesto() { base.Open(klIni.MainDbPath(), klIni.FbUser, klIni.FbPassword); }
  db::Database base;
};

// A seeded database with the doctor 5 and its agenda, consulting Monday and Wednesday 09:00-13:00
// every 15 minutes, and a data module of user 5 whose clock stands at kAhora.
struct Agenda {
  Agenda() : app(5) {
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec(SqlInsertAgenda(5));
    app.Exec("update agendas set dia1=1, d1mi=?, d1mf=?, d1mint='15', dia3=1, d3mi=?, d3mf=?, d3mint='15' where id=5",
             {Hora("09:00"), Hora("13:00"), Hora("09:00"), Hora("13:00")});
    app.Exec("update or insert into seguros (id,nombre,agcolor,agdias) values (7,'SALUD',255,30) matching (id)");
    dm = std::make_unique<Tdma>();
    dm->Reloj = [this] { return ahora; };
  }
  void Festivo(const QDate& d) {
    app.Exec("insert into horariosa (id,agenda,fecha) values (gen_id(idhorariosa,1),0,?)", {d});
  }
  void Fechado(const QDate& d, const QVariant& viene, const char* mi = "10:00", const char* mf = "11:00") {
    app.Exec("insert into horariosa (id,agenda,fecha,d1mi,d1mf,d1mint,d1ti,d1tf,d1tint,viene) "
             "values (gen_id(idhorariosa,1),5,?,?,?,'20',?,?,'30',?)",
             {d, Hora(mi), Hora(mf), Hora("00:00"), Hora("00:00"), viene});
  }
  int Apunte(const QDate& d, const char* hh, const char* mm, const QVariant& historia, int tiempo = 15) {
    const int id = int(app.Count("select gen_id(idapuntes,1) from rdb$database"));
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,app1,tiempo,seguro) "
             "values (?,5,?,?,?,?,'ANA','RUIZ',?,7)",
             {id, QDateTime(d, QTime(0, 0)), hh, mm, historia, tiempo});
    return id;
  }
  TApunte Nuevo(const QDate& d, const char* hh, const char* mm) {
    TApunte a;
    a.IdAgenda = 5, a.Fecha = d, a.HoraIni = hh, a.MinIni = mm;
    a.Historia = 12, a.Nombre = "EVA", a.App1 = "SOL", a.Seguro = 7, a.Tiempo = 15;
    return a;
  }
  THorarioFijo Fijo() {
    THorarioFijo h;
    EXPECT_TRUE(dm->CargaHorarioFijo(5, &h));
    return h;
  }
  TestApp app;
  QDateTime ahora = kAhora;
  std::unique_ptr<Tdma> dm;
};

}  // namespace

TEST(Tdma, FixedScheduleAsStored) {
  Agenda a;
  QByteArray obs;
  a.app.Exec("update agendas set obs=? where id=5", {QByteArray("solo mañanas")});
  THorarioFijo h;
  ASSERT_TRUE(a.dm->CargaHorarioFijo(5, &h, &obs));
  EXPECT_TRUE(h.TieneHorarioFijo);
  EXPECT_TRUE(h.Dia[1].Trabaja);
  EXPECT_FALSE(h.Dia[2].Trabaja);
  EXPECT_EQ(h.Dia[3].Mini, 9 * 60);
  EXPECT_EQ(h.Dia[3].Mfin, 13 * 60);
  EXPECT_EQ(h.Dia[3].Mint, 15);
  EXPECT_FALSE(h.Dia[3].TardeDefinida());
  EXPECT_EQ(obs, QByteArray("solo mañanas"));
  EXPECT_FALSE(a.dm->CargaHorarioFijo(99, &h));
  EXPECT_FALSE(h.TieneHorarioFijo);
}

// A dated row decides over a holiday, a holiday over the fixed schedule; counts leave text blocks out.
TEST(Tdma, MonthDayRecords) {
  Agenda a;
  const QDate miercoles = kLunes.addDays(2), lunes8 = kLunes.addDays(7), lunes15 = kLunes.addDays(14);
  a.Festivo(miercoles);
  a.Festivo(lunes8);
  a.Fechado(lunes8, "S");                     // consults on the holiday with its own hours
  a.Fechado(lunes15, "N");                    // does not consult on a consulting weekday
  a.Fechado(kLunes.addDays(3), QVariant());   // Thursday, VIENE empty: consults
  a.Fechado(QDate(2027, 4, 1), "S");          // a next-month date the calendar shows
  a.Apunte(kLunes, "09", "00", 12);
  a.Apunte(kLunes, "09", "15", QVariant());   // a person without a patient file counts
  a.Apunte(kLunes, "09", "30", -1);           // a text block does not
  a.Apunte(QDate(2027, 2, 28), "09", "00", 12);  // the month before: no count

  TMesCalendario cal;
  cal.InitMes(3, 2027);
  a.dm->MarcaFestivosMes(cal);
  a.dm->CargaCalendarioMesMedico(5, a.Fijo(), cal);
  struct Case {
    const char* name;
    QDate fecha;
    bool trabaja, festivo;
    int aleatorio, mini, visitas;
  } cases[] = {
      {"consulting Monday", kLunes, true, false, 0, 9 * 60, 2},
      {"Tuesday", kLunes.addDays(1), false, false, 0, 0, 0},
      {"holiday on a consulting Wednesday", miercoles, false, true, 0, 9 * 60, 0},
      {"dated row on a holiday", lunes8, true, false, 1, 10 * 60, 0},
      {"dated row: no consultation", lunes15, false, false, 2, 9 * 60, 0},
      {"VIENE empty reads S", kLunes.addDays(3), true, false, 1, 10 * 60, 0},
      {"next month's Thursday", QDate(2027, 4, 1), true, false, 1, 10 * 60, 0},
      {"last Wednesday", QDate(2027, 3, 31), true, false, 0, 9 * 60, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDiaCalendario* d = cal.Casillero(c.fecha);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Trabaja, c.trabaja);
    EXPECT_EQ(d->Festivo, c.festivo);
    EXPECT_EQ(d->Aleatorio, c.aleatorio);
    EXPECT_EQ(d->Mini, c.mini);
    EXPECT_EQ(d->NumVisitas, c.visitas);
  }
  // The same day records for single dates, also outside the calendar.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TDiaCalendario d = a.dm->DiaCalendario(5, a.Fijo(), c.fecha);
    EXPECT_EQ(d.Trabaja, c.trabaja);
    EXPECT_EQ(d.Aleatorio, c.aleatorio);
    EXPECT_EQ(d.Mini, c.mini);
  }
  EXPECT_EQ(a.dm->DiaCalendario(5, a.Fijo(), QDate(2027, 2, 28)).NumVisitas, 1);
  EXPECT_EQ(a.dm->NumVisitasDia(5, kLunes), 2);
  EXPECT_TRUE(a.dm->EsFestivo(miercoles));
}

TEST(Tdma, NextConsultationDay) {
  Agenda a;
  a.Festivo(kLunes.addDays(2));
  EXPECT_EQ(a.dm->BuscaProximaConsulta(5, a.Fijo(), kLunes.addDays(1)), kLunes.addDays(7));
  a.Fechado(kLunes.addDays(4), "S");
  EXPECT_EQ(a.dm->BuscaProximaConsulta(5, a.Fijo(), kLunes.addDays(1)), kLunes.addDays(4));
  // An agenda without any consultation day: none, after the two years.
  a.app.Exec("update agendas set dia1=0, dia3=0 where id=5");
  EXPECT_FALSE(a.dm->BuscaProximaConsulta(5, a.Fijo(), kLunes.addDays(5)).isValid());
}

TEST(Tdma, FreeSlotLooksAtTheSlotStartOnly) {
  Agenda a;
  a.Apunte(kLunes, "09", "00", 12, 30);  // lasts into 09:15
  EXPECT_FALSE(a.dm->HuecoLibre(5, "09", "00", kLunes));
  EXPECT_TRUE(a.dm->HuecoLibre(5, "09", "15", kLunes));
  EXPECT_TRUE(a.dm->HuecoLibre(5, "09", "00", kLunes.addDays(2)));
  EXPECT_TRUE(a.dm->HuecoLibre(6, "09", "00", kLunes));
}

TEST(Tdma, DayReadsJoinTheInsurer) {
  Agenda a;
  const int id = a.Apunte(kLunes, "10", "00", 12);
  a.Apunte(kLunes.addDays(2), "10", "00", 12);
  const auto dia = a.dm->ApuntesDia(5, kLunes);
  ASSERT_EQ(dia.size(), 1u);
  EXPECT_EQ(dia[0].Id, id);
  EXPECT_EQ(dia[0].Hora(), "10:00");
  EXPECT_EQ(dia[0].Texto(), "RUIZ, ANA");
  EXPECT_EQ(dia[0].NomSeguro, "SALUD");
  EXPECT_EQ(dia[0].ColorSeguro, 255);
  TApunte leido;
  EXPECT_TRUE(a.dm->LeeApunte(id, &leido));
  EXPECT_EQ(leido.Seguro, 7);
  EXPECT_FALSE(a.dm->LeeApunte(id + 1000, &leido));
}

TEST(Tdma, InsertStampsTheCreatorAndCutsATextBlock) {
  Agenda a;
  TApunte n = a.Nuevo(kLunes, "10", "00");
  QString error;
  ASSERT_TRUE(a.dm->InsertaApunte(n, &error)) << error.toStdString();
  EXPECT_GT(n.Id, 0);
  EXPECT_EQ(Text("select usrins from apuntes where id=?", {n.Id}), "5");
  EXPECT_EQ(Text("select cast(fecins as varchar(24)) from apuntes where id=?", {n.Id}), "2027-02-20 08:30:00.0000");
  EXPECT_EQ(Text("select usrmod from apuntes where id=?", {n.Id}), "");
  EXPECT_EQ(Text("select primera from apuntes where id=?", {n.Id}), ".");
  // A text block longer than NOMBRE holds is cut, not refused.
  TApunte t = a.Nuevo(kLunes, "10", "15");
  t.Historia = -1;
  t.Nombre = QString(93, 'X');
  ASSERT_TRUE(a.dm->InsertaApunte(t, &error)) << error.toStdString();
  EXPECT_EQ(Text("select nombre from apuntes where id=?", {t.Id}), QString(30, 'X'));
  // Committed: another workstation sees both.
  Puesto otro;
  Tdma dm2(otro.base);
  EXPECT_EQ(dm2.ApuntesDia(5, kLunes).size(), 2u);
}

// Two workstations book the same slot: the second is refused, whether the first has committed or is
// still writing.
TEST(Tdma, TwoWorkstationsBookingOneSlot) {
  Agenda a;
  Puesto otro;
  Tdma dm2(otro.base);
  dm2.SetUsuario(6);
  // The other workstation shows the day.
  TMesCalendario cal;
  cal.InitMes(3, 2027);
  dm2.CargaCalendarioMesMedico(5, a.Fijo(), cal);
  EXPECT_TRUE(dm2.ApuntesDia(5, kLunes).empty());
  EXPECT_EQ(cal.Casillero(kLunes)->NumVisitas, 0);

  TApunte n = a.Nuevo(kLunes, "10", "00");
  QString error;
  ASSERT_TRUE(a.dm->InsertaApunte(n, &error)) << error.toStdString();
  // Its next rebuild shows the booking and its calendar count follows.
  const auto dia = dm2.ApuntesDia(5, kLunes);
  ASSERT_EQ(dia.size(), 1u);
  EXPECT_EQ(dia[0].Hora(), "10:00");
  dm2.CargaCalendarioMesMedico(5, a.Fijo(), cal);
  EXPECT_EQ(cal.Casillero(kLunes)->NumVisitas, 1);
  // Booking the same slot from there is refused and writes nothing.
  TApunte m = a.Nuevo(kLunes, "10", "00");
  bool ocupado = false;
  EXPECT_FALSE(dm2.InsertaApunte(m, &error, true, &ocupado));
  EXPECT_TRUE(ocupado);
  EXPECT_EQ(m.Id, 0);
  EXPECT_EQ(a.app.Count("select count(*) from apuntes where idagenda=5 and horaini='10'"), 1);

  // While one workstation is still writing a booking of the agenda, the other's is refused too.
  db::Transaction abierta(otro.base, db::TxMode::ReadCommitted);
  db::Query lock(abierta, "update agendas set id=id where id=5");
  lock.Execute();
  TApunte p = a.Nuevo(kLunes, "10", "15");
  EXPECT_FALSE(a.dm->InsertaApunte(p, &error, true, &ocupado));
  EXPECT_FALSE(ocupado);
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  abierta.Rollback();
  EXPECT_TRUE(a.dm->InsertaApunte(p, &error, true, &ocupado)) << error.toStdString();
  // Without the check (a booking out of schedule) the slot may hold two.
  TApunte q = a.Nuevo(kLunes, "10", "15");
  EXPECT_TRUE(a.dm->InsertaApunte(q, &error, false));
  EXPECT_EQ(a.app.Count("select count(*) from apuntes where idagenda=5 and horaini='10' and minini='15'"), 2);
}

TEST(Tdma, SaveWritesChangedColumnsWithTheModifierStamp) {
  Agenda a;
  TApunte n = a.Nuevo(kLunes, "10", "00");
  QString error;
  ASSERT_TRUE(a.dm->InsertaApunte(n, &error));
  TApunte leido;
  ASSERT_TRUE(a.dm->LeeApunte(n.Id, &leido));
  // Nothing changed: nothing written, no stamp.
  TApunte igual = leido;
  ASSERT_TRUE(a.dm->GuardaApunte(igual, leido, &error));
  EXPECT_EQ(Text("select usrmod from apuntes where id=?", {n.Id}), "");
  // Another workstation changes the phone meanwhile; this one changes the name: both stay.
  OtroPuesto().Exec(QStringLiteral("update apuntes set movil='600' where id=%1").arg(n.Id));
  a.ahora = kAhora.addSecs(60);
  TApunte cambio = leido;
  cambio.Nombre = "EVITA";
  cambio.Obs = "trae informe";
  ASSERT_TRUE(a.dm->GuardaApunte(cambio, leido, &error)) << error.toStdString();
  EXPECT_EQ(Text("select nombre || '/' || movil || '/' || usrmod from apuntes where id=?", {n.Id}), "EVITA/600/5");
  EXPECT_EQ(Text("select cast(fecmod as varchar(24)) from apuntes where id=?", {n.Id}), "2027-02-20 08:31:00.0000");
  EXPECT_EQ(cambio.UsrMod, 5);
  // A change of the same column by the other workstation is refused and keeps theirs.
  OtroPuesto().Exec(QStringLiteral("update apuntes set nombre='EVA MARIA' where id=%1").arg(n.Id));
  TApunte tarde = cambio;
  tarde.Nombre = "EVITA SOL";
  EXPECT_FALSE(a.dm->GuardaApunte(tarde, cambio, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(Text("select nombre from apuntes where id=?", {n.Id}), "EVA MARIA");
  // A row deleted meanwhile: the same.
  OtroPuesto().Exec(QStringLiteral("delete from apuntes where id=%1").arg(n.Id));
  EXPECT_FALSE(a.dm->GuardaApunte(tarde, cambio, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
}

TEST(Tdma, MoveToATakenSlotIsRefused) {
  Agenda a;
  a.Apunte(kLunes, "10", "30", 12);
  TApunte n = a.Nuevo(kLunes, "10", "00");
  QString error;
  ASSERT_TRUE(a.dm->InsertaApunte(n, &error));
  TApunte leido;
  ASSERT_TRUE(a.dm->LeeApunte(n.Id, &leido));
  TApunte mover = leido;
  mover.MinIni = "30";
  bool ocupado = false;
  EXPECT_FALSE(a.dm->GuardaApunte(mover, leido, &error, true, &ocupado));
  EXPECT_TRUE(ocupado);
  EXPECT_EQ(error, "La hora elegida ya está ocupada por otra cita.");
  EXPECT_EQ(Text("select minini from apuntes where id=?", {n.Id}), "00");
  mover.MinIni = "45";
  EXPECT_TRUE(a.dm->GuardaApunte(mover, leido, &error, true, &ocupado)) << error.toStdString();
  EXPECT_FALSE(ocupado);
  // Staying in its own slot never finds itself in the way.
  TApunte otra = mover;
  otra.Telefono = "911";
  EXPECT_TRUE(a.dm->GuardaApunte(otra, mover, &error, true, &ocupado)) << error.toStdString();
  EXPECT_EQ(Text("select minini || telefono from apuntes where id=?", {n.Id}), "45911");
}

TEST(Tdma, SynchronisingAgendas) {
  Agenda a;
  a.app.Exec("insert into medicos (id,nombre,tipo,activo) values (6,'DR. SOL','M','S')");
  a.app.Exec(SqlInsertAgenda(6));
  a.app.Exec("insert into medicos (id,nombre,tipo,activo) values (8,'DR. MAR','M','S')");
  a.app.Exec(SqlInsertAgenda(8));
  a.app.Exec("update agendas set usunetcita='u5', pwdnetcita='p5', swnetcita='S' where id=5");
  a.app.Exec("update agendas set usunetcita='u6', pwdnetcita='p6', swnetcita='N' where id=6");  // switch off
  a.app.Exec("update agendas set usunetcita='', pwdnetcita='p8', swnetcita='S' where id=8");    // no user
  a.dm->CargaAgendasConNetcita("");
  EXPECT_TRUE(a.dm->slAgendasConNetcita.isEmpty());
  a.dm->CargaAgendasConNetcita("https://citas.example/api");
  EXPECT_EQ(a.dm->slAgendasConNetcita, QStringList{"5"});
  EXPECT_TRUE(a.dm->SincronizaAgenda(5));
  EXPECT_FALSE(a.dm->SincronizaAgenda(6));
}

// The appointment is committed before its web row is queued and the run asked for: a run that reads
// in its own connection finds both.
TEST(Tdma, WebRowQueuedAfterTheAppointmentCommits) {
  Agenda a;
  a.dm->slAgendasConNetcita = QStringList{"5"};
  Puesto hilo;
  int pedidas = 0;
  int vistoApunte = -1, vistoCola = -1;
  TApunte n = a.Nuevo(kLunes, "10", "00");
  a.dm->PideSincronizacion = [&] {
    ++pedidas;
    db::Transaction tr(hilo.base, db::TxMode::ReadOnly);
    db::Query q(tr, "select count(*) from apuntes where idagenda=5 and horaini='10' and nombre='EVA'");
    q.Open();
    vistoApunte = q.Fields(0).AsInt();
    db::Query c(tr, "select count(*) from netcita where accion='A' and status=0 and idagenda=5");
    c.Open();
    vistoCola = c.Fields(0).AsInt();
    tr.Commit();
  };
  QString error;
  ASSERT_TRUE(a.dm->InsertaApunte(n, &error)) << error.toStdString();
  EXPECT_EQ(pedidas, 1);
  EXPECT_EQ(vistoApunte, 1);
  EXPECT_EQ(vistoCola, 1);
  EXPECT_EQ(Text("select idapu || '/' || usuario || '/' || coalesce(texto,'-') from netcita"), QString::number(n.Id) + "/5/");
  // A change is queued again; its run sees the new values.
  TApunte leido;
  ASSERT_TRUE(a.dm->LeeApunte(n.Id, &leido));
  TApunte cambio = leido;
  cambio.HoraIni = "11";
  a.dm->PideSincronizacion = [&] {
    ++pedidas;
    db::Transaction tr(hilo.base, db::TxMode::ReadOnly);
    db::Query q(tr, "select horaini from apuntes where id=?");
    q.Bind(0, n.Id);
    q.Open();
    vistoApunte = q.Fields(0).AsString().toInt();
    tr.Commit();
  };
  ASSERT_TRUE(a.dm->GuardaApunte(cambio, leido, &error));
  EXPECT_EQ(vistoApunte, 11);
  EXPECT_EQ(a.app.Count("select count(*) from netcita where idapu=? and accion='A'", {n.Id}), 2);
  // An agenda that does not synchronise queues nothing.
  a.dm->slAgendasConNetcita.clear();
  TApunte otra = a.Nuevo(kLunes, "12", "00");
  ASSERT_TRUE(a.dm->InsertaApunte(otra, &error));
  EXPECT_EQ(pedidas, 2);
  EXPECT_EQ(a.app.Count("select count(*) from netcita"), 2);
}

TEST(Tdma, CutAppointmentQueuesADeleteForItsSourceAgenda) {
  Agenda a;
  int pedidas = 0;
  a.dm->PideSincronizacion = [&] { ++pedidas; };
  TCopyPaste b;
  b.Tipo = "R", b.Id = 41, b.IdAgenda = 5;
  QString error;
  EXPECT_TRUE(a.dm->CortarApunteNetcita(b, true, &error));
  EXPECT_EQ(a.app.Count("select count(*) from netcita"), 0);
  b.swMedicoNetcita = true;
  EXPECT_TRUE(a.dm->CortarApunteNetcita(b, false, &error));
  EXPECT_EQ(Text("select accion || idagenda || '/' || idapu || '/' || status from netcita"), "B5/41/0");
  EXPECT_EQ(pedidas, 0);
  EXPECT_TRUE(a.dm->CreaApunteNetcita(5, 41, true, "B", &error));
  EXPECT_EQ(pedidas, 1);
}

TEST(Tdma, SecondVisitFromTheDatabase) {
  Agenda a;
  a.app.Exec("insert into pacientes (historia,nombre,app1) values (12,'EVA','SOL')");
  a.app.Exec("insert into visitas (id,historia,fecha,medico,seguro) values (1,12,?,5,7)",
             {QDateTime(QDate(2027, 3, 1), QTime(17, 45))});
  a.app.Exec("insert into visitas (id,historia,fecha,medico,seguro) values (2,12,?,6,7)",
             {QDateTime(QDate(2027, 3, 20), QTime(9, 0))});  // another doctor's visit does not count
  EXPECT_NE(a.dm->SegundaVisita(12, 7, QDate(2027, 3, 31), 5), "");
  EXPECT_EQ(a.dm->SegundaVisita(12, 7, QDate(2027, 4, 1), 5), "");  // 31 days
  EXPECT_EQ(a.dm->SegundaVisita(0, 7, QDate(2027, 3, 2), 5), "");
  EXPECT_EQ(a.dm->SegundaVisita(12, 1, QDate(2027, 3, 2), 5), "");  // an insurer that does not warn
  EXPECT_EQ(a.dm->SegundaVisita(13, 7, QDate(2027, 3, 2), 5), "");  // no visit
  // The view's box: a booking asks, No by default; an edit only warns.
  MessageRecorder rec;
  EXPECT_FALSE(TestSegundaVisita(*a.dm, 12, 7, nullptr, true, QDate(2027, 3, 31), 5));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
  EXPECT_TRUE(rec.messages[0].text.endsWith("posteriores a la fecha de la última visita.\n\n¿ Desea guardar esta cita ?"));
  rec.Answer(mbYes);
  EXPECT_TRUE(TestSegundaVisita(*a.dm, 12, 7, nullptr, true, QDate(2027, 3, 31), 5));
  EXPECT_TRUE(TestSegundaVisita(*a.dm, 12, 7, nullptr, false, QDate(2027, 3, 31), 5));
  EXPECT_EQ(rec.messages.back().icon, MsgIcon::Warning);
  EXPECT_EQ(rec.messages.back().buttons, mbOk);
  EXPECT_TRUE(TestSegundaVisita(*a.dm, 12, 7, nullptr, true, QDate(2027, 4, 1), 5));
  EXPECT_EQ(rec.messages.size(), 3u);
}

TEST(Tdma, DaySheetRows) {
  Agenda a;
  a.app.Exec("insert into pacientes (historia,nombre,app1,obs) values (12,'EVA','SOL',?)", {QByteArray("alergia")});
  TDiaGrid g;
  auto fila = [&](const char* hora, int id, const char* texto, int historia) {
    TFilaDia f;
    f.Hora = hora, f.Id = id, f.Texto = texto, f.Historia = historia, f.Mantar = 'M', f.CalcSeguro = "SALUD";
    g.Filas.push_back(f);
  };
  fila("09:00", 3, "SOL, EVA", 12);
  fila("09:15", 3, "* * * * *", 0);
  fila("09:30", 0, "", 0);
  fila("09:45", 4, "ARCO, LUIS", 0);
  g.Filas[0].MotivoC = "revisión";
  g.Filas[0].Primera = "S";
  a.dm->LlenaImprimirDia(g, true, false);
  ASSERT_EQ(a.dm->CdsImprimirDia.RecordCount(), 4);
  EXPECT_EQ(a.dm->CdsImprimirDia.Text(0, "OBSPACIENTE"), "alergia");
  EXPECT_EQ(a.dm->CdsImprimirDia.Text(3, "OBSPACIENTE"), "");
  EXPECT_EQ(a.dm->CdsImprimirDia.Text(1, "TEXTO"), "* * * * *");
  a.dm->LlenaImprimirDia(g, false, true);
  QStringList orden;
  for (int r = 0; r < 4; ++r) orden << a.dm->CdsImprimirDia.Text(r, "TEXTO");
  EXPECT_EQ(orden, (QStringList{"", "* * * * *", "ARCO, LUIS", "SOL, EVA"}));
  EXPECT_EQ(a.dm->CdsImprimirDia.Text(3, "OBSPACIENTE"), "");
  const auto vars = Tdma::VariablesDia("DRA. LUNA", kLunes, true, false, true);
  EXPECT_EQ(vars.at("agenda").toString(), "  Agenda DRA. LUNA  ");
  EXPECT_EQ(vars.at("dia").toString(), "  lunes 1 marzo 2027  ");
  const auto cita = Tdma::VariablesCita("DRA. LUNA", kLunes, g.Filas[0]);
  EXPECT_EQ(cita.at("hora").toString(), "09:00");
  EXPECT_EQ(cita.at("paciente").toString(), "SOL, EVA");
  EXPECT_EQ(cita.at("seguro").toString(), "SALUD");
}

TEST(Tdma, DaySheetPrintsItsSwitchedLines) {
  Agenda a;
  a.app.Exec("insert into pacientes (historia,nombre,app1,obs) values (12,'EVA','SOL',?)", {QByteArray("alergia")});
  TDiaGrid g;
  TFilaDia f;
  f.Hora = "09:00", f.Id = 3, f.Texto = "SOL, EVA", f.Historia = 12, f.MotivoC = "revisión", f.Primera = "S";
  f.CalcSeguro = "SALUD", f.Movil = "600111222", f.Obs = "ayunas";
  g.Filas.push_back(f);
  TFilaDia libre;
  libre.Hora = "09:15", libre.Mantar = 'M';
  g.Filas.push_back(libre);
  a.dm->LlenaImprimirDia(g, true, false);
  Tdm->IbdConfig.Open("select * from config where id=1");
  auto textos = [&](bool motivo, bool obs, bool obsPac) {
    TklReport r;
    QString error;
    EXPECT_TRUE(r.LoadFromBytes(Tdma::PlantillaDia(), &error)) << error.toStdString();
    for (const auto& [k, v] : Tdma::VariablesDia("DRA. LUNA", kLunes, motivo, obs, obsPac)) r.SetVariable(k, v);
    r.SetDataSet("Cds", a.dm->CdsImprimirDia);
    r.SetDataSet("Config", Tdm->IbdConfig);
    EXPECT_TRUE(r.PrepareReport());
    QStringList out;
    for (const report::PageItem& item : r.Prepared().pages.at(0).items)
      if (const auto* t = std::get_if<report::TextItem>(&item)) out << t->layout->text();
    return out;
  };
  const QStringList sin = textos(false, false, false);
  for (const char* t : {"  Agenda DRA. LUNA  ", "  lunes 1 marzo 2027  ", "Hora", "Paciente", "Hist.", "1ª", "Seguro",
                        "Teléfono", "Móvil", "09:00", "SOL, EVA", "12", "X", "SALUD", "600111222", "09:15"})
    EXPECT_TRUE(sin.contains(QString::fromUtf8(t))) << t;
  EXPECT_EQ(sin.count("X"), 1);  // the first-visit box ticked on the first row only
  EXPECT_FALSE(sin.contains("0"));  // no history on the free slot
  EXPECT_FALSE(sin.contains("Motivo de consulta :"));
  const QStringList con = textos(true, true, true);
  for (const char* t : {"Motivo de consulta :", "revisión", "Obs. cita :", "ayunas", "Obs. paciente :", "alergia"})
    EXPECT_EQ(con.count(QString::fromUtf8(t)), 1) << t;  // only under the row that has them
}
