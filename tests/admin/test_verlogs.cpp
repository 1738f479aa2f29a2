/*
 * Tests the activity-log viewer Tfverlogs against a log table filled directly: today's rows with
 * worked-out names, the filters, the process chooser, column widths, CSV and XML export, the print
 * preview, a missing log database and menu access. Each test first builds Logs or a TestApp and
 * writes its rows, and only then calls Preparar, so the viewer opens on known data. Columna reads
 * one field by walking the dataset IbqLog from First to Eof. Modal windows and file dialogs are
 * answered through WhenModal and FileDialogRecorder, so no test waits on a user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDateEdit>
#include <QFontMetrics>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "admin/adminfeature.h"
#include "admin/tfverlogs.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/tfklpreview.h"
#include "core/shellregistry.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/widgets/tklchecklistbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklexportar.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// One row of the log table; with brace initialisation a seventh value fills ip, which only the row
// with an empty ip4 sets, to 17.
struct Fila {
  QDateTime fecha;
  int usuario, accion;
  QString pc, ip4, comentario;
  int ip = 0;
};

// Rows written straight into the log table, as other workstations would.
void Escribe(const std::vector<Fila>& filas) {
  db::Database d;
  d.Open(klIni.LogDbPath());
  db::Transaction tr(d, db::TxMode::Snapshot);
  // Emptying the table first means each test sees only its own rows; the deletion and the inserts
  // commit together at the end.
  db::Query(tr, "delete from tabla").Execute();
  for (const Fila& f : filas) {
    db::Query q(tr, "insert into tabla (fecha,usuario,accion,pc,ip4,ip,comentario) values (?,?,?,?,?,?,?)");
    q.BindAll({f.fecha, f.usuario, f.accion, f.pc, f.ip4, f.ip, f.comentario});
    q.Execute();
  }
  tr.Commit();
}

QStringList Columna(Tfverlogs& w, const char* campo) {
  QStringList out;
  // Leaves the dataset's cursor at Eof, so later reads need their own First.
  for (w.dm.IbqLog.First(); !w.dm.IbqLog.Eof(); w.dm.IbqLog.Next()) out << w.dm.IbqLog.FieldByName(campo).AsString();
  return out;
}

struct Logs {
  TestApp app;
  // Rows at hoy plus 60, 120, 150 and 180 seconds stay on today, while hoy.addDays(-1) falls
  // before the viewer's opening date.
  QDateTime hoy = QDateTime(QDate::currentDate(), QTime(10, 0));
  Logs() {
    app.AddUser(7, "DR. SIETE", "x");
    Escribe({{hoy, -1, 1, "PC1", "10.0.0.1", "entrada"},
             {hoy.addSecs(60), 7, 11, "PC2", "10.0.0.2", "CARPETA=/copias"},
             {hoy.addSecs(120), 99, 3, "PC1", "", "usuario borrado", 17},
             {hoy.addSecs(150), -1, 60, "PC1", "", "código desconocido"},
             {hoy.addDays(-1), 7, 1, "PC2", "10.0.0.2", "ayer"},
             {hoy.addSecs(180), 7, 2, "PC2", "10.0.0.2", "PACIENTE GARCIA LOPEZ"}});
  }
};

}  // namespace

TEST(Tfverlogs, OpensOnTodayWithEveryUserAndKindAndWorksOutNames) {
  Logs l;
  Tfverlogs w;
  ASSERT_TRUE(w.Preparar());
  // The rows come in time order; "ayer" is outside today and the action-60 row does not appear.
  EXPECT_EQ(Columna(w, "COMENTARIO"),
            QStringList({"entrada", "CARPETA=/copias", "usuario borrado", "PACIENTE GARCIA LOPEZ"}));
  EXPECT_EQ(Columna(w, "NOMUSU"), QStringList({"Administrador", "DR. SIETE", "???", "DR. SIETE"}));
  // With ip4 empty, the column shows the number in ip, here "17".
  EXPECT_EQ(Columna(w, "IPTXT"), QStringList({"10.0.0.1", "10.0.0.2", "17", "10.0.0.2"}));
  EXPECT_EQ(Columna(w, "PROCESO"),
            QStringList({"Login", "Copia de seguridad", TklLog::NombreAccion(3), TklLog::NombreAccion(2)}));  // not code 60
  EXPECT_EQ(w.CbUsuario->itemText(0), "TODOS");
  EXPECT_EQ(w.CbUsuario->itemText(1), "Administrador");
}

TEST(Tfverlogs, FiltersNarrowTheSearch) {
  Logs l;
  Tfverlogs w;
  ASSERT_TRUE(w.Preparar());
  struct Case {
    std::function<void()> set;
    QStringList expected;
  } cases[] = {
      {[&] { w.EdIp->setText("10.0.0.1"); }, {"entrada"}},
      {[&] { w.EdIp->setText("17"); }, {"usuario borrado"}},
      {[&] { w.EdPc->setText("PC1"); }, {"entrada", "usuario borrado"}},
      {[&] { w.CbUsuario->SetKeyInt(-1); }, {"entrada"}},
      {[&] { w.EdDesc1->setText("GARCIA"); w.EdDesc3->setText("LOPEZ"); }, {"PACIENTE GARCIA LOPEZ"}},
      {[&] { w.EdDesc1->setText("GARCIA"); w.EdDesc2->setText("PEREZ"); }, {}},
      {[&] { w.DtpIni->setDate(QDate::currentDate().addDays(-1)); w.EdPc->setText("PC2"); },
       {"CARPETA=/copias", "ayer", "PACIENTE GARCIA LOPEZ"}},
      {[&] { for (TProceso& p : w.dm.Procesos) p.mostrar = p.codigo == 11; }, {"CARPETA=/copias"}},
  };
  // Every case starts from the opening state (today, every user, empty texts, every kind shown),
  // so no filter leaks into the next case; both lists are sorted so only membership counts. The
  // GARCIA and PEREZ case finds nothing because that row holds GARCIA but not PEREZ.
  for (size_t i = 0; i < std::size(cases); ++i) {
    w.DtpIni->setDate(QDate::currentDate());
    w.CbUsuario->setCurrentIndex(0);
    for (QLineEdit* e : {w.EdIp, w.EdPc, w.EdDesc1, w.EdDesc2, w.EdDesc3}) e->clear();
    for (TProceso& p : w.dm.Procesos) p.mostrar = true;
    cases[i].set();
    w.Buscar();
    QStringList got = Columna(w, "COMENTARIO");
    QStringList want = cases[i].expected;
    got.sort();
    want.sort();
    EXPECT_EQ(got, want) << "case " << i;
  }
}

TEST(Tfverlogs, WithoutAnyKindItAsksAndTheChooserSetsTheMarks) {
  Logs l;
  Tfverlogs w;
  ASSERT_TRUE(w.Preparar());
  // With no kind shown, Buscar warns and then opens the chooser.
  for (TProceso& p : w.dm.Procesos) p.mostrar = false;
  MessageRecorder rec;
  bool opened = false;
  WhenModal<TfVerlogsProcesos>([&](TfVerlogsProcesos* c) {
    opened = true;
    // The chooser lists 52 names, with the first sorting before the last.
    EXPECT_EQ(c->CheckListBox1->count(), 52);
    EXPECT_LT(QString::localeAwareCompare(c->CheckListBox1->item(0)->text(), c->CheckListBox1->item(51)->text()), 0);
    // BtMarcar ticks every name; the loop then unticks all but "Login", and BbSalir writes the
    // marks back, leaving only code 1 shown.
    c->BtMarcar->click();
    for (int i = 0; i < c->CheckListBox1->count(); ++i)
      if (c->CheckListBox1->item(i)->text() != "Login") c->CheckListBox1->SetChecked(i, false);
    c->BbSalir->click();
  });
  w.Buscar();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(rec.Contains("Seleccione por lo menos un proceso."));
  for (const TProceso& p : w.dm.Procesos) EXPECT_EQ(p.mostrar, p.codigo == 1) << p.codigo;
  // With the marks set, the second search returns just the Login row.
  w.Buscar();
  EXPECT_EQ(Columna(w, "COMENTARIO"), QStringList({"entrada"}));
}

TEST(Tfverlogs, TheDateAndEveryKindOfActionShowWhole) {
  Logs l;
  Tfverlogs w;
  ASSERT_TRUE(w.Preparar());
  const QFontMetrics fm(w.DBGrid1->font());
  // The cell's text is drawn 3 pixels in from each side.
  const QString fecha = w.DBGrid1->model()->index(0, 0).data().toString();
  ASSERT_TRUE(fecha.endsWith("10:00:00")) << fecha.toStdString();
  EXPECT_GE(w.DBGrid1->columnWidth(0), fm.horizontalAdvance(fecha) + 6);
  QString largo;
  for (const TProceso& p : w.dm.Procesos)
    if (fm.horizontalAdvance(p.nombre) > fm.horizontalAdvance(largo)) largo = p.nombre;
  // Column 4 must fit the widest process name measured in the grid's font, not the longest string.
  EXPECT_GE(w.DBGrid1->columnWidth(4), fm.horizontalAdvance(largo) + 6) << largo.toStdString();

  std::vector<TProceso> procesos = w.dm.Procesos;
  // The chooser works on a copy, so the viewer's own list is untouched.
  TfVerlogsProcesos c(procesos);
  c.show();
  QApplication::processEvents();
  TklCheckListBox* list = c.CheckListBox1;
  const QFontMetrics lfm(list->font());
  QStringList cortados, fuera;
  for (int i = 0; i < list->count(); ++i) {
    const QRect r = list->visualItemRect(list->item(i));
    const QString t = list->item(i)->text();
    // An item is cut when its rectangle is narrower than the check area plus its text.
    if (r.width() < TklCheckListBox::kCheckArea + lfm.horizontalAdvance(t)) cortados << t;
    if (r.right() >= list->viewport()->width()) fuera << t;
  }
  EXPECT_EQ(cortados.join(", ").toStdString(), "");
  EXPECT_EQ(fuera.join(", ").toStdString(), "");  // every name without scrolling sideways
}

TEST(Tfverlogs, ExportsCsvAndXmlThroughTheExporter) {
  TestApp app;
  // The first comment holds ";" and CRLF, which the CSV export turns into ",", and into two
  // spaces, giving "a,b  c".
  Escribe({{QDateTime(QDate::currentDate(), QTime(9, 0)), -1, 1, "PC1", "10.0.0.1", "a;b\r\nc"},
           {QDateTime(QDate::currentDate(), QTime(9, 1)), -1, 2, "PC1", "10.0.0.1", "d"}});
  Tfverlogs w;
  ASSERT_TRUE(w.Preparar());
  QTemporaryDir dir;
  auto exporta = [&](TTipoExportacion tipo, const QString& nombre) {
    FileDialogRecorder dialogs;
    dialogs.onDialog = [&](const FileDialogRequest& r) {
      EXPECT_TRUE(r.fileName.startsWith("Registro de actividad"));
      // The chosen filter selects the format: the second filter for XML, the first for CSV.
      return FileDialogAnswer{{dir.filePath(nombre)}, r.filters.at(tipo == TTipoExportacion::Xml ? 1 : 0)};
    };
    w.Exportar();
    QFile f(dir.filePath(nombre));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
  };
  const QByteArray csv = exporta(TTipoExportacion::Csv, "log.csv");
  const QList<QByteArray> lineas = csv.split('\n');
  ASSERT_GE(lineas.size(), 3);
  // Lines split on '\n' keep the '\r' of CRLF, so each non-empty line ends ";\r".
  for (const QByteArray& l : lineas)
    if (!l.isEmpty()) {
      EXPECT_TRUE(l.endsWith(";\r")) << l.toStdString();
    }
  EXPECT_TRUE(csv.contains(";a,b  c;")) << csv.toStdString();
  const QByteArray xml = exporta(TTipoExportacion::Xml, "log.xml");
  EXPECT_TRUE(xml.contains("<RAIZ>"));
  // One REGISTRO element for each of the two rows.
  EXPECT_EQ(xml.count("<REGISTRO>"), 2);
}

TEST(Tfverlogs, PrintsThroughThePreviewAndAMissingLogDatabaseClosesIt) {
  Logs l;
  {
    Tfverlogs w;
    ASSERT_TRUE(w.Preparar());
    bool preview = false;
    WhenModal<TfklPreview>([&](TfklPreview* p) {
      preview = true;
      p->reject();
    });
    w.Imprimir();
    EXPECT_TRUE(preview);
  }
  // A path to a file that does not exist makes Preparar return false and name the file in its
  // message.
  klIni.PathDbLog = l.app.folder.File("no-existe.db");
  MessageRecorder rec;
  Tfverlogs w;
  EXPECT_FALSE(w.Preparar());
  EXPECT_TRUE(rec.Contains("No se ha podido conectar con la base de datos " + l.app.folder.File("no-existe.db")));
}

TEST(Tfverlogs, OnlyTheAdministratorOpensItFromTheMenu) {
  // The session is user 7, not the administrator, so the handler only shows the refusal.
  TestApp app(7);
  ShellRegistry r;
  RegisterAdminFeature(r);
  MessageRecorder rec;
  r.MenuHandlers().at("miVerLog")(nullptr);  // no window opens: the test would hang on it
  EXPECT_TRUE(rec.Contains("Sólo el administrador puede ver el registro de actividad."));
}
