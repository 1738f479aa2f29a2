// The visit tab's tools and the observations tab, driven through the visit window on a database
// made by the program's own creation code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "core/builtintemplates.h"
#include "core/db/query.h"
#include "core/tdm.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/report/labels.h"
#include "core/report/reportoutput.h"
#include "core/syshelpers.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "patients/tfintrocp.h"
#include "printqueue.h"
#include "testenv.h"
#include "widgettools.h"
#include "visit/herramientasvisita.h"
#include "visit/tfrdiario.h"
#include "core/comms/tfsmsuno.h"
#include "visit/tfrvisita.h"
#include "visit/tfvisitas.h"

namespace {

const QDateTime kAhora(QDate(2025, 3, 3), QTime(9, 5));  // a Monday
const QString kCrearVisita =
    "Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior izquierda.";

// Doctor 5 logged in; patient 1 "ANA RUIZ" with insurer 1; visit 1 of patient 1 unless told.
class Herramientas : public ::testing::Test {
 protected:
  // The base TestApp is built first, so these rows exist before any window is created. Patient 1's
  // full name 'MUÑOZ GIL, ANA' and surnames 'MUÑOZ GIL' are the strings later checked in labels
  // and window titles.
  Herramientas() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    app_.Exec("insert into pacientes (historia,nombre,app1,app2,apellidos,appnom,fnaci,sexo,direccion,cp,poblacion,provincia,"
              "dni,seguro,lopd) values (1,'ANA','MUÑOZ','GIL','MUÑOZ GIL','MUÑOZ GIL, ANA','1980-02-01','M','C/ MAYOR 1',"
              "'28001','MADRID','MADRID','123X',1,'S')");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Lopd.Avisar = false;
  }
  // Closes a window still open when a test ends. Members are destroyed in reverse order, so w_
  // goes before rec_ and app_ and its teardown still has the recorder and the database.
  ~Herramientas() override {
    if (w_) w_->reject();
  }
  // Visit 1 is dated today at 10:00, not kAhora. Passing seguro 0 leaves the insurer unset, which
  // the incomplete-visit test relies on.
  void ConVisita(int seguro = 1) {
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (1,1,?,5,'N',?,0)",
              {QDateTime(QDate::currentDate(), QTime(10, 0)), seguro});
  }
  // Shown, active and on the tab; the hints given when shown are dropped.
  void Abre(int pagina) {
    // Assigning here destroys any previous window, so callers reject or reset the old one first.
    w_ = std::make_unique<TfVisitas>();
    // The clock is replaced before the window is shown. Every date or time inserted from it then
    // comes from kAhora, not the real time.
    w_->dm->SetReloj([] { return kAhora; });
    w_->show();
    w_->activateWindow();
    // A failed ASSERT here only returns from Abre; the calling test goes on running.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
    w_->Pc1->setCurrentIndex(pagina);
    QApplication::processEvents();
    // Only messages caused by the test's own actions remain for Unico to count.
    rec_.messages.clear();
  }
  // The template name is appended straight to Fr3Folder(), the same path the missing-template
  // message shows. The QFile closes at the end of the scope, so the file is complete before
  // anything prints.
  void Plantilla(const QString& nombre) {
    QDir().mkpath(klIni.Fr3Folder());
    QFile f(klIni.Fr3Folder() + nombre);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuiltInTemplateContent(nombre));
  }
  // Fails when the count is not exactly one and lists every text recorded. It returns the last
  // text, or an empty string when none was recorded, so the caller's comparison fails instead of
  // crashing. It does not clear rec_, which the tests do between steps.
  QString Unico() const {
    EXPECT_EQ(rec_.messages.size(), 1u) << rec_.Texts().join(" | ").toStdString();
    return rec_.messages.empty() ? QString() : rec_.messages.back().text;
  }

  TestApp app_;
  // Collects every message box the code under test raises, with text, title and icon.
  MessageRecorder rec_;
  std::unique_ptr<TfVisitas> w_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Observations tab

