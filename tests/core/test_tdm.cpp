/*
 * Tests the data module TTdm against a test program folder: settings in config2, units of work,
 * calculated fields, connection errors, the SQL text builders, the activity log and the schema
 * upgrade. Most tests go through the global Tdm, whose transaction Ibt can hold uncommitted
 * writes. CommittedCount uses a separate read-only connection, so comparing it with Count tells
 * committed rows from pending ones. The upgrade tests start from a database built from DDL and
 * call UpgradeMainDatabase several times, checking swReiniciar and the recorded messages after
 * each call.
 */
#include <gtest/gtest.h>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/upgrade.h"
#include "core/basedll.h"
#include "core/dbcreate.h"
#include "testenv.h"

namespace {

// SetUp assigns the global Tdm because the helpers under test (ExecMain, MainUnit, MaxFieldValue)
// reach the data module through it.
class TdmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Tdm = new TTdm;
    ASSERT_TRUE(Tdm->Connect());
  }
  void TearDown() override {
    // Rolling back the still-open transaction keeps pending writes from surviving into the next
    // test's connection.
    if (Tdm->Ibt.Active()) Tdm->Ibt.Rollback();
    delete Tdm;
    Tdm = nullptr;
  }
  // Counts through a connection of its own: only committed rows are seen.
  int CommittedCount(const QString& sql) {
    db::Database d;
    d.Open(folder.File("clinora.db"));
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr, sql);
    q.Open();
    return q.Fields(0).AsInt();
  }
  // Runs through Tdm's own transaction, so rows it has written but not committed are counted too.
  int Count(const QString& sql, const SqlParams& p = {}) {
    db::Query q(Tdm->Ibt);
    ExecSql(q, sql, p);
    return q.Fields(0).AsInt();
  }
  TestProgramFolder folder;
};

}  // namespace

// A setting's write is a unit of work: committed at once on its own, part of the open unit (and taken
// back with it) inside one. It leaves nothing pending that would refuse the next unit.
TEST_F(TdmTest, LoadCreatesTheMissingRowAsAUnitOfWork) {
  // With the create flag set, a missing key gets its default value written as a row for company 0
  // and user 0.
  EXPECT_EQ(Tdm->LoadCfgInt("BorrarAutoAgenda", 4, 0, true), 4);
  EXPECT_EQ(CommittedCount("select count(*) from config2 where opcion='BorrarAutoAgenda' and valori=4 and emp=0 and usu=0"), 1);
  // The write was committed on its own, and nothing stays pending that would make a later MainUnit
  // refuse.
  EXPECT_FALSE(Tdm->Ibt.HasPendingWrites());
  // The stored 4 wins over the new default 2, and no second row is added.
  EXPECT_EQ(Tdm->LoadCfgInt("BorrarAutoAgenda", 2, 0, true), 4);
  EXPECT_EQ(Count("select count(*) from config2 where opcion='BorrarAutoAgenda'"), 1);

  // Without the create flag the default is only returned, and nothing is written.
  EXPECT_EQ(Tdm->LoadCfgStr("NoExiste", "x", 0, false), "x");
  EXPECT_EQ(Count("select count(*) from config2 where opcion='NoExiste'"), 0);

  QString error;
  // MainUnit catches the db::Error, returns false with the error text, and rolls back both
  // settings written inside the lambda.
  EXPECT_FALSE(MainUnit([] {
    EXPECT_EQ(Tdm->LoadCfgStr("DentroDeUnidad", "x", 0, true), "x");
    Tdm->SaveCfgDat("FechaDentro", QDateTime(QDate(2024, 3, 5), QTime()), 0);
    EXPECT_EQ(Tdm->LoadCfgStr("DentroDeUnidad", "y", 0, false), "x");  // seen inside the unit
    throw db::Error("fallo", db::kClientError);
  }, &error));
  EXPECT_EQ(error, "fallo");
  EXPECT_EQ(Count("select count(*) from config2 where opcion in ('DentroDeUnidad','FechaDentro')"), 0);
}

