/*
 * Tests the window that sets a patient being entered beside existing patients with the same email.
 * Each test fills a database through TestApp, builds an unsaved patient row, and opens the
 * candidates as the visit window selects them. It then builds TfPacientesCheck on both datasets
 * and checks the counter, each field's text and colour, the photo, the navigation buttons and the
 * value each button leaves in Retorno. Green marks a candidate field equal to the new patient's,
 * and black marks one that differs.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "core/db/dataset.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "patients/tfpacientescheck.h"
#include "testenv.h"

namespace {

// Expected colour of a candidate field equal to the new patient's, case included; a field empty on
// both sides also counts as equal.
const QColor kVerde(0, 128, 0);
// Expected colour of a candidate field that differs from the new patient's, even when only the
// letter case differs.
const QColor kNegro(Qt::black);

// Encodes a plain 40x50 image as JPEG in memory, so candidate 12 has a non-empty photo and the
// window must show it rather than the no-photo picture.
QByteArray Jpeg() {
  QImage img(40, 50, QImage::Format_RGB32);
  img.fill(Qt::blue);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPEG");
  return bytes;
}

// The candidates as the visit window selects them.
void OpenCandidates(db::DataSet& candidatos, const QString& email) {
  // Only rows whose desactivado and lopdno are null or 'N' pass. The order by historia puts
  // candidate 11 first, so the window opens on "1 / 2" with 11; row 13, with desactivado='S',
  // never appears.
  candidatos.Open(
      "select * from pacientes where email=? and (desactivado is null or desactivado='N') and "
      "(lopdno is null or lopdno='N') order by historia",
      {email});
}

// A patient being entered: an unsaved row of a patient dataset.
struct NewPatient {
  // The dataset names table PACIENTES with key HISTORIA. The query on historia 0 gives the field
  // layout without any of the inserted rows. Append then leaves one row in Insert state, which is
  // never posted, so the window compares against a patient that is not stored.
  db::DataSet ds{Tdm->Ibt, "PACIENTES", "HISTORIA"};
  NewPatient() {
    ds.Open("select * from pacientes where historia=?", {0});
    ds.Append();
    ds.FieldByName("NOMBRE").SetString("ANA");
    ds.FieldByName("APP1").SetString("RUIZ");
    ds.FieldByName("APP2").SetString("GIL");
    ds.FieldByName("FNACI").SetDate(QDate(1970, 3, 2));
    ds.FieldByName("DNI").SetString("123X");
    ds.FieldByName("EMAIL").SetString("ana@correo.es");
    ds.FieldByName("DIRECCION").SetString("MAYOR 1");
    ds.FieldByName("CP").SetString("28001");
    ds.FieldByName("POBLACION").SetString("MADRID");
    ds.FieldByName("MOVIL").SetString("600111222");
  }
};

// Writes three rows sharing the new patient's email; OpenCandidates keeps only 11 and 12.
void AddCandidates(TestApp& app) {
  // 11: the name in lower case, no birth date, another mobile.
  app.Exec("insert into pacientes (historia,nombre,app1,app2,fnaci,dni,email,direccion,cp,poblacion,movil) values "
           "(11,'ana','RUIZ','GIL','1899-12-30','123X','ana@correo.es','MAYOR 1','28001','MADRID','699')");
  // 12: the same as the new patient, with a photo.
  app.Exec("insert into pacientes (historia,nombre,app1,app2,fnaci,dni,email,direccion,cp,poblacion,movil,foto) "
           "values (12,'ANA','RUIZ','GIL','1970-03-02','123X','ana@correo.es','MAYOR 1','28001','MADRID',"
           "'600111222',?)",
           {Jpeg()});
  // Inactive: not a candidate.
  app.Exec("insert into pacientes (historia,nombre,app1,email,desactivado) values "
           "(13,'ANA','RUIZ','ana@correo.es','S')");
}

}  // namespace

// Walks both candidates with the window's own buttons and checks that colours and the photo are
// recomputed for each one.
TEST(TfPacientesCheck, TwoCandidatesAreComparedOneAfterTheOther) {
  TestApp app;
  AddCandidates(app);
  NewPatient nuevo;
  db::DataSet candidatos(Tdm->Ibt);
  OpenCandidates(candidatos, "ana@correo.es");
  TfPacientesCheck w(nuevo.ds, candidatos);
  EXPECT_EQ(w.windowTitle(), "Comprobación de pacientes nuevos");
  // Retorno starts at 0 and keeps it until a button sets it.
  EXPECT_EQ(w.Retorno, 0);
  w.show();
  EXPECT_FALSE(w.DBNavigator1->isHidden());
  EXPECT_FALSE(w.LbContador->isHidden());
  // The counter reads "current / total", counting from 1: the first of two candidates gives "1 /
  // 2".
  EXPECT_EQ(w.Contador(), "1 / 2");
  EXPECT_EQ(w.TextoActual("FNACI"), "02/03/1970");
  EXPECT_EQ(w.TextoActual("NOMBRE"), "ANA");

  EXPECT_EQ(w.TextoCandidato("HISTORIA"), "11");
  EXPECT_EQ(w.TextoCandidato("NOMBRE"), "ana");
  EXPECT_EQ(w.ColorCandidato("NOMBRE"), kNegro);  // differs only in case
  // Shown empty, and still black, because the new patient has a birth date.
  EXPECT_EQ(w.TextoCandidato("FNACI"), "");      // the zero date
  EXPECT_EQ(w.ColorCandidato("FNACI"), kNegro);
  EXPECT_EQ(w.ColorCandidato("MOVIL"), kNegro);
  for (const char* f : {"APP1", "APP2", "DNI", "EMAIL", "DIRECCION", "CP", "POBLACION"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(w.ColorCandidato(f), kVerde);
  }
  EXPECT_EQ(w.ColorCandidato("PROVINCIA"), kVerde);  // both empty
  EXPECT_TRUE(w.FotoVacia());
  ASSERT_TRUE(w.ImgFoto->pixmap().toImage().size() == w.ImgFoto->size());  // the no-photo picture
  // On the first candidate there is nothing before it, so the back button is disabled.
  EXPECT_FALSE(w.SbAnterior->isEnabled());

  w.SbSiguiente->click();
  EXPECT_EQ(w.Contador(), "2 / 2");
  EXPECT_EQ(w.TextoCandidato("HISTORIA"), "12");
  // Candidate 12 matches in every field listed here, including DIRECCION2, PROVINCIA and TELEFONO,
  // which are empty on both sides.
  for (const char* f : {"NOMBRE", "APP1", "APP2", "FNACI", "DNI", "EMAIL", "DIRECCION", "DIRECCION2", "CP",
                        "POBLACION", "PROVINCIA", "TELEFONO", "MOVIL"}) {
    SCOPED_TRACE(f);
    EXPECT_EQ(w.ColorCandidato(f), kVerde);
  }
  EXPECT_FALSE(w.FotoVacia());
  // On the last candidate the forward button is disabled.
  EXPECT_FALSE(w.SbSiguiente->isEnabled());

  // Going back recomputes the colours for 11, so its lower-case name turns black again.
  w.SbAnterior->click();
  EXPECT_EQ(w.Contador(), "1 / 2");
  EXPECT_EQ(w.ColorCandidato("NOMBRE"), kNegro);
}

// Moving 11 to another email leaves 12 as the only candidate; with a single row there is nothing
// to step through, so the navigator and the counter are hidden.
TEST(TfPacientesCheck, OneCandidateHidesTheNavigatorAndTheCounter) {
  TestApp app;
  AddCandidates(app);
  app.Exec("update pacientes set email='otro@correo.es' where historia=11");
  NewPatient nuevo;
  db::DataSet candidatos(Tdm->Ibt);
  OpenCandidates(candidatos, "ana@correo.es");
  TfPacientesCheck w(nuevo.ds, candidatos);
  w.show();
  EXPECT_TRUE(w.DBNavigator1->isHidden());
  EXPECT_TRUE(w.LbContador->isHidden());
  EXPECT_EQ(w.TextoCandidato("HISTORIA"), "12");
}

// Each case names a button through a pointer to member, says whether to step to the second
// candidate first, and gives the expected Retorno and dialog result. BbNueva returns -1,
// BbSeleccionar returns the historia of the candidate shown, and BbCancelar returns 0 and rejects.
TEST(TfPacientesCheck, TheButtonsReturnTheChoice) {
  struct Case {
    QPushButton* TfPacientesCheck::*boton;
    bool siguiente;
    int retorno;
    bool aceptado;
  } cases[] = {
      {&TfPacientesCheck::BbNueva, false, -1, true},
      {&TfPacientesCheck::BbSeleccionar, false, 11, true},
      {&TfPacientesCheck::BbSeleccionar, true, 12, true},
      {&TfPacientesCheck::BbCancelar, true, 0, false},
  };
  TestApp app;
  AddCandidates(app);
  NewPatient nuevo;
  db::DataSet candidatos(Tdm->Ibt);
  // Every case uses the same new-patient row and the same candidate dataset.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retorno);
    // Reopened on each pass so every window starts on candidate 11, whatever row the previous pass
    // left current.
    OpenCandidates(candidatos, "ana@correo.es");
    TfPacientesCheck w(nuevo.ds, candidatos);
    w.show();
    // Steps to candidate 12 before the button is clicked, so BbSeleccionar must return 12.
    if (c.siguiente) w.Siguiente();
    (w.*c.boton)->click();
    // Every one of the three buttons closes the window.
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Retorno, c.retorno);
    EXPECT_EQ(w.result(), c.aceptado ? QDialog::Accepted : QDialog::Rejected);
  }
  // Four windows worked on this row and none posted or cancelled it.
  EXPECT_EQ(nuevo.ds.State(), db::DsState::Insert);  // the caller's row is left alone
}