TEST(HerramientasReglas, WhatTheDateKeysInsert) {
  // Each date insert ends in a space. G joins the F and H texts with one space. Any other key
  // string comes back unchanged, as "Dr. " shows.
  const struct {
    const char* que;
    const char* texto;
  } casos[] = {{"F", "lunes, 3 de marzo de 2025 "},
               {"H", "09:05 "},
               {"G", "lunes, 3 de marzo de 2025 09:05 "},
               {"Dr. ", "Dr. "}};
  for (const auto& c : casos) EXPECT_EQ(TextoAInsertar(c.que, kAhora), c.texto) << c.que;
}

TEST_F(Herramientas, ObservationBoxesAndTheirHelp) {
  ConVisita();
  Abre(TfVisitas::pgObs);
  EXPECT_EQ(w_->GbObsVisita->title(), "Observaciones exclusivas de esta visita");
  EXPECT_EQ(w_->GbObsPaciente->title(), "Observaciones del paciente - Visibles en todas las visitas");
  w_->resize(1100, 700);
  QApplication::processEvents();
  // Each group box gets half of the width left after a 40-pixel margin: for a 1100-pixel window,
  // (1100 - 40) / 2 = 530.
  EXPECT_EQ(w_->GbObsVisita->width(), (w_->width() - 40) / 2);
  // Both help buttons must raise the same single "Info" box.
  for (QToolButton* ayuda : {w_->SbAyudaObsVisita, w_->SbAyudaObsPaciente}) {
    rec_.messages.clear();
    ayuda->click();
    EXPECT_EQ(Unico(), "Cuando el cursor está situado en el cuadro de observaciones puede utilizar las siguientes "
                       "teclas:\n\nCtrl+F : Insertar Fecha\nCtrl+H : Insertar Hora\nCtrl+G : Insertar Fecha y Hora\n");
    EXPECT_EQ(rec_.messages.back().title, "Info");
  }
}

TEST_F(Herramientas, DateKeysInsertAtTheCursorAndLeaveTheClipboardAlone) {
  ConVisita();
  Abre(TfVisitas::pgObs);
  // Preset text that must survive. It shows the inserted date does not pass through the clipboard.
  QApplication::clipboard()->setText("DEL USUARIO");
  const struct {
    Qt::Key key;
    const char* texto;
  } casos[] = {{Qt::Key_F, "lunes, 3 de marzo de 2025 "}, {Qt::Key_H, "09:05 "}, {Qt::Key_G, "lunes, 3 de marzo de 2025 09:05 "}};
  for (QPlainTextEdit* memo : {w_->DbMemoObsVisita, w_->DbMemoObsPaciente})
    for (const auto& c : casos) {
      memo->setFocus();
      memo->setPlainText("ab");
      QTextCursor cur = memo->textCursor();
      // With the cursor between "a" and "b", Ctrl+H must give "a09:05 b". Text is inserted at the
      // cursor, not appended.
      cur.setPosition(1);
      memo->setTextCursor(cur);
      QTest::keyClick(memo, c.key, Qt::ControlModifier);
      EXPECT_EQ(memo->toPlainText(), QString("a") + c.texto + "b") << memo->objectName().toStdString();
    }
  EXPECT_EQ(QApplication::clipboard()->text(), "DEL USUARIO");
}

TEST_F(Herramientas, LeavingTheVisitMemoAfterTypingSavesTheVisit) {
  ConVisita();
  Abre(TfVisitas::pgObs);
  // Cleared first, so the later check shows the save itself set the reload flag.
  w_->Diario->Recargar = false;
  w_->DbMemoObsVisita->setFocus();
  QTest::keyClicks(w_->DbMemoObsVisita, "TOS SECA");
  // The time is appended right after the typed text with no space, giving "TOS SECA09:05 ".
  QTest::keyClick(w_->DbMemoObsVisita, Qt::Key_H, Qt::ControlModifier);
  // Moving focus out of the memo is what stores it; no message box may appear.
  w_->DbMemoObsPaciente->setFocus();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  EXPECT_EQ(TestApp::Text("select obs from visitas where id=1"), "TOS SECA09:05 ");
  EXPECT_TRUE(w_->Diario->Recargar);
  // The patient's memo the same way.
  QTest::keyClicks(w_->DbMemoObsPaciente, "ALERGIA");
  // Leaving the patient memo for the save button stores pacientes.obs in the same way.
  w_->BbGuardar->setFocus();
  EXPECT_EQ(TestApp::Text("select obs from pacientes where historia=1"), "ALERGIA");
  // Passing through without a change saves nothing.
  app_.Exec("update visitas set obs='OTRO' where id=1");
  w_->DbMemoObsVisita->setFocus();
  w_->BbGuardar->setFocus();
  EXPECT_EQ(TestApp::Text("select obs from visitas where id=1"), "OTRO");
}

