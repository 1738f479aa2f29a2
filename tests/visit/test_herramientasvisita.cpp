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
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "core/builtintemplates.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/report/reportoutput.h"
#include "core/syshelpers.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "patients/tfintrocp.h"
#include "testenv.h"
#include "widgettools.h"
#include "visit/herramientasvisita.h"
#include "visit/tfrdiario.h"
#include "visit/tfvisitas.h"

namespace {

const QDateTime kAhora(QDate(2025, 3, 3), QTime(9, 5));  // a Monday
const QString kCrearVisita =
    "Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior izquierda.";

// Doctor 5 logged in; patient 1 "ANA RUIZ" with insurer 1; visit 1 of patient 1 unless told.
class Herramientas : public ::testing::Test {
 protected:
  Herramientas() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    app_.Exec("insert into pacientes (historia,nombre,app1,app2,appnom,fnaci,sexo,direccion,cp,poblacion,provincia,"
              "dni,seguro,lopd) values (1,'ANA','MUÑOZ','GIL','MUÑOZ GIL, ANA','1980-02-01','M','C/ MAYOR 1',"
              "'28001','MADRID','MADRID','123X',1,'S')");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Lopd.Avisar = false;
  }
  ~Herramientas() override {
    if (w_) w_->reject();
  }
  void ConVisita(int seguro = 1) {
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (1,1,?,5,'N',?,0)",
              {QDateTime(QDate::currentDate(), QTime(10, 0)), seguro});
  }
  // Shown, active and on the tab; the hints given when shown are dropped.
  void Abre(int pagina) {
    w_ = std::make_unique<TfVisitas>();
    w_->dm->SetReloj([] { return kAhora; });
    w_->show();
    w_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w_.get()));
    w_->Pc1->setCurrentIndex(pagina);
    QApplication::processEvents();
    rec_.messages.clear();
  }
  void Plantilla(const QString& nombre) {
    QDir().mkpath(klIni.Fr3Folder());
    QFile f(klIni.Fr3Folder() + nombre);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuiltInTemplateContent(nombre));
  }
  QString Unico() const {
    EXPECT_EQ(rec_.messages.size(), 1u) << rec_.Texts().join(" | ").toStdString();
    return rec_.messages.empty() ? QString() : rec_.messages.back().text;
  }

  TestApp app_;
  MessageRecorder rec_;
  std::unique_ptr<TfVisitas> w_;
};

// The print dialog of the report layer, answered with a PDF file; counts how often it is asked.
class DialogoImpresion {
 public:
  DialogoImpresion() : saved_(report::Dialogs()) {
    report::Dialogs().print = [this](QPrinter& p, QWidget*) {
      ++veces;
      p.setOutputFormat(QPrinter::PdfFormat);
      p.setOutputFileName(Pdf());
      return true;
    };
  }
  ~DialogoImpresion() { report::Dialogs() = saved_; }
  QString Pdf() const { return dir_.filePath("etiquetas.pdf"); }
  QString Texto() const {
    QProcess p;
    p.start("pdftotext", {Pdf(), "-"});
    p.waitForFinished(20000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  int veces = 0;

 private:
  report::ReportDialogs saved_;
  QTemporaryDir dir_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Observations tab

TEST(HerramientasReglas, WhatTheDateKeysInsert) {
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
  EXPECT_EQ(w_->GbObsVisita->width(), (w_->width() - 40) / 2);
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
  w_->Diario->Recargar = false;
  w_->DbMemoObsVisita->setFocus();
  QTest::keyClicks(w_->DbMemoObsVisita, "TOS SECA");
  QTest::keyClick(w_->DbMemoObsVisita, Qt::Key_H, Qt::ControlModifier);
  w_->DbMemoObsPaciente->setFocus();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join(" | ").toStdString();
  EXPECT_EQ(TestApp::Text("select obs from visitas where id=1"), "TOS SECA09:05 ");
  EXPECT_TRUE(w_->Diario->Recargar);
  // The patient's memo the same way.
  QTest::keyClicks(w_->DbMemoObsPaciente, "ALERGIA");
  w_->BbGuardar->setFocus();
  EXPECT_EQ(TestApp::Text("select obs from pacientes where historia=1"), "ALERGIA");
  // Passing through without a change saves nothing.
  app_.Exec("update visitas set obs='OTRO' where id=1");
  w_->DbMemoObsVisita->setFocus();
  w_->BbGuardar->setFocus();
  EXPECT_EQ(TestApp::Text("select obs from visitas where id=1"), "OTRO");
}

TEST_F(Herramientas, LeavingTheMemoOfAnIncompleteVisitShowsTheMissingData) {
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
    w_->BbGuardar->setFocus();
    memo->setFocus();
    EXPECT_EQ(Unico(), kCrearVisita);
    EXPECT_TRUE(w_->BbNuevo->hasFocus()) << memo->objectName().toStdString();
  }
}
