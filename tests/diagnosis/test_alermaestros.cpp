// The allergy-test masters: prick panels with their groups and tests, patch-test allergens and
// vaccines, and the prick results written against a panel. Fixtures are written by the tests.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>

#include "core/msgbox.h"
#include "diagnosis/tdmaler.h"
#include "diagnosis/tfalerepicutaneas.h"
#include "diagnosis/tfalerintroprick.h"
#include "diagnosis/tfalerepicutaneas2.h"
#include "diagnosis/tfalerprick.h"
#include "diagnosis/tfalerprick2.h"
#include "diagnosis/tfalerprickmaestro.h"
#include "diagnosis/tfalerprickplantilla.h"
#include "diagnosis/tfalervacunas.h"
#include "diagnosis/tfalervacunas2.h"
#include "diagnosis/tfdiagcodmant.h"
#include "core/visitregistry.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Panel 100 "PRUEBA" with groups 10 "PÓLENES" (tests 1 GRAMÍNEAS, 2 OLIVO optional) and 11 "ÁCAROS"
// (test 3 D. PTERONYSSINUS), both still at ORDEN 0 and 0; vaccine 50 "POLENES 1" and 51 "ACAROS".
void Maestros(TestApp& app) {
  for (const char* t : {"aler_prick", "aler_prick_grupos", "aler_prick_pruebas", "aler_vacunas"})  // the seeded ones
    app.Exec(QStringLiteral("delete from %1").arg(t));
  app.Exec("insert into aler_prick (id,nombre) values (100,'PRUEBA')");
  app.Exec("insert into aler_prick_grupos (id,idprick,orden,nombre) values (10,100,1,'PÓLENES')");
  app.Exec("insert into aler_prick_grupos (id,idprick,orden,nombre) values (11,100,2,'ÁCAROS')");
  app.Exec("insert into aler_prick_pruebas (id,idgrupo,nombre,tipo,orden) values (1,10,'GRAMÍNEAS','B',1)");
  app.Exec("insert into aler_prick_pruebas (id,idgrupo,nombre,tipo,orden) values (2,10,'OLIVO','O',2)");
  app.Exec("insert into aler_prick_pruebas (id,idgrupo,nombre,tipo,orden) values (3,11,'D. PTERONYSSINUS','B',1)");
  app.Exec("insert into aler_vacunas (id,nombre,brazo_inicial,alternar_brazo,dosis1) values (50,'POLENES 1','Derecho','S','0,1')");
  app.Exec("insert into aler_vacunas (id,nombre,brazo_inicial,alternar_brazo) values (51,'ACAROS','Ninguno','N')");
  for (const char* g : {"IDALER_PRICK", "IDALER_PRICK_GRUPOS", "IDALER_PRICK_PRUEBAS", "IDALER_VACUNAS", "IDALER_RESULTADOS",
                        "IDALER_EPICUTANEAS"})
    app.Exec(QStringLiteral("set generator %1 to 5000").arg(g));
}

QStringList Textos(QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

void EligeFila(QTableWidget* t, const QString& texto) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0)->text() == texto) return t->setCurrentCell(r, 0);
  ADD_FAILURE() << "no row " << texto.toStdString();
}

class Alergia : public ::testing::Test {
 protected:
  Alergia() { Maestros(app_); }
  TestApp app_;
  MessageRecorder rec_;
  Tdmaler dm_;
};

}  // namespace

