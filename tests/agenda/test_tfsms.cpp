// The SMS windows on a database made by the program's own creation code: the visit's list, the log by
// days with its sorting and export, the bulk reminders window and the templates window.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "agenda/agendafeature.h"
#include "agenda/tfplsms.h"
#include "agenda/tfsmsvarios.h"
#include "agenda/tfsmsver.h"
#include "agenda/tfsmsverlog.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "core/widgets/tfrfechas.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Shorthand for TestApp::Text, so each comparison reads one text value from the test database.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// Stores one sent SMS with result "ok" whose text is "texto" plus id2 + id3, so visit 70 reads
// "texto 70" and an agenda row with id3 3 reads "texto 3".
void Log(TestApp& app, const char* tipo, int id1, int id2, int id3, const QDateTime& fecha, const char* movil = "600000000") {
  app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3,fecha,movil,texto,resultado,remitente) "
           "values (gen_id(idsmslog,1),?,?,?,?,?,?,?,'ok','CLINICA')",
           {tipo, id1, id2, id3, fecha, movil, QString("texto %1").arg(id2 + id3)});
}

// Collects column c's texts from top to bottom; every cell of that column must have an item.
QStringList Columna(QTableWidget* g, int c) {
  QStringList r;
  for (int i = 0; i < g->rowCount(); ++i) r << g->item(i, c)->text();
  return r;
}

}  // namespace

TEST(TfSms, TheVisitsSmsListShowsThatVisitOnly) {
  TestApp app;
  ShellRegistry r;
  // Registering the agenda feature puts the kVerSms handler into the visit registry.
  RegisterAgendaFeature(r);
  const QDateTime ayer = QDateTime::currentDateTime().addDays(-1);
  // Two SMS to visit 70, a minute apart, and one to visit 71, which the window must leave out.
  Log(app, "VIS", 7, 70, 0, ayer, "611111111");
  Log(app, "VIS", 7, 71, 0, ayer, "622222222");
  Log(app, "VIS", 7, 70, 0, ayer.addSecs(60), "633333333");
  MessageRecorder msgs;
  const VisitHandler* h = VisitRegistry::Instance().Handler(kVerSms);
  ASSERT_NE(h, nullptr);
  // WhenModal runs these checks once the window opens modally, and closing it lets the handler
  // return.
  WhenModal<Tfsmsver>([](Tfsmsver* w) {
    EXPECT_EQ(w->windowTitle(), "SMS enviados a la visita nº 70");
    EXPECT_EQ(Columna(w->DBGrid1, 1), QStringList({"633333333", "611111111"}));  // newest first
    EXPECT_EQ(w->MeTexto->toPlainText(), "texto 70");
    EXPECT_EQ(w->MeResultado->toPlainText(), "ok");
    EXPECT_EQ(w->DBGrid1->item(1, 0)->background().color(), QColor(255, 255, 185));
    w->close();
  });
  (*h)(VisitaAbierta{nullptr, [] { return 70; }, [] { return 7; }, [] { return 5; }});
  // A visit not stored yet has none to show.
  (*h)(VisitaAbierta{nullptr, [] { return 0; }, [] { return 7; }, [] { return 5; }});
  // With visit number 0 no window opens, only this message.
  EXPECT_EQ(msgs.Texts(), QStringList({"Debe guardar esta visita antes de poder ver sus SMS"}));
}

