/*
 * Exercises the visit data module Tdmv against a seeded database. Its pure helpers are tested
 * directly: elapsed and waiting time, day locks, permission strings and the recent-history list.
 * Through the Visitas fixture the tests cover the loaders of the visit list, journal, results,
 * diagnoses and test results with their calculated columns, the writes (mark seen, situation,
 * stamps, delete, insurer copy) and navigation. Visitas builds a TestApp for one user, adds
 * doctors 5 and 6 and hands the module a clock that reads its ahora member, so every "now" follows
 * kAhora unless a test moves ahora. Some tests hold a row from a second connection so that a write
 * fails, then check what is left.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <climits>
#include <ctime>

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "visit/tdmv.h"

namespace {

// The fixed "now" of every Visitas module: a visit at 09:00 on this day has waited "1:05", and
// insert and change stamps take this time.
const QDateTime kAhora(QDate(2025, 1, 10), QTime(10, 5));

// Shorthand for TestApp::Text, which returns the first column of the select as text.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// A seeded database with two doctors (5, 6) and a visit module whose clock stands at kAhora.
struct Visitas {
  // dm's clock lambda captures this and reads ahora at every call, so a test that later sets
  // v.ahora moves the module's "now" too.
  explicit Visitas(int usuario = 5) : app(usuario) {
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (6,'DR. SOL','M','S')");
    dm.SetReloj([this] { return ahora; });
  }
  // A patient with lopdno "S" is shown as "CANCELACION LOPD SOLICITADA" to ordinary users in
  // several tests below.
  void Paciente(int historia, const QString& lopdno = "N", const QString& appnom = "RUIZ, ANA") {
    app.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro) values (?,'ANA','RUIZ',?,?,1)",
             {historia, appnom, lopdno});
  }
  void Visita(int id, int historia, const QDateTime& fecha, int medico = 5, const QString& visto = "N") {
    app.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro) values (?,?,?,?,?,1)",
             {id, historia, fecha, medico, visto});
  }
  TestApp app;
  Tdmv dm;
  QDateTime ahora = kAhora;
};

}  // namespace

// Elapsed time is counted in years, months and days; when a part goes negative it borrows from the
// next part up, and a borrowed month counts 30 days.
TEST(Tdmv, ElapsedTimeSinceTheVisit) {
  const QDate hoy(2025, 1, 10);
  struct Case {
    QDate visita, hoy;
    const char *a, *m, *d;
  } cases[] = {
      {{2023, 3, 15}, hoy, "1a", "9m", "25d"},
      {{2024, 5, 20}, {2025, 5, 10}, "", "11m", "20d"},
      {hoy, hoy, "", "", ""},
      {hoy.addDays(1), hoy, "?", "?", "?"},
      {{2024, 1, 10}, hoy, "1a", "", "0d"},
      {{2024, 12, 31}, hoy, "", "", "9d"},        // borrowing from 0 months ends the year before
      {{2024, 2, 28}, {2024, 3, 1}, "", "", "3d"},  // a borrowed month counts 30 days
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visita.toString("dd/MM/yyyy").toStdString());
    // A visit dated after hoy gives "?" in all three parts; a visit on hoy itself leaves all three
    // empty.
    const Tdmv::Transcurrido t = Tdmv::TiempoTranscurrido(c.visita, c.hoy);
    EXPECT_EQ(t.anos, c.a);
    EXPECT_EQ(t.meses, c.m);
    EXPECT_EQ(t.dias, c.d);
  }
}

TEST(Tdmv, VisitListShowsElapsedTimeAndDoctor) {
  Visitas v;
  v.Paciente(1);
  v.Visita(1, 1, QDateTime(QDate(2023, 3, 15), QTime(9, 0)));
  v.Visita(2, 1, QDateTime(QDate(2025, 1, 11), QTime(9, 0)), 6);
  // Loads patient 1's visits for every doctor and stands on visit 1, the ID checked next.
  ASSERT_TRUE(v.dm.CargaVisitasPaciente(1, false, 1));
  EXPECT_EQ(v.dm.IbqVisitas.FieldByName("ID").AsInt(), 1);  // positioned on the current visit
  EXPECT_EQ(v.dm.IbqVisitas.FieldByName("CALCANOS").AsString(), "1a");
  EXPECT_EQ(v.dm.IbqVisitas.FieldByName("CALCDIAS").AsString(), "25d");
  EXPECT_EQ(v.dm.IbqVisitas.FieldByName("CALCMEDICO").AsString(), "DRA. LUNA");
  // The first row is visit 2, dated a day after kAhora, so its months show "?".
  v.dm.IbqVisitas.First();
  EXPECT_EQ(v.dm.IbqVisitas.FieldByName("CALCMESES").AsString(), "?");
  // Own visits only.
  ASSERT_TRUE(v.dm.CargaVisitasPaciente(1, true, 2));
  EXPECT_EQ(v.dm.IbqVisitas.RecordCount(), 1);
  EXPECT_EQ(v.dm.IbqVisitas.FieldByName("ID").AsInt(), 1);
}

// TiempoEspera gives the time from the visit to ahora while waiting: 10:05 minus 09:00 is 65
// minutes, shown "1:05"; under an hour only the minutes, two digits.
TEST(Tdmv, WaitingTime) {
  const QDateTime fecha(QDate(2025, 1, 10), QTime(9, 0));
  struct Case {
    QDateTime ahora;
    bool espera;
    const char* texto;
  } cases[] = {
      {QDateTime(fecha.date(), QTime(10, 5)), true, "1:05"},
      {QDateTime(fecha.date(), QTime(9, 15)), true, "15"},
      {QDateTime(fecha.date(), QTime(9, 5)), true, "05"},
      {QDateTime(fecha.date(), QTime(9, 0, 40)), true, ""},
      {QDateTime(fecha.date(), QTime(8, 0)), true, ""},             // not yet its time
      {QDateTime(fecha.date().addDays(1), QTime(9, 30)), true, ""},  // not today
      {QDateTime(fecha.date(), QTime(10, 5)), false, ""},           // seen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ahora.toString().toStdString());
    EXPECT_EQ(Tdmv::TiempoEspera(fecha, c.ahora, c.espera), c.texto);
  }
}

TEST(Tdmv, JournalCalculatedColumns) {
  Visitas v;
  v.Paciente(1);
  v.Paciente(2, "S");
  const QDate hoy = kAhora.date();
  v.Visita(1, 1, QDateTime(hoy, QTime(9, 0)));
  v.Visita(2, 1, QDateTime(hoy, QTime(9, 0)), 5, "S");
  v.Visita(3, 2, QDateTime(hoy.addDays(-3), QTime(9, 0)), 6);
  // Visit 1: two ordinary invoices and a corrective one, visit observations, a document.
  for (int i = 1; i <= 3; ++i)
    v.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,rect) values (?,1,1,1,?)", {i, i == 3 ? "S" : "N"});
  // Visit 1's RTF has visible text, so VACIO is false; visit 2's holds only spaces and paragraph
  // marks, which still count as empty.
  v.app.Exec("update visitas set obs=? where id=1", {QByteArray("{\\rtf1\\ansi Dolor\\par}")});
  v.app.Exec("update visitas set obs=? where id=2", {QByteArray("{\\rtf1\\ansi   \\par \\par}")});
  // Patient 2's observations make VACIOP false for visit 3; patient 1 has none, so visits 1 and 2
  // show VACIOP true.
  v.app.Exec("update pacientes set obs=? where historia=2", {QByteArray("alergia")});
  // Documents live in the separate document database, committed through IbtDoc; this one points at
  // visit 1, so only that row shows CALCDOC.
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'VIS',1,1,0)");
  Tdm->IbtDoc.Commit();

  // No doctor, no history, not only today and not ordered by time: every visit is read.
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, false, false));
  db::DataSet& d = v.dm.IbqDiario;
  ASSERT_EQ(d.RecordCount(), 3);
  struct Row {
    int id;
    int numfra;
    bool vacio, vaciop, doc;
    const char *tiempo, *appnom, *situacion, *medico;
  } rows[] = {
      {3, 0, true, false, false, "", "CANCELACION LOPD SOLICITADA", "N", "DR. SOL"},
      {2, 0, true, true, false, "", "RUIZ, ANA", "S", "DRA. LUNA"},
      {1, 2, false, true, true, "1:05", "RUIZ, ANA", "N", "DRA. LUNA"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_TRUE(d.Locate("ID", r.id));
    EXPECT_EQ(d.FieldByName("CALCNUMFRA").AsInt(), r.numfra);
    EXPECT_EQ(d.FieldByName("VACIO").AsVariant().toBool(), r.vacio);
    EXPECT_EQ(d.FieldByName("VACIOP").AsVariant().toBool(), r.vaciop);
    EXPECT_EQ(d.FieldByName("CALCDOC").AsVariant().toBool(), r.doc);
    EXPECT_EQ(d.FieldByName("CALCTIEMPO").AsString(), r.tiempo);
    EXPECT_EQ(d.FieldByName("APPNOM").AsString(), r.appnom);
    EXPECT_EQ(d.FieldByName("CALCSITUACION").AsString(), r.situacion);
    EXPECT_EQ(d.FieldByName("CALCMEDICO").AsString(), r.medico);
  }
  ASSERT_TRUE(d.Locate("ID", 1));
  EXPECT_EQ(d.FieldByName("CALCFECHA").AsString(), "10/01/2025 09:00");

  // With situations on: the last situation ends the wait; an unknown one is white and empty.
  v.app.Exec("insert into situacion (id,orden,descripcion,color) values (7,1,'EN SALA',255)");
  v.app.Exec("insert into situacion (id,orden,descripcion,color) values (8,2,'ATENDIDO',65280)");
  v.app.Exec("update visitas set situacion=7 where id=1");
  v.app.Exec("update visitas set situacion=8 where id=2");
  v.app.Exec("update visitas set situacion=99 where id=3");
  // Situations must be loaded before SituacionPax takes effect, since the calculated description
  // and colour come from that list.
  ASSERT_TRUE(v.dm.CargaSituaciones());
  ASSERT_EQ(v.dm.Situaciones.size(), 2u);
  // With SituacionPax on, CALCSITUACION shows the situation's description instead of the seen
  // flag.
  v.dm.SituacionPax = true;
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, false, false));
  struct Sit {
    int id;
    const char *desc, *tiempo;
    int color;
  } sits[] = {{1, "EN SALA", "1:05", 255}, {2, "ATENDIDO", "", 65280}, {3, "", "", 0xFFFFFF}};
  for (const Sit& s : sits) {
    SCOPED_TRACE(s.id);
    ASSERT_TRUE(d.Locate("ID", s.id));
    EXPECT_EQ(d.FieldByName("CALCSITUACION").AsString(), s.desc);
    EXPECT_EQ(d.FieldByName("CALCSITUACIONCOLOR").AsInt(), s.color);
    EXPECT_EQ(d.FieldByName("CALCTIEMPO").AsString(), s.tiempo);
  }
}

TEST(Tdmv, JournalFilters) {
  Visitas v;
  v.Paciente(1);
  v.Paciente(2);
  const QDate hoy = kAhora.date();
  v.Visita(1, 1, QDateTime(hoy, QTime(12, 0)));
  v.Visita(2, 2, QDateTime(hoy, QTime(8, 0)), 6);
  v.Visita(3, 1, QDateTime(hoy.addDays(-1), QTime(23, 59, 59)));
  v.Visita(4, 2, QDateTime(hoy.addDays(1), QTime(0, 0)));

  std::vector<QVariant> p;
  // With no filter the SQL ends in a neutral "where 1=1" ordered by id descending, and binds no
  // parameters.
  EXPECT_TRUE(Tdmv::SqlDiario(0, 0, false, false, hoy, &p).endsWith("where 1=1 order by v.id desc"));
  EXPECT_TRUE(p.empty());

  struct Case {
    int medico, historia;
    bool hoy, hora;
    std::vector<int> ids;
  } cases[] = {
      {0, 0, false, false, {4, 3, 2, 1}},
      {0, 0, true, false, {2, 1}},
      {0, 0, true, true, {1, 2}},
      {6, 0, false, false, {2}},
      {0, 2, false, true, {4, 2}},
      {5, 1, false, false, {3, 1}},
      {6, 1, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.medico << " " << c.historia << " " << c.hoy << " " << c.hora);
    ASSERT_TRUE(v.dm.CargaDiario(c.medico, c.historia, c.hoy, c.hora));
    std::vector<int> ids;
    for (v.dm.IbqDiario.First(); !v.dm.IbqDiario.Eof(); v.dm.IbqDiario.Next())
      ids.push_back(v.dm.IbqDiario.FieldByName("ID").AsInt());
    EXPECT_EQ(ids, c.ids);
    // TotalHoy counts the rows only under the "only today" filter and is 0 otherwise.
    EXPECT_EQ(v.dm.TotalHoy(), c.hoy ? int(c.ids.size()) : 0);
  }
  // Only today with no visits today.
  v.ahora = kAhora.addDays(5);
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, true, false));
  EXPECT_TRUE(v.dm.IbqDiario.IsEmpty());
  EXPECT_EQ(v.dm.TotalHoyTexto(), "Total visitas hoy : 0");
}

// Read a few rows at a time (as the journal's grid does), only today still counts every visit.
TEST(Tdmv, TodaysTotalCountsRowsNotYetRead) {
  Visitas v;
  v.Paciente(1);
  // Seven visits today at 08:01 to 08:07, plus visit 8 yesterday that today's total must not
  // count.
  for (int id = 1; id <= 7; ++id) v.Visita(id, 1, QDateTime(kAhora.date(), QTime(8, id)));
  v.Visita(8, 1, kAhora.addDays(-1));
  // The dataset reads only 3 rows at a time, as the journal grid does.
  v.dm.IbqDiario.SetFetchOnDemand(3);
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, true, false));
  EXPECT_EQ(v.dm.TotalHoyTexto(), "Total visitas hoy : 7");
  // Counting today's visits leaves the cursor on the first row.
  EXPECT_EQ(v.dm.IbqDiario.RecNo(), 0);
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, false, false));
  // Without the filter only the first batch of 3 of the 8 rows has been read.
  EXPECT_EQ(v.dm.IbqDiario.RecordCount(), 3);  // the rest when asked for
  EXPECT_TRUE(v.dm.IbqDiario.CanFetchMore());
}

TEST(Tdmv, MarkSeenAndSituationWriteOnlyWhenTheyChange) {
  Visitas v;
  v.Paciente(1);
  v.Visita(1, 1, kAhora, 5, "S");
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, false, false));
  // A second workstation holds the row: any statement on it would fail.
  db::Database otra;
  otra.Open(klIni.MainDbPath());
  db::Transaction tr(otra, db::TxMode::ReadCommitted);
  db::Query bloqueo(tr, "update visitas set motivoc='x' where id=1");
  bloqueo.Execute();
  bool cambiado = true;
  QString error;
  // The visit is already "S", so marking it "S" issues no statement: it succeeds despite the lock
  // and reports no change.
  EXPECT_TRUE(v.dm.MarcaVisto(1, "S", &error, &cambiado)) << error.toStdString();
  EXPECT_FALSE(cambiado);
  // Marking "N" needs a write, which meets the held row and fails with the conflict message.
  EXPECT_FALSE(v.dm.MarcaVisto(1, "N", &error, &cambiado));
  EXPECT_EQ(error.toStdString(), "El registro ha sido modificado o borrado por otro usuario.");
  tr.Rollback();

  EXPECT_TRUE(v.dm.MarcaVisto(1, "N", &error, &cambiado)) << error.toStdString();
  EXPECT_TRUE(cambiado);
  EXPECT_EQ(Text("select visto from visitas where id=1"), "N");
  EXPECT_TRUE(v.dm.CambiaSituacion(1, 7, &error, &cambiado));
  EXPECT_TRUE(cambiado);
  // The journal is read again before asking for the same situation 7, which is then found
  // unchanged.
  ASSERT_TRUE(v.dm.CargaDiario(0, 0, false, false));
  EXPECT_TRUE(v.dm.CambiaSituacion(1, 7, &error, &cambiado));
  EXPECT_FALSE(cambiado);
  EXPECT_EQ(Text("select situacion from visitas where id=1"), "7");
}

// The journal was read before another workstation changed or deleted the visit: a mark or situation
// that would undo the other change, or that finds no visit, is refused with the conflict message and
// writes nothing; the value the other workstation already set is no conflict.
TEST(Tdmv, MarkSeenAndSituationRefuseAChangeMadeElsewhere) {
  const QString conflicto = "El registro ha sido modificado o borrado por otro usuario.";
  const struct {
    const char* caso;
    const char* otro;  // what the other workstation runs after the journal was read
    bool situacion;
    QVariant valor;
    bool ok;
    const char* queda;  // the stored value afterwards; null: no visit
  } casos[] = {
      {"visto cambiado a lo mismo", "update visitas set visto='S' where id=1", false, "S", true, "S"},
      {"situacion cambiada a otra", "update visitas set situacion=3 where id=1", true, 2, false, "3"},
      {"situacion cambiada a la misma", "update visitas set situacion=2 where id=1", true, 2, true, "2"},
      {"visita borrada (visto)", "delete from visitas where id=1", false, "S", false, nullptr},
      {"visita borrada (situacion)", "delete from visitas where id=1", true, 2, false, nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    Visitas v;
    v.Paciente(1);
    v.Visita(1, 1, kAhora, 5, "N");
    // Every case starts from situation 1 and visto "N" as the journal reads them; only then does
    // the other workstation act.
    v.app.Exec("update visitas set situacion=1 where id=1");
    ASSERT_TRUE(v.dm.CargaDiario(0, 0, false, false));
    v.app.Exec(c.otro);
    QString error;
    bool cambiado = false;
    // Each case calls just one writer, chosen by c.situacion, with the value read as a number or
    // as text.
    const bool ok = c.situacion ? v.dm.CambiaSituacion(1, c.valor.toInt(), &error, &cambiado)
                                : v.dm.MarcaVisto(1, c.valor.toString(), &error, &cambiado);
    EXPECT_EQ(ok, c.ok) << error.toStdString();
    EXPECT_EQ(error, c.ok ? QString() : conflicto) << error.toStdString();
    // cambiado follows ok in every case, so a value already set elsewhere is still reported as
    // changed.
    EXPECT_EQ(cambiado, c.ok);
    const QString col = c.situacion ? "situacion" : "visto";
    EXPECT_EQ(Text("select " + col + " from visitas where id=1"), c.queda ? c.queda : "<none>");
  }
}

TEST(Tdmv, HistoryFilterLookup) {
  struct Case {
    int usuario, historia;
    bool existe, reciente;
    const char* etiqueta;
  } cases[] = {
      {5, 0, true, false, "Todas las historias"},
      {5, 1, true, true, "RUIZ, ANA"},
      {5, 2, true, false, "CANCELACION LOPD SOLICITADA"},
      {-1, 2, true, true, "GIL, EVA"},
      {5, 9, false, false, "La historia nº 9 no existe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usuario << " " << c.historia);
    // A fresh fixture per case, so each user id gets its own database and module.
    Visitas v(c.usuario);
    v.Paciente(1);
    v.Paciente(2, "S", "GIL, EVA");
    const Tdmv::FiltroHistoria f = v.dm.BuscaHistoria(c.historia);
    EXPECT_EQ(f.existe, c.existe);
    EXPECT_EQ(f.reciente, c.reciente);
    // History 0 means all histories; a cancelled patient shows the LOPD text and is not recent for
    // user 5, while user -1 sees the real name; a missing one is named in the label.
    EXPECT_EQ(f.etiqueta, c.etiqueta);
  }
}

TEST(Tdmv, DayLocks) {
  const QDate hoy(2025, 1, 10);
  // The age is the distance in days either way: a visit 40 days ahead counts 40.
  EXPECT_EQ(Tdmv::EdadVisitaDias(hoy.addDays(-30), hoy), 30);
  EXPECT_EQ(Tdmv::EdadVisitaDias(hoy.addDays(40), hoy), 40);
  struct Case {
    int limite, edad, usuario;
    bool bloqueada;
  } cases[] = {
      {30, 30, 5, true}, {30, 29, 5, false}, {30, 400, -1, false}, {0, 400, 5, false}, {-1, 400, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tdmv::Bloqueada(c.limite, c.edad, c.usuario), c.bloqueada) << c.limite << " " << c.edad << " " << c.usuario;
}

TEST(Tdmv, ParagraphLockedFromTheLimitOn) {
  struct Case {
    int usuario, limite;
    bool bloqueado30, bloqueado29;
  } cases[] = {{5, 30, true, false}, {-1, 30, false, false}, {5, 0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usuario << " " << c.limite);
    Visitas v(c.usuario);
    // The paragraph lock limit is taken from the configuration, set per case before the results
    // are opened.
    klConfig->Seguridad.ParrafoModificar = c.limite;
    v.Paciente(1);
    v.Visita(1, 1, kAhora);
    v.app.Exec("insert into resultados (id,visita,medico,parrafo,fecha,memo) values (1,1,5,1,?,?)",
               {kAhora.addDays(-30), QByteArray("{\\rtf1\\ansi Primera  linea\\par segunda\\par}")});
    v.app.Exec("insert into resultados (id,visita,medico,parrafo,fecha) values (2,1,-1,1,?)", {kAhora.addDays(-29)});
    // The spy counts ParrafoBloqueado: one emission when the dataset opens on its first row and
    // one more after Next.
    QSignalSpy spy(&v.dm, &Tdmv::ParrafoBloqueado);
    v.dm.IbdResul.Open("select * from resultados where visita=? order by id", {1});
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), c.bloqueado30);
    EXPECT_EQ(v.dm.IbdResul.FieldByName("CALCBLOQUEADO").AsVariant().toBool(), c.bloqueado30);
    EXPECT_EQ(v.dm.IbdResul.FieldByName("VACIO").AsVariant().toBool(), false);
    // Paragraph marks turn into spaces and runs of spaces collapse into one, giving "Primera linea
    // segunda".
    EXPECT_EQ(v.dm.IbdResul.FieldByName("CALCCONTENIDOMEMO").AsString(), "Primera linea segunda");
    // The displayed date is kAhora minus 30 days, 11/12/2024 10:05.
    EXPECT_EQ(v.dm.IbdResul.FieldByName("CALCFECHADISPLAY").AsString(), "11/12/2024 10:05");
    EXPECT_EQ(v.dm.IbdResul.FieldByName("CALCMED").AsString(), "DRA. LUNA");
    v.dm.IbdResul.Next();
    EXPECT_EQ(spy.at(1).at(0).toBool(), c.bloqueado29);
    EXPECT_TRUE(v.dm.IbdResul.FieldByName("VACIO").AsVariant().toBool());
    // A result by medico -1 is named "Administrador"; it has no memo, so VACIO is true.
    EXPECT_EQ(v.dm.IbdResul.FieldByName("CALCMED").AsString(), "Administrador");
  }
}

TEST(Tdmv, PermissionsWidening) {
  struct Case {
    const char *stored, *widened;
  } cases[] = {
      {"SSNSSSSS", "SSNNSSSSSN"},
      {"SSSSSSSSS", "SSSSSSSSSS"},
      {"SNSNNNNN", "SNSSNNNNNS"},   // the report right goes to the diagnoses and the tests tabs
      {"SNSNNNNNN", "SNSNNNNNNS"},
      {" SSNSSSSS ", "SSNNSSSSSN"},  // trimmed first
      {"SNSNSNSNSN", "SNSNSNSNSN"},
      {"SSS", "SSS"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Tdmv::AmpliaPermisos(c.stored), c.widened) << c.stored;
  const QString p = Tdmv::AmpliaPermisos("SSNSSSSS");
  std::vector<bool> visibles;
  // A page is visible when its character in the widened string is 'S'; pages 2, 3 and 9 come from
  // the copied 'N'.
  for (int page = 0; page < 10; ++page) visibles.push_back(Tdmv::PestanaVisible(p, page));
  EXPECT_EQ(visibles, (std::vector<bool>{true, true, false, false, true, true, true, true, true, false}));
  EXPECT_FALSE(Tdmv::PestanaVisible("SSS", 5));  // missing characters are not granted

  Visitas v;
  v.app.Exec("update medicos set permisos='SSNSSSSS',idimpreso=3 where id=5");
  Tdmv::DatosUsuario d;
  // Loading a user's data widens the stored permissions on the way, giving the same ten characters
  // as AmpliaPermisos.
  ASSERT_TRUE(v.dm.CargaDatosUsuario(5, &d));
  EXPECT_EQ(d.permisos, "SSNNSSSSSN");
  EXPECT_EQ(d.idImpreso, 3);
}

TEST(Tdmv, PatientRecordRules) {
  Visitas v;
  db::DataSet& pac = v.dm.IbdPac;
  pac.Open("select * from pacientes where historia=-1");
  // A new patient starts with LOPD "N"; names are trimmed and the name columns derived.
  pac.Append();
  EXPECT_EQ(pac.FieldByName("LOPD").AsString(), "N");
  pac.FieldByName("NOMBRE").SetString("  ANA ");
  pac.FieldByName("APP1").SetString(" RUIZ");
  pac.FieldByName("APP2").SetString("GIL  ");
  pac.FieldByName("EMAIL").SetString(" ana@example.com ");
  // An LOPD of "X" is stored as "N", per the expected row below.
  pac.FieldByName("LOPD").SetString("X");
  // InUnit posts inside a unit that commits, so the later Rollback on Tdm->Ibt leaves the new
  // patient in place.
  db::InUnit(Tdm->Ibt, [&] { pac.Post(); });
  const int h = pac.FieldByName("HISTORIA").AsInt();
  EXPECT_GT(h, 0);
  Tdm->Ibt.Rollback();  // what was posted is committed by its unit
  // Names are trimmed, APELLIDOS joins both surnames, APPNOM puts them before ", " and the name,
  // and the email is trimmed too.
  EXPECT_EQ(Text("select nombre||'|'||apellidos||'|'||appnom||'|'||email||'|'||lopd from pacientes where historia=?", {h}),
            "ANA|RUIZ GIL|RUIZ GIL, ANA|ana@example.com|N");

  // A patient without name and first surname is not kept.
  pac.Append();
  pac.FieldByName("NOMBRE").SetString("  ");
  pac.FieldByName("APP2").SetString("GIL");
  db::InUnit(Tdm->Ibt, [&] { pac.Post(); });
  Tdm->Ibt.Rollback();
  v.app.Exec("delete from pacientes where historia=?", {h});
  EXPECT_EQ(v.app.Count("select count(*) from pacientes"), 0);
}

TEST(Tdmv, VisitStamps) {
  Visitas v;
  v.Paciente(1);
  QSignalSpy insertando(&v.dm, &Tdmv::InsertandoVisita);
  QSignalSpy cambiada(&v.dm, &Tdmv::VisitaCambiada);
  ASSERT_TRUE(v.dm.AbreVisita(0));
  db::DataSet& vis = v.dm.IbdVisitas;
  vis.Append();
  ASSERT_GE(insertando.count(), 1);
  // Append reports an insertion with true; after the post the last emission is false.
  EXPECT_TRUE(insertando.last().at(0).toBool());
  vis.FieldByName("HISTORIA").SetInt(1);
  vis.FieldByName("MEDICO").SetInt(5);
  vis.FieldByName("SEGURO").SetInt(1);
  vis.FieldByName("FECHA").SetDateTime(QDateTime(QDate(2025, 1, 9), QTime(0, 0)));
  // The date set above has midnight; SetHora supplies the 16:45 that is stored with it.
  v.dm.SetHora(QTime(16, 45));
  db::InUnit(Tdm->Ibt, [&] { vis.Post(); });
  EXPECT_FALSE(insertando.last().at(0).toBool());
  const int id = vis.FieldByName("ID").AsInt();
  EXPECT_GT(id, 0);
  Tdm->Ibt.Rollback();  // committed by its unit
  EXPECT_EQ(Text("select fecha from visitas where id=?", {id}), "09/01/2025 16:45:00");
  // The insert stamp takes user 5 and the module's clock, kAhora.
  EXPECT_EQ(Text("select usrins||' '||fecins from visitas where id=?", {id}), "5 2025-01-10 10:05:00.0000");
  EXPECT_EQ(Text("select coalesce(usrmod,0) from visitas where id=?", {id}), "0");

  // Read and posted: no change stamp. The window's picker holds the visit's own time.
  v.ahora = kAhora.addDays(1);
  ASSERT_TRUE(v.dm.AbreVisita(id));
  EXPECT_GT(cambiada.count(), 0);
  EXPECT_EQ(v.dm.IbdPac.FieldByName("HISTORIA").AsInt(), 1);  // the patient follows the visit
  // Setting MEDICO to the value it already holds is no change, so no change stamp is written.
  vis.Edit();
  vis.FieldByName("MEDICO").SetInt(5);
  db::InUnit(Tdm->Ibt, [&] { vis.Post(); });
  EXPECT_EQ(Text("select coalesce(usrmod,0) from visitas where id=?", {id}), "0");

  // A real change stamps who and when.
  klConfig->Usuario.Id = 6;
  vis.Edit();
  vis.FieldByName("MOTIVOC").SetString("REVISION");
  db::InUnit(Tdm->Ibt, [&] { vis.Post(); });
  EXPECT_EQ(Text("select usrmod||' '||fecmod from visitas where id=?", {id}), "6 2025-01-11 10:05:00.0000");

  const Tdmv::Auditoria a = v.dm.AuditTexts();
  EXPECT_TRUE(a.visible);
  EXPECT_EQ(a.ins, "Creada el 10/01/2025 - 10:05 por DRA. LUNA");
  EXPECT_EQ(a.mod, "Último cambio el 11/01/2025 - 10:05 por DR. SOL");
  const Tdmv::BarraEstado b = v.dm.StatusTexts();
  EXPECT_EQ(b.paneles[0], QString("Visita : %1 - 09/01/2025").arg(id));
  EXPECT_EQ(b.paneles[1], "Historia : 1");
  EXPECT_EQ(b.paneles[2], "RUIZ, ANA");
  EXPECT_EQ(b.paneles[3], "DRA. LUNA");
  // Panel 4 holds the insurer's name; seguro 1 is expected to read "PRIVADO".
  EXPECT_EQ(b.paneles[4], "PRIVADO");

  // The visit label's row.
  ASSERT_TRUE(v.dm.CargaEtiquetaVisita());
  ASSERT_EQ(v.dm.CdsEtiVis.RecordCount(), 1);
  EXPECT_EQ(v.dm.CdsEtiVis.Text(0, "VISITA"), QString::number(id));
  EXPECT_EQ(v.dm.CdsEtiVis.Text(0, "APPNOM"), "RUIZ, ANA");
  EXPECT_EQ(v.dm.CdsEtiVis.Text(0, "MEDICO"), "DRA. LUNA");
  EXPECT_EQ(v.dm.CdsEtiVis.Text(0, "SEGURO"), "PRIVADO");
  // A new, unsaved row is current, so there is no label to load and CdsEtiVis is emptied.
  vis.Append();
  EXPECT_FALSE(v.dm.CargaEtiquetaVisita());  // a visit not yet saved has no label
  EXPECT_TRUE(v.dm.CdsEtiVis.IsEmpty());
  // Cancel discards the appended row so nothing is left in insert mode.
  vis.Cancel();
}

TEST(Tdmv, AuditNamesOfUnknownUsers) {
  Visitas v;
  // User -1 is named "Administrador"; an id with no row shows its number in the text.
  EXPECT_EQ(v.dm.NombreUsuario(5), "DRA. LUNA");
  EXPECT_EQ(v.dm.NombreUsuario(-1), "Administrador");
  EXPECT_EQ(v.dm.NombreUsuario(77), "usuario desconocido (77)");
}

namespace {

// Visit 1 of patient 1 with everything that hangs from it.
void VisitaCompleta(Visitas& v) {
  // Visit 1 has a row in every table that hangs from a visit; visit 2 and the patient's HIST data
  // are controls that a delete of visit 1 must not touch.
  v.Paciente(1);
  v.Visita(1, 1, kAhora);
  v.Visita(2, 1, kAhora);
  v.app.Exec("insert into fralin (id,idfra,idvisita,idmedico,idempresa) values (1,0,1,5,1)");
  v.app.Exec("insert into fralin (id,idfra,idvisita,idmedico,idempresa) values (2,0,2,5,1)");
  v.app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (1,'PAX',1,0,0)");
  v.app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (2,'HIST',1,0,0)");
  v.app.Exec("insert into recetas (id,idvisita,idmedico,codigo) values (1,1,5,'X')");
  v.app.Exec("insert into resultados (id,visita,medico,parrafo) values (1,1,5,1)");
  v.app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (1,1,1,5,'A00')");
  v.app.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd) values (1,1,1,5,0)");
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'VIS',1,1,0)");
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (2,'VIS',1,2,0)");
  Tdm->IbtDoc.Commit();
}

// Counts through Tdm->IbtDoc, since documents are in their own database.
int Docs(const QString& where) {
  db::Query q(Tdm->IbtDoc);
  ExecSql(q, "select count(*) from documentos where " + where);
  return q.Fields(0).AsInt();
}

}  // namespace

TEST(Tdmv, DeleteVisit) {
  Visitas v;
  VisitaCompleta(v);
  QString error;
  // A clean delete returns Hecho; the error text is printed only if it does not.
  ASSERT_EQ(v.dm.BorraVisita(1, &error), Tdmv::Borrado::Hecho) << error.toStdString();
  struct Case {
    const char* sql;
    int count;
  } cases[] = {
      {"select count(*) from visitas where id=1", 0},
      {"select count(*) from fralin where idvisita=1", 0},
      {"select count(*) from cpdatos where tabla='PAX' and id1=1", 0},
      {"select count(*) from recetas where idvisita=1", 0},
      {"select count(*) from resultados where visita=1", 0},
      {"select count(*) from ciepax where idvis=1", 1},
      {"select count(*) from aler_resultados where idvisita=1", 1},
      {"select count(*) from cpdatos where tabla='HIST'", 1},
      {"select count(*) from visitas where id=2", 1},
      {"select count(*) from fralin where idvisita=2", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(v.app.Count(c.sql), c.count) << c.sql;
  EXPECT_EQ(Docs("idtipo2=1"), 0);
  EXPECT_EQ(Docs("idtipo2=2"), 1);
  // One log entry of action 10 records the patient and visit deleted.
  EXPECT_EQ(TestApp::LogCount("accion=10 and comentario=?", {"HIST=1 VISITA=1"}), 1);
}

TEST(Tdmv, VisitWithInvoicesIsNotDeleted) {
  struct Case {
    const char* sql;
  } cases[] = {
      {"insert into fracab (id,idempresa,idseguro,idvisita,rect) values (1,1,1,1,'S')"},
      {"update fralin set idfra=4 where id=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    Visitas v;
    VisitaCompleta(v);
    v.app.Exec(c.sql);
    EXPECT_TRUE(v.dm.TieneFacturas(1));
    EXPECT_FALSE(v.dm.TieneFacturas(2));
    QString error;
    // The refusal happens before anything is deleted: the line, the document and the log stay as
    // they were.
    EXPECT_EQ(v.dm.BorraVisita(1, &error), Tdmv::Borrado::Rechazado);
    EXPECT_EQ(error, "Esta visita tiene facturas y por lo tanto no se puede eliminar.");
    EXPECT_EQ(v.app.Count("select count(*) from fralin where idvisita=1"), 1);
    EXPECT_EQ(Docs("idtipo2=1"), 1);
    EXPECT_EQ(TestApp::LogCount("accion=10"), 0);
  }
}

TEST(Tdmv, FailedDeleteLeavesTheVisitWhole) {
  Visitas v;
  VisitaCompleta(v);
  // Another workstation is changing the visit row: the last delete fails after the others ran.
  db::Database otra;
  otra.Open(klIni.MainDbPath());
  db::Transaction tr(otra, db::TxMode::ReadCommitted);
  db::Query bloqueo(tr, "update visitas set motivoc='x' where id=1");
  bloqueo.Execute();
  QString error;
  EXPECT_EQ(v.dm.BorraVisita(1, &error), Tdmv::Borrado::Fallo);
  EXPECT_FALSE(error.isEmpty());
  tr.Rollback();
  // Lines, custom data, prescriptions and results are all still there, so the deletes that ran
  // before the failure are undone with it.
  for (const char* sql : {"select count(*) from visitas where id=1", "select count(*) from fralin where idvisita=1",
                          "select count(*) from cpdatos where tabla='PAX' and id1=1",
                          "select count(*) from recetas where idvisita=1", "select count(*) from resultados where visita=1"})
    EXPECT_EQ(v.app.Count(sql), 1) << sql;
  EXPECT_EQ(Docs("idtipo2=1"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=10"), 0);
}

TEST(Tdmv, NavigationSkipsCancelledPatients) {
  // User 5 is an ordinary user and -1 the administrator; only the first has cancelled patients
  // hidden.
  for (int usuario : {5, -1}) {
    SCOPED_TRACE(usuario);
    Visitas v(usuario);
    v.Paciente(1);
    v.Paciente(2, "S");
    v.Visita(1, 1, kAhora);
    // Visits 2 to 4 belong to the patient who cancelled under LOPD.
    for (int id = 2; id <= 4; ++id) v.Visita(id, 2, kAhora);
    v.Visita(5, 1, kAhora, 6);

    // Going forward from 1 skips the three hidden visits and lands on 5, telling how many were
    // hidden; the administrator lands on 2 with none hidden.
    Tdmv::Movimiento m = v.dm.VisitaAnteriorSiguiente(1, 1, false);
    EXPECT_EQ(m.id, usuario == -1 ? 2 : 5);
    EXPECT_EQ(m.ocultas, usuario == -1 ? 0 : 3);
    EXPECT_EQ(m.MensajeOcultas(), usuario == -1 ? "" : "Se ha(n) ocultado 3 visita(s) debido a la LOPD");
    m = v.dm.VisitaAnteriorSiguiente(5, -1, false);
    EXPECT_EQ(m.id, usuario == -1 ? 4 : 1);

    // Forward from the last visit gives id 0 with Extremo::Ultima and its message; backward from
    // the first gives the matching message.
    m = v.dm.VisitaAnteriorSiguiente(5, 1, false);
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.extremo, Tdmv::Extremo::Ultima);
    EXPECT_EQ(m.mensaje, "Está en la última visita");
    m = v.dm.VisitaAnteriorSiguiente(1, -1, false);
    EXPECT_EQ(m.mensaje, "Está en la primera visita");
    // Own visits only: doctor 5 has visits 1 to 4.
    m = v.dm.VisitaAnteriorSiguiente(1, 1, true);
    EXPECT_EQ(m.id, 0);
    EXPECT_EQ(m.ocultas, usuario == -1 ? 0 : 3);
    // The latest visit overall is 5, visible to both; the latest own visit is 1 for user 5 and 0
    // for the administrator, who has none.
    EXPECT_EQ(v.dm.UltimaVisita(false), 5);
    EXPECT_EQ(v.dm.UltimaVisita(true), usuario == -1 ? 0 : 1);
  }
}

TEST(Tdmv, PatientNavigation) {
  Visitas v;
  // The user's name feeds the "con ..." ending of the own-visits message.
  klConfig->Usuario.Nombre = "DRA. LUNA";
  v.Paciente(1);
  v.Paciente(2);
  v.Visita(1, 1, kAhora);
  v.Visita(2, 2, kAhora);
  v.Visita(3, 1, kAhora, 6);
  v.Visita(4, 1, kAhora);
  struct Case {
    int actual, modo;
    bool mias;
    int id;
    const char* mensaje;
  } cases[] = {
      {1, 1, false, 3, ""},
      {1, 1, true, 4, ""},
      {4, -1, false, 3, ""},
      {1, -1, false, 0, "Está en la primera visita de este paciente."},
      {4, 1, false, 0, "Está en la última visita de este paciente."},
      {1, 2, false, 4, ""},
      {4, 2, false, 0, "Está en la última visita de este paciente."},
      {4, 2, true, 0, "Está en la última visita de este paciente con DRA. LUNA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.actual << " " << c.modo << " " << c.mias);
    const Tdmv::Movimiento m = v.dm.VisitaPaciente(1, c.actual, c.modo, c.mias);
    EXPECT_EQ(m.id, c.id);
    EXPECT_EQ(m.mensaje, c.mensaje);
  }
  EXPECT_EQ(v.dm.UltimaVisitaPaciente(1, false), 4);
  // Patient 2's only visit, 2, is doctor 5's own.
  EXPECT_EQ(v.dm.UltimaVisitaPaciente(2, true), 2);
  EXPECT_TRUE(v.dm.ExisteVisita(3));
  EXPECT_FALSE(v.dm.ExisteVisita(9));
}

TEST(Tdmv, InsurerCopiedBackOnlyFromTheLatestVisit) {
  Visitas v;
  v.app.Exec("insert into seguros (id,nombre) values (2,'MUTUA')");
  v.Paciente(1);
  v.Visita(1, 1, kAhora);
  v.Visita(2, 1, kAhora);
  for (int id : {1, 2}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(v.dm.AbreVisita(id));
    v.dm.IbdVisitas.Edit();
    v.dm.IbdVisitas.FieldByName("SEGURO").SetInt(2);
    v.dm.IbdVisitas.FieldByName("POLIZA").SetString("P-1");
    db::InUnit(Tdm->Ibt, [&] { v.dm.IbdVisitas.Post(); });
    bool copiado = true;
    QString error;
    ASSERT_TRUE(v.dm.CopiaSeguroAPaciente(&error, &copiado)) << error.toStdString();
    // Both visits share kAhora, and visit 2, the higher id, counts as the latest; editing visit 1
    // copies nothing and the patient keeps insurer 1 with no policy.
    EXPECT_EQ(copiado, id == 2);
    EXPECT_EQ(Text("select seguro||'|'||coalesce(poliza,'') from pacientes where historia=1"), id == 2 ? "2|P-1" : "1|");
  }
}

TEST(Tdmv, NewPatientCandidatesByEmail) {
  Visitas v;
  v.app.Exec("insert into pacientes (historia,nombre,app1,email) values (1,'ANA','RUIZ','ana@example.com')");
  v.app.Exec("insert into pacientes (historia,nombre,app1,email,desactivado) values (2,'ANA','RUIZ','ana@example.com','S')");
  v.app.Exec("insert into pacientes (historia,nombre,app1,email,lopdno) values (3,'EVA','GIL','eva@example.com','S')");
  // The email is trimmed before the search, and the deactivated patient 2 is not a candidate,
  // leaving one row.
  EXPECT_TRUE(v.dm.CandidatosPacienteNuevo(0, " ana@example.com "));
  EXPECT_EQ(v.dm.IbqCandidatos.RecordCount(), 1);
  // The only patient with this email has cancelled under LOPD, so no candidate is found.
  EXPECT_FALSE(v.dm.CandidatosPacienteNuevo(0, "eva@example.com"));
  EXPECT_FALSE(v.dm.CandidatosPacienteNuevo(1, "ana@example.com"));  // a bound patient is no new one
  EXPECT_FALSE(v.dm.CandidatosPacienteNuevo(0, "  "));
}

TEST(Tdmv, RecentPatientsRoundTrip) {
  std::vector<int> h;
  // Adding 11 entries keeps only the 10 newest, newest first, dropping 1.
  for (int i = 1; i <= 11; ++i) Tdmv::AnadeHistoriaReciente(h, i);
  EXPECT_EQ(h, (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  // Adding 4 again moves it to the front instead of repeating it, and the list keeps 10 entries.
  Tdmv::AnadeHistoriaReciente(h, 4);
  EXPECT_EQ(h, (std::vector<int>{4, 11, 10, 9, 8, 7, 6, 5, 3, 2}));

  Visitas v;
  ASSERT_TRUE(v.dm.GuardaHistoriasRecientes(h));
  // The list is saved in config2 per user; the first slot holds 4.
  EXPECT_EQ(Text("select valori from config2 where usu=5 and opcion='VisitasHistpax01'"), "4");
  EXPECT_EQ(v.dm.CargaHistoriasRecientes(), h);
  // A shorter list leaves nothing of the longer one behind.
  ASSERT_TRUE(v.dm.GuardaHistoriasRecientes({7, 3}));
  EXPECT_EQ(v.dm.CargaHistoriasRecientes(), (std::vector<int>{7, 3}));
  // Another user's list is apart.
  klConfig->Usuario.Id = 6;
  // User 6 has saved nothing, so the list loads empty.
  EXPECT_TRUE(v.dm.CargaHistoriasRecientes().empty());

  v.Paciente(1);
  v.Paciente(2, "S");
  EXPECT_EQ(v.dm.TextoHistoriaReciente(1), "RUIZ, ANA");
  EXPECT_EQ(v.dm.TextoHistoriaReciente(2), "CANCELACION LOPD SOLICITADA");
  // A cancelled patient shows the LOPD text and a missing one a fixed text.
  EXPECT_EQ(v.dm.TextoHistoriaReciente(3), "PACIENTE NO ENCONTRADO");
}

TEST(Tdmv, SwitchesPerUser) {
  Visitas v;
  Tdmv::Interruptores i = v.dm.CargaInterruptores();
  // Every switch is off for a user with nothing saved.
  EXPECT_FALSE(i.soloHoy || i.ordenarHora || i.soloMisVisitas || i.cbCieIconos);
  // Loading writes the missing switch with 0.
  EXPECT_EQ(Text("select valori from config2 where usu=5 and opcion='VisitasSoloHoy'"), "0");  // stored when missing
  i.soloHoy = i.cbCieIconos = true;
  v.dm.GuardaInterruptores(i);
  const Tdmv::Interruptores j = v.dm.CargaInterruptores();
  EXPECT_TRUE(j.soloHoy && j.cbCieIconos);
  EXPECT_FALSE(j.ordenarHora || j.soloMisVisitas);
}

TEST(Tdmv, CodedDiagnosisAndTestResultLookups) {
  Visitas v;
  v.Paciente(1);
  v.Visita(1, 1, kAhora);
  v.app.Exec("insert into ciedia (id,codigo,capitulo,seccion,\"DESC\") values (1,'A00',1,1,'COLERA')");
  v.app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (1,1,1,5,'A00')");
  v.app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (2,1,1,-1,'Z99')");
  v.app.Exec("insert into ciepax (id,historia,idvis,usuario,coddiag) values (3,1,1,42,'A00')");
  // CALCDESDIA looks the code up in ciedia and CALCNOMUSU the user; Z99 has no entry and user 42
  // does not exist, both giving "No encontrado".
  v.dm.IbdCiepax.Open("select * from ciepax order by id");
  const char* esperado[][2] = {{"COLERA", "DRA. LUNA"}, {"No encontrado", "Administrador"}, {"COLERA", "No encontrado"}};
  for (const auto& e : esperado) {
    EXPECT_EQ(v.dm.IbdCiepax.FieldByName("CALCDESDIA").AsString(), e[0]);
    EXPECT_EQ(v.dm.IbdCiepax.FieldByName("CALCNOMUSU").AsString(), e[1]);
    v.dm.IbdCiepax.Next();
  }

  v.app.Exec("insert into aler_vacunas (id,nombre,brazo_inicial) values (1,'POLEN','D')");
  v.app.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd,idvacuna,tipo) values "
             "(1,1,1,5,0,1,'V')");
  v.app.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd,idvacuna,tipo) values "
             "(2,1,1,-1,6,9,'V')");
  v.app.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd,idprick,tipo) values "
             "(3,1,1,5,-1,9,'P')");
  v.app.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd,tipo) values "
             "(4,1,1,5,0,'ESFUERZO')");
  v.dm.IbdAlerResultados.Open("select * from aler_resultados order by id");
  // An update user of 0 shows empty and -1 "Administrador"; type 'V' looks up the vaccine and 'P'
  // the prick template by their ids, and any other type shows the type itself.
  const char* aler[][3] = {{"DRA. LUNA", "", "POLEN"},
                           {"Administrador", "DR. SOL", "Vacuna no encontrada"},
                           {"DRA. LUNA", "Administrador", "Plantilla Prick no encontrada"},
                           {"DRA. LUNA", "", "ESFUERZO"}};
  for (const auto& e : aler) {
    EXPECT_EQ(v.dm.IbdAlerResultados.FieldByName("CALCUSUARIO").AsString(), e[0]);
    EXPECT_EQ(v.dm.IbdAlerResultados.FieldByName("CALCUSUARIOUPD").AsString(), e[1]);
    EXPECT_EQ(v.dm.IbdAlerResultados.FieldByName("CALCDESCRIPCION").AsString(), e[2]);
    v.dm.IbdAlerResultados.Next();
  }
}

TEST(Tdmv, CreatingTheModuleOpensNothing) {
  Visitas v;
  EXPECT_FALSE(v.dm.IbdVisitas.Active());
  EXPECT_FALSE(v.dm.IbqDiario.Active());
  EXPECT_FALSE(v.dm.IbtAler.Active());
  EXPECT_TRUE(v.dm.Cds.IsEmpty());
  // PROVINCIA is the last field of the label dataset.
  EXPECT_EQ(v.dm.CdsEtiVis.FieldIndex("PROVINCIA"), v.dm.CdsEtiVis.Fields().size() - 1);
}

// A year of one doctor's journal (20 visits a day, 250 days, beside another doctor's year), with
// observations, invoices and documents on part of the rows, opens in a fraction of a second.
TEST(Tdmv, JournalOfAYearOpensQuickly) {
  Visitas v;
  const QByteArray rtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Control de tension\\par}");
  {
    db::Query pac(Tdm->Ibt, "insert into pacientes (historia,nombre,app1,appnom,obs) values (?,'ANA','RUIZ','RUIZ, ANA',?)");
    // A thousand patients, every fourth with RTF observations.
    for (int h = 1; h <= 1000; ++h) {
      pac.Bind(0, h);
      pac.Bind(1, h % 4 == 0 ? QVariant(rtf) : QVariant());
      pac.Execute();
    }
    db::Query vis(Tdm->Ibt, "insert into visitas (id,historia,fecha,medico,seguro,visto,obs) values (?,?,?,?,1,'S',?)");
    db::Query fra(Tdm->Ibt, "insert into fracab (id,idempresa,idseguro,idvisita,rect) values (?,1,1,?,'N')");
    int id = 0;
    // 250 days of 40 visits, alternating doctors 5 and 6, give 5000 of the 10000 visits to doctor
    // 5; times run from 08:00 to 17:45 in 15-minute steps.
    for (int dia = 0; dia < 250; ++dia)
      for (int n = 0; n < 40; ++n) {
        ++id;
        vis.Bind(0, id);
        vis.Bind(1, id % 1000 + 1);
        vis.Bind(2, QDateTime(kAhora.date().addDays(-dia), QTime(8 + n / 4, n % 4 * 15)));
        vis.Bind(3, n % 2 == 0 ? 5 : 6);
        // Every third visit has observations and every fifth gets an invoice header, so the
        // calculated columns have work on part of the rows.
        vis.Bind(4, id % 3 == 0 ? QVariant(rtf) : QVariant());
        vis.Execute();
        if (id % 5 == 0) {
          fra.Bind(0, id);
          fra.Bind(1, id);
          fra.Execute();
        }
      }
    Tdm->Ibt.Commit();
    db::Query doc(Tdm->IbtDoc, "insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (?,'VIS',?,?,0)");
    // One document every seven visit ids.
    for (int i = 1; i <= id; i += 7) {
      doc.Bind(0, i);
      doc.Bind(1, i % 1000 + 1);
      doc.Bind(2, i);
      doc.Execute();
    }
    Tdm->IbtDoc.Commit();
  }
  // The first load is not timed, so the timed runs find the engine's caches warm.
  ASSERT_TRUE(v.dm.CargaDiario(5, 0, false, false));  // warm up the caches of the engine
  // The processor time of the process (the embedded engine runs in it): other programs keeping
  // the machine busy lengthen the wall-clock time, not this.
  const auto cpu = [] {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    // Seconds and nanoseconds made into milliseconds.
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  // Keeps the best of five runs for processor time and for wall-clock time.
  qint64 mejor = LLONG_MAX, reloj = LLONG_MAX;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    const qint64 c0 = cpu();
    ASSERT_TRUE(v.dm.CargaDiario(5, 0, false, false));
    mejor = std::min(mejor, cpu() - c0);
    reloj = std::min(reloj, t.elapsed());
  }
  EXPECT_EQ(v.dm.IbqDiario.RecordCount(), 5000);
  std::printf("journal of 5000 visits: %lld ms of processor, %lld ms elapsed\n", mejor, reloj);
  // About 150 ms on an idle machine; a whole suite running in parallel has taken it past 300.
  if (kTimedBuild) {
    EXPECT_LT(mejor, 400);
  }
}

TEST(Tdmv, LatestVisitAcrossSparseIdsAndTheGenerator) {
  Visitas v;
  v.Paciente(1);
  v.Paciente(2, "S");
  // Ids far apart, above the generator, the newest of a cancelled patient.
  v.Visita(1, 1, kAhora);
  v.Visita(3000, 1, kAhora, 6);
  v.Visita(90000, 2, kAhora);
  // For user 5 the newest visit, 90000, is of a cancelled patient and is hidden, so 3000 is the
  // latest; the latest own visit is 1, since 3000 is doctor 6's.
  EXPECT_EQ(v.dm.UltimaVisita(false), 3000);
  EXPECT_EQ(v.dm.UltimaVisita(true), 1);
  klConfig->Usuario.Id = -1;
  EXPECT_EQ(v.dm.UltimaVisita(false), 90000);
  // Setting the IDVISITAS generator to 200000 does not change the answer, so the latest visit
  // comes from the existing rows, not from the generator.
  v.app.Exec("set generator IDVISITAS to 200000");
  EXPECT_EQ(v.dm.UltimaVisita(false), 90000);
  v.app.Exec("delete from visitas");
  // With no visits at all the result is 0.
  EXPECT_EQ(v.dm.UltimaVisita(false), 0);
}
