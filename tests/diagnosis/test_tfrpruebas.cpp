// The visit window's "Pruebas" tab: the patient's tests with other visits marked, "Nuevo" by the
// kinds the practice uses, and a prick test entered, edited and deleted from it.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>
#include <QToolButton>

#include "core/msgbox.h"
#include "core/report/prepared.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "diagnosis/informeprueba.h"
#include "diagnosis/tfalerintroepicutaneas.h"
#include "diagnosis/tfalerintroprick.h"
#include "diagnosis/tfalerintrovacunas.h"
#include "diagnosis/tfpruebasintroesfuerzo.h"
#include "diagnosis/tfrpruebas.h"
#include "testenv.h"
#include "visit/tfvisitas.h"
#include "widgettools.h"

namespace {

// Patient 1 in visits 1 and 2 (the one shown); panel 100 "PRUEBA" with a heading, a basic and an
// optional test; vaccine 50; doctor 5.
class Pruebas : public ::testing::Test {
 protected:
  // The user number is an argument so that a subclass can open as another user; 5 is the doctor
  // DRA. LUNA added here. Panel 100 "PRUEBA" holds group 10 "PÓLENES", with GRAMÍNEAS of tipo 'B'
  // and OLIVO of tipo 'O'.
  explicit Pruebas(int usuario = 5) : app_(usuario) {
    app_.AddUser(5, "DRA. LUNA", "x");
    app_.AddOwner(1, 1);
    app_.AddOwner(1, 2);
    app_.Exec("update pacientes set appnom='RUIZ, ANA' where historia=1");
    // These tables are emptied, so every count in a test comes from its own rows.
    for (const char* t : {"aler_prick", "aler_prick_grupos", "aler_prick_pruebas", "aler_vacunas", "aler_resultados"})
      app_.Exec(QStringLiteral("delete from %1").arg(t));
    app_.Exec("insert into aler_prick (id,nombre) values (100,'PRUEBA')");
    app_.Exec("insert into aler_prick_grupos (id,idprick,orden,nombre) values (10,100,1,'PÓLENES')");
    app_.Exec("insert into aler_prick_pruebas (id,idgrupo,nombre,tipo,orden) values (1,10,'GRAMÍNEAS','B',1)");
    app_.Exec("insert into aler_prick_pruebas (id,idgrupo,nombre,tipo,orden) values (2,10,'OLIVO','O',2)");
    app_.Exec("insert into aler_vacunas (id,nombre,brazo_inicial,alternar_brazo) values (50,'POLENES 1','Derecho','S')");
    app_.Exec("delete from config2 where opcion='configPruebas'");
    // There is one configPruebas row for each "Nuevo" item offered. Tests below swap a value to
    // offer another kind.
    for (const char* k : {"miAlerPrick", "miEsfuerzo"})
      app_.Exec("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,'configPruebas',?)", {k});
    // New results get generator ids above the ids 1 to 5 that tests insert by hand.
    app_.Exec("set generator idaler_resultados to 5000");
  }
  // Every call builds a new VisitaAbierta whose callbacks return fixed numbers. Every window in a
  // test therefore works on visit 2 of patient 1 for doctor 5, as the stored "Prick/1/2/5/100"
  // shows.
  VisitaAbierta Visita() { return {nullptr, [] { return 2; }, [] { return 1; }, [] { return 5; }}; }
  // Reads the text of each column in a row; every cell must have an item.
  QStringList Fila(QTableWidget* g, int r) {
    QStringList l;
    for (int c = 0; c < g->columnCount(); ++c) l << g->item(r, c)->text();
    return l;
  }
  TestApp app_;
  MessageRecorder rec_;
};

class PruebasAdministrador : public Pruebas {
 protected:
  // User -1 is the number the grid shows as "Administrador".
  PruebasAdministrador() : Pruebas(-1) {}
};

}  // namespace

