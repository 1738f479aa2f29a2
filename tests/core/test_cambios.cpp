// The change trail of PACIENTES: what each change leaves, and how an older database gets it.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "core/cambios.h"
#include "core/db/events.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/upgrade.h"
#include "testenv.h"

namespace {

using Cambios = std::vector<std::pair<qint64, int>>;

// Runs one statement in its own snapshot transaction and commits it, so the change and whatever
// its trigger wrote are visible to the next transaction that reads.
void Exec(db::Database& d, const QString& sql) {
  db::Transaction tr(d, db::TxMode::Snapshot);
  db::Query q(tr, sql);
  q.Execute();
  tr.Commit();
}

// The history numbers of the trail rows after `desde`; moves `desde` to the last one read.
std::vector<int> NewChanges(db::Database& d, qint64& desde) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  Cambios cambios;
  QString error;
  EXPECT_TRUE(LeerCambiosPacientes(tr, desde, &cambios, &error)) << error.toStdString();
  std::vector<int> historias;
  for (const auto& [id, historia] : cambios) {
    // Ids must rise strictly past `desde`, so the trail comes back in id order and no row is read
    // twice.
    EXPECT_GT(id, desde);
    desde = id;
    historias.push_back(historia);
  }
  // The last change must equal the last id read; when nothing new came back, it must still equal
  // the `desde` passed in.
  EXPECT_EQ(UltimoCambioPacientes(tr), desde);
  return historias;
}

// Each test opens clinora.db in the fixture's folder and closes it afterwards.
class PatientChangesTest : public ::testing::Test {
 protected:
  void SetUp() override { d.Open(folder.File("clinora.db")); }
  void TearDown() override { d.Close(); }
  TestProgramFolder folder;
  db::Database d;
};

TEST_F(PatientChangesTest, EachChangeLeavesTheHistoryNumbersItTouchedAndPostsTheEvent) {
  // The listener starts before any change so that no post is missed.
  db::EventListener listener(d, {"PACIENTES"});
  QSignalSpy posted(&listener, &db::EventListener::Posted);
  QString error;
  ASSERT_TRUE(listener.Start(&error)) << error.toStdString();

  // An empty trail reports 0 as its last change, so reading from 0 sees every row.
  qint64 desde = 0;
  {
    db::Transaction tr(d, db::TxMode::ReadOnly);
    EXPECT_EQ(UltimoCambioPacientes(tr), 0);
  }
  struct Step {
    const char* sql;
    std::vector<int> historias;  // in trail order
    // One statement touching several patients leaves rows in no fixed order, so `got` is sorted
    // and `historias` must then be listed in ascending order.
    bool anyOrder = false;
  };
  const Step steps[] = {
      {"insert into pacientes (historia, nombre, app1) values (1001, 'ANA', 'RUIZ')", {1001}},
      {"insert into pacientes (historia, nombre, app1) values (1002, 'LUIS', 'GIL')", {1002}},
      {"update pacientes set nombre = 'ANA MARIA' where historia = 1001", {1001}},
      {"update pacientes set historia = 1003 where historia = 1001", {1001, 1003}},  // both numbers, old first
      {"update pacientes set nombre = nombre where historia = 1003", {1003}},        // unchanged values too
      {"update pacientes set app2 = 'DIAZ'", {1002, 1003}, true},                  // one row per patient
      {"update pacientes set nombre = 'X' where historia = 9999", {}},             // nothing touched
      {"delete from pacientes where historia = 1002", {1002}},
  };
  for (const Step& s : steps) {
    // Cleared so that each step checks only the posts its own statement caused.
    posted.clear();
    Exec(d, s.sql);
    std::vector<int> got = NewChanges(d, desde);
    if (s.anyOrder) std::sort(got.begin(), got.end());
    EXPECT_EQ(got, s.historias) << s.sql;
    if (!s.historias.empty()) {
      // The event may arrive before or after the trail is read, so this waits up to a second if
      // none has come yet; steps that touch nothing do not check posting.
      ASSERT_TRUE(posted.count() > 0 || posted.wait(1000)) << s.sql;
      EXPECT_EQ(posted[0][0].toString(), "PACIENTES");
    }
  }
  // A rolled-back change leaves nothing.
  {
    db::Transaction tr(d, db::TxMode::Snapshot);
    db::Query q(tr, "delete from pacientes");
    q.Execute();
    // The delete is undone, so the read below must find no rows and leave `desde` where it was.
    tr.Rollback();
  }
  EXPECT_TRUE(NewChanges(d, desde).empty());
}