TEST_F(Alergia, AVaccineThatResultsUseIsNotDeleted) {
  app_.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd,tipo,idvacuna,idprick) "
            "values (1,1,1,5,0,'Vacuna',50,0)");
  TfAlerVacunas w;
  EXPECT_EQ(w.windowTitle(), "Vacunas");
  ASSERT_EQ(w.DBGrid1->rowCount(), 2);
  EXPECT_EQ(w.DBGrid1->item(1, 1)->text(), "Derecho");
  EXPECT_EQ(w.DBGrid1->item(1, 2)->text(), "S");
  EligeFila(w.DBGrid1, "POLENES 1");
  w.BbEliminar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Esta vacuna no se puede eliminar porque hay 1 resultados introducidos.");
  EXPECT_EQ(rec_.messages[0].title, "¡ Atención !");
  // Without results: asked, No keeps it, Yes deletes it.
  EligeFila(w.DBGrid1, "ACAROS");
  rec_.messages.clear();
  rec_.Answer(mbNo);
  w.BbEliminar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "¿ Seguro que quiere eliminar la vacuna ACAROS ?");
  EXPECT_EQ(rec_.messages[0].title, "¿ ?");
  EXPECT_EQ(app_.Count("select count(*) from aler_vacunas"), 2);
  rec_.Answer(mbYes);
  w.BbEliminar->click();
  EXPECT_EQ(app_.Count("select count(*) from aler_vacunas"), 1);
  EXPECT_EQ(w.DBGrid1->rowCount(), 1);
}

TEST_F(Alergia, ANewVaccineNeedsANameAndKeepsArmAlternationAndDoses) {
  TfAlerVacunas w;
  QString titulo;
  WhenModal<TfAlerVacunas2>([&](TfAlerVacunas2* d) {
    titulo = d->windowTitle();
    d->BbGuardar->click();  // no name
    d->EdNombre->setText("  GATO  ");
    d->CbBrazo->setCurrentText("Izquierdo");
    d->CbAlternar->setChecked(true);
    d->EdDosis[0]->setText("0,2");
    d->EdDosis[2]->setText("0,5");
    d->BbGuardar->click();
  });
  w.BbNuevo->click();
  EXPECT_EQ(titulo, "Nueva vacuna");
  EXPECT_EQ(rec_.Texts(), QStringList{"Introduzca el nombre de la vacuna"});
  EXPECT_EQ(TestApp::Text("select nombre||'|'||brazo_inicial||'|'||alternar_brazo||'|'||dosis1||'|'||coalesce(dosis2,'')||'|'||"
                          "dosis3 from aler_vacunas where id=5001"),
            "GATO|Izquierdo|S|0,2||0,5");
  EXPECT_EQ(w.DBGrid1->item(w.DBGrid1->currentRow(), 0)->text(), "GATO");  // positioned on it
}

TEST_F(Alergia, GroupsAndTestsKeepTheirOrder) {
  TfAlerPrick w(dm_);
  w.idPlantillaPrick = 100;
  w.nombrePlantilla = "PRUEBA";
  w.CargaGrupos();
  EXPECT_EQ(Textos(w.LbGrupos), QStringList({"PÓLENES", "ÁCAROS"}));
  EXPECT_EQ(Textos(w.LbPruebas), QStringList({"GRAMÍNEAS", "OLIVO (opcional)"}));
  EXPECT_EQ(w.GbPruebas->title(), "Pruebas de PÓLENES");
  // A new group comes first until it is moved, and is selected.
  AnswerInputBox("hongos");
  w.BbGrupoNuevo->click();
  EXPECT_EQ(Textos(w.LbGrupos), QStringList({"HONGOS", "PÓLENES", "ÁCAROS"}));
  EXPECT_EQ(w.LbGrupos->currentItem()->text(), "HONGOS");
  EXPECT_EQ(TestApp::Text("select orden from aler_prick_grupos where nombre='HONGOS'"), "0");
  // Down one place: every group from the old position on gets its position + 1.
  w.BbGrupoBajar->click();
  EXPECT_EQ(Textos(w.LbGrupos), QStringList({"PÓLENES", "HONGOS", "ÁCAROS"}));
  EXPECT_EQ(TestApp::Text("select list(nombre||'='||orden, ' ') from (select nombre,orden from aler_prick_grupos "
                          "where idprick=100 order by orden)"),
            "PÓLENES=1 HONGOS=2 ÁCAROS=3");
  w.LbGrupos->setCurrentRow(2);
  w.BbGrupoBajar->click();  // the last one stays
  EXPECT_EQ(w.LbGrupos->currentRow(), 2);
  // Tests: up one place.
  w.LbGrupos->setCurrentRow(0);
  w.LbPruebas->setCurrentRow(1);
  w.BbPruebaSubir->click();
  EXPECT_EQ(Textos(w.LbPruebas), QStringList({"OLIVO (opcional)", "GRAMÍNEAS"}));
  EXPECT_EQ(TestApp::Text("select list(id||'='||orden, ' ') from (select id,orden from aler_prick_pruebas where idgrupo=10 "
                          "order by id)"),
            "1=2 2=1");
}

