/*
 * Exercises the patient list TfPacientes and the patient editor TfPacientes2 against a test
 * database: searching and sorting, masking of patients who asked for cancellation, new and edited
 * patients, photos, deletion with their documents, label printing and SMS. Most tests add rows
 * with AddPatient, open the list, and build the editor on the list's dmpax, so the editor works on
 * the patient the list has current. Boxes are answered by MessageRecorder and AnswerInputBox,
 * which are set up before the call that shows them. Several tests add a second connection, refused
 * commits, a refused log or a stopped server to check that a failed save or delete stores nothing
 * half-done and says why.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QThread>
#include <thread>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QProcess>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "core/builtintemplates.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/report/reportoutput.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"
#include "core/widgets/tkleditnum.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfpacientes.h"
#include "patients/tfpacientes2.h"
#include "patients/tpacientesmodel.h"
#include "core/comms/tfsmsuno.h"
#include "fbserver.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// apellidos is set to app1 alone and appnom to "APP1, NOMBRE"; the DNI is the history number
// followed by X, so 3 gives "3X"; lopdno is S only when extra is "LOPDNO".
void AddPatient(TestApp& app, int historia, const QString& nombre, const QString& app1, const QString& extra = {}) {
  app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom,fnaci,dni,lopdno) values (?,?,?,?,?,?,?,?)",
           {historia, nombre, app1, app1, app1 + ", " + nombre, QDate(1970, 3, 2), QStringLiteral("%1X").arg(historia),
            extra == "LOPDNO" ? "S" : "N"});
}

QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// History numbers of the rows in the list model, in display order.
std::vector<int> Historias(TfPacientes& w) { return w.Modelo->Claves(); }

// Number of activity-log rows with this action number and comment.
int LogCount(int accion, const QString& comentario) {
  return TestApp::LogCount("accion=? and comentario=?", {accion, comentario});
}

// An 800 x 600 picture in `dir`; empty when it could not be written.
QString PhotoFile(const QTemporaryDir& dir) {
  QImage img(800, 600, QImage::Format_RGB32);
  img.fill(Qt::darkCyan);
  const QString png = dir.filePath("foto.png");
  // The format comes from the .png suffix; a failed save gives the empty string the callers check
  // for.
  return img.save(png) ? png : QString();
}

}  // namespace

TEST(TfPacientes, SearchesOnTheActiveColumnAndRefusesBadNumbersAndDates) {
  TestApp app;
  AddPatient(app, 3, "ANA", "RUIZ");
  AddPatient(app, 1, "LUIS", "D'ANGELO");
  AddPatient(app, 2, "EVA", "PEREZ");
  app.Exec("update pacientes set fnaci='2001-05-06' where historia=2");
  MessageRecorder rec;
  TfPacientes w;
  // With no search the list is ordered by history number.
  EXPECT_EQ(Historias(w), (std::vector<int>{1, 2, 3}));

  // column becomes SortCol.ColActiva; message is the expected box text, empty for a valid search,
  // which must find exactly found.
  struct Case {
    QString column, text, message;
    std::vector<int> found;
  } cases[] = {
      {"HISTORIA", "12a", "La búsqueda se realiza sobre la columna activa.\n\n12a no es un nº de historia válido.", {}},
      {"HISTORIA", " 2 ", "", {2}},
      {"FNACI", "31/02/2020",
       "La búsqueda se realiza sobre la columna activa.\n\n31/02/2020 no es una fecha válida.\nIntroduzca una fecha en "
       "formato dd/mm/aaaa",
       {}},
      {"FNACI", "06/05/2001", "", {2}},
      {"APPNOM", "d'ang", "", {1}},  // a quote in the text, and any letter case
      {"APPNOM", "", "", {1, 2, 3}},  // by name: D'ANGELO, PEREZ, RUIZ
      {"DNI", "3X", "", {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.column + " " + c.text).toStdString());
    rec.messages.clear();
    w.SortCol.ColActiva = c.column;
    w.EdBuscar->setText(c.text);
    // Searches only the active column and returns false when the text does not suit that column's
    // type.
    const bool ok = w.BuscarPacientes();
    // The box is trimmed in every case, valid or not, so " 2 " becomes "2".
    EXPECT_EQ(w.EdBuscar->text(), c.text.trimmed());
    if (c.message.isEmpty()) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(rec.messages.empty());
      EXPECT_EQ(Historias(w), c.found);
    } else {
      EXPECT_FALSE(ok);
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, c.message);
      EXPECT_EQ(rec.messages[0].title, "Info");
    }
  }
  // A title click sorts by that column and empties the box; a second click turns the order.
  w.EdBuscar->setText("XYZ");
  ASSERT_TRUE(w.SortCol.ClickTitulo("HISTORIA"));
  w.EdBuscar->clear();
  w.BuscarPacientes();
  // A second click on the same title reverses the order, giving 3, 2, 1.
  w.SortCol.ClickTitulo("HISTORIA");
  w.BuscarPacientes();
  EXPECT_EQ(Historias(w), (std::vector<int>{3, 2, 1}));
}

TEST(TfPacientes, AnEmptyListSaysHowToStart) {
  TestApp app;
  MessageRecorder rec;
  TfPacientes w;
  w.show();
  // The box is not shown during show(); it appears once the queued events run.
  EXPECT_TRUE(rec.messages.empty());  // once the window is on screen
  QCoreApplication::processEvents();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text,
            "No tiene ningún paciente.\nPara introducir un paciente haga clic en el botón \"Nuevo\".");
  rec.messages.clear();
  // With no patient in the list, delete still raises a box.
  w.SbBorrarClick();
  EXPECT_EQ(rec.messages.size(), 1u);
}

TEST(TfPacientes, CancelledPatientsAreMaskedAndClosedToAllButTheAdministrator) {
  // User 5, then -1, the one this test treats as the administrator.
  for (int usuario : {5, -1}) {
    SCOPED_TRACE(usuario);
    TestApp app(usuario);
    AddPatient(app, 1, "ANA", "RUIZ", "LOPDNO");
    app.Exec("update pacientes set sexo='M' where historia=1");
    // One custom field definition, so the custom fields window opens for the administrator.
    app.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (1,'HIST','ALERGIAS',0,'TEXTO001')");
    MessageRecorder rec;
    TfPacientes w;
    ASSERT_EQ(w.Modelo->rowCount(), 1);
    auto shown = [&](int col) { return w.TextoCelda(0, col); };
    const bool admin = usuario == -1;
    // For anyone else the name is replaced by "Cancelación LOPD" and the birth date and DNI are
    // blank.
    EXPECT_EQ(shown(1), admin ? "RUIZ, ANA" : "Cancelación LOPD");
    EXPECT_EQ(shown(2), admin ? "02/03/1970" : "");
    EXPECT_EQ(shown(4), admin ? "1X" : "");
    for (auto click : {&TfPacientes::SbBorrarClick, &TfPacientes::SbCpClick}) {
      rec.messages.clear();
      // For the administrator the delete asks first; No keeps the patient.
      rec.Answer(mbNo);  // the delete's question, for the administrator
      QString opened;
      // Runs once the event loop turns inside whatever modal window the click opens, records its
      // title and closes it so the call returns; when nothing opens, opened stays empty.
      QTimer::singleShot(0, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
          opened = m->windowTitle();
          m->close();
        }
      });
      (w.*click)();
      QCoreApplication::processEvents();
      const bool refused = !rec.messages.empty() && rec.messages[0].text.startsWith("Este paciente ha solicitado la cancelación de sus datos.\n"
                                                           "Sólo el administrador puede acceder a ellos.");
      EXPECT_EQ(refused, !admin);
      if (click == &TfPacientes::SbCpClick) {
        EXPECT_EQ(opened, admin ? "Campos personalizados de RUIZ, ANA" : "");
      }
    }
    // Neither pass deleted the patient.
    EXPECT_EQ(app.Count("select count(*) from pacientes"), 1);
  }
}

// Tab reaches the buttons in the order they are shown; Enter in a field does not save.
TEST(TfPacientes2, TabFollowsTheButtonsAndEnterDoesNotSave) {
  TestApp app;
  MessageRecorder rec;
  TfPacientes w;
  TfPacientes2 ed(*w.dmpax, &w);
  ed.swAlta = true;
  ed.show();
  // Return in a field raises no box and leaves the editor open.
  QTest::keyClick(ed.EdApp2, Qt::Key_Return);
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_TRUE(ed.isVisible());
  EXPECT_EQ(ed.BbCp->nextInFocusChain(), ed.BbGuardar);
  EXPECT_EQ(ed.BbGuardar->nextInFocusChain(), ed.BbSalir);
}

TEST(TfPacientes2, NewPatientStaysOpenWithEveryTabThenSavesAsAnEdit) {
  TestApp app;
  AddPatient(app, 7, "EVA", "PEREZ");
  app.Exec("insert into seguros (id,nombre) values (2,'SANITAS')");
  app.Exec("insert into tarifas (id,cia,nombre) values (1,2,'GENERAL')");
  MessageRecorder rec;
  TfPacientes w;
  TfPacientes2 ed(*w.dmpax, &w);
  ed.swAlta = true;
  ed.FormShow();
  // The next free number after 7.
  EXPECT_EQ(ed.EdHistoria->AsInteger(), 8);
  EXPECT_TRUE(ed.EdHistoria->isEnabled());
  // Tab 1 stays hidden while the patient is new and is shown after the first save.
  EXPECT_FALSE(ed.PageControl1->isTabVisible(1));
  EXPECT_FALSE(ed.CbBaremo->isVisibleTo(&ed));  // PRIVADO has no schedule of its own

  // A name is needed; a taken number is refused and replaced by the next free one.
  EXPECT_FALSE(ed.acGuardarExecute());
  EXPECT_EQ(rec.messages.back().text, "Debe introducir el nombre y por lo menos el primer apellido del paciente.");
  EXPECT_EQ(rec.messages.back().title, "¡ Atención !");
  ed.EdHistoria->SetAsInteger(7);
  ed.EdNombre->setText("  ANA ");
  ed.EdApp1->setText("RUIZ ");
  ed.EdCp->setText("0800 ");
  // 7 is taken: the save is refused and the box gets the next free number, 8.
  EXPECT_FALSE(ed.acGuardarExecute());
  EXPECT_EQ(rec.messages.back().text, "Este nº de historia ya existe. Seleccione otro.");
  EXPECT_EQ(rec.messages.back().title, "Info");
  EXPECT_EQ(ed.EdHistoria->AsInteger(), 8);

  ed.CbSeguro->SetKeyInt(2);
  // The change signal is emitted after setting the key, so the schedule combo is filled for
  // insurer 2: the default entry plus the one tariff added above.
  Q_EMIT ed.CbSeguro->OnChange(ed.CbSeguro);
  EXPECT_TRUE(ed.CbBaremo->isVisibleTo(&ed));
  ASSERT_EQ(ed.CbBaremo->count(), 2);
  EXPECT_EQ(ed.CbBaremo->itemText(0), "PREDETERMINADA");
  ed.CbBaremo->SetKeyInt(1);
  ed.CbGs1->setCurrentIndex(0);
  ed.CbLopd->setChecked(true);
  // The quotes are stored as typed.
  ed.MemoObs->setPlainText("Alérgico a 'todo'");
  rec.messages.clear();
  ASSERT_TRUE(ed.acGuardarExecute());
  EXPECT_TRUE(rec.messages.empty());
  // After the first save the editor works on the stored row as an edit: the number is locked and
  // every tab is shown.
  EXPECT_FALSE(ed.swAlta);
  EXPECT_FALSE(ed.EdHistoria->isEnabled());
  EXPECT_EQ(ed.windowTitle(), "Historia 8 - RUIZ, ANA");
  EXPECT_EQ(ed.EdNombre->text(), "ANA");  // as stored
  EXPECT_EQ(ed.EdApp1->text(), "RUIZ");
  EXPECT_EQ(ed.EdCp->text(), "0800");  // CHAR values are read without their trailing blanks
  for (int t = 0; t < 5; ++t) EXPECT_TRUE(ed.PageControl1->isTabVisible(t));
  // The brackets show the stored trailing blanks, cp "0800 " and gs1 "A ", which the fields above
  // show without them.
  EXPECT_EQ(Text("select '[' || appnom || '][' || cp || '][' || gs1 || '][' || seguro || '][' || tarifa || '][' || "
                 "lopd || '][' || lopdno || '][' || desactivado || ']' from pacientes where historia=8"),
            "[RUIZ, ANA][0800 ][A ][2][1][S][N][N]");
  EXPECT_EQ(Text("select obs from pacientes where historia=8"), "Alérgico a 'todo'");
  EXPECT_EQ(LogCount(24, "HIST=8"), 1);

  // The second save is an edit of the same row and closes.
  ed.EdApp2->setText("SANZ");
  ASSERT_TRUE(ed.acGuardarExecute());
  // An edit that saves accepts the dialog, unlike the first save of a new patient.
  EXPECT_EQ(ed.result(), QDialog::Accepted);
  EXPECT_EQ(app.Count("select count(*) from pacientes"), 2);
  // appnom is rebuilt from both surnames and the name.
  EXPECT_EQ(Text("select appnom from pacientes where historia=8"), "RUIZ SANZ, ANA");
}

TEST(TfPacientes2, EditLoadsTheRowAndAPhotoReachesTheDatabaseOnlyWithSave) {
  TestApp app;
  AddPatient(app, 4, "ANA", "RUIZ");
  app.Exec("update pacientes set gs1='O ', sexo='M', desactivado='S', tarifa=0, seguro=1 where historia=4");
  QTemporaryDir dir;
  const QString png = PhotoFile(dir);
  ASSERT_FALSE(png.isEmpty());

  MessageRecorder rec;
  TfPacientes w;
  {
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    EXPECT_EQ(ed.windowTitle(), "Historia 4 - RUIZ, ANA");
    EXPECT_FALSE(ed.EdHistoria->isEnabled());
    EXPECT_EQ(ed.CbGs1->currentText(), "O ");
    EXPECT_EQ(ed.CbSexo->currentText(), "M");
    EXPECT_TRUE(ed.CbDesactivado->isChecked());
    EXPECT_FALSE(ed.swModificado);
    // Choosing a photo marks the editor modified but writes nothing to the database.
    ASSERT_TRUE(ed.SeleccionaFoto(png));
    EXPECT_TRUE(ed.swModificado);
    ed.reject();  // "Salir": the photo is dropped
  }
  EXPECT_EQ(app.Count("select count(*) from pacientes where foto is not null"), 0);
  {
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    ASSERT_TRUE(ed.SeleccionaFoto(png));
    ASSERT_TRUE(ed.acGuardarExecute());
  }
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select foto from pacientes where historia=4");
  const QByteArray jpeg = q.Fields(0).AsBytes();
  // The stored bytes are checked by their start and by the decoded size, which is not the 800 x
  // 600 of the chosen file.
  EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
  EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(497, 373));
  {
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    EXPECT_FALSE(ed.ImgFoto->pixmap().isNull());
    // Yes answers the delete-photo question; the save then clears foto.
    rec.Answer(mbYes);
    ed.BbBorrarFotoClick();
    ASSERT_TRUE(ed.acGuardarExecute());
  }
  EXPECT_EQ(app.Count("select count(*) from pacientes where foto is not null"), 0);
}

// Two workstations on one patient: the other one saves Teléfono after this editor has read the row.
class TfPacientes2Puestos : public PorConexion {};
KL_CONEXIONES(TfPacientes2Puestos);

// TEST_P runs this for each parameter that KL_CONEXIONES registers for the fixture.
TEST_P(TfPacientes2Puestos, ASaveKeepsAnotherWorkstationsChangeAndRefusesToOverwriteIt) {
  TestApp app;
  AddPatient(app, 4, "ANA", "RUIZ");  // no telephone numbers
  AddPatient(app, 5, "EVA", "SANZ");
  app.Exec("update pacientes set telefono='911000000', movil='600000000' where historia=5");
  MessageRecorder rec;
  TfPacientes w;
  db::Database other;
  other.Open(klIni.MainDbPath(), klIni.FbUser, klIni.FbPassword);
  // Edits TELEFONO on its own connection and commits at once, after the editor has read the row.
  const auto otherSetsTelefono = [&](int historia, const QString& telefono) {
    db::Transaction tr(other);
    db::DataSet pac(tr, "PACIENTES", "HISTORIA");
    pac.Open("select * from pacientes where historia = ?", {historia});
    pac.Edit();
    pac.FieldByName("TELEFONO").SetString(telefono);
    pac.Post();
    tr.Commit();
  };
  {
    ASSERT_TRUE(w.LocalizaHistoria(4));
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    // The editor changes only Movil and the other workstation only Teléfono, so the save keeps
    // both.
    otherSetsTelefono(4, "922000000");
    ed.EdMovil->setText("611000000");
    ASSERT_TRUE(ed.acGuardarExecute());
    EXPECT_TRUE(rec.messages.empty());
  }
  EXPECT_EQ(Text("select telefono || '/' || movil from pacientes where historia=4"), "922000000/611000000");
  {
    ASSERT_TRUE(w.LocalizaHistoria(5));
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    // Both now change Teléfono: the save is refused, the typed values stay in the fields, and the
    // row keeps the other workstation's Teléfono and its old Movil.
    otherSetsTelefono(5, "933000000");
    ed.EdTelefono->setText("944000000");
    ed.EdMovil->setText("655000000");
    EXPECT_FALSE(ed.acGuardarExecute());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages.back().text, "El registro ha sido modificado o borrado por otro usuario.");
    EXPECT_NE(ed.result(), QDialog::Accepted);
    EXPECT_EQ(ed.EdTelefono->text(), "944000000");
    EXPECT_EQ(ed.EdMovil->text(), "655000000");
    ed.reject();
  }
  EXPECT_EQ(Text("select telefono || '/' || movil from pacientes where historia=5"), "933000000/600000000");
}

// The server goes away while a save is being written: the save says so in Spanish and stores nothing,
// and once the server is back the same editor saves and the program reads again.
TEST(TfPacientes2, AServerThatGoesAwayDuringASaveStoresNothingAndTheProgramGoesOnOnceItIsBack) {
  // Serves the test databases through the server that TestFbServer can stop and start again.
  ServedDatabases servidor;
  TestApp app;
  AddPatient(app, 4, "ANA", "RUIZ");
  app.Exec("update pacientes set telefono='911000000', movil='600000000' where historia=4");
  // While g_lento is above 0 a write to a patient takes three seconds on the server.
  app.Exec("create sequence g_lento");
  app.Exec("create trigger pacientes_lento for pacientes before update as "
           "declare t0 timestamp; begin if (gen_id(g_lento, 0) > 0) then begin t0 = cast('now' as timestamp); "
           "while (datediff(millisecond from t0 to cast('now' as timestamp)) < 3000) do t0 = t0; end end");
  MessageRecorder rec;
  TfPacientes w;
  ASSERT_TRUE(w.LocalizaHistoria(4));
  TestFbServer& server = TestFbServer::Get();
  {
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    ed.EdTelefono->setText("944000000");
    ed.EdMovil->setText("655000000");
    // Raising the sequence to 1 turns the trigger's delay on.
    app.Exec("select gen_id(g_lento, 1) from rdb$database");
    // Stops the server 700 ms after the save starts, while the trigger is still holding the write.
    std::thread corte([&] {
      QThread::msleep(700);
      server.Kill();
    });
    EXPECT_FALSE(ed.acGuardarExecute());
    corte.join();
    ASSERT_EQ(rec.messages.size(), 1u) << rec.Texts().join(" | ").toStdString();
    EXPECT_TRUE(rec.messages[0].text.contains(
        "Se ha perdido la conexión con el servidor de la base de datos: lo que no se había guardado no se ha guardado."))
        << rec.messages[0].text.toStdString();
    EXPECT_EQ(ed.EdMovil->text(), "655000000");  // what was typed stays for the next try
    ASSERT_TRUE(server.Start());
    rec.messages.clear();
    // The new numbers are not in the row.
    EXPECT_EQ(Text("select telefono || '/' || movil from pacientes where historia=4"), "911000000/600000000");
    // Delay off, so the retry does not wait.
    app.Exec("select gen_id(g_lento, -1) from rdb$database");
    EXPECT_TRUE(ed.acGuardarExecute()) << rec.Texts().join(" | ").toStdString();
    EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join(" | ").toStdString();
  }
  EXPECT_EQ(Text("select telefono || '/' || movil from pacientes where historia=4"), "944000000/655000000");
}

TEST(TfPacientes, DeleteRemovesOwnDocumentsAndCustomValuesOnlyWithoutVisits) {
  TestApp app;
  AddPatient(app, 5, "ANA", "RUIZ");
  AddPatient(app, 6, "LUIS", "GIL");
  // Patient 6 has one visit, so it cannot be deleted.
  app.Exec("insert into visitas (id,historia,medico) values (1,6,-1)");
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (1,'HIST',5,0,0)");
  app.Exec("insert into cpdatos (id,tabla,id1,id2,id3) values (2,'PAX',5,0,0)");
  // Documents: one PAX for patient 5, one VIS and one CIA whose idtipo1 is 5, and one PAX for
  // patient 6.
  for (auto [id, tipo, h] : {std::tuple{1, "PAX", 5}, {2, "VIS", 5}, {3, "CIA", 5}, {4, "PAX", 6}})
    ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (?,?,?,0,0)", {id, tipo, h});
  // Committed on the documents transaction, so the delete starts from stored rows.
  Tdm->IbtDoc.Commit();
  auto docs = [] {
    db::Query q(Tdm->IbtDoc);
    ExecSql(q, "select list(id) from (select id from documentos order by id)");
    const QString s = q.Fields(0).AsString();
    return s;
  };

  MessageRecorder rec;
  TfPacientes w;
  ASSERT_TRUE(w.LocalizaHistoria(6));
  w.SbBorrarClick();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Este paciente tiene 1 visita(s)\n\ny por lo tanto no se puede borrar");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");

  // A visit entered between the question and the delete keeps the patient and the documents.
  app.Exec("insert into visitas (id,historia,medico) values (2,5,-1)");
  int visitas = 0;
  // BorraPaciente counts visits again at the time of the delete, so a visit added after the list
  // was read still stops it; the error pointer may be null.
  EXPECT_EQ(Tdmpax::BorraPaciente(5, "RUIZ, ANA", nullptr, &visitas), Tdmpax::Borrado::ConVisitas);
  EXPECT_EQ(visitas, 1);
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=5"), 1);
  EXPECT_EQ(docs(), "1,2,3,4");
  app.Exec("delete from visitas where id=2");

  rec.messages.clear();
  w.BuscarPacientes();
  ASSERT_TRUE(w.LocalizaHistoria(5));
  // No leaves the patient; the second click with Yes deletes it.
  rec.Answer(mbNo);
  w.SbBorrarClick();
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=5"), 1);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
  rec.Answer(mbYes);
  w.SbBorrarClick();
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=5"), 0);
  EXPECT_EQ(app.Count("select count(*) from cpdatos"), 1);  // the visit-kind row stays
  EXPECT_EQ(docs(), "2,3,4");  // visits' and insurers' documents are not the patient's own
  // One log line with action 25 names the deleted patient.
  EXPECT_EQ(LogCount(25, "HIST=5 - RUIZ, ANA"), 1);
  EXPECT_EQ(Historias(w), (std::vector<int>{6}));
}

TEST(TfPacientes, DeleteFailingInTheMainDatabaseKeepsTheDocuments) {
  TestApp app;
  AddPatient(app, 5, "ANA", "RUIZ");
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'PAX',5,0,0)");
  Tdm->IbtDoc.Commit();
  // Another user holds the patient row.
  db::Database other;
  other.Open(klIni.MainDbPath());
  db::Transaction tr(other, db::TxMode::ReadCommitted);
  // The row is held by an uncommitted update on another connection, so the delete fails with an
  // error: the patient, its document and the log stay untouched.
  db::Query(tr, "update pacientes set obs='x' where historia=5").Execute();
  QString error;
  EXPECT_EQ(Tdmpax::BorraPaciente(5, "RUIZ, ANA", &error), Tdmpax::Borrado::Fallo);
  EXPECT_FALSE(error.isEmpty());
  tr.Rollback();
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=5"), 1);
  db::Query q(Tdm->IbtDoc);
  ExecSql(q, "select count(*) from documentos");
  EXPECT_EQ(q.Fields(0).AsInt(), 1);
  EXPECT_EQ(LogCount(25, "HIST=5 - RUIZ, ANA"), 0);
}

// The documents' commit comes after the patient's: when it fails the patient is gone and the user
// is told that the documents stay, not that the delete failed.
TEST(TfPacientes, ADeleteWhoseDocumentsCannotCommitSaysThePatientIsGone) {
  TestApp app;
  AddPatient(app, 5, "ANA", "RUIZ");
  AddPatient(app, 6, "EVA", "PEREZ");
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'PAX',5,0,0)");
  Tdm->IbtDoc.Commit();
  // Commits are refused only while Refuse(true) is in force around the delete.
  CommitsRefused refused(app, true);
  MessageRecorder rec;
  TfPacientes w;
  ASSERT_TRUE(w.LocalizaHistoria(5));
  // Commits any open documents transaction before commits start being refused.
  if (Tdm->IbtDoc.Active()) Tdm->IbtDoc.Commit();
  rec.Answer(mbYes);
  refused.Refuse(true);
  w.SbBorrarClick();
  refused.Refuse(false);
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=5"), 0);
  // The delete question, then the message that the patient is gone but the documents are not.
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_TRUE(rec.messages[1].text.startsWith(
      "Se ha borrado el paciente, pero no se han podido borrar sus documentos:\n\n"))
      << rec.messages[1].text.toStdString();
  EXPECT_TRUE(rec.messages[1].text.contains("Confirmacion rechazada por la prueba"));
  // The log line for the delete carries the DOCUMENTOS NO BORRADOS suffix.
  EXPECT_EQ(LogCount(25, "HIST=5 - RUIZ, ANA DOCUMENTOS NO BORRADOS"), 1);
  EXPECT_EQ(Historias(w), (std::vector<int>{6}));
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "1");
}

TEST(TfPacientes2, PatientLabelsPrintTheStoredValuesAsManyTimesAsAsked) {
  TestApp app;
  AddPatient(app, 4, "ANA", "RUIZ");
  // Puts the built-in label template where the program looks for it.
  QDir().mkpath(klIni.Fr3Folder());
  QFile tpl(klIni.Fr3Folder() + "EtiquetaPaciente.fr3");
  ASSERT_TRUE(tpl.open(QIODevice::WriteOnly));
  tpl.write(BuiltInTemplateContent("EtiquetaPaciente.fr3"));
  tpl.close();
  QTemporaryDir dir;
  const QString pdf = dir.filePath("etiquetas.pdf");
  // Restored after the printing, so later tests get the normal dialogs.
  const report::ReportDialogs saved = report::Dialogs();
  int asked = 0;
  // Instead of a print dialog, counts the calls and sends the output to a PDF file.
  report::Dialogs().print = [&](QPrinter& p, QWidget*) {
    ++asked;
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(pdf);
    return true;
  };
  auto answer = [](const QString& text, bool cancel) {
    AnswerInputBox(text, cancel, [](TfInputbox* box) {
      EXPECT_EQ(box->windowTitle(), "Impresión de Etiquetas");
      EXPECT_EQ(box->Label1->text(), "Introduzca el número de etiquetas que desea imprimir");
      // As wide as a Windows input box, the prompt on one line.
      EXPECT_GE(box->width(), 250);
      EXPECT_LE(box->width(), 420);
      EXPECT_GE(box->Label1->width(), box->Label1->fontMetrics().horizontalAdvance(box->Label1->text()));
      EXPECT_LE(box->height(), 160);
    });
  };
  MessageRecorder rec;
  TfPacientes w;
  TfPacientes2 ed(*w.dmpax, &w);
  ed.FormShow();
  // An unsaved change: the labels must print the stored name, ANA.
  ed.EdNombre->setText("NO GUARDADO");
  // "0", a word, and a cancelled "3" all end without reaching the print dialog.
  for (auto [text, cancel] : {std::pair{"0", false}, {"dos", false}, {"3", true}}) {
    answer(text, cancel);
    ed.BbEtiquetasClick();
  }
  EXPECT_EQ(asked, 0);
  answer("2", false);
  ed.BbEtiquetasClick();
  report::Dialogs() = saved;
  EXPECT_EQ(asked, 1) << rec.Texts().join("|").toStdString();
  QProcess text;
  // The labels are read back as text with the pdftotext tool; two labels give two "Historia nº 4".
  text.start("pdftotext", {pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(20000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_EQ(out.count("Historia nº 4"), 2) << out.toStdString();
  EXPECT_TRUE(out.contains("ANA"));
  EXPECT_FALSE(out.contains("NO GUARDADO"));

  // Without the template: the box, and nothing printed.
  QFile::remove(klIni.Fr3Folder() + "EtiquetaPaciente.fr3");
  answer("1", false);
  ed.BbEtiquetasClick();
  EXPECT_EQ(rec.messages.back().text, "No se ha encontrado la plantilla " + klIni.Fr3Folder() + "EtiquetaPaciente.fr3");
}

// The patient is deleted even when the activity log refuses its line: the documents go with it
// and the list is told it is gone.
TEST(TfPacientes, ADeleteWhoseLogLineIsRefusedStillRemovesTheDocuments) {
  TestApp app;
  AddPatient(app, 5, "ANA", "RUIZ");
  AddPatient(app, 6, "LUIS", "GIL");
  ExecDocs("insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (1,'PAX',5,0,0)");
  Tdm->IbtDoc.Commit();
  // Writes to the activity log are refused for this test.
  LogRefused logs;
  MessageRecorder rec;
  TfPacientes w;
  ASSERT_TRUE(w.LocalizaHistoria(5));
  rec.Answer(mbYes);
  w.SbBorrarClick();
  // Only the question box: the refused log line raises no error and the deletion goes on.
  EXPECT_EQ(rec.Texts(), QStringList{"Si borra un paciente también se borrarán TODOS sus documentos.\n\n¡¡¡ Este "
                                     "proceso es IRREVERSIBLE !!!\n\n¿ Desea borrar este paciente ?"});
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=5"), 0);
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "0");
  EXPECT_EQ(Historias(w), (std::vector<int>{6}));
}

// A number left empty, zero or negative is refused like a taken one: the program reads 0 as "no
// patient" and -1 as an empty patient or an agenda text block.
TEST(TfPacientes2, ANewPatientNeedsANumberAboveZero) {
  TestApp app;
  AddPatient(app, 7, "EVA", "PEREZ");
  MessageRecorder rec;
  TfPacientes w;
  TfPacientes2 ed(*w.dmpax, &w);
  ed.swAlta = true;
  ed.FormShow();
  ed.EdNombre->setText("ANA");
  ed.EdApp1->setText("RUIZ");
  // Empty, zero, negative and a lone minus all give the same refusal; the box is set back to 8 and
  // the editor stays on a new patient.
  for (const char* numero : {"", "0", "-1", "-"}) {
    rec.messages.clear();
    ed.EdHistoria->setText(numero);
    EXPECT_FALSE(ed.acGuardarExecute()) << numero;
    ASSERT_EQ(rec.messages.size(), 1u) << numero;
    EXPECT_EQ(rec.messages[0].text, "El nº de historia debe ser mayor que cero.");
    EXPECT_EQ(ed.EdHistoria->AsInteger(), 8);
    EXPECT_TRUE(ed.swAlta);
  }
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia<=0"), 0);

  // Leaving the box with a lone "-" typed: the same refusal, not an exception out of the event filter.
  rec.messages.clear();
  // A real focus change needs the window exposed and active, so that leaving the box runs the
  // check.
  ed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
  ed.activateWindow();
  ed.EdHistoria->setFocus();
  ed.EdHistoria->selectAll();
  // Typing over the selected text leaves a lone "-".
  QTest::keyClick(ed.EdHistoria, Qt::Key_Minus, Qt::NoModifier);
  ASSERT_EQ(ed.EdHistoria->text(), "-");
  ed.EdNombre->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "El nº de historia debe ser mayor que cero.");
  EXPECT_EQ(ed.EdHistoria->AsInteger(), 8);
}


// A save refused while another workstation holds the row, then tried again once it let go: the
// photo chosen (or removed) before the refusal is what the second save stores.
TEST(TfPacientes2, APhotoChangeSurvivesARefusedSaveAndReachesTheNextOne) {
  TestApp app;
  AddPatient(app, 4, "ANA", "RUIZ");
  QTemporaryDir dir;
  const QString png = PhotoFile(dir);
  ASSERT_FALSE(png.isEmpty());
  MessageRecorder rec;
  TfPacientes w;
  db::Database other;
  other.Open(klIni.MainDbPath());
  // Another connection holds the row inside the block, so the first save is refused; the retry
  // after the block must store the same photo change.
  const auto saveWhileHeld = [&](TfPacientes2& ed) {
    {
      db::Transaction tr(other);
      db::Query q(tr);
      ExecSql(q, "update pacientes set profesion='X' where historia=4");
      rec.messages.clear();
      EXPECT_FALSE(ed.acGuardarExecute());
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].text, "El registro ha sido modificado o borrado por otro usuario.");
    }  // rolled back: the row is free again
    EXPECT_TRUE(ed.acGuardarExecute());
  };
  {
    ASSERT_TRUE(w.LocalizaHistoria(4));
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    ASSERT_TRUE(ed.SeleccionaFoto(png));
    saveWhileHeld(ed);
  }
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=4 and foto is not null"), 1);
  {
    ASSERT_TRUE(w.LocalizaHistoria(4));
    TfPacientes2 ed(*w.dmpax, &w);
    ed.FormShow();
    ASSERT_FALSE(ed.ImgFoto->pixmap().isNull());
    rec.Answer(mbYes);
    // Yes to the delete-photo question; the removal survives the refused save as the chosen photo
    // did.
    ed.BbBorrarFotoClick();
    saveWhileHeld(ed);
  }
  EXPECT_EQ(app.Count("select count(*) from pacientes where historia=4 and foto is not null"), 0);
}

// An SMS is logged against the patient's stored number: a new patient is saved first.
TEST(TfPacientes2, AnSmsGoesOnTheStoredNumberOnly) {
  TestApp app;
  // Any non-empty SMS user; cleared at the end so the setting does not carry into later tests.
  klConfig->Sms.Usu = QStringLiteral("cuenta");
  MessageRecorder rec;
  TfPacientes w;
  TfPacientes2 ed(*w.dmpax, &w);
  ed.swAlta = true;
  ed.FormShow();
  // The first number in an empty table.
  ASSERT_EQ(ed.EdHistoria->AsInteger(), 1);
  ed.EdMovil->setText("654321987");
  int abiertas = 0, historia = -1;
  // Counts how often the SMS window opens and keeps the history number it was given.
  WhenModal<TfSmsUno>([&](TfSmsUno* f) {
    ++abiertas;
    historia = f->ParamIDTIPO1;
    f->BbSalir->click();
  });
  // Not stored yet: a box and no SMS window.
  ed.SbSms->click();
  EXPECT_EQ(abiertas, 0);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Debe guardar este paciente antes de poder enviar un SMS");
  EXPECT_EQ(rec.messages[0].title, "Info SMS");

  ed.EdNombre->setText("ANA");
  ed.EdApp1->setText("RUIZ");
  ASSERT_TRUE(ed.acGuardarExecute());
  ed.SbSms->click();
  EXPECT_EQ(abiertas, 1);
  // After saving, the SMS window gets the stored history number, 1.
  EXPECT_EQ(historia, 1);
  klConfig->Sms.Usu.clear();
}