TEST_F(Pruebas, TheTabListsThePatientsTestsNewestFirstAndMarksOtherVisits) {
  // Values follow the insert's columns: id, patient, visit, date, doctor, change date, changer,
  // kind, vaccine, panel and composition. Row 5 belongs to patient 2.
  const char* filas[] = {
      "(1,1,1,'2024-03-01 09:30',-1,'1899-12-30',0,'Prick',0,100,null)",
      "(2,1,2,'2024-03-02 10:00',5,'2024-03-05 12:15',-1,'Vacuna',50,0,'Extracto 1/10')",
      "(3,1,2,'2024-03-03 11:00',77,'1899-12-30',0,'Esfuerzo',0,0,'Grave (>40%)')",
      "(4,1,1,'2024-03-04 11:00',5,'1899-12-30',0,'Vacuna',999,0,'')",
      "(5,2,2,'2024-03-04 11:00',5,'1899-12-30',0,'Esfuerzo',0,0,'de otro paciente')",
  };
  for (const char* f : filas)
    app_.Exec(QStringLiteral("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,"
                             "idvacuna,idprick,composicion) values ") +
              f);
  TfrPruebas t(Visita());
  t.Entra();
  QTableWidget* g = t.DBGridAler;
  // Patient 2's row is left out. The 4 remaining rows are ordered newest date first: ids 4, 3, 2,
  // 1.
  ASSERT_EQ(g->rowCount(), 4);
  // Vaccine 999 and doctor 77 do not exist and are reported as such, and user -1 shows
  // "Administrador". A change date of '1899-12-30' with changer 0 shows blank cells, while row 2's
  // change shows its date and changer.
  EXPECT_EQ(Fila(g, 0), QStringList({"1", "Vacuna no encontrada", "", "04/03/24 11:00", "DRA. LUNA", "", ""}));
  EXPECT_EQ(Fila(g, 1), QStringList({"2", "Esfuerzo", "Grave (>40%)", "03/03/24 11:00", "No encontrado", "", ""}));
  EXPECT_EQ(Fila(g, 2), QStringList({"2", "POLENES 1", "Extracto 1/10", "02/03/24 10:00", "DRA. LUNA", "05/03/24 12:15",
                                     "Administrador"}));
  EXPECT_EQ(Fila(g, 3), QStringList({"1", "PRUEBA", "", "01/03/24 09:30", "Administrador", "", ""}));
  // Visit 1 is another visit: its number white bold on black; visit 2's drawn as usual.
  EXPECT_EQ(g->item(0, TfrPruebas::cVisita)->background().color(), QColor(Qt::black));
  EXPECT_EQ(g->item(0, TfrPruebas::cVisita)->foreground().color(), QColor(Qt::white));
  EXPECT_TRUE(g->item(0, TfrPruebas::cVisita)->font().bold());
  EXPECT_EQ(g->item(1, TfrPruebas::cVisita)->background().style(), Qt::NoBrush);
  EXPECT_EQ(g->item(0, TfrPruebas::cTipo)->background().style(), Qt::NoBrush);
  // "Nuevo" offers the kinds in use, "Prick" with one item per panel.
  EXPECT_TRUE(t.miAlerPrick->isVisible());
  EXPECT_FALSE(t.miAlerEpicutaneas->isVisible());
  EXPECT_FALSE(t.miAlerVacunas->isVisible());
  EXPECT_TRUE(t.miEsfuerzo->isVisible());
  ASSERT_EQ(t.miAlerPrickMenu->actions().size(), 1);
  EXPECT_EQ(t.miAlerPrickMenu->actions()[0]->text(), "PRUEBA");
  EXPECT_EQ(t.miAlerPrickMenu->actions()[0]->data().toInt(), 100);
}

TEST_F(PruebasAdministrador, TheAdministratorCreatesNoTests) {
  TfrPruebas t(Visita());
  t.Entra();
  // The administrator triggers the panel and gets a refusal, and no result is written.
  t.miAlerPrickMenu->actions()[0]->trigger();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "El administrador no puede crear pruebas, sólo los médicos.");
  EXPECT_EQ(rec_.messages[0].title, "¡ Atención !");
  EXPECT_EQ(app_.Count("select count(*) from aler_resultados"), 0);
}