// A unit takes no one else's pending writes with it: it refuses, and they stay for their owner. A
// window releasing the transaction meanwhile does not end the unit.
TEST_F(TdmTest, MainUnitLeavesAnotherModulesPendingWritesAlone) {
  // ExecMain leaves this insert pending in Tdm's transaction, outside any unit.
  ExecMain("insert into config2 (id,emp,usu,opcion,valorc) values (60,0,0,'Pendiente','x')");
  QString error;
  bool corrio = false;
  // The unit refuses before running the lambda, so the pending row is not committed on its behalf.
  EXPECT_FALSE(MainUnit([&] { corrio = true; }, &error));
  EXPECT_FALSE(corrio);
  EXPECT_EQ(error, "La transacción tiene cambios pendientes de otra operación: no se guardan con esta.");
  EXPECT_EQ(CommittedCount("select count(*) from config2 where id=60"), 0);
  EXPECT_EQ(Count("select count(*) from config2 where id=60"), 1);
  // The rollback clears the pending row so that the next MainUnit can start.
  Tdm->Ibt.Rollback();

  EXPECT_FALSE(MainUnit([] {
    ExecMain("insert into config2 (id,emp,usu,opcion,valorc) values (61,0,0,'EnUnidad','x')");
    // Releasing the main transaction inside a unit does not commit, so the later throw still
    // removes row 61.
    ReleaseMain();
    throw db::Error("fallo", db::kClientError);
  }, &error));
  EXPECT_EQ(CommittedCount("select count(*) from config2 where id=61"), 0);
  EXPECT_EQ(Count("select count(*) from config2 where id=61"), 0);
}

