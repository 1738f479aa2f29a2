/*
 * Tests the about window: the support year derived from a version string, the information tree's
 * groups and their clipboard copy, the ini group when the file is missing, and the connections
 * list. The connection test checks that the window ends another attachment to the main database
 * but refuses its own. The last test shows that a user other than the default gets a disabled end
 * button, and that Ctrl+Alt+F reveals the hidden Varios tab.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include "admin/tdmacercade.h"
#include "admin/tfacercade.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/tkldbgrid.h"
#include "testenv.h"

namespace {

// Returns the child texts of the first top-level item titled grupo, or an empty list when no group
// has that title.
QStringList Lineas(TfAcercade& w, const QString& grupo) {
  for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i) {
    QTreeWidgetItem* top = w.TreeView1->topLevelItem(i);
    if (top->text(0) != grupo) continue;
    QStringList out;
    for (int j = 0; j < top->childCount(); ++j) out << top->child(j)->text(0);
    return out;
  }
  return {};
}

// Runs a trivial read-only query; a db::Error means the attachment no longer works, as happens
// once it has been ended from the monitoring list.
bool Responde(db::Database& d) {
  try {
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr, "select 1 from rdb$database");
    q.Open();
    return true;
  } catch (const db::Error&) {
    return false;
  }
}

}  // namespace

TEST(Acercade, SupportEndsTheYearAfterTheVersionsYear) {
  // A bare year and a four-part version both give the following year, e.g. "2023.10.0.1" gives
  // 2024.
  const std::pair<const char*, int> cases[] = {{"2024.1.3", 2025}, {"2024", 2025}, {"2023.10.0.1", 2024}};
  for (const auto& [v, y] : cases) EXPECT_EQ(acercade::FinSoporte(v), y) << v;
}

TEST(TfAcercade, TheInformationTreeListsTheInstallationAndCopiesIt) {
  TestApp app;
  TfAcercade w;
  EXPECT_EQ(w.windowTitle(), "Acerca de " + klConfig->Distribuidor.NomComercial);
  QStringList grupos;
  for (int i = 0; i < w.TreeView1->topLevelItemCount(); ++i) grupos << w.TreeView1->topLevelItem(i)->text(0);
  EXPECT_EQ(grupos, QStringList({"Kalvendra", "Windows", "Firebird", "Correo electrónico", "clinora.ini"}));
  const QStringList k = Lineas(w, "Kalvendra");
  EXPECT_TRUE(k.contains("BD : " + klIni.MainDbPath()));
  EXPECT_TRUE(k.contains("BD log : " + klIni.LogDbPath()));
  // The tree shows the install folder without the last character of Path().
  EXPECT_TRUE(k.contains("Carpeta de instalación del programa : " + app.folder.Path().chopped(1)));
  EXPECT_EQ(Lineas(w, "Firebird").value(0), QStringLiteral("ODS : %1.%2").arg(klConfig->Osd.Major).arg(klConfig->Osd.Minor));
  EXPECT_GE(klConfig->Osd.Major, 12);
  EXPECT_TRUE(Lineas(w, "clinora.ini").contains("[General]"));
  MessageRecorder rec;
  w.CopiarAlPortapapeles();
  EXPECT_TRUE(rec.Contains("Copiado al portapapeles."));
  const QString copia = QApplication::clipboard()->text();
  EXPECT_TRUE(copia.startsWith("Kalvendra\nVersión ")) << copia.toStdString();
  // The program's version starts with its year, so support ends on a real date.
  const int anyo = QString(KL_VERSION).left(4).toInt();
  EXPECT_GE(anyo, 2024) << KL_VERSION;
  EXPECT_EQ(w.LbSoporte->text(), QStringLiteral("El soporte de esta versión finaliza el 31/12/%1").arg(anyo + 1));
  EXPECT_TRUE(copia.contains("\nclinora.ini\n[General]"));
  // The server generation decides which connection list shows.
  EXPECT_TRUE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabUsuarios)) != w.swServidorNuevo);
  EXPECT_FALSE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabVarios)));
  EXPECT_FALSE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabNoVisible)));
}

TEST(TfAcercade, WithoutTheIniFileTheLastGroupSaysSo) {
  TestApp app;
  QFile::remove(IniFileName());
  TfAcercade w;
  EXPECT_EQ(Lineas(w, "clinora.ini"), QStringList({"No existe clinora.ini"}));
}

TEST(TfAcercade, TheAdministratorEndsAnotherConnectionButNeverItsOwn) {
  TestApp app;
  db::Database otra, otra2, doc;
  otra.Open(klIni.MainDbPath());
  otra2.Open(klIni.MainDbPath());
  // doc is open on a different file, so it is not counted among the main database's three
  // attachments.
  doc.Open(klIni.DocDbPath());  // another database: not listed
  TfAcercade w;
  w.Actualizar();
  db::DataSet& ds = w.swServidorNuevo ? w.IbqUsuarios4 : w.IbqUsuarios;
  // Three rows: the program's own attachment plus otra and otra2.
  ASSERT_EQ(ds.RecordCount(), 3);
  ds.First();
  // The first row is the window's own attachment, flagged by YO = 1, so ending it must be refused.
  EXPECT_EQ(ds.FieldByName("YO").AsInt(), 1);
  EXPECT_EQ(ds.FieldByName("MON$ATTACHMENT_ID").AsInt64(), Tdm->Ibdb.AttachmentId());
  MessageRecorder rec;
  w.FinalizarProceso();
  EXPECT_TRUE(rec.Contains("No puede finalizar su propio proceso."));
  ASSERT_TRUE(ds.Locate("MON$ATTACHMENT_ID", otra.AttachmentId()));
  // Confirms the question, so the located row, otra, is ended; otra2 and the program's own
  // connection keep working.
  rec.Answer(mbYes);
  w.FinalizarProceso();
  EXPECT_EQ(ds.RecordCount(), 2);
  EXPECT_FALSE(Responde(otra));
  EXPECT_TRUE(Responde(otra2));
  EXPECT_TRUE(Responde(Tdm->Ibdb));
}

TEST(TfAcercade, OthersSeeTheListButEndNothingAndCtrlAltFRevealsVarios) {
  // With this user, all three buttons that act on the database stay disabled.
  TestApp app(7);
  TfAcercade w;
  EXPECT_FALSE(w.BtFinalizar->isEnabled());
  EXPECT_FALSE(w.BtFinalizar4->isEnabled());
  EXPECT_FALSE(w.BtArreglarFacturas->isEnabled());
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  MessageRecorder rec;
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_TRUE(w.PageControl1->isTabVisible(w.PageControl1->indexOf(w.TabVarios)));
  // The second press adds no message: only the first announces the tab.
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(rec.Texts(), QStringList({"Se ha activado la pestaña Varios"}));
}
