/*
 * Tests the TfNumeros window, which fills ListView1 with one top-level row per area: the
 * description in column 1, the count in column 2, and an icon in column 0 on rows that open a
 * group. The first test seeds the main and document databases, calls Actualizar and compares the
 * rows with direct counts. The second closes the document database so that counting fails, then
 * uses MessageRecorder to check when the error box appears.
 */
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "admin/tfnumeros.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "testenv.h"

namespace {

QString Cuenta(TfNumeros& w, const QString& descripcion) {
  for (int i = 0; i < w.ListView1->topLevelItemCount(); ++i)
    if (w.ListView1->topLevelItem(i)->text(1) == descripcion) return w.ListView1->topLevelItem(i)->text(2);
  return "<none>";
}

}  // namespace

TEST(TfNumeros, CountsEachAreaOnItsDatabaseAndGroupsCarryAnIcon) {
  TestApp app;
  // These counts are taken before the inserts, so the expectations add the seeded rows to whatever
  // the test database already holds.
  const int seguros = app.Count("select count(*) from seguros"), tarifas = app.Count("select count(*) from tarifas");
  for (int i = 0; i < 3; ++i) app.Exec("insert into seguros (id, nombre) values (?, 'S')", {9000 + i});
  for (int i = 0; i < 2; ++i) app.Exec("insert into tarifas (id, cia, nombre) values (?, 9000, 'T')", {9000 + i});
  const int pacientes = app.Count("select count(*) from pacientes");
  // a(i) runs 0..39, and pairing x with b where b.i < 30 gives 40 × 30 = 1200 patients, with
  // historia 90000 + x.i*30 + b.i from 90000 to 91199; only x.i = 0 with b.i 0 and 1 are
  // deactivated.
  app.Exec("insert into pacientes (historia, nombre, app1, desactivado) "
           "with recursive a(i) as (select 0 from rdb$database union all select i + 1 from a where i < 39) "
           "select 90000 + x.i * 30 + b.i, 'A', 'B', iif(x.i = 0 and b.i < 2, 'S', 'N') from a x, a b where b.i < 30");
  ExecDocs("insert into documentos (id, tipo) values (9001, 'PAX')");
  ExecDocs("insert into documentos (id, tipo) values (9002, 'VIS')");
  CommitDocs();
  TfNumeros w;
  w.Actualizar();
  ASSERT_EQ(w.ListView1->topLevelItemCount(), 37);
  EXPECT_EQ(w.ListView1->topLevelItem(0)->text(1), "Usuarios - Médicos");
  EXPECT_EQ(w.ListView1->topLevelItem(36)->text(1), "Varios - Registro de actividad");
  // Baremos counts seguros and tarifas together, and 3 + 2 were added. It is compared as a plain
  // number, while the Pacientes row below goes through FormatNumber.
  EXPECT_EQ(Cuenta(w, "Facturación - Baremos"), QString::number(seguros + tarifas + 5));
  EXPECT_EQ(Cuenta(w, "Pacientes"), FormatNumber(pacientes + 1200));  // "1.2xx"
  EXPECT_EQ(Cuenta(w, "Pacientes inactivos"), QString::number(app.Count("select count(*) from pacientes where desactivado='S'")));
  EXPECT_EQ(Cuenta(w, "Documentos - Pacientes"), TestApp::DocText("select count(*) from documentos where tipo='PAX'"));
  EXPECT_EQ(Cuenta(w, "Visitas - Documentos"), Cuenta(w, "Documentos"));
  EXPECT_EQ(Cuenta(w, "Varios - Registro de actividad"), QString::number(TestApp::LogCount("1=1")));
  EXPECT_FALSE(w.ListView1->topLevelItem(0)->icon(0).isNull());
  EXPECT_TRUE(w.ListView1->topLevelItem(1)->icon(0).isNull());
  EXPECT_FALSE(w.ListView1->topLevelItem(6)->icon(0).isNull());  // "Pacientes" opens a group
}

// The window counts again each time it comes to the front; a count that fails must not bring its box
// back each time that box closes and gives the front back. "Actualizar" tries again.
TEST(TfNumeros, AFailedCountShowsItsErrorOnceUntilAskedAgain) {
  TestApp app;
  Tdm->IbdbDoc.Close();
  MessageRecorder rec;
  TfNumeros w;
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Exactly one box appears for the failure met while coming to the front.
  ASSERT_EQ(rec.messages.size(), 1u);
  QWidget box;  // what the error box does to the activation
  box.show();
  box.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
  box.hide();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  EXPECT_EQ(rec.messages.size(), 1u);
  // An explicit refresh counts again and so shows the failure again.
  w.BbActualizar->click();
  EXPECT_EQ(rec.messages.size(), 2u);
  ASSERT_TRUE(Tdm->Connect());
  w.BbActualizar->click();
  EXPECT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(w.ListView1->topLevelItemCount(), 37);
}