TEST_F(PatientChangesTest, ReadingFailsWithTheServersMessage) {
  Exec(d, "drop trigger pacientes_cambios_aiud");
  Exec(d, "drop table pacientes_cambios");
  db::Transaction tr(d, db::TxMode::ReadOnly);
  // Pre-filled so the test shows that a failed read empties the output.
  Cambios cambios{{1, 1}};
  QString error;
  EXPECT_FALSE(LeerCambiosPacientes(tr, 0, &cambios, &error));
  EXPECT_TRUE(cambios.empty());
  // The error must carry the server's message, which names the missing table.
  EXPECT_TRUE(error.contains("PACIENTES_CAMBIOS")) << error.toStdString();
}

TEST_F(PatientChangesTest, TheUpgradeAddsTheTrailToADatabaseMadeWithoutIt) {
  Exec(d, "drop trigger pacientes_cambios_aiud");
  Exec(d, "drop table pacientes_cambios");
  // With the generator gone as well, the upgrade has to create the table, the generator, the
  // trigger and the date index.
  Exec(d, "drop generator gen_pacientes_cambios");
  Exec(d, "insert into pacientes (historia, nombre) values (7, 'EVA')");

  MessageRecorder rec;
  UpgradeMainDatabase(d);
  // The upgrade must show no message and must not ask for a restart.
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  EXPECT_FALSE(swReiniciar);
  EXPECT_TRUE(d.TableExists("PACIENTES_CAMBIOS"));
  {
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr, "select count(*) from rdb$indices where rdb$index_name='PACIENTES_CAMBIOS_FECHA'");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsInt(), 1);
  }

  qint64 desde = 0;
  // The patient inserted before the upgrade must have left no row.
  EXPECT_TRUE(NewChanges(d, desde).empty());  // earlier changes left nothing
  Exec(d, "update pacientes set nombre = 'EVA MARIA' where historia = 7");
  EXPECT_EQ(NewChanges(d, desde), std::vector<int>{7});

  // The next start only probes.
  UpgradeMainDatabase(d);
  // The second run finds the trail in place, so it shows nothing and changes nothing.
  EXPECT_TRUE(rec.messages.empty());
  Exec(d, "delete from pacientes where historia = 7");
  EXPECT_EQ(NewChanges(d, desde), std::vector<int>{7});
}

}  // namespace

// The start's purge reads the old changes through the trail's date index, in a new database and in
// one upgraded from before the index.
TEST_F(PatientChangesTest, ThePurgeOfOldChangesReadsThemByTheirDate) {
  // Returns the server's plan for the purge statement without running it.
  auto plan = [&] {
    db::Transaction tr(d, db::TxMode::Snapshot);
    db::Query q(tr, kBorrarCambiosPacientesSql);
    return q.Plan();
  };
  const QString byDate = "INDEX (PACIENTES_CAMBIOS_FECHA)";
  EXPECT_TRUE(plan().contains(byDate)) << plan().toStdString();
  // Without the date index, the plan no longer reads by date, like a database made before the
  // index; the upgrade must add it back.
  Exec(d, "drop index pacientes_cambios_fecha");
  EXPECT_FALSE(plan().contains(byDate)) << plan().toStdString();
  MessageRecorder rec;
  UpgradeMainDatabase(d);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("\n").toStdString();
  EXPECT_FALSE(swReiniciar);
  EXPECT_TRUE(plan().contains(byDate)) << plan().toStdString();

  // Each row's historia is its age in days; 1e-3 day (about 86 seconds) moves each date off the
  // exact day boundary.
  for (int dias : {3, 2, 1, 0})
    Exec(d, QString("insert into pacientes_cambios (id, historia, fecha) values (gen_id(gen_pacientes_cambios, 1), "
                    "%1, dateadd(-%1 day to current_timestamp) + 1e-3)")
                .arg(dias));
  {
    db::Transaction tr(d, db::TxMode::Write);
    BorrarCambiosPacientesAntiguos(tr);
    tr.Commit();
  }
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, "select list(historia, ',') from (select historia from pacientes_cambios order by historia)");
  q.Open();
  // Only the three-day-old row is gone, so the purge cutoff lies between two and three days back.
  EXPECT_EQ(q.Fields(0).AsString(), "0,1,2");
}