TEST_F(Pruebas, APrickTestIsEnteredEditedAndDeleted) {
  TfrPruebas t(Visita());
  t.Entra();
  // A panel deleted meanwhile.
  t.NuevoPrick(999);
  EXPECT_EQ(rec_.Texts(), QStringList{"No se ha encontrado la plantilla Prick con id=999"});
  rec_.messages.clear();

  QString titulo;
  QList<bool> ocultas;
  // WhenModal handles the next TfAlerIntroPrick shown modally. The lambda records what the dialog
  // shows and then saves from inside it.
  WhenModal<TfAlerIntroPrick>([&](TfAlerIntroPrick* w) {
    titulo = w->windowTitle();
    for (int r = 0; r < 3; ++r) ocultas << w->DBGrid1->isRowHidden(r);
    // OLIVO's row is hidden as optional and unread, yet the reading typed into it is kept.
    w->DBGrid1->item(2, TfAlerIntroPrick::cEritema)->setText("7");  // typed with optional tests shown
    w->BbGuardar->click();
  });
  t.miAlerPrickMenu->actions()[0]->trigger();
  EXPECT_EQ(titulo.toStdString(), "Nuevo Prick PRUEBA de RUIZ, ANA");
  EXPECT_EQ(ocultas, QList<bool>({false, false, true}));  // OLIVO, optional and empty
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
  ASSERT_EQ(t.DBGridAler->rowCount(), 1);
  EXPECT_EQ(TestApp::Text("select tipo||'/'||historia||'/'||idvisita||'/'||idusuario||'/'||idprick from aler_resultados"),
            "Prick/1/2/5/100");
  // Only the test with a reading gets a detail row: test 2 with eritema 7.
  EXPECT_EQ(TestApp::Text("select idprueba||'/'||eritema from aler_resultados_prick"), "2/7");

  // Edited: the optional test with its reading shows with the filter on; the change is stamped.
  WhenModal<TfAlerIntroPrick>([&](TfAlerIntroPrick* w) {
    titulo = w->windowTitle();
    ocultas.clear();
    for (int r = 0; r < 3; ++r) ocultas << w->DBGrid1->isRowHidden(r);
    // The optional filter is off, yet OLIVO shows because it already has a reading.
    EXPECT_FALSE(w->CbOpcionales->isChecked());
    w->DBGrid1->item(1, TfAlerIntroPrick::cPapula)->setText("4");
    w->BbGuardar->click();
  });
  t.SbAlerEdit->click();
  EXPECT_EQ(titulo.toStdString(), "Editar Prick PRUEBA de RUIZ, ANA");
  EXPECT_EQ(ocultas, QList<bool>({false, false, false}));
  // Both tests now have detail rows, and untyped columns read 0.
  EXPECT_EQ(TestApp::Text("select list(idprueba||'/'||papula||'/'||eritema, ' ') from aler_resultados_prick"), "1/4/0 2/0/7");
  EXPECT_EQ(TestApp::Text("select idusuario_upd from aler_resultados"), "5");
  // The changer stored as 5 shows in the grid by name.
  EXPECT_EQ(t.DBGridAler->item(0, TfrPruebas::cModificadoPor)->text(), "DRA. LUNA");

  // "Salir" writes nothing.
  WhenModal<TfAlerIntroPrick>([&](TfAlerIntroPrick* w) {
    w->DBGrid1->item(1, TfAlerIntroPrick::cPapula)->setText("9");
    w->BbSalir->click();
  });
  t.SbAlerEdit->click();
  // The papula stays 4 after Salir, not the 9 typed.
  EXPECT_EQ(app_.Count("select papula from aler_resultados_prick where idprueba=1"), 4);

  // Deleted: asked by its "Tipo", details first.
  rec_.Answer(mbYes);
  t.SbAlerBorrar->click();
  EXPECT_EQ(rec_.Texts(), QStringList{"¿ Seguro que quiere eliminar PRUEBA ?"});
  EXPECT_EQ(app_.Count("select count(*) from aler_resultados"), 0);
  EXPECT_EQ(app_.Count("select count(*) from aler_resultados_prick"), 0);
  EXPECT_EQ(t.DBGridAler->rowCount(), 0);
}

// The tab is the visit window's own, through the registry.
TEST_F(Pruebas, TheVisitWindowShowsTheTab) {
  TfVisitas w;
  // The tab index comes from the window class itself.
  const int p = TfVisitas::pgAler;
  EXPECT_EQ(w.Pc1->tabText(p), "Pruebas");
  EXPECT_TRUE(w.Pc1->isTabEnabled(p));
  EXPECT_NE(qobject_cast<TfrPruebas*>(w.Pc1->widget(p)), nullptr);
}