TEST_F(Herramientas, LeavingTheMemoOfAnIncompleteVisitShowsTheMissingData) {
  // With insurer 0, leaving the memo reports the missing insurer and writes nothing. coalesce
  // makes a NULL compare as "".
  ConVisita(0);
  Abre(TfVisitas::pgObs);
  w_->DbMemoObsVisita->setFocus();
  QTest::keyClicks(w_->DbMemoObsVisita, "FIEBRE");
  w_->DbMemoObsPaciente->setFocus();
  EXPECT_EQ(Unico(), "Los datos de la visita estan incompletos.\n\nDebe seleccionar el seguro del paciente.");
  EXPECT_EQ(TestApp::Text("select coalesce(obs,'') from visitas where id=1"), "");
}

TEST_F(Herramientas, EnteringAMemoWithoutAVisitPointsToNewVisit) {
  Abre(TfVisitas::pgObs);
  ASSERT_EQ(w_->Pc1->currentIndex(), TfVisitas::pgObs);
  for (QPlainTextEdit* memo : {w_->DbMemoObsVisita, w_->DbMemoObsPaciente}) {
    rec_.messages.clear();
    // Focus starts elsewhere so each memo gets a real focus-in event. With no visit, that event
    // shows the hint and sends focus on to the "Nueva visita" button.
    w_->BbGuardar->setFocus();
    memo->setFocus();
    EXPECT_EQ(Unico(), kCrearVisita);
    EXPECT_TRUE(w_->BbNuevo->hasFocus()) << memo->objectName().toStdString();
  }
}

// ---------------------------------------------------------------------------------------------
// Visit tab tools

TEST_F(Herramientas, ToolsRefuseToWorkBeforeTheVisitIsStored) {
  // Both refusal texts end with the shared hint on how to create a visit.
  const QString etiquetas = "Para poder imprimir las etiquetas debe introducir una visita.\n" + kCrearVisita;
  const QString campos =
      "Para poder introducir los campos personalizados, antes debe introducir una visita.\n" + kCrearVisita;
  const struct {
    // A pointer to member lets one loop call each button's handler directly on the visit frame.
    void (TfrVisita::*pulsa)();
    QString sinVisita, nueva;
  } casos[] = {
      {&TfrVisita::BbEtiquetasVisitaClick, etiquetas, "Para poder imprimir etiquetas, antes debe guardar la visita."},
      {&TfrVisita::BbEtiquetasPacienteClick, etiquetas, "Para poder imprimir etiquetas, antes debe guardar la visita."},
      {&TfrVisita::BbCpVisitaClick, campos,
       "Debe guardar la visita antes de poder introducir los campos personalizados."},
      {&TfrVisita::BbCpPacienteClick, campos,
       "Debe guardar la visita antes de poder introducir los campos personalizados."},
  };
  Abre(TfVisitas::pgVisita);
  for (const auto& c : casos) {
    rec_.messages.clear();
    (w_->Visita->*c.pulsa)();
    EXPECT_EQ(Unico(), c.sinVisita);
    EXPECT_EQ(rec_.messages.back().title, "Info");
  }
  rec_.messages.clear();
  // The file name is never read, since the photo is refused before any file is opened.
  w_->Visita->ImageFotoClick("no-importa.png");
  EXPECT_EQ(Unico(), "Para seleccionar una foto debe estar en una visita o creando una.");
  // While a new visit of a known patient is entered.
  w_->BbNuevo->click();
  w_->Visita->PonHistoria(1);
  ASSERT_TRUE(w_->Insertando());
  for (const auto& c : casos) {
    rec_.messages.clear();
    (w_->Visita->*c.pulsa)();
    EXPECT_EQ(Unico(), c.nueva);
  }
  rec_.messages.clear();
  w_->Visita->ImageFotoClick("no-importa.png");
  EXPECT_EQ(Unico(), "Para poder añadir una foto, antes debe guardar la visita.");
  // Drops the unsaved visit before the fixture closes the window.
  w_->BbBorrar->click();  // drops the new visit
}