TEST(TfSms, TheLogOfARangeOfDaysSortsAndExports) {
  TestApp app;
  const QDate d(2027, 3, 1);
  // Two rows on 1 March, one at 23:59:30, and one at 00:00:01 on the 2nd; a one-day range keeps
  // the first two and drops the third.
  Log(app, "AGM", 7, 0, 3, QDateTime(d, QTime(23, 59, 30)), "611111111");
  Log(app, "HIS", 9, 0, 0, QDateTime(d, QTime(10, 0)), "633333333");
  Log(app, "VIS", 7, 70, 0, QDateTime(d.addDays(1), QTime(0, 0, 1)), "622222222");
  Tfsmsverlog w;
  // The range starts on today's date.
  EXPECT_EQ(w.FrFechas->Dtp1->date(), QDate::currentDate());
  w.FrFechas->Dtp1->setDate(d);
  w.FrFechas->Dtp2->setDate(d);
  w.BbVer->click();
  EXPECT_EQ(w.GbLista->title(), "SMS Enviados : 2");
  EXPECT_EQ(Columna(w.DBGrid1, 2), QStringList({"633333333", "611111111"}));
  // The info label follows the current row, at first the one sent from history 9.
  EXPECT_EQ(w.LbInfo1->text(), "Enviado desde la historia nº 9");
  // Row 1 is the agenda row, so the label and the text change to it.
  w.DBGrid1->setCurrentCell(1, 1);
  EXPECT_EQ(w.LbInfo1->text(), "Enviado desde la agenda (colectivo)");
  EXPECT_EQ(w.MeTexto->toPlainText(), "texto 3");
  w.DBGrid1->horizontalHeader()->sectionClicked(2);  // "Móvil"
  EXPECT_EQ(Columna(w.DBGrid1, 2), QStringList({"611111111", "633333333"}));
  w.DBGrid1->horizontalHeader()->sectionClicked(0);  // "T" sorts nothing
  EXPECT_EQ(Columna(w.DBGrid1, 2), QStringList({"611111111", "633333333"}));
  QTemporaryDir dir;
  FileDialogRecorder dialogs;
  // Checks the suggested file name and answers with a file in the temporary folder and the first
  // filter.
  dialogs.onDialog = [&](const FileDialogRequest& r) {
    EXPECT_TRUE(r.fileName.startsWith("SMS Enviados"));
    return FileDialogAnswer{{dir.filePath("sms.csv")}, r.filters.at(0)};
  };
  w.BbExportar->click();
  QFile f(dir.filePath("sms.csv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray csv = f.readAll();
  // The CSV holds the two phones shown and not the next day's.
  EXPECT_TRUE(csv.contains("611111111") && csv.contains("633333333") && !csv.contains("622222222")) << csv.toStdString();
}

TEST(TfSms, TheBulkWindowCountsTicksAndSendsOnce) {
  TestApp app;
  klConfig->Sms.Proveedor = 0;  // nothing leaves the computer
  klConfig->Sms.Remitente = "CLINICA";
  MessageRecorder msgs;
  TfSmsVarios w;
  // Row 1's number is the one counted as incorrect, leaving 3 to send, and row 2's 161-character
  // text is one over the limit.
  const char* moviles[] = {"600 000 001", "812345678", "600000003", "600000004"};
  for (int i = 0; i < 4; ++i) {
    // Appointments with ids 1 to 4 match each row's IdVisita, which the log then stores as
    // idtipo3.
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre) values (?,5,current_date,'10','00',?,'ANA')",
             {i + 1, 100 + i});
    TFilaSms f;
    f.Nombre = "ANA";
    f.Movil = moviles[i];
    f.Texto = i == 2 ? QString(161, 'x') : QString("Cita %1").arg(i + 1);
    f.Historia = 100 + i;
    f.IdVisita = i + 1;
    w.Lista.Filas.push_back(f);
  }
  w.Activa();
  EXPECT_EQ(w.GbLista->title(), "Total Sms a enviar : 3            Móviles incorrectos : 1");
  EXPECT_EQ(w.DBGrid1->item(2, 3)->text(), "?????");
  // The spaces are dropped from the number shown.
  EXPECT_EQ(w.DBGrid1->item(0, 1)->text(), "600000001");
  // Double-clicking unticks row 3, so 3 to send become 2.
  w.DBGrid1->cellDoubleClicked(3, 0);
  EXPECT_EQ(w.GbLista->title(), "Total Sms a enviar : 2            Móviles incorrectos : 1");
  // Of rows 0 and 2, row 2's text is over 160 characters, so only row 0 goes and the log holds its
  // visit 1.
  w.BbEnviar->click();
  EXPECT_EQ(msgs.Texts(), QStringList({"1 sms no se han enviado por sobrepasar los 160 caracteres permitidos."}));
  EXPECT_EQ(Text("select list(idtipo3) from (select idtipo3 from smslog order by id)"), "1");
  EXPECT_EQ(w.DBGrid1->item(0, 4)->data(Qt::UserRole).toInt(), 1);
  // Ticked again and sent again: only the one that had not gone.
  w.DBGrid1->cellDoubleClicked(3, 0);
  w.DBGrid1->cellDoubleClicked(0, 0);  // a sent row cannot be ticked again
  w.Activa();
  w.DBGrid1->cellDoubleClicked(3, 0);
  w.DBGrid1->cellDoubleClicked(3, 0);
  msgs.messages.clear();
  w.BbEnviar->click();
  // The second send adds visit 4 only: row 0 was already sent and row 2 is still too long.
  EXPECT_EQ(Text("select list(idtipo3) from (select idtipo3 from smslog order by id)"), "1,4");
}