TEST(VacunaPropuesta, TheScheduleAndTheArmsGiveTheNextDose) {
  aler::Vacuna v;
  // The blank second label is skipped when doses are counted.
  v.dosis = {"0,1", "", "0,2", "0,4"};  // a blank label in between is not part of the schedule
  const struct {
    int introducidas;
    const char* dosis;
  } dosis[] = {{0, "0,1"}, {1, "0,2"}, {2, "0,4"}, {3, "0,4"}, {9, "0,4"}};
  for (const auto& c : dosis) EXPECT_EQ(aler::DosisPropuesta(v, c.introducidas), c.dosis) << c.introducidas;
  // A vaccine without dose labels proposes "".
  EXPECT_EQ(aler::DosisPropuesta(aler::Vacuna{}, 0), "");

  // Brazo starts as "x", so each case checks that it is overwritten, even when no arm can be
  // worked out.
  const struct {
    const char *inicial;
    bool alternar, hayDosis;
    const char *ultima, *propuesto;
    bool averiguado;
  } brazos[] = {
      {"Ninguno", true, true, "Derecho", "", true},
      {"Izquierdo", false, true, "Izquierdo", "Izquierdo", true},
      {"Derecho", true, false, "", "Derecho", true},
      {"Derecho", true, true, "derecho", "Izquierdo", true},
      {"Derecho", true, true, " Izq.", "Derecho", true},
      {"Derecho", true, true, "brazo izquierdo", "", false},
  };
  for (const auto& c : brazos) {
    SCOPED_TRACE(c.ultima);
    aler::Vacuna b;
    b.brazoInicial = c.inicial;
    b.alternar = c.alternar;
    QString brazo = "x";
    EXPECT_EQ(aler::BrazoPropuesto(b, c.hayDosis, c.ultima, &brazo), c.averiguado);
    EXPECT_EQ(brazo, c.propuesto);
  }
}

