// The visit window's documents tab: the visit as the frame's owner, the refusals without a stored
// visit, the lock on delete and its log entry, and the journal reload after a change.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfanadirarchivo.h"
#include "patients/tfrarchivos.h"
#include "testenv.h"
#include "widgettools.h"
#include "visit/tfrdiario.h"
#include "visit/tfrdocvisita.h"
#include "visit/tfvisitas.h"

namespace {

// The exact advice both add buttons must show when the window has no stored visit; the first test
// compares each recorded box with it, title "Info".
const QString kSinVisita = QString::fromUtf8(
    "Antes de adjuntar documentos debe introducir una visita.\nPara crear una visita clique el botón \"Nueva "
    "visita\" situado en la esquina inferior izquierda.");

// Doctor 5 as the user; patient 300 with visit 10 when the test asks for it.
class DocumentosVisita : public ::testing::Test {
 protected:
  DocumentosVisita() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Lopd.Avisar = false;
  }
  // Patient 300 and visit 10, dated today at 10:00 with doctor 5, exist only in tests that call
  // this before Abre; the window then shows visit 10, as IdVisita() confirms in the attach test.
  void ConVisita() {
    app_.Exec("insert into pacientes (historia,nombre,app1,appnom,seguro,fnaci,lopd) "
              "values (300,'ANA','RUIZ','RUIZ, ANA',1,'1980-01-01','S')");
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (10,300,?,5,'N',1,0)",
              {QDateTime(QDate::currentDate(), QTime(10, 0))});
  }
  void Abre() {
    w_ = std::make_unique<TfVisitas>();
    w_->show();
    QApplication::processEvents();
    // Boxes raised while the window opens are dropped, so each test counts only the boxes its own
    // clicks bring.
    rec_.messages.clear();
    w_->Pc1->setCurrentIndex(TfVisitas::pgDoc);
  }
  // Downcast without a check: FrArchivos must hold a TfrArchivos, or every call through Frame() is
  // undefined.
  TfrArchivos* Frame() { return static_cast<TfrArchivos*>(w_->Documentos->FrArchivos); }
  // Each call writes a small file starting with "%PDF" into the fixture's temporary folder and
  // returns its full path; the open is not checked, and the file lives as long as tmp_.
  QString Fichero(const QString& name) {
    QFile f(tmp_.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write("%PDF");
    return f.fileName();
  }

  TestApp app_;
  MessageRecorder rec_;
  QTemporaryDir tmp_;
  // Declared last, so it is destroyed first: the window goes before the temporary folder, the
  // recorder and the test application.
  std::unique_ptr<TfVisitas> w_;
};

}  // namespace

TEST_F(DocumentosVisita, WithoutAStoredVisitNothingIsAttached) {
  Abre();
  ASSERT_TRUE(w_->Pc1->isTabEnabled(TfVisitas::pgDoc));
  ASSERT_EQ(w_->Pc1->currentIndex(), int(TfVisitas::pgDoc));
  const auto columnas = Frame()->DbGridDoc->DataModel()->Columns();
  QStringList titulos;
  for (const auto& c : columnas) titulos << c.title;
  EXPECT_EQ(titulos.join('|'), QString::fromUtf8("Visita|Origen|Archivo|B|Descripción|Fecha|Permisos|Etiqueta"));
  // Both add buttons, file and scan, must stop at the same single box before any dialog; the
  // document count staying at 0 and Recargar staying false then show that nothing was attached or
  // flagged.
  for (QToolButton* b : {Frame()->SbAddArch, Frame()->SbAddScan}) {
    SCOPED_TRACE(b->objectName().toStdString());
    rec_.messages.clear();
    b->click();  // a dialog opened here would hang the test without a modal answer
    ASSERT_EQ(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text, kSinVisita);
    EXPECT_EQ(rec_.messages[0].title, "Info");
  }
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "0");
  EXPECT_FALSE(w_->Diario->Recargar);
}