TEST_F(TdmTest, ValuesOfOneKeyShareOneRowPerUser) {
  // Each typed save goes to its own value column of a single row per key and user. The quote in
  // the key checks that the key is passed as a parameter.
  Tdm->SaveCfgStr("O'Brien", "texto", 7);
  Tdm->SaveCfgInt("O'Brien", 12, 7);
  Tdm->SaveCfgNum("O'Brien", 3.25, 7);
  Tdm->SaveCfgDat("O'Brien", QDateTime(QDate(2024, 3, 5), QTime(14, 30)), 7);
  EXPECT_EQ(Count("select count(*) from config2 where opcion=?", {"O'Brien"}), 1);
  EXPECT_EQ(Tdm->LoadCfgStr("O'Brien", "", 7, false), "texto");
  EXPECT_EQ(Tdm->LoadCfgInt("O'Brien", 0, 7, false), 12);
  EXPECT_DOUBLE_EQ(Tdm->LoadCfgNum("O'Brien", 0, 7, false), 3.25);
  // Only the date part is kept, so a saved 14:30 loads back as midnight.
  EXPECT_EQ(Tdm->LoadCfgDat("O'Brien", {}, 7, false), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
  EXPECT_EQ(Tdm->LoadCfgStr("O'Brien", "global", 0, false), "global");  // another user's row is not the global one
}

TEST_F(TdmTest, AnEmptyValueCountsAsMissingAndTheLowestIdWins) {
  // Row 50 has only the text column set, so its integer value is empty.
  ExecMain("insert into config2 (id,emp,usu,opcion,valorc) values (50,0,0,'BorrarAutoSms','S')");
  Tdm->Ibt.CommitRetaining();
  // An empty integer counts as missing, so the default 4 is written into the existing row instead
  // of a new one.
  EXPECT_EQ(Tdm->LoadCfgInt("BorrarAutoSms", 4, 0, true), 4);
  EXPECT_EQ(Count("select count(*) from config2 where opcion='BorrarAutoSms'"), 1);  // the row got the value
  EXPECT_EQ(Count("select valori from config2 where id=50"), 4);

  ExecMain("insert into config2 (id,emp,usu,opcion,valorc) values (90,0,0,'Doble','segunda')");
  ExecMain("insert into config2 (id,emp,usu,opcion,valorc) values (80,0,0,'Doble','primera')");
  // With two rows for one key, the lower id (80) is the one read, whatever order they were
  // inserted in.
  EXPECT_EQ(Tdm->LoadCfgStr("Doble", "", 0, false), "primera");
  // A row of another writer with EMP empty is never found.
  ExecMain("insert into config2 (id,usu,opcion,valorc) values (70,0,'SinEmp','x')");
  EXPECT_EQ(Tdm->LoadCfgStr("SinEmp", "def", 0, false), "def");
}

TEST_F(TdmTest, CalculatedFieldsAndHelpers) {
  // Code 0 describes itself as exempt, and any other code as "Tipo <code> (<rate>%)".
  ExecMain("insert into iva2 (id,codigo,iva) values (1,0,0)");
  ExecMain("insert into iva2 (id,codigo,iva) values (2,1,21)");
  ASSERT_TRUE(OpenDataSet(Tdm->IbqIva, "select codigo,iva from iva2 order by codigo"));
  EXPECT_EQ(Tdm->IbqIva.FieldByName("CALCDESC").AsString(), "Exento");
  Tdm->IbqIva.Next();
  EXPECT_EQ(Tdm->IbqIva.FieldByName("CALCDESC").AsString(), "Tipo 1 (21%)");

  // TEXTO gives the trimmed name surnames first for a real patient history. For a negative
  // history, used here for a non-patient entry, the name is shown as it is.
  ExecMain("insert into apuntes (id,idagenda,historia,nombre,app1,app2) values (1,1,1,' ANA ',' RUIZ ','')");
  ExecMain("insert into apuntes (id,idagenda,historia,nombre,app1,app2) values (2,1,-1,'Reunión','','')");
  ASSERT_TRUE(OpenDataSet(Tdm->IbqApuntes, Tdm->IbqApuntes.SelectSql() + " order by a.id"));
  EXPECT_EQ(Tdm->IbqApuntes.FieldByName("TEXTO").AsString(), "RUIZ, ANA");
  Tdm->IbqApuntes.Next();
  EXPECT_EQ(Tdm->IbqApuntes.FieldByName("TEXTO").AsString(), "Reunión");

  // MaxFieldValue gives 0 on an empty table, and it rejects a table name that is not a plain
  // identifier by throwing.
  EXPECT_EQ(MaxFieldValue("PACIENTES", "HISTORIA"), 0);
  ExecMain("insert into pacientes (historia) values (1200)");
  EXPECT_EQ(MaxFieldValue("PACIENTES", "HISTORIA"), 1200);
  EXPECT_THROW(MaxFieldValue("PACIENTES; drop table x", "HISTORIA"), db::Error);
  // ExecSql on an update returns false and leaves the transaction open and uncommitted.
  EXPECT_FALSE(ExecMain("update pacientes set nombre='X'"));
  EXPECT_TRUE(Tdm->Ibt.Active());
  EXPECT_EQ(CommittedCount("select count(*) from pacientes"), 0);
  // CommitMain makes the pending patient row visible to the separate connection.
  CommitMain();
  EXPECT_EQ(CommittedCount("select count(*) from pacientes"), 1);
}

TEST(TdmConnect, AWrongMainPathIsReportedAndLeavesBothClosed) {
  TestProgramFolder folder;
  // klIni.PathDb is set after the folder, so the bad path replaces whatever the folder set up.
  klIni.PathDb = "/nonexistent/clinora.db";
  TTdm dm;
  MessageRecorder rec;
  QString error;
  EXPECT_FALSE(dm.Connect(&error));
  EXPECT_FALSE(dm.Ibdb.Connected());
  EXPECT_FALSE(dm.IbdbDoc.Connected());
  // The error names the path on a line of its own, and no message box is shown.
  EXPECT_TRUE(error.contains("\n/nonexistent/clinora.db\n"));
  EXPECT_TRUE(rec.messages.empty());  // the caller shows it
}

TEST(SqlBuilders, TextsAsTheWindowsExpectThem) {
  // User -1 means every agenda that is not marked sinagenda. Any other user also filters through
  // the accesos table.
  EXPECT_TRUE(SqlAgendasUsuario(-1).endsWith("(m.sinagenda is null or m.sinagenda='N') order by calcnombre"));
  EXPECT_TRUE(SqlAgendasUsuario(4).contains(" and (a.id in (select idagenda from accesos where idusuario=4))"));
  // A tariff id of 0 takes copay and percentage from the insurer, and any other tariff id reads
  // the tariff row.
  EXPECT_EQ(SqlCopago(2, 0), "select copago,porcentaje from seguros where id=2");
  EXPECT_EQ(SqlCopago(2, 7), "select copago,porcentaje from tarifas where id=7");
}

TEST(SqlBuilders, AgendasFollowAccessRowsOnARealDatabase) {
  TestProgramFolder folder;
  db::Database d;
  d.Open(folder.File("clinora.db"));
  db::Transaction tr(d);
  db::Query q(tr);
  for (const char* s : {"insert into medicos (id,nombre,activo,tipo) values (1,'DR UNO','S','M')",
                        "insert into medicos (id,nombre,activo,tipo) values (2,'SALA','S','G')",
                        "insert into medicos (id,nombre,activo,tipo) values (3,'DR BAJA','N','M')",
                        "insert into medicos (id,nombre,activo,tipo,sinagenda) values (4,'DR SIN','S','M','S')",
                        "insert into accesos (idagenda,idusuario) values (2,9)"}) {
    ExecSql(q, s);
  }
  // SqlInsertAgenda creates the default agenda row for each doctor id.
  for (int id : {1, 2, 3, 4}) ExecSql(q, SqlInsertAgenda(id));
  // A new agenda opens on no day, with half-hour slots in the mornings and afternoons.
  OpenQuery(q, "select dia1,dia7,d1mint,d7mint,d1tint,d7tint from agendas where id=4");
  EXPECT_EQ(q.FieldByName("DIA1").AsString() + q.FieldByName("DIA7").AsString(), "00");
  for (const char* f : {"D1MINT", "D7MINT", "D1TINT", "D7TINT"}) EXPECT_EQ(q.FieldByName(f).AsString(), "30") << f;
  auto names = [&](int user) {
    QStringList n;
    for (OpenQuery(q, SqlAgendasUsuario(user)); !q.Eof(); q.Next()) n << q.FieldByName("CALCNOMBRE").AsString();
    return n;
  };
  // Doctor 3 is inactive and doctor 4 is sinagenda='S', so the rule drops both. User 9 has an
  // access row only for agenda 2.
  EXPECT_EQ(names(-1), (QStringList{"DR UNO", "SALA"}));
  EXPECT_EQ(names(9), (QStringList{"SALA"}));
  QStringList doctors;
  for (OpenQuery(q, SqlMedicosIdNombre()); !q.Eof(); q.Next()) doctors << q.FieldByName("NOMBRE").AsString();
  // The doctor list is sorted by name and keeps the inactive and no-agenda rows, while the row of
  // tipo 'G' is left out.
  EXPECT_EQ(doctors, (QStringList{"DR BAJA", "DR SIN", "DR UNO"}));
}

// ---------------------------------------------------------------------------------------------

TEST(TklLog, WritesRowsCutsCommentsAndResetsThePendingRow) {
  TestProgramFolder folder;
  MessageRecorder rec;
  auto log = TklLog::Create(folder.File("logs.db"));
  ASSERT_TRUE(log);
  log->Usuario(3);
  log->Accion(16);
  // The comment is over 600 characters, with a quote and an accented letter, and must be cut to
  // 512 and stored as it is.
  log->Comentario("HIST=5 PAR=L'ORÉAL " + QString(600, 'x'));
  log->Post();
  // Usuario and Accion are set again because Post resets the pending row, which also leaves the
  // second comment empty.
  log->Usuario(3);
  log->Accion(2);
  log->Post();
  EXPECT_EQ(log->RecordCount(), 2);
  db::Database d;
  d.Open(folder.File("logs.db"));
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, "select usuario,accion,comentario,pc,fecha from tabla order by accion desc");
  q.Open();
  EXPECT_EQ(q.FieldByName("ACCION").AsInt(), 16);
  EXPECT_EQ(q.FieldByName("COMENTARIO").AsString().size(), 512);
  EXPECT_TRUE(q.FieldByName("COMENTARIO").AsString().startsWith("HIST=5 PAR=L'ORÉAL x"));
  // The machine name column holds at most 30 characters, and the timestamp must be within a minute
  // of now.
  EXPECT_LE(q.FieldByName("PC").AsString().size(), 30);
  EXPECT_LE(qAbs(q.FieldByName("FECHA").AsDateTime().secsTo(QDateTime::currentDateTime())), 60);
  q.Next();
  EXPECT_EQ(q.FieldByName("ACCION").AsInt(), 2);
  EXPECT_TRUE(q.FieldByName("COMENTARIO").AsString().isEmpty());
  EXPECT_EQ(TklLog::NombreAccion(48), "Limpieza auto - Agenda");
  EXPECT_EQ(TklLog::NombreAccion(52), "Factura - Eliminar última");
  // An action number past the known names gives empty text.
  EXPECT_EQ(TklLog::NombreAccion(53), "");

  log->Close();
  // Posting after Close warns that activity will not be recorded, once only even though Post is
  // called twice.
  log->Post();
  log->Post();
  EXPECT_EQ(rec.Texts(), QStringList{"No está conectado con la base de datos logs.db\n\nNo se grabará su actividad."});
}