// A new course: the composition first, the header at once, "Nuevo" pressed with the proposals; a
// course left without doses stays.
TEST_F(Pruebas, AVaccineCourseIsKeptFromItsFirstMoment) {
  // Vaccine 50 gets two dose labels, and the configuration offers vaccines in place of the stress
  // test.
  app_.Exec("update aler_vacunas set dosis1='0,1', dosis2='0,2' where id=50");
  app_.Exec("update config2 set valorc='miAlerVacunas' where opcion='configPruebas' and valorc='miEsfuerzo'");
  TfrPruebas t(Visita());
  t.Entra();
  ASSERT_EQ(t.miAlerVacunasMenu->actions().size(), 1);
  EXPECT_TRUE(t.miAlerVacunas->isVisible());
  QString titulo, dosis, brazo, apunte;
  // The composition typed in the input box asked before the dialog opens.
  AnswerInputBox("Ácaros 100%");
  WhenModal<TfAlerIntroVacunas>([&](TfAlerIntroVacunas* w) {
    titulo = w->windowTitle();
    apunte = w->LbApunte->text();
    dosis = w->EdDosis->text();
    brazo = w->CbBrazo->currentText();
    EXPECT_TRUE(w->PnDatos->isVisible());
    // The first dose proposed is the first label on the vaccine's initial arm, "Derecho".
    w->BbGuardar->click();  // the first dose: 0,1 on the right arm
    w->Nuevo();
    // The next proposal is the second label and, with alternar_brazo 'S', the other arm.
    EXPECT_EQ(w->EdDosis->text(), "0,2");
    EXPECT_EQ(w->CbBrazo->currentText(), "Izquierdo");
    w->EdDosis->clear();
    w->BbGuardar->click();  // refused
    w->BbCancelar->click();
    w->BbSalir->click();
  });
  t.miAlerVacunasMenu->actions()[0]->trigger();
  EXPECT_EQ(titulo.toStdString(), "Nueva vacuna POLENES 1 de RUIZ, ANA");
  EXPECT_EQ(apunte, "Nuevo apunte");
  EXPECT_EQ(dosis, "0,1");
  EXPECT_EQ(brazo, "Derecho");
  EXPECT_EQ(rec_.Texts(), QStringList{"Introduzca la dosis"});
  // The course header is written when the course begins, with changer 0; the first dose is stored
  // under doctor 5.
  EXPECT_EQ(TestApp::Text("select tipo||'/'||idvacuna||'/'||composicion||'/'||idusuario_upd from aler_resultados"),
            "Vacuna/50/Ácaros 100%/0");
  EXPECT_EQ(TestApp::Text("select dosis||'/'||brazo||'/'||idusuario from aler_resultados_vacunas"), "0,1/Derecho/5");
  ASSERT_EQ(t.DBGridAler->rowCount(), 1);
  EXPECT_EQ(t.DBGridAler->item(0, TfrPruebas::cInfo)->text(), "Ácaros 100%");

  // Another course, left at once: its header stays, with no doses.
  AnswerInputBox("");
  WhenModal<TfAlerIntroVacunas>([&](TfAlerIntroVacunas* w) { w->BbSalir->click(); });
  t.miAlerVacunasMenu->actions()[0]->trigger();
  // The second header stays without doses, giving 2 results.
  EXPECT_EQ(app_.Count("select count(*) from aler_resultados"), 2);
  EXPECT_EQ(t.DBGridAler->rowCount(), 2);
  // Editing the first course stamps it when something changed.
  t.DBGridAler->setCurrentCell(1, 0);
  WhenModal<TfAlerIntroVacunas>([&](TfAlerIntroVacunas* w) {
    EXPECT_EQ(w->windowTitle().toStdString(), "Editar vacuna POLENES 1 de RUIZ, ANA");
    EXPECT_FALSE(w->PnDatos->isVisible());
    EXPECT_EQ(w->EdComposicion->text(), "Ácaros 100%");
    w->DBGrid1->setCurrentCell(0, 0);
    w->Editar();
    EXPECT_EQ(w->LbApunte->text(), "Editar apunte");
    // Changing FEV1 on the course's dose stamps the header with changer 5.
    w->EdFev1->setText("2,9");
    w->BbGuardar->click();
    w->BbSalir->click();
  });
  t.SbAlerEdit->click();
  EXPECT_EQ(TestApp::Text("select fev1 from aler_resultados_vacunas"), "2,9");
  EXPECT_EQ(TestApp::Text("select idusuario_upd from aler_resultados where composicion='Ácaros 100%'"), "5");
}