// A new test saved into another group than the one shown takes that group's next place, and a test
// moved to another group leaves the list shown.
TEST_F(Alergia, ATestTakesItsPlaceInTheGroupItIsSavedInto) {
  TfAlerPrick w(dm_);
  w.idPlantillaPrick = 100;
  w.CargaGrupos();  // PÓLENES shown, with two tests
  WhenModal<TfAlerPrick2>([&](TfAlerPrick2* d) {
    EXPECT_EQ(d->CbGrupo->currentText(), "PÓLENES");
    EXPECT_EQ(d->CbTipo->currentText(), "Básico");
    d->BbGuardar->click();  // no name
    d->EdNombre->setText("DERMATOPHAGOIDES FARINAE");
    d->CbGrupo->setCurrentText("ÁCAROS");
    d->BbGuardar->click();
  });
  w.BbPruebaNuevo->click();
  EXPECT_EQ(rec_.Texts(), QStringList{"Introduzca el nombre de la prueba"});
  EXPECT_EQ(TestApp::Text("select idgrupo||'/'||orden||'/'||tipo from aler_prick_pruebas where nombre='DERMATOPHAGOIDES FARINAE'"),
            "11/2/B");
  // OLIVO moves to ÁCAROS: gone from PÓLENES, last in ÁCAROS.
  w.LbPruebas->setCurrentRow(1);
  WhenModal<TfAlerPrick2>([&](TfAlerPrick2* d) {
    EXPECT_EQ(d->windowTitle(), "Editar prueba");
    EXPECT_EQ(d->CbTipo->currentText(), "Opcional");
    d->CbGrupo->setCurrentText("ÁCAROS");
    d->BbGuardar->click();
  });
  w.BbPruebaEditar->click();
  EXPECT_EQ(Textos(w.LbPruebas), QStringList{"GRAMÍNEAS"});
  EXPECT_EQ(TestApp::Text("select idgrupo||'/'||orden from aler_prick_pruebas where id=2"), "11/3");
  // Without groups no test can be made.
  TfAlerPrick vacia(dm_);
  vacia.idPlantillaPrick = 999;
  vacia.CargaGrupos();
  rec_.messages.clear();
  vacia.BbPruebaNuevo->click();
  EXPECT_EQ(rec_.Texts(), QStringList{"Antes de crear pruebas debe crear los grupos."});
}

// The editors of a test read top-down: name, the prick test's group, kind; Tab goes the same way.
TEST_F(Alergia, TheTestEditorsTabFromTheNameDownToTheButtons) {
  const auto cadena = [](QWidget* desde) {
    QStringList out;
    for (QWidget* w = desde; out.size() < 8; w = w->nextInFocusChain()) {
      if (!out.isEmpty() && w == desde) break;
      if (w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) out << w->objectName();
    }
    return out;
  };
  TfAlerPrick2 prick(dm_, {0, "GRAMÍNEAS", false, 0, 10}, {{10, "PÓLENES"}, {11, "ÁCAROS"}});
  prick.show();
  EXPECT_EQ(cadena(prick.EdNombre).join(" "), "EdNombre CbGrupo CbTipo BbGuardar BbSalir");
  EXPECT_EQ(prick.CbGrupo->currentText(), "PÓLENES");
  TfAlerEpicutaneas2 epi(dm_, {0, "NÍQUEL", true});
  epi.show();
  EXPECT_EQ(cadena(epi.EdNombre).join(" "), "EdNombre CbTipo BbGuardar BbSalir");
  EXPECT_EQ(epi.CbTipo->currentText(), "Opcional");
}