TEST(TklLog, BringsAnOldLogTableUpToDate) {
  // The false argument presumably skips the prepared databases, so the test can create its own old
  // log file.
  TestProgramFolder folder(false);
  {
    db::Database d;
    d.Create(folder.File("logs.db"));
    db::Transaction tr(d);
    // The old layout has a 255-character comment and no pc or ip4 columns.
    db::Query q(tr, "create table tabla (fecha timestamp, ip smallint, usuario integer, accion integer, comentario varchar(255))");
    q.Execute();
    tr.Commit();
  }
  auto log = TklLog::Create(folder.File("logs.db"));
  ASSERT_TRUE(log);
  log->Usuario(1);
  log->Accion(1);
  log->Comentario(QString(400, 'y'));
  log->Post();
  db::Database d;
  d.Open(folder.File("logs.db"));
  db::Transaction tr(d, db::TxMode::ReadOnly);
  // Selecting pc and ip4 fails unless Create added them, and the 400-character comment survives
  // only if the column was widened.
  db::Query q(tr, "select comentario,pc,ip4 from tabla");
  q.Open();
  EXPECT_EQ(q.FieldByName("COMENTARIO").AsString().size(), 400);
}

// ---------------------------------------------------------------------------------------------

TEST(Upgrade, ANewDatabaseGetsItsTwoTablesOnceAndACurrentOneOnlyProbes) {
  // The database is built from the DDL only, so the two tables that UpgradeMainDatabase adds are
  // still missing.
  TestProgramFolder folder(false);
  MessageRecorder rec;
  ASSERT_TRUE(CreateDatabaseFromDdl(folder.File("clinora.db"), MemoGdb(), nullptr));
  db::Database d;
  d.Open(folder.File("clinora.db"));
  // The first upgrade creates both tables, asks for a restart through swReiniciar and shows one
  // message.
  UpgradeMainDatabase(d);
  EXPECT_TRUE(swReiniciar);
  EXPECT_TRUE(d.TableExists("MEDICAMENTOS"));
  EXPECT_TRUE(d.TableExists("PRUEBAS_ESFUERZO"));
  ASSERT_EQ(rec.messages.size(), 1u);
  // A second run on a current database only probes: no restart request and no new message.
  UpgradeMainDatabase(d);
  EXPECT_FALSE(swReiniciar);
  EXPECT_EQ(rec.messages.size(), 1u);
  TklUpgrade u(d);
  EXPECT_TRUE(u.FieldExists("pruebas_esfuerzo", "broncodila_pef"));
  // The metadata probes are checked against known columns of the DDL, for example a PVP column of
  // precision 9 and scale 2.
  EXPECT_EQ(u.FieldLength("PRUEBAS_ESFUERZO", "OBS"), 250);
  EXPECT_TRUE(u.IndexExists("pruebas_esfuerzo_res"));
  EXPECT_TRUE(u.ViewExists("VW_SERCIA"));
  EXPECT_TRUE(u.ForeignKeyExists("VIS_PAC"));
  EXPECT_TRUE(u.FieldNullFlag("MEDICAMENTOS", "NOMBRE"));
  int precision = 0, scale = 0;
  u.FieldPrecisionScale("FRALIN", "PVP", precision, scale);
  EXPECT_EQ(precision, 9);
  EXPECT_EQ(scale, 2);
}

