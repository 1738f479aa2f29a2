/*
 * Checks an in-memory copy of the patient list (TIndicePac, held by the single TklIndicePac)
 * against the same searches run on the server. It covers every column and direction, a random
 * contains text and one birth date. Random patients are written by update or insert, so a repeated
 * historia changes an existing row instead of adding one. Other connections then add, change and
 * delete rows, and RefrescarCambios or the database event must bring the copy back in line. The
 * tests also check that Inicia, EsperaCarga and Descarta drop a load whose database was closed,
 * and that the patients window keeps only a bounded window of rows in both modes.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <tuple>
#include <set>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfpacientes.h"
#include "patients/tklindicepac.h"
#include "patients/tpacientesmodel.h"
#include "fbserver.h"
#include "testenv.h"

namespace {

// Letters the names are made of: both cases, accents, Ñ, apostrophes and blanks.
const QString kLetras = QStringLiteral("AaBbEeGgNnOoZz ÁáÉéÑñÜüÇç'-ªº.");

// Returns between min and max letters, both included, each picked at random from kLetras.
QString Aleatorio(QRandomGenerator& rnd, int min, int max) {
  QString s;
  const int n = min + int(rnd.bounded(max - min + 1));
  for (int i = 0; i < n; ++i) s += kLetras[int(rnd.bounded(kLetras.size()))];
  return s;
}

// Returns a null about one time in eight, so that searches meet null columns.
QVariant QuizaNulo(QRandomGenerator& rnd, const QString& s) { return rnd.bounded(8) == 0 ? QVariant() : QVariant(s); }

void PonPaciente(db::Transaction& tr, QRandomGenerator& rnd, int historia) {
  db::Query q(tr,
              "update or insert into pacientes (historia, appnom, dni, cp, poblacion, provincia, telefono, movil, fnaci) "
              "values (?,?,?,?,?,?,?,?,?) matching (historia)");
  // A birth date is null one time in five; otherwise it falls in the first 20 days of 2000, so the
  // search on 2000-01-05 can find rows.
  q.BindAll({historia, QuizaNulo(rnd, Aleatorio(rnd, 0, 12)), QuizaNulo(rnd, Aleatorio(rnd, 0, 6)),
             QuizaNulo(rnd, Aleatorio(rnd, 0, 5)), QuizaNulo(rnd, Aleatorio(rnd, 0, 8)), QuizaNulo(rnd, Aleatorio(rnd, 1, 3)),
             QuizaNulo(rnd, Aleatorio(rnd, 0, 4)), QuizaNulo(rnd, Aleatorio(rnd, 0, 4)),
             rnd.bounded(5) == 0 ? QVariant() : QVariant(QDate(2000, 1, 1).addDays(rnd.bounded(20)))});
  q.Execute();
}

// Every search the list can make, from memory and from the server, compared.
void ComparaConServidor(const TIndicePac& ix, QRandomGenerator& rnd) {
  int conResultado = 0;
  for (const QString& col : TIndicePac::Columnas()) {
    for (bool desc : {false, true}) {
      TFiltroPac f;
      f.col = col;
      f.desc = desc;
      SCOPED_TRACE((col + (desc ? " desc" : "")).toStdString());
      EXPECT_EQ(ix.Busca(f), TIndicePac::BuscaServidor(f, Tdm->Ibt));
      // HISTORIA and FNACI are only compared in full; contains searches with random letters only
      // make sense on the text columns.
      if (col == "HISTORIA" || col == "FNACI") continue;
      for (int i = 0; i < 25; ++i) {
        f.tipo = TFiltroPac::Tipo::Contiene;
        // One or two random letters, trimmed. A text that is only blanks becomes empty and is
        // skipped.
        f.texto = Aleatorio(rnd, 1, 2).trimmed();
        if (f.texto.isEmpty()) continue;
        SCOPED_TRACE(f.texto.toStdString());
        const std::vector<int> servidor = TIndicePac::BuscaServidor(f, Tdm->Ibt);
        EXPECT_EQ(ix.Busca(f), servidor);
        conResultado += !servidor.empty();
      }
    }
  }
  TFiltroPac f;
  f.col = "FNACI";
  f.tipo = TFiltroPac::Tipo::Fecha;
  f.fecha = QDate(2000, 1, 5);
  EXPECT_EQ(ix.Busca(f), TIndicePac::BuscaServidor(f, Tdm->Ibt));
  EXPECT_GT(conResultado, 50);  // the searches found something
}

}  // namespace

// Firebird's CONTAINING on texts without character set, and their order, byte by byte.
TEST(TIndicePac, FoldsAndOrdersBytesAsTheServer) {
  TestApp app;
  app.Exec("create table bytes (b integer, c varchar(1))");
  // Fills the table with each byte from 1 to 255, one character each.
  app.Exec("execute block as declare i integer = 1; begin while (i < 256) do begin "
           "insert into bytes values (:i, ascii_char(:i)); i = i + 1; end end");
  std::set<std::pair<int, int>> servidor, memoria;
  // With one character on each side, a contains b only when the two bytes match under the server's
  // folding. So the set of pairs must equal the set where Pliega gives the same value.
  db::Query q(Tdm->Ibt, "select a.b, b.b from bytes a join bytes b on a.c containing b.c");
  for (q.Open(); !q.Eof(); q.Next()) servidor.insert({q.Fields(0).AsInt(), q.Fields(1).AsInt()});
  for (int a = 1; a < 256; ++a)
    for (int b = 1; b < 256; ++b)
      if (TIndicePac::Pliega(uchar(a)) == TIndicePac::Pliega(uchar(b))) memoria.insert({a, b});
  EXPECT_EQ(servidor, memoria);
  // 0xF1 and 0xD1, ñ and Ñ, must stay different, since the server does not fold them together for
  // text without a character set.
  EXPECT_TRUE(servidor.count({0xF1, 0xD1}) == 0);  // "ñ" does not find "Ñ"
  std::vector<int> orden;
  db::Query o(Tdm->Ibt, "select b from bytes order by c");
  for (o.Open(); !o.Eof(); o.Next()) orden.push_back(o.Fields(0).AsInt());
  std::vector<int> bytes(255);
  for (int i = 0; i < 255; ++i) bytes[size_t(i)] = i + 1;
  // The server orders these texts by byte value, 1 to 255.
  EXPECT_EQ(orden, bytes);
}

TEST(TIndicePac, AnswersExactlyAsTheServerAlsoAfterOtherWorkstationsChanges) {
  TestApp app;
  QRandomGenerator rnd(20240611);
  for (int h = 1; h <= 1500; ++h) PonPaciente(Tdm->Ibt, rnd, h);
  Tdm->Ibt.Commit();
  TklIndicePac* vivo = TklIndicePac::Instancia();
  vivo->Inicia();
  ASSERT_TRUE(vivo->EsperaCarga());
  const TIndicePac* ix = vivo->Indice();
  ASSERT_EQ(ix->Cuenta(), 1500);
  ComparaConServidor(*ix, rnd);

  // Another workstation adds, renames and deletes patients.
  db::Database otra;
  otra.Open(klIni.MainDbPath());
  std::vector<int> cambiados;
  {
    db::Transaction tr(otra);
    for (int i = 0; i < 200; ++i) {
      // Historias are picked from up to 1700, so some changes create patients above 1500 and some
      // deletes hit rows that are not there.
      const int h = 1 + int(rnd.bounded(1700));
      cambiados.push_back(h);
      if (rnd.bounded(4) == 0)
        db::Query(tr, QStringLiteral("delete from pacientes where historia=%1").arg(h)).Execute();
      else
        PonPaciente(tr, rnd, h);
    }
    tr.Commit();
  }
  // The commit starts a fresh snapshot, so the server searches see what the other connection
  // committed.
  Tdm->Ibt.Commit();  // a fresh view of what was committed
  // Refreshes the copy with the list of historias that were changed.
  vivo->RefrescarCambios(cambiados);
  EXPECT_EQ(ix->Cuenta(), app.Count("select count(*) from pacientes"));
  ComparaConServidor(*ix, rnd);
  vivo->Descarta();
}

// The change trail of PACIENTES as the program's triggers keep it, read through the copy's seam.
TEST(TIndicePac, FollowsTheChangeTrailAlsoWhenAnEarlierChangeCommitsLater) {
  TestApp app;
  QRandomGenerator rnd(7);
  for (int h = 1; h <= 300; ++h) PonPaciente(Tdm->Ibt, rnd, h);
  Tdm->Ibt.Commit();
  TklIndicePac* vivo = TklIndicePac::Instancia();
  vivo->Descarta();
  vivo->Inicia();
  ASSERT_TRUE(vivo->EsperaCarga());
  const qint64 alCargar = vivo->UltimoCambio();
  // Loading 300 inserted patients leaves the last change at 300, one per insert.
  EXPECT_EQ(alCargar, 300);

  db::Database otra;
  otra.Open(klIni.MainDbPath());
  auto cambia = [&](db::Transaction& tr) {
    for (int i = 0; i < 40; ++i) {
      const int h = 1 + int(rnd.bounded(350));
      if (rnd.bounded(4) == 0)
        db::Query(tr, QStringLiteral("delete from pacientes where historia=%1").arg(h)).Execute();
      else
        PonPaciente(tr, rnd, h);
    }
  };
  {
    db::Transaction tr(otra);
    cambia(tr);
    tr.Commit();
  }
  Tdm->Ibt.Commit();
  // Without a list, the copy reads the change trail itself, from what it last saw onwards.
  vivo->RefrescarCambios();  // the event
  ASSERT_TRUE(vivo->Indice());
  EXPECT_GT(vivo->UltimoCambio(), alCargar);
  ComparaConServidor(*vivo->Indice(), rnd);

  // A transaction takes its ids first and commits after a later one; ids lost to a rollback leave
  // holes. Neither reloads the copy, and the late change is applied when it arrives.
  db::Database tercera;
  tercera.Open(klIni.MainDbPath());
  db::Transaction lenta(tercera);
  // This insert takes its change id before the transactions below, but commits after them.
  db::Query(lenta, "insert into pacientes (historia, nombre, app1, appnom) values (999, 'ANA', 'TARDIA', 'TARDIA, ANA')")
      .Execute();
  {
    db::Transaction perdida(otra);
    cambia(perdida);
    // The rolled-back transaction used change ids that will never appear, which leaves holes in
    // the trail.
    perdida.Rollback();
    db::Transaction tr(otra);
    cambia(tr);
    tr.Commit();
  }
  Tdm->Ibt.Commit();
  vivo->RefrescarCambios();
  ASSERT_TRUE(vivo->Indice());
  ComparaConServidor(*vivo->Indice(), rnd);
  // Only now does the late insert of 999 become visible. The next refresh must still apply it,
  // even though its id is below changes already seen.
  lenta.Commit();
  Tdm->Ibt.Commit();
  vivo->RefrescarCambios();
  ASSERT_TRUE(vivo->Indice());
  ComparaConServidor(*vivo->Indice(), rnd);
  vivo->Descarta();
}

// Another workstation's new patient and change reach this one's copy within a second, also when
// both work on a server (the events go over the network).
class TIndicePacPuestos : public PorConexion {};
KL_CONEXIONES(TIndicePacPuestos);

TEST_P(TIndicePacPuestos, AnotherWorkstationsChangeArrivesThroughTheEvent) {
  TestApp app;
  QRandomGenerator rnd(11);
  for (int h = 1; h <= 20; ++h) PonPaciente(Tdm->Ibt, rnd, h);
  Tdm->Ibt.Commit();
  TklIndicePac* vivo = TklIndicePac::Instancia();
  vivo->Descarta();
  vivo->Inicia();
  ASSERT_TRUE(vivo->EsperaCarga());
  // Cambiado is emitted when the copy has taken in a change from the event.
  QSignalSpy cambiado(vivo, &TklIndicePac::Cambiado);
  db::Database otra;
  otra.Open(klIni.MainDbPath(), klIni.FbUser, klIni.FbPassword);
  TFiltroPac f;
  f.col = QStringLiteral("APPNOM");
  f.tipo = TFiltroPac::Tipo::Contiene;
  for (const auto& [sql, texto, historia] :
       {std::tuple{"update pacientes set appnom = 'ZZ EVENTO' where historia = 3", "evento", 3},
        std::tuple{"insert into pacientes (historia, nombre, app1, appnom) values (21, 'EVA', 'NUEVA', 'NUEVA, EVA')",
                   "nueva", 21}}) {
    SCOPED_TRACE(sql);
    cambiado.clear();
    QElapsedTimer t;
    t.start();
    {
      db::Transaction tr(otra);
      db::Query(tr, QString::fromLatin1(sql)).Execute();
      tr.Commit();
    }
    // Waits up to five seconds for the event. The one-second limit is only checked when
    // kTimedBuild is set.
    ASSERT_TRUE(cambiado.wait(5000));
    if (kTimedBuild) {
      EXPECT_LT(t.elapsed(), 1000);
    }
    f.texto = QString::fromLatin1(texto);
    // The lower-case text finds the upper-case name, so contains is matched without regard to
    // case. Only the changed or new historia is found.
    EXPECT_EQ(vivo->Indice()->Busca(f), std::vector<int>{historia});
  }
  vivo->Descarta();
}

// A copy whose load ends after its database was closed is dropped; the next database loads its own.
TEST(TIndicePac, ALoadThatEndsAfterItsDatabaseClosedIsDropped) {
  TklIndicePac* vivo = TklIndicePac::Instancia();
  vivo->Descarta();
  {
    TestApp app;
    // Starts a load and then closes the database before it has finished.
    vivo->Inicia();
  }
  // That load is dropped, so waiting for it reports failure.
  EXPECT_FALSE(vivo->EsperaCarga());
  TestApp app;
  QRandomGenerator rnd(5);
  PonPaciente(Tdm->Ibt, rnd, 1);
  Tdm->Ibt.Commit();
  vivo->Inicia();
  ASSERT_TRUE(vivo->EsperaCarga());
  // An empty filter lists every patient, which here is just historia 1.
  EXPECT_EQ(vivo->Indice()->Busca(TFiltroPac{}), std::vector<int>{1});
  vivo->Descarta();
}

TEST(TfPacientes, LongListsKnowTheirLastRowAndHoldOnlyAWindowOfRows) {
  TestApp app(5);
  app.Exec("execute block as declare i integer = 1; begin while (i <= 3000) do begin "
           "insert into pacientes (historia, nombre, app1, appnom, lopdno) values (:i, 'ANA', 'RUIZ', "
           "'RUIZ, ANA ' || :i, iif(:i = 3000, 'S', 'N')); i = i + 1; end end");
  MessageRecorder rec;
  // Runs once with the copy discarded and once waiting for it to load, so both ways of searching
  // get the same checks.
  for (bool memoria : {false, true}) {
    SCOPED_TRACE(memoria);
    TklIndicePac::Instancia()->Descarta();
    TfPacientes w;
    if (memoria) {
      ASSERT_TRUE(TklIndicePac::Instancia()->EsperaCarga());
    } else {
      TklIndicePac::Instancia()->Descarta();
    }
    w.resize(800, 400);
    w.show();
    QCoreApplication::processEvents();
    w.BuscarPacientes();
    ASSERT_EQ(w.Modelo->rowCount(), 3000);
    // Ctrl+End must reach row 2999 and load patient 3000 into IbdPac.
    QTest::keyClick(w.DBGrid1, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.DBGrid1->currentIndex().row(), 2999);
    EXPECT_EQ(w.HistoriaActual(), 3000);
    EXPECT_EQ(w.dmpax->IbdPac.FieldByName("HISTORIA").AsInt(), 3000);
    // Patient 3000's name is hidden because lopdno is set for that patient.
    EXPECT_EQ(w.TextoCelda(2999, 1), "Cancelación LOPD");  // masked for this user
    // Every row read once; only a bounded window stays.
    for (int r = 0; r < 3000; r += 7) EXPECT_EQ(w.Modelo->Clave(r), r + 1);
    for (int r = 0; r < 2999; r += 37) EXPECT_EQ(w.TextoCelda(r, 1), QStringLiteral("RUIZ, ANA %1").arg(r + 1));
    // After reading every row, the model keeps at most kLote times kLotesGuardados rows.
    EXPECT_LE(w.Modelo->Guardadas(), TPacientesModel::kLote * TPacientesModel::kLotesGuardados);
    w.SortCol.ClickTitulo("APPNOM");
    w.EdBuscar->setText("ana 29");
    ASSERT_TRUE(w.BuscarPacientes());
    // The search text keeps its blank: "ANA 29" is found in 29, in 290 to 299 and in 2900 to 2999,
    // so 1 + 10 + 100 = 111 rows. A name such as ANA 1029 does not match. Sorted by APPNOM, "RUIZ,
    // ANA 29" comes first.
    EXPECT_EQ(w.Modelo->rowCount(), 111);  // 29, 290..299, 2900..2999
    EXPECT_EQ(w.Modelo->Clave(0), 29);
  }
}