TEST_F(Herramientas, LabelsPrintAsManyAsAskedOnTheConfiguredPrinterOrAsk) {
  ConVisita();
  Plantilla("EtiquetaVisita.fr3");
  Plantilla("EtiquetaPaciente.fr3");
  // This count is what the copies box proposes, checked through propuesta.
  klIni.CopiasEtiVis = 3;
  Abre(TfVisitas::pgVisita);
  DialogoImpresion dialogo;
  QString propuesta;
  // "abc", 0 and cancel print nothing.
  for (auto [texto, cancela] : {std::pair{"abc", false}, {"0", false}, {"2", true}}) {
    AnswerInputBox(texto, cancela, [&](TfInputbox* b) { propuesta = b->Edit1->text(); });
    w_->Visita->BbEtiquetasVisita->click();
  }
  EXPECT_EQ(propuesta, "3");
  EXPECT_EQ(dialogo.veces, 0);
  EXPECT_FALSE(QFile::exists(dialogo.Pdf()));
  // An index beyond the installed printers asks with the print dialog; two copies.
  ASSERT_LT(QPrinterInfo::availablePrinterNames().size(), 6);
  klIni.ImpEtiVis = 5;
  AnswerInputBox("2", false);
  w_->Visita->BbEtiquetasVisita->click();
  EXPECT_EQ(dialogo.veces, 1);
  const QString visita = dialogo.Texto();
  // Two copies put "Visita nº 1" and "Historia nº 1" in the output twice each.
  EXPECT_EQ(visita.count("Visita nº 1"), 2) << visita.toStdString();
  EXPECT_EQ(visita.count("Historia nº 1"), 2);
  EXPECT_TRUE(visita.contains("MUÑOZ GIL"));
  // The patient's labels with their own template.
  QFile::remove(dialogo.Pdf());
  AnswerInputBox("1", false);
  w_->Visita->BbEtiquetasPaciente->click();
  EXPECT_EQ(dialogo.veces, 2);
  const QString paciente = dialogo.Texto();
  EXPECT_EQ(paciente.count("Historia nº 1"), 1) << paciente.toStdString();
  EXPECT_FALSE(paciente.contains("Visita nº"));
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  // Without the template: the box, and nothing printed.
  QFile::remove(klIni.Fr3Folder() + "EtiquetaPaciente.fr3");
  AnswerInputBox("1", false);
  w_->Visita->BbEtiquetasPaciente->click();
  EXPECT_EQ(Unico(), "No se ha encontrado la plantilla " + klIni.Fr3Folder() + "EtiquetaPaciente.fr3");
  EXPECT_EQ(rec_.messages.back().title, "¡ Atención !");
  EXPECT_EQ(dialogo.veces, 2);
}

TEST(HerramientasReglas, PatientLabelRowTakesThePolicyOfTheVisitAndTheInsurersName) {
  TestApp app(5);
  // The patient's policy 'P-PAC' differs from the visit's 'P-VIS', so the row shows which source
  // is used. The insurer comes only from the name passed in.
  app.Exec("insert into pacientes (historia,nombre,app1,appnom,poliza) values (4,'EVA','MORA','MORA, EVA','P-PAC')");
  app.Exec("insert into visitas (id,historia,fecha,medico,poliza) values (9,4,current_timestamp,5,'P-VIS')");
  Tdmv dm;
  // Loads visit 9 and its patient into the datasets handed to LlenaEtiquetaPaciente.
  dm.AbreVisita(9);
  report::MemTable t = NewCdsEtiPac();
  LlenaEtiquetaPaciente(t, dm.IbdVisitas, dm.IbdPac, "MUTUA");
  ASSERT_EQ(t.RecordCount(), 1);
  EXPECT_EQ(t.Value(0, "HISTORIA").toInt(), 4);
  EXPECT_EQ(t.Text(0, "APPNOM"), "MORA, EVA");
  EXPECT_EQ(t.Text(0, "POLIZA"), "P-VIS");
  EXPECT_EQ(t.Text(0, "SEGURO"), "MUTUA");
}