TEST_F(Alergia, DeletesTakeWhatHangsFromThemOrAreRefusedWithTheCount) {
  app_.Exec("insert into aler_resultados (id,historia,idvisita,idusuario,idusuario_upd,tipo,idvacuna,idprick) "
            "values (1,1,1,5,0,'Prick',0,100)");
  app_.Exec("insert into aler_resultados_prick (idresultado,idprueba,papula) values (1,3,4)");
  const struct {
    std::function<aler::Resultado()> borra;
    const char* aviso;
  } rechazos[] = {
      {[&] { return dm_.BorraPrueba(3); }, "Esta prueba no se puede eliminar porque hay 1 resultados introducidos."},
      {[&] { return dm_.BorraGrupo(11); }, "Este grupo no se puede eliminar porque hay 1 resultados introducidos."},
      {[&] { return dm_.BorraPlantilla(100); }, "Esta plantilla prick no se puede eliminar porque hay 1 resultados introducidos."},
  };
  for (const auto& c : rechazos) {
    const aler::Resultado r = c.borra();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.aviso, QString::fromUtf8(c.aviso));
  }
  EXPECT_EQ(app_.Count("select count(*) from aler_prick_pruebas"), 3);
  // A group without results goes with its tests, after the question.
  TfAlerPrick w(dm_);
  w.idPlantillaPrick = 100;
  w.CargaGrupos();
  rec_.Answer(mbYes);
  w.BbGrupoEliminar->click();
  EXPECT_EQ(rec_.Texts(), QStringList{"¿ Seguro que quiere eliminar el grupo PÓLENES ?"});
  EXPECT_EQ(app_.Count("select count(*) from aler_prick_pruebas where idgrupo=10"), 0);
  EXPECT_EQ(Textos(w.LbGrupos), QStringList{"ÁCAROS"});
  // With the results gone, the panel goes whole.
  app_.Exec("delete from aler_resultados");
  EXPECT_TRUE(dm_.BorraPlantilla(100).ok);
  EXPECT_EQ(app_.Count("select count(*) from aler_prick_pruebas where id=3"), 0);
  EXPECT_EQ(app_.Count("select count(*) from aler_prick_grupos where idprick=100"), 0);
}

TEST_F(Alergia, ThePreviewShowsBasicTestsOrAll) {
  TfAlerPrickMaestro m;
  EligeFila(m.DBGrid1, "PRUEBA");
  QStringList titulos, textos;
  for (int vista : {0, 1}) {
    WhenModal<TfAlerPrick>([&](TfAlerPrick* w) {
      EXPECT_EQ(w->windowTitle(), "Editar plantilla Prick PRUEBA");
      w->CbVista->setCurrentIndex(vista);
      WhenModal<TfAlerPrickPlantilla>([&](TfAlerPrickPlantilla* p) {
        titulos << p->windowTitle();
        textos << p->Memo->toPlainText();
        p->accept();
      });
      w->BbVerPlantilla->click();
      w->accept();
    });
    m.BbEditarPlantilla->click();
  }
  EXPECT_EQ(titulos, QStringList({"Plantilla Prick PRUEBA Básico", "Plantilla Prick PRUEBA Opcional"}));
  EXPECT_EQ(textos, QStringList({"PÓLENES\n\nGRAMÍNEAS\n\nÁCAROS\n\nD. PTERONYSSINUS\n",
                                 "PÓLENES\n\nGRAMÍNEAS\nOLIVO (opcional)\n\nÁCAROS\n\nD. PTERONYSSINUS\n"}));
}