TEST_F(DocumentosVisita, AFileIsAttachedToTheVisitShownAndTheJournalReloads) {
  ConVisita();
  Abre();
  ASSERT_EQ(w_->IdVisita(), 10);
  // The frame's data module carries the owner of new documents: kind "VIS", patient 300 as the
  // first id and visit 10 as the second.
  EXPECT_EQ(Frame()->Dm().pubTipo, "VIS");
  EXPECT_EQ(Frame()->Dm().pubIdtipo1, 300);
  EXPECT_EQ(Frame()->Dm().pubIdtipo2, 10);
  // Reset first, so that the true value checked at the end can only come from the attach.
  w_->Diario->Recargar = false;
  // Registered before the call that opens the dialog; the dialog is answered by clicking its save
  // button.
  WhenModal<TfAnadirArchivo>([](TfAnadirArchivo* d) { d->BbGuardar->click(); });
  Frame()->OnAddArch({Fichero("analitica.pdf")});  // a drop on the frame
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
  EXPECT_EQ(TestApp::DocText("select tipo || '|' || idtipo1 || '|' || idtipo2 || '|' || archivo from documentos"),
            "VIS|300|10|analitica.pdf");
  EXPECT_TRUE(Frame()->swLastActionOk);
  EXPECT_TRUE(w_->Diario->Recargar);
  EXPECT_EQ(Frame()->DbGridDoc->model()->rowCount(), 1);
}

TEST_F(DocumentosVisita, ALockedDocumentIsDeletedOnlyByTheAdministratorAndLogged29) {
  ConVisita();
  Abre();
  TdmArchivos& dm = Frame()->Dm();
  QList<int> ids;
  ASSERT_TRUE(dm.AnadirArchivos({Fichero("viejo.pdf")}, "Consentimiento", 0, {}, nullptr, {}, &ids));
  // The document is backdated 30 days, to 09:05, and committed so the grid reloaded below reads
  // the new date; with DocBorrar set to 30 the test expects it locked.
  const QDateTime fecha(QDate::currentDate().addDays(-30), QTime(9, 5));
  ExecDocs("update documentos set fecha=? where id=?", {fecha, ids[0]});
  CommitDocs();
  klConfig->Seguridad.DocBorrar = 30;
  Frame()->CargaDocumentos(0);
  ASSERT_TRUE(dm.BloqueadoActual());
  w_->Diario->Recargar = false;
  {
    rec_.messages.clear();
    Frame()->SbDelDoc->click();
    // The refusal is one "Info" box, the row stays and the journal is not flagged.
    ASSERT_EQ(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text,
              QString::fromUtf8("Debido a la configuración de seguridad este documento no se puede eliminar."));
    EXPECT_EQ(rec_.messages[0].title, "Info");
    EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "1");
    EXPECT_FALSE(w_->Diario->Recargar);
  }
  // Answering No deletes nothing and logs nothing.
  klConfig->Usuario.Id = -1;
  rec_.messages.clear();
  // The queued No answers the confirmation; the count stays at 1 and Recargar stays false.
  rec_.Answer(mbNo);
  Frame()->SbDelDoc->click();
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "1");
  EXPECT_FALSE(w_->Diario->Recargar);
  rec_.Answer(mbYes);
  Frame()->SbDelDoc->click();
  EXPECT_TRUE(rec_.Contains(QStringLiteral("¿ Seguro que quiere eliminar este documento ?")));
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "0");
  // Example: for a document dated 9:05 on the 3rd of May the entry reads "HIST=300 VISITA=10
  // FECHA=03/05/yy 09:05 ARCH=viejo.pdf DES=Consentimiento", with the two-digit year.
  const QString comentario = QStringLiteral("HIST=300 VISITA=10 FECHA=%1 ARCH=viejo.pdf DES=Consentimiento")
                                 .arg(fecha.toString("dd/MM/yy hh:mm"));
  EXPECT_EQ(TestApp::LogCount("ACCION=29 and COMENTARIO=?", {comentario}), 1);
  // Only one action-29 row exists in all, so the No answer above logged nothing.
  EXPECT_EQ(TestApp::LogCount("ACCION=29"), 1);
  EXPECT_TRUE(w_->Diario->Recargar);
}