TEST_F(Herramientas, CustomFieldButtonsOpenTheirWindow) {
  ConVisita();
  // Only a 'PAX' field is defined here. The visit's button is visible while the patient's stays
  // hidden.
  app_.Exec("insert into cpm1 (id,tabla,nombre,tipo,campo) values (gen_id(idcpm1,1),'PAX','Peso',0,'TEXTO900')");
  Abre(TfVisitas::pgVisita);
  EXPECT_TRUE(w_->Visita->BbCpVisita->isVisibleTo(w_.get()));
  EXPECT_FALSE(w_->Visita->BbCpPaciente->isVisibleTo(w_.get()));
  // The label buttons keep the right edge of their panel, the custom-field button the left.
  const int ancho = w_->Visita->PanelEtiquetas->width();
  // geometry().right() is x + width - 1. Right + 1 == width means flush with the panel's edge, and
  // right + 3 == next x leaves a 2-pixel gap, for example right 99 and next x 102.
  EXPECT_EQ(w_->Visita->BbEtiquetasPaciente->geometry().right() + 1, ancho);
  EXPECT_EQ(w_->Visita->BbEtiquetasVisita->geometry().right() + 3, w_->Visita->BbEtiquetasPaciente->x());
  EXPECT_EQ(w_->Visita->BbCpVisita->x(), 0);
  EXPECT_EQ(w_->Visita->BbCpVisita->geometry().right() + 3, w_->Visita->BbEtiquetasVisita->x());
  const struct {
    void (TfrVisita::*pulsa)();
    const char* titulo;
    const char* tabla;
    int id;
  } casos[] = {{&TfrVisita::BbCpVisitaClick, "Campos personalizados de la visita nº 1", "PAX", 1},
               {&TfrVisita::BbCpPacienteClick, "Campos personalizados de MUÑOZ GIL, ANA", "HIST", 1}};
  for (const auto& c : casos) {
    bool visto = false;
    // The handler runs when the next TfIntrocp goes modal; reject closes it so the click returns.
    WhenModal<TfIntrocp>([&](TfIntrocp* cp) {
      visto = true;
      EXPECT_EQ(cp->windowTitle(), c.titulo);
      EXPECT_EQ(cp->FiltroTabla, c.tabla);
      EXPECT_EQ(cp->ParamId1, c.id);
      cp->reject();
    });
    (w_->Visita->*c.pulsa)();
    EXPECT_TRUE(visto) << c.tabla;
  }
}

TEST_F(Herramientas, ConsentFileIsRewrittenOnEveryPress) {
  QTemporaryDir dir;
  const QString fichero = dir.filePath("lopd.txt");
  {
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // 500 bytes is longer than the expected content. A shorter, exact read afterwards proves the
    // file is truncated, not overwritten in place.
    f.write(QByteArray(500, 'x'));
  }
  // With no file set the button is hidden. The window is reopened after setting the path, so the
  // button is shown on the new window.
  klConfig->Lopd.Fichero = "";
  ConVisita();
  Abre(TfVisitas::pgVisita);
  EXPECT_FALSE(w_->Visita->BbLopd->isVisibleTo(w_.get()));
  w_->reject();
  klConfig->Lopd.Fichero = fichero;
  Abre(TfVisitas::pgVisita);
  ASSERT_TRUE(w_->Visita->BbLopd->isVisibleTo(w_.get()));
  // Fields are separated by CRLF, the birth date is day/month/year, and the Ñ is one byte, not
  // UTF-8.
  const QByteArray esperado = "ANA\r\nMU\xD1OZ\r\nGIL\r\n01/02/1980\r\nM\r\nC/ MAYOR 1\r\n\r\n28001\r\nMADRID\r\n"
                              "MADRID\r\n123X\r\n";
  // Two presses must give the same bytes, so each press rewrites the whole file.
  for (int vez = 0; vez < 2; ++vez) {
    w_->Visita->BbLopd->click();
    QFile f(fichero);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), esperado) << vez;
  }
  EXPECT_TRUE(rec_.messages.empty());
  // A file that cannot be written: the box names the file, and the button works again.
  klConfig->Lopd.Fichero = dir.filePath("falta/lopd.txt");
  w_->Visita->BbLopd->click();
  EXPECT_TRUE(Unico().startsWith("Ha ocurrido un error al crear el fichero " + klConfig->Lopd.Fichero +
                                 "\n\nClase : OpenError\n\nError : "))
      << Unico().toStdString();
  EXPECT_EQ(rec_.messages.back().title, "Error");
  EXPECT_EQ(rec_.messages.back().icon, MsgIcon::Error);
  EXPECT_TRUE(w_->Visita->BbLopd->isEnabled());
}