// A patch test whose only reading is for an optional allergen shows it again with the filter on; a
// stress test's result is its "+ info".
TEST_F(Pruebas, PatchAndStressTestsKeepWhatWasTyped) {
  app_.Exec("delete from aler_epicutaneas");
  // NIQUEL is basic and COBALTO optional. The configuration offers patch tests in place of prick.
  app_.Exec("insert into aler_epicutaneas (id,nombre,tipo,orden) values (1,'NIQUEL','B',1)");
  app_.Exec("insert into aler_epicutaneas (id,nombre,tipo,orden) values (2,'COBALTO','O',2)");
  app_.Exec("update config2 set valorc='miAlerEpicutaneas' where opcion='configPruebas' and valorc='miAlerPrick'");
  TfrPruebas t(Visita());
  t.Entra();
  EXPECT_TRUE(t.miAlerEpicutaneas->isVisible());
  QString titulo;
  QList<bool> ocultas;
  WhenModal<TfAlerIntroEpicutaneas>([&](TfAlerIntroEpicutaneas* w) {
    titulo = w->windowTitle();
    ocultas = {w->DBGrid1->isRowHidden(0), w->DBGrid1->isRowHidden(1)};
    // Ticking the optional box shows COBALTO, so its 48h reading can be typed.
    w->CbOpcionales->setChecked(true);
    w->DBGrid1->item(1, TfAlerIntroEpicutaneas::c48)->setText("++");
    w->BbGuardar->click();
  });
  t.miAlerEpicutaneas->trigger();
  EXPECT_EQ(titulo.toStdString(), "Nueva prueba epicutánea de RUIZ, ANA");
  EXPECT_EQ(ocultas, QList<bool>({false, true}));
  // Only COBALTO gets a detail row. Its 24h value is null, read as '' through coalesce, giving
  // "2//++".
  EXPECT_EQ(TestApp::Text("select idprueba||'/'||coalesce(h24,'')||'/'||h48 from aler_resultados_epicutaneas"), "2//++");
  ASSERT_EQ(t.DBGridAler->rowCount(), 1);
  EXPECT_EQ(t.DBGridAler->item(0, TfrPruebas::cTipo)->text(), "Epicutaneas");
  WhenModal<TfAlerIntroEpicutaneas>([&](TfAlerIntroEpicutaneas* w) {
    titulo = w->windowTitle();
    ocultas = {w->DBGrid1->isRowHidden(0), w->DBGrid1->isRowHidden(1)};
    w->BbSalir->click();
  });
  t.SbAlerEdit->click();
  EXPECT_EQ(titulo.toStdString(), "Editar prueba epicutánea de RUIZ, ANA");
  // On edit COBALTO shows with the filter off again, because it has a reading.
  EXPECT_EQ(ocultas, QList<bool>({false, false}));

  WhenModal<TfPruebasIntroEsfuerzo>([&](TfPruebasIntroEsfuerzo* w) {
    titulo = w->windowTitle();
    // Fields are looked up by their column names in pruebas_esfuerzo.
    w->Campos.at("EDAD")->setText("34");
    w->Campos.at("BASAL_FEV1")->setText("3,2 l");
    w->Campos.at("FEV1_BAS_40")->setText("1,9");
    w->CbResultado->setCurrentText("Grave (>40%)");
    w->BbGuardar->click();
  });
  t.miEsfuerzo->trigger();
  EXPECT_EQ(titulo.toStdString(), "Nueva prueba de esfuerzo de RUIZ, ANA");
  // Values are stored as the text typed, "3,2 l" included.
  EXPECT_EQ(TestApp::Text("select edad||'/'||basal_fev1||'/'||fev1_bas_40||'/'||resultado||'/'||idusuario from pruebas_esfuerzo"),
            "34/3,2 l/1,9/Grave (>40%)/5");
  ASSERT_EQ(t.DBGridAler->rowCount(), 2);
  // The newer stress test is first, and its info column shows the result.
  EXPECT_EQ(t.DBGridAler->item(0, TfrPruebas::cInfo)->text(), "Grave (>40%)");
  QString fev1;
  WhenModal<TfPruebasIntroEsfuerzo>([&](TfPruebasIntroEsfuerzo* w) {
    fev1 = w->Campos.at("BASAL_FEV1")->text();
    w->CbResultado->setCurrentText("Leve (15-20%)");
    w->BbGuardar->click();
  });
  t.SbAlerEdit->click();
  EXPECT_EQ(fev1, "3,2 l");
  // The result is copied into the header's composicion, and the header is stamped with changer 5.
  EXPECT_EQ(TestApp::Text("select composicion||'/'||idusuario_upd from aler_resultados where tipo='Esfuerzo'"), "Leve (15-20%)/5");
  // Deleting takes the row with it.
  rec_.Answer(mbYes);
  // The stress test's detail row in pruebas_esfuerzo is deleted with it.
  t.SbAlerBorrar->click();
  EXPECT_EQ(app_.Count("select count(*) from pruebas_esfuerzo"), 0);
}

namespace {
// Every text line the prepared report draws, page after page.
QStringList TextosInforme(const TklReport& r) {
  // Collects the text of each TextItem on each page in order, skipping the other kinds of item.
  QStringList out;
  for (const auto& page : r.Prepared().pages)
    for (const auto& item : page.items)
      if (const auto* t = std::get_if<report::TextItem>(&item)) out << t->layout->text();
  return out;
}
}  // namespace