// Headings are never written; an optional test with a reading shows again with the filter on.
TEST_F(Alergia, PrickResultsSkipHeadingsAndKeepOptionalReadings) {
  std::vector<aler::FilaPrick> filas = dm_.CargaDatosPrick(100, 0);
  ASSERT_EQ(filas.size(), 5u);
  EXPECT_TRUE(filas[0].Titulo());
  EXPECT_FALSE(filas[2].Visible());  // OLIVO, optional and empty
  // Nothing typed: the header alone.
  const aler::Resultado vacio = dm_.GuardaPrick(0, 7, 70, 100, filas);
  ASSERT_TRUE(vacio.ok) << vacio.error.toStdString();
  EXPECT_EQ(TestApp::Text("select tipo||'/'||historia||'/'||idvisita||'/'||idprick||'/'||idvacuna||'/'||idusuario_upd||'/'||"
                          "extract(year from fecha_upd) from aler_resultados where id=?",
                          {vacio.id}),
            "Prick/7/70/100/0/0/1899");
  EXPECT_EQ(app_.Count("select count(*) from aler_resultados_prick"), 0);
  // Typed into both headings (they would collide on the key), OLIVO and ÁCAROS' test.
  filas[0].cruces = "++";
  filas[3].cruces = "+";
  filas[2].eritema = 6;
  filas[4].papula = 3;
  filas[4].cap = "2,1";
  const aler::Resultado r = dm_.GuardaPrick(vacio.id, 7, 70, 100, filas);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(TestApp::Text("select list(idprueba||':'||papula||'/'||eritema||'/'||cruces||'/'||cap, ' ') from "
                          "(select * from aler_resultados_prick order by idprueba)"),
            "2:0/6// 3:3/0//2,1");
  const std::vector<aler::FilaPrick> otra = dm_.CargaDatosPrick(100, vacio.id);
  EXPECT_TRUE(otra[2].Visible());
  EXPECT_EQ(otra[2].eritema, 6);
  EXPECT_EQ(otra[4].cap, "2,1");
}

TEST_F(Alergia, PatchAllergensTakeTheNextPlaceAndKeepTheirOrder) {
  app_.Exec("delete from aler_epicutaneas");
  app_.Exec("insert into aler_epicutaneas (id,nombre,tipo,orden) values (1,'NIQUEL','B',1)");
  app_.Exec("insert into aler_epicutaneas (id,nombre,tipo,orden) values (2,'COBALTO','O',2)");
  TfAlerEpicutaneas w;
  EXPECT_EQ(Textos(w.LbPruebas), QStringList({"NIQUEL", "COBALTO (opcional)"}));
  WhenModal<TfAlerEpicutaneas2>([&](TfAlerEpicutaneas2* d) {
    d->EdNombre->setText("CROMO");
    d->BbGuardar->click();
  });
  w.BbNuevo->click();
  EXPECT_EQ(Textos(w.LbPruebas), QStringList({"NIQUEL", "COBALTO (opcional)", "CROMO"}));
  EXPECT_EQ(w.LbPruebas->currentItem()->text(), "CROMO");
  w.BbSubir->click();
  EXPECT_EQ(TestApp::Text("select list(nombre, ' ') from (select nombre from aler_epicutaneas order by orden)"),
            "NIQUEL CROMO COBALTO");
  app_.Exec("insert into aler_resultados_epicutaneas (idresultado,idprueba,h24) values (1,1,'+')");
  w.LbPruebas->setCurrentRow(0);
  w.BbEliminar->click();
  EXPECT_EQ(rec_.Texts(), QStringList{"Esta prueba no se puede eliminar porque hay 1 resultados introducidos."});
}

// Another workstation holds the test's header: the save gives up after the time-out with the
// database's message, writes nothing, and goes through once the other lets go.
TEST_F(Alergia, APrickSaveDoesNotWaitForeverOnAnotherWorkstationsLock) {
  const std::vector<aler::FilaPrick> filas = dm_.CargaDatosPrick(100, 0);
  const aler::Resultado r = dm_.GuardaPrick(0, 7, 70, 100, filas);
  ASSERT_TRUE(r.ok);
  OtroPuesto otro;
  otro.Retiene(QStringLiteral("update aler_resultados set composicion='otro' where id=%1").arg(r.id));
  dm_.IbtAler.SetLockTimeout(1);
  QElapsedTimer reloj;
  reloj.start();
  const aler::Resultado bloqueado = dm_.GuardaPrick(r.id, 7, 70, 100, filas);
  EXPECT_LT(reloj.elapsed(), 8000);
  EXPECT_FALSE(bloqueado.ok);
  EXPECT_FALSE(bloqueado.error.isEmpty());
  EXPECT_EQ(TestApp::Text("select idusuario_upd from aler_resultados where id=?", {r.id}), "0");
  otro.Suelta();
  EXPECT_TRUE(dm_.GuardaPrick(r.id, 7, 70, 100, filas).ok);
}