TEST_F(Herramientas, PhotoIsFittedAndStoredWithTheVisit) {
  ConVisita();
  Abre(TfVisitas::pgVisita);
  EXPECT_TRUE(w_->Visita->ImageSinFoto->isVisibleTo(w_.get()));
  EXPECT_FALSE(w_->Visita->ImageFoto->isVisibleTo(w_.get()));
  EXPECT_EQ(w_->Visita->ImageSinFoto->toolTip(), "Haga clic aqui para cambiar la foto");
  QTemporaryDir dir;
  QFile png(dir.filePath("cara.png"));
  ASSERT_TRUE(png.open(QIODevice::WriteOnly));
  // The 800×600 source is stored reduced to FitImageSize's result and re-encoded as JPEG, whose
  // data starts with FF D8.
  png.write(ImageBytes(800, 600));
  png.close();
  w_->Visita->ImageFotoClick(png.fileName());
  EXPECT_TRUE(w_->Visita->ImageFoto->isVisibleTo(w_.get()));
  EXPECT_FALSE(w_->Visita->ImageSinFoto->isVisibleTo(w_.get()));
  w_->BbGuardar->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  QImage foto;
  {
    // The photo is read back from the patient row after the visit is saved.
    db::Query q(Tdm->Ibt, "select foto from pacientes where historia=1");
    q.Open();
    const QByteArray b = q.Fields(0).AsBytes();
    EXPECT_TRUE(b.startsWith("\xFF\xD8")) << "JPEG";
    foto.loadFromData(b);
  }
  EXPECT_EQ(foto.size(), FitImageSize({800, 600}));
}

TEST_F(Herramientas, EmailAndAgeLabelsAndTheSmsButtons) {
  ConVisita();
  Abre(TfVisitas::pgVisita);
  std::vector<QUrl> abiertas;
  // The real opener is kept and put back at the end. Meanwhile URLs are only recorded, so no mail
  // program starts.
  const auto opener = UrlOpener();
  UrlOpener() = [&](const QUrl& u) {
    abiertas.push_back(u);
    return true;
  };
  QTest::mouseClick(w_->Visita->LbEmail, Qt::LeftButton);
  EXPECT_EQ(Unico(), "Debe introducir el correo electrónico del paciente.");
  w_->Visita->DbEdEmail->setFocus();
  QTest::keyClicks(w_->Visita->DbEdEmail, "ana@correo.es");
  QTest::mouseClick(w_->Visita->LbEmail, Qt::LeftButton);
  // An address that would carry more than the address to the mail program is not handed over.
  rec_.messages.clear();
  w_->Visita->DbEdEmail->selectAll();
  QTest::keyClicks(w_->Visita->DbEdEmail, "ana@correo.es?attach=/etc/passwd");
  QTest::mouseClick(w_->Visita->LbEmail, Qt::LeftButton);
  EXPECT_EQ(Unico(), "La dirección de correo electrónico del paciente no es válida.");
  UrlOpener() = opener;
  ASSERT_EQ(abiertas.size(), 1u);
  EXPECT_EQ(abiertas[0].toString(), "mailto:ana@correo.es");
  rec_.messages.clear();
  QTest::mouseClick(w_->Visita->LbEdad, Qt::LeftButton);
  EXPECT_EQ(Unico(), "Este dato muestra la edad del paciente en el momento de la visita.\nNo la edad actual.");
  EXPECT_TRUE(w_->Visita->BbEnviarSms->isEnabled());
  // The SMS list is served by the appointment book's folder.
  EXPECT_TRUE(w_->Visita->BbVerSms->isEnabled());
  EXPECT_NE(w_->Visita->BbVerSms->toolTip(), "Disponible en una próxima versión");
  // Drops the unsaved e-mail edit on the patient dataset before teardown.
  w_->dm->IbdPac.Cancel();
}