TEST(TfSms, TemplatesWindowKeepsTemplatesAndHandsOverTheText) {
  TestApp app;
  MessageRecorder msgs;
  {
    Tfplsms w;
    // Maintenance mode hides Continuar.
    w.pswModoMant = true;
    w.show();
    EXPECT_FALSE(w.BbContinuar->isVisible());
    ASSERT_EQ(w.DBGrid1->rowCount(), 1);  // "Ejemplo"
    EXPECT_TRUE(w.MeTexto->toPlainText().startsWith("El [Medico]"));
    EXPECT_FALSE(w.BbGuardar->isEnabled());
    // Pre-answers the name prompt that Nueva shows.
    AnswerInputBox("Recordatorio");
    w.BbNueva->click();
    ASSERT_EQ(w.DBGrid1->rowCount(), 2);
    EXPECT_EQ(w.DBGrid1->item(w.DBGrid1->currentRow(), 0)->text(), "Recordatorio");
    w.MeTexto->setFocus();
    QTest::keyClicks(w.MeTexto, "Cita a las ");
    QTest::keyClick(w.MeTexto, Qt::Key_Return);  // one line
    w.BbLimpiar->setFocus();                     // the caret is kept where it was
    // Marker 3 inserts "[Hora] " at the kept caret: 11 characters of "Cita a las " plus 7 make the
    // 18 in the title.
    w.CbMarcador->activated(3);
    EXPECT_EQ(w.MeTexto->toPlainText(), "Cita a las [Hora] ");
    EXPECT_TRUE(w.BbGuardar->isEnabled());
    // Nueva stays off while there are unsaved changes.
    EXPECT_FALSE(w.BbNueva->isEnabled());
    EXPECT_EQ(w.GbTexto->title(), "Texto del SMS (18 caracteres antes de reemplazar variables) ");
    // Leaving the edited template asks; Yes saves it.
    msgs.Answer(mbYes);
    // Moving to another row with unsaved changes asks first, and Yes stores the text in smsplan.
    w.DBGrid1->setCurrentCell(0, 0);
    EXPECT_EQ(msgs.Texts(), QStringList({"¿ Desea guardar los cambios ?"}));
    EXPECT_EQ(Text("select texto from smsplan where nombre='Recordatorio'"), "Cita a las [Hora] ");
    msgs.messages.clear();
    msgs.Answer(mbYes);
    // Eliminar acts on the now-current row, Ejemplo, leaving only Recordatorio.
    w.BbEliminar->click();
    EXPECT_EQ(msgs.Texts(), QStringList({"¿ Seguro que quiere eliminar la plantilla Ejemplo ?"}));
    EXPECT_EQ(app.Count("select count(*) from smsplan"), 1);
    w.close();
  }
  // In selection mode on the same database the saved template comes up in the text.
  Tfplsms w;
  w.pswModoMant = false;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Seleccione plantilla o introduzca texto");
  EXPECT_TRUE(w.BbContinuar->isVisible());
  // Appends "!" at the end of the template's text before handing it over.
  QTest::keyClick(w.MeTexto, Qt::Key_End);
  QTest::keyClicks(w.MeTexto, "!");
  w.BbContinuar->click();
  EXPECT_TRUE(w.pswSeleccionado);
  EXPECT_EQ(w.ptxtSeleccionado, "Cita a las [Hora] !");
}