TEST(Upgrade, AFailedSingleStatementIsShownAndDoesNotAskForARestart) {
  TestProgramFolder folder(false);
  ASSERT_TRUE(CreateDatabaseFromDdl(folder.File("clinora.db"), MemoGdb(), nullptr));
  db::Database d;
  d.Open(folder.File("clinora.db"));
  {  // a stress-test table without the column its index needs
    db::Transaction tr(d);
    db::Query q(tr, "create table PRUEBAS_ESFUERZO (ID integer not null)");
    q.Execute();
    db::Query g(tr, "create table MEDICAMENTOS (ID integer not null)");
    g.Execute();
    tr.Commit();
  }
  MessageRecorder rec;
  UpgradeMainDatabase(d);
  // A failed statement shows the statement, the error type and the text, but asks for no restart.
  EXPECT_FALSE(swReiniciar);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith(
      "Ha ocurrido un error.\n\nInstrucción : CREATE INDEX PRUEBAS_ESFUERZO_RES ON PRUEBAS_ESFUERZO (IDRESULTADO)\n\n"
      "Tipo : "));
  EXPECT_TRUE(rec.messages[0].text.contains("\nTexto : "));
  // The next start tries it again, and once it can be made it is made.
  UpgradeMainDatabase(d);
  EXPECT_FALSE(swReiniciar);
  ASSERT_EQ(rec.messages.size(), 2u);
  // Nothing is recorded as done, so each run retries the same statement and shows the same
  // message.
  EXPECT_EQ(rec.messages[1].text, rec.messages[0].text);
  {
    db::Transaction tr(d);
    db::Query q(tr, "alter table PRUEBAS_ESFUERZO add IDRESULTADO integer");
    q.Execute();
    tr.Commit();
  }
  UpgradeMainDatabase(d);
  // Once the column exists the index is created, and that change asks for a restart.
  EXPECT_TRUE(swReiniciar);
  EXPECT_TRUE(TklUpgrade(d).IndexExists("PRUEBAS_ESFUERZO_RES"));
}