TEST_F(Herramientas, SendingAnSmsNeedsAStoredVisitAnAccountAndAMobile) {
  Abre(TfVisitas::pgVisita);
  w_->Visita->BbEnviarSms->click();
  EXPECT_EQ(Unico(), "Debe guardar esta visita antes de poder enviar un SMS");
  // The window is closed and destroyed before the visit is inserted, so the next window loads the
  // stored visit.
  w_->reject();
  w_.reset();
  ConVisita();
  app_.Exec("update pacientes set movil='6543 2198' where historia=1");
  Abre(TfVisitas::pgVisita);
  klConfig->Sms.Usu.clear();
  w_->Visita->BbEnviarSms->click();
  EXPECT_EQ(Unico(), "No tiene configurado el envio de sms.");
  rec_.messages.clear();
  klConfig->Sms.Usu = "cuenta";
  // The mobile '6543 2198' has only eight digits, so it is reported as incomplete before any
  // window opens.
  w_->Visita->BbEnviarSms->click();  // eight digits: no window opens
  EXPECT_TRUE(Unico().contains("está incompleto")) << Unico().toStdString();
  rec_.messages.clear();
  // Spaces are dropped when logging. The smslog row reads type VIS, ids 1/1/0, then "654321987",
  // giving "VIS1/1/0654321987".
  w_->Visita->DbEdMovil->setText("654 321 987");
  klConfig->Sms.Remitente = "Consulta";
  // The modal SMS window is filled, sent and closed inside the handler, so the click returns after
  // sending.
  WhenModal<TfSmsUno>([](TfSmsUno* f) {
    f->MemoTexto->setText("Recuerde su cita");
    f->BbEnviar->click();
    f->BbSalir->click();
  });
  w_->Visita->BbEnviarSms->click();
  EXPECT_EQ(Unico(), "Su sms ficticio se ha enviado correctamente.\n\r\n\rFicticio Ok");
  EXPECT_EQ(TestApp::Text("select tipo || idtipo1 || '/' || idtipo2 || '/' || idtipo3 || movil from smslog"),
            "VIS1/1/0654321987");
  w_->dm->IbdPac.Cancel();
}

// The visit's labels go straight to the printer the settings name, a print queue here.
TEST_F(Herramientas, LabelsArriveAtThePrintQueueOfTheSettings) {
  TestPrintQueue& cola = TestPrintQueue::Get();
  ASSERT_TRUE(cola.Running());
  ConVisita();
  Plantilla("EtiquetaVisita.fr3");
  Abre(TfVisitas::pgVisita);
  // The queue is the only printer, so index 0 in the settings names it and no dialog opens.
  ASSERT_EQ(QPrinterInfo::availablePrinterNames(), QStringList({TestPrintQueue::Name()}));
  klIni.ImpEtiVis = 0;
  DialogoImpresion dialogo;
  cola.Clear();
  AnswerInputBox("2", false);
  w_->Visita->BbEtiquetasVisita->click();
  EXPECT_EQ(dialogo.veces, 0);
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  // Two copies of the visit label arrive as a two-page PDF.
  const PdfFacts pdf = ReadPdf(cola.WaitForOutput());
  EXPECT_EQ(pdf.pages, 2);
  EXPECT_EQ(pdf.text.count("Visita nº 1"), 2) << pdf.text.toStdString();
  EXPECT_TRUE(pdf.text.contains("MUÑOZ GIL"));
}