// The four reports: the practice's header with the patient and the test's name, the rows as the
// window lists them, the doctor with the footnote; a test whose doctor is gone prints nothing.
TEST_F(Pruebas, EachKindPrintsItsReport) {
  // Sex 'M' prints as "Mujer". The doctor gets a colegiado number and a footnote of their own.
  app_.Exec("update pacientes set sexo='M', fnaci='1990-05-10' where historia=1");
  app_.Exec("update medicos set colegiado='282812345', lopdsw='S', lopdtxt='Coletilla propia' where id=5");
  app_.Exec("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,idvacuna,idprick,"
            "composicion) values (1,1,2,'2024-03-01 09:30',5,'1899-12-30',0,'Prick',0,100,null)");
  app_.Exec("insert into aler_resultados_prick (idresultado,idprueba,papula,eritema,cruces) values (1,1,4,0,'++')");
  app_.Exec("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,idvacuna,idprick,"
            "composicion) values (2,1,2,'2024-03-01 09:30',5,'1899-12-30',0,'Vacuna',50,0,'Extracto 1/10')");
  app_.Exec("insert into aler_resultados_vacunas (id,idresultado,idusuario,fecha,dosis,brazo,obs,obsinternas) "
            "values (1,2,5,'2024-03-01 09:40','0,1','Derecho','Sin incidencias','NO IMPRIMIR')");
  app_.Exec("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,idvacuna,idprick,"
            "composicion) values (3,1,2,'2024-03-01 09:30',5,'1899-12-30',0,'Epicutaneas',0,0,null)");
  app_.Exec("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,idvacuna,idprick,"
            "composicion) values (4,1,2,'2024-03-02 09:30',5,'1899-12-30',0,'Esfuerzo',0,0,'Grave (>40%)')");
  app_.Exec("insert into pruebas_esfuerzo (id,idresultado,idusuario,edad,basal_fev1,resultado) values (1,4,5,34,'3,2','Grave (>40%)')");
  app_.Exec("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,idvacuna,idprick,"
            "composicion) values (5,1,2,'2024-03-02 09:30',77,'1899-12-30',0,'Esfuerzo',0,0,'')");
  // One Tdmaler serves all cases, so the footnote check runs after each report.
  Tdmaler dm;
  const struct {
    int id;
    QStringList contiene;
  } casos[] = {
      {1, {"Prick PRUEBA", "PÓLENES", "GRAMÍNEAS", "4", "++", "Papula (mm)", "Eritema (mm)", "Cruces", "CAP"}},
      {2, {"POLENES 1", "Extracto 1/10", "0,1", "01/03/24 09:40", "Derecho", "Sin incidencias", "Dosis", "Brazo"}},
      {3, {"Pruebas epicutáneas", "Claves para interpretar los resultados:", "+: eritema", "++++: eritema, ampolla necrosis",
           "24h", "96h"}},
      {4, {"Prueba de esfuerzo", "Edad : 34", "3,2", "Grave (>40%)", "40% FEV1 basal : ", "Post esfuerzo"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    TklReport informe;
    QString error;
    ASSERT_TRUE(PreparaInformePrueba(dm, c.id, informe, &error)) << error.toStdString();
    const QStringList textos = TextosInforme(informe);
    // A text may match a whole line or part of one; "Pag. 1/1" means each report fits one page.
    for (const QString& t : QStringList{"Historia nº 1", "Paciente : RUIZ, ANA", "Sexo : Mujer", "Colegiado nº 282812345",
                                        "DRA. LUNA", "Pag. 1/1"} + c.contiene)
      EXPECT_TRUE(textos.contains(t) || textos.filter(t).size() > 0) << t.toStdString() << " in " << textos.join('|').toStdString();
    // The dose's internal note is never printed, and panel tests appear only in the prick report.
    EXPECT_TRUE(textos.filter("NO IMPRIMIR").isEmpty());
    EXPECT_TRUE(textos.filter("GRAMÍNEAS").isEmpty() || c.id == 1);
    EXPECT_EQ(dm.Coletilla.Text(0, "TEXTO"), "Coletilla propia");  // the doctor's own footnote
  }
  // The optional test without a reading is not printed, as the window hides it.
  TklReport prick;
  ASSERT_TRUE(PreparaInformePrueba(dm, 1, prick, nullptr));
  // OLIVO has no reading, so it is not printed.
  EXPECT_TRUE(TextosInforme(prick).filter("OLIVO").isEmpty());
  // The doctor gone.
  TklReport huerfano;
  QString error;
  // Result 5 belongs to doctor 77, who does not exist, so preparing fails with this error text.
  EXPECT_FALSE(PreparaInformePrueba(dm, 5, huerfano, &error));
  EXPECT_EQ(error, "El médico de esta prueba no existe.");
}