// The vaccine list keeps its layout in the practice's "forms.ini", whoever closed it.
TEST_F(Alergia, TheVaccineListOpensAsItWasClosed) {
  {
    TfAlerVacunas w;
    w.resize(640, 430);
    w.accept();
  }
  EXPECT_TRUE(QFile::exists(app_.folder.File("forms.ini")));
  TfAlerVacunas otra;
  EXPECT_EQ(otra.size(), QSize(640, 430));
}

// The cursor of the prick list never rests on a test's name or on a heading, nor on a hidden row.
TEST_F(Alergia, ThePrickCursorPassesOverHeadings) {
  TfAlerIntroPrick w(dm_);
  w.idPrick = 100;
  w.CargaDatosPrick();  // PÓLENES, GRAMÍNEAS, (OLIVO hidden), ÁCAROS, D. PTERONYSSINUS
  const struct {
    int fila, col, filaQueda, colQueda;
  } pasos[] = {
      {0, 0, 1, TfAlerIntroPrick::cPapula},                            // the first heading: down
      {1, TfAlerIntroPrick::cCruces, 1, TfAlerIntroPrick::cCruces},    // a test stays
      {3, TfAlerIntroPrick::cCruces, 4, TfAlerIntroPrick::cCruces},    // down over ÁCAROS
      {3, TfAlerIntroPrick::cEritema, 1, TfAlerIntroPrick::cEritema},  // up over it and the hidden OLIVO
      {4, TfAlerIntroPrick::cPrueba, 4, TfAlerIntroPrick::cPapula},
  };
  for (const auto& p : pasos) {
    w.DBGrid1->setCurrentCell(p.fila, p.col);
    EXPECT_EQ(w.DBGrid1->currentRow(), p.filaQueda) << p.fila << "," << p.col;
    EXPECT_EQ(w.DBGrid1->currentColumn(), p.colQueda) << p.fila << "," << p.col;
  }
}

// The tab's module lives as long as the visit window: what another workstation saved meanwhile is
// read again, and saving over it does not fail on an old snapshot.
TEST_F(Alergia, ResultsAreReadAsAnotherWorkstationLeftThem) {
  std::vector<aler::FilaPrick> filas = dm_.CargaDatosPrick(100, 0);
  filas[1].papula = 3;
  const aler::Resultado r = dm_.GuardaPrick(0, 7, 70, 100, filas);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(dm_.CargaDatosPrick(100, r.id)[1].papula, 3);
  const aler::Resultado curso = dm_.NuevaVacuna(7, 70, 50, "A");
  ASSERT_TRUE(curso.ok);
  OtroPuesto otro;
  otro.Exec(QStringLiteral("update aler_resultados_prick set papula=9 where idresultado=%1").arg(r.id));
  otro.Exec(QStringLiteral("update aler_resultados set composicion='B' where id=%1").arg(curso.id));
  EXPECT_EQ(dm_.CargaDatosPrick(100, r.id)[1].papula, 9);
  EXPECT_TRUE(dm_.CambiaComposicion(curso.id, "C").ok);
  EXPECT_EQ(TestApp::Text("select composicion from aler_resultados where id=?", {curso.id}), "C");
}

// The visit's diagnoses tab opens this catalogue.
TEST_F(Alergia, TheVisitsDiagnosesTabOpensTheCatalogue) {
  const VisitHandler* h = VisitRegistry::Instance().Handler(kDiagnosticosMant);
  ASSERT_NE(h, nullptr);
  QString titulo;
  WhenModal<TfDiagcodMant>([&](TfDiagcodMant* w) {
    titulo = w->windowTitle();
    w->reject();
  });
  (*h)(VisitaAbierta{nullptr, [] { return 0; }, [] { return 0; }, [] { return 0; }});
  EXPECT_EQ(titulo, "Diagnósticos codificados");
}
