/*
 * Exercises the prescription window TfRecetasOf through its buttons, on a fixture that makes
 * doctor 7 use official numbers and seeds a pool of three of them. Each modal dialog is answered
 * by a callback given to WhenModal, and each message box by an answer queued on mensajes, so both
 * must be set up before the click that opens them. The checks then read the grid, whose column 4
 * holds the prescription number, the status bar's count of numbers left, the recorded messages and
 * the recetas and recetas_imp2 tables.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "recetas/recetasfeature.h"
#include "recetas/tfrecetaseliminar.h"
#include "recetas/tfrecetasintrooficial.h"
#include "recetas/tfrecetasof.h"
#include "recetasfixture.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Fixture built on ConMedico; the tests open the window for history 100 on the data it leaves.
struct VentanaRecetas : ConMedico {
  void SetUp() override {
    ConMedico::SetUp();
    app.AddOwner(100, 1235);
    // Type 'O' makes new prescriptions take their number from recetas_imp2; the test that switches
    // to 'N' gets a generated 18-character number instead.
    app.Exec("update medicos set tiporeceta='O' where id=7");
    // Seeds the pool for doctor 7: number 500 with idimp 1, numbers 100 and 99 with idimp 2, each
    // with cve "C" plus the number. The first test expects them handed out as 500, 100, 99, and
    // the deletion test expects 100 to come back with idimp 2 and cve C100.
    for (const char* n : {"500", "100", "99"})
      app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (?,7,?,?)",
               {QString(n) == "500" ? 1 : 2, QString(n), "C" + QString(n)});
  }
  // Fills the entry dialog once it opens and presses Guardar.
  static void Rellena(const QString& prescripcion, bool guardar = true) {
    // The callback runs when the next TfRecetasIntroOficial turns modal, so Rellena must come
    // before the click that opens it; the lambda captures the arguments by value because it runs
    // after this function has returned.
    WhenModal<TfRecetasIntroOficial>([prescripcion, guardar](TfRecetasIntroOficial* d) {
      // Checks that the window hands the patient's details to the dialog as three lines.
      EXPECT_EQ(d->MePaciente->toPlainText(), "RUIZ ANA\n1980\n123X");
      d->DBMemo1->setPlainText(prescripcion);
      d->EdDuracion->setText("7 DIAS");
      d->EdPosologia->setText("1");
      d->EdUnidades->setText("1");
      d->EdPauta->setText("8 H");
      (guardar ? d->BbGuardar : d->BbSalir)->click();
      // A refused save leaves the dialog open; rejecting it ends the modal loop so the click that
      // opened it can return.
      if (d->isVisible()) d->reject();
    });
  }
};

// Three saves take the three pooled numbers in turn and the count falls from 3 to 0; a fourth
// Nuevo opens no dialog and only warns.
TEST_F(VentanaRecetas, NuevasOficialesHastaAgotarElPool) {
  TfRecetasOf w(nullptr, 1234, 100);
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 3 recetas disponibles.");
  EXPECT_EQ(w.windowTitle(), "RUIZ ANA - Recetas de esta visita : 1234");
  for (const char* numero : {"500", "100", "99"}) {
    Rellena("IBUPROFENO");
    w.SbNuevo->click();
    // The new prescription becomes the current row, so the number just taken is read from there.
    EXPECT_EQ(w.Grid->item(w.Grid->currentRow(), 4)->text(), numero);
  }
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 0 recetas disponibles.");
  EXPECT_EQ(w.Grid->rowCount(), 3);
  // No Rellena callback is set: with the pool empty the window must not open the entry dialog,
  // only show the warning.
  w.SbNuevo->click();
  ASSERT_FALSE(mensajes.messages.empty());
  EXPECT_EQ(mensajes.messages.back().text, "No le queda ninguna receta disponible.");
  EXPECT_EQ(mensajes.messages.back().title, "¡ Atención !");
}

TEST_F(VentanaRecetas, FaltanDatosEnUnaCajaYElDialogoSigueAbierto) {
  TfRecetasOf w(nullptr, 1234, 100);
  WhenModal<TfRecetasIntroOficial>([](TfRecetasIntroOficial* d) {
    // Zero envases plus the empty prescription give two lines of the info message; Guardar then
    // leaves the dialog open, which is checked before rejecting it.
    d->EdEnvases->setValue(0);
    d->BbGuardar->click();
    EXPECT_TRUE(d->isVisible());
    d->reject();
  });
  w.SbNuevo->click();
  ASSERT_EQ(mensajes.messages.size(), 1u);
  EXPECT_EQ(mensajes.messages[0].title, "Info");
  EXPECT_TRUE(
      mensajes.messages[0].text.startsWith("Introduzca el nº de envases/unidades.\r\nIntroduzca la prescripción.\r\n"));
  // The refused dialog writes no prescription and takes no number, so the status bar still counts
  // 3.
  EXPECT_EQ(app.Count("select count(*) from recetas"), 0);
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 3 recetas disponibles.");
}

TEST_F(VentanaRecetas, RechazosDeNuevo) {
  {
    // Visit 0 means no visit is open, and Nuevo refuses with the first message.
    TfRecetasOf w(nullptr, 0, 100);
    w.SbNuevo->click();
  }
  // With the user no longer a doctor the status bar shows no count and Nuevo gives the second
  // message; neither case opens a dialog.
  klConfig->Usuario.MedicoSw = false;
  {
    TfRecetasOf w(nullptr, 1234, 100);
    EXPECT_EQ(w.StatusBar->text(), "");
    w.SbNuevo->click();
  }
  EXPECT_EQ(mensajes.Texts(), QStringList({"Para poder crear recetas, antes debe crear una visita.",
                                           "Sólo los médicos pueden crear recetas."}));
}

TEST_F(VentanaRecetas, EliminarConYSinRecuperarElNumero) {
  TfRecetasOf w(nullptr, 1234, 100);
  Rellena("A");
  w.SbNuevo->click();
  Rellena("B");
  w.SbNuevo->click();
  // A took 500 and B took 100, leaving only 99.
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 1 recetas disponibles.");
  // The list starts on the latest: "100".
  mensajes.Answer(mbOk);
  mensajes.Answer(mbYes);
  WhenModal<TfRecetasEliminar>([](TfRecetasEliminar* d) {
    d->findChild<QPushButton*>("BbEliminar")->click();
    d->RbRecuperar->setChecked(true);
    d->findChild<QPushButton*>("BbEliminar")->click();
  });
  w.SbBorrar->click();
  EXPECT_EQ(mensajes.Texts(), QStringList({"Seleccione una opción.",
                                           "¿ Seguro que quiere eliminar esta receta y recuperar su número ?"}));
  EXPECT_EQ(w.StatusBar->text(), "Le quedan 2 recetas disponibles.");
  // The recovered number is back in the pool with the same idimp and cve it had before it was
  // used, and the count rises to 2.
  EXPECT_EQ(TestApp::Text("select idimp||'/'||cve from recetas_imp2 where numero='100'"), "2/C100");
  // The second deletion works on the row now current, the one numbered 500. Its first confirmation
  // is answered mbNo, which leaves the dialog open for the second Eliminar click, answered mbYes.
  WhenModal<TfRecetasEliminar>([](TfRecetasEliminar* d) {
    d->RbSinRecuperar->setChecked(true);
    d->findChild<QPushButton*>("BbEliminar")->click();
    d->RbSinRecuperar->setChecked(true);
    d->findChild<QPushButton*>("BbEliminar")->click();
  });
  mensajes.Answer(mbNo);
  mensajes.Answer(mbYes);
  w.SbBorrar->click();
  EXPECT_EQ(app.Count("select count(*) from recetas"), 0);
  // Deleting without recovery does not put 500 back in the pool.
  EXPECT_EQ(app.Count("select count(*) from recetas_imp2 where numero='500'"), 0);
}

TEST_F(VentanaRecetas, PropiaSeEliminaConUnaSolaPreguntaYOtroMedicoSoloLee) {
  // Type 'N': no pool number is used, the window generates one.
  app.Exec("update medicos set tiporeceta='N' where id=7");
  TfRecetasOf w(nullptr, 1234, 100);
  Rellena("PARACETAMOL");
  w.SbNuevo->click();
  ASSERT_EQ(w.Grid->rowCount(), 1);
  // The generated number is 18 characters long and ends with the visit id 1234 padded with zeros
  // to six digits.
  EXPECT_EQ(w.Grid->item(0, 4)->text().size(), 18);
  EXPECT_TRUE(w.Grid->item(0, 4)->text().endsWith("001234"));

  // As another user the same row opens read-only, with Guardar hidden, the text disabled and a
  // label naming the creating doctor; deleting is refused with a message.
  klConfig->Usuario.Id = 8;
  WhenModal<TfRecetasIntroOficial>([](TfRecetasIntroOficial* d) {
    EXPECT_FALSE(d->BbGuardar->isVisibleTo(d));
    EXPECT_FALSE(d->DBMemo1->isEnabled());
    EXPECT_EQ(d->LbBloqueo->text(), "Sólo el médico que ha creado la receta (DR. LUNA) puede modificarla.");
    d->reject();
  });
  w.SbEdit->click();
  w.SbBorrar->click();
  EXPECT_EQ(mensajes.Texts().back(), "Sólo el médico que ha creado la receta puede eliminarla.");

  klConfig->Usuario.Id = 7;
  // The creator deletes a non-official prescription with a single confirmation titled "¿?" and no
  // TfRecetasEliminar dialog.
  mensajes.Answer(mbYes);
  w.SbBorrar->click();
  EXPECT_EQ(mensajes.messages.back().text, "¿ Seguro que quiere eliminar esta receta ?");
  EXPECT_EQ(mensajes.messages.back().title, "¿?");
  EXPECT_EQ(w.Grid->rowCount(), 0);
}

TEST_F(VentanaRecetas, BloqueadaPorSeguridadNoSeEditaNiSeElimina) {
  // With ParrafoModificar at 2, only X1 of the two rows inserted below, dated two days back, is
  // blocked; that row is the one with an icon in column 2.
  klConfig->Seguridad.ParrafoModificar = 2;
  app.Exec(
      "insert into recetas (id,idvisita,idmedico,codigo,envases,fecins,fecha,idimp,numero) "
      "values (1,1234,7,' ',1,current_date-2,current_date-2,0,'X1')");
  app.Exec(
      "insert into recetas (id,idvisita,idmedico,codigo,envases,fecins,fecha,idimp,numero) "
      "values (2,1235,7,' ',1,current_date-1,current_date-1,0,'X2')");
  TfRecetasOf w(nullptr, 1234, 100);
  // Index 1 of CbVisitas lists the prescriptions of every visit of the patient, so the one of
  // visit 1235 appears too, newest first.
  w.CbVisitas->setCurrentIndex(1);
  EXPECT_TRUE(w.windowTitle().endsWith(" - Recetas de todas sus visitas"));
  ASSERT_EQ(w.Grid->rowCount(), 2);
  EXPECT_EQ(w.Grid->item(0, 4)->text(), "X2");
  EXPECT_TRUE(w.Grid->item(0, 2)->icon().isNull());
  EXPECT_FALSE(w.Grid->item(1, 2)->icon().isNull());
  EXPECT_EQ(w.Grid->currentRow(), 1);  // the current visit's first prescription
  WhenModal<TfRecetasIntroOficial>([](TfRecetasIntroOficial* d) {
    EXPECT_FALSE(d->BbGuardar->isVisibleTo(d));
    EXPECT_EQ(d->LbBloqueo->text(), "Debido a la configuración de seguridad esta receta no se puede editar");
    d->reject();
  });
  // Editing and deleting the current row, X1, are both refused by the security setting, and both
  // rows remain.
  w.SbEdit->click();
  w.SbBorrar->click();
  EXPECT_EQ(mensajes.Texts().back(), "Debido a la configuración de seguridad esta receta no se puede eliminar.");
  EXPECT_EQ(app.Count("select count(*) from recetas"), 2);
}

TEST_F(VentanaRecetas, ElBotonDelInformeAbreLaVentana) {
  // The program's start registers the feature (as the test programs do).
  ASSERT_NE(VisitRegistry::Instance().Handler(kRecetas), nullptr);
  // The handler opens the window modally; the callback checks it was built for visit 1234 with the
  // full pool and closes it.
  WhenModal<TfRecetasOf>([](TfRecetasOf* w) {
    EXPECT_EQ(w->idVisita, 1234);
    EXPECT_EQ(w->StatusBar->text(), "Le quedan 3 recetas disponibles.");
    w->SbSalir->click();
  });
  // The visit handed to the handler answers visit 1234, history 100 and doctor 7 through lambdas.
  VisitaAbierta v;
  v.IdVisita = [] { return 1234; };
  v.Historia = [] { return 100; };
  v.Medico = [] { return 7; };
  (*VisitRegistry::Instance().Handler(kRecetas))(v);
}

}  // namespace
