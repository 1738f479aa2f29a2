// The diagnoses tab of the visit window and the coded-diagnosis window,
// on a seeded database with a small CIE-10 catalogue inserted by the test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "catalogocie.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tkldbgrid.h"
#include "testenv.h"
#include "visit/ciedatos.h"
#include "visit/tfdiagcodnuevo.h"
#include "visit/tfrdiagnosticos.h"
#include "visit/tfvisitas.h"
#include "widgettools.h"

namespace {

// Drives the diagnoses tab of the visit window through its widgets and checks the catalogue tree,
// the list of coded diagnoses and the rows of ciepax. The fixture seeds two doctors, the user
// settings and the catalogue; Visitas adds patients and visits, Coded writes coded rows straight
// to the table, and Abre builds the window with a fixed clock so stored dates can be compared
// exactly. Rows must be inserted before Abre, because the window reads its visit and list when it
// opens. Modal dialogs are answered by callbacks queued with WhenModal before the action that
// opens them, and rec_ collects every message box shown.
const QDateTime kAhora(QDate(2024, 5, 10), QTime(10, 0));
// The full text of the refusal shown when a diagnosis is coded with no visit open; tests compare
// it whole, line break included.
const QString kSinVisita = QStringLiteral(
    "Antes de introducir diagnósticos debe introducir una visita.\nPara crear una visita clique el botón \"Nueva "
    "visita\" situado en la esquina inferior izquierda.");

// Chapters X and XIX; sections X.6 and XIX.7; codes in X.6 and XIX.7, one in section XIX.8 (no
// section row) and one in chapter XII (no chapter row). ESC1 is a personal code with a value 0-4.
void Catalogo(TestApp& app) {
  // Code rows carry id, type, code, chapter, section, description, folded description, a value
  // flag and the value range; the id is what the tree keeps as kRolDato, so J45.0 shows data 2,
  // and ESC1's flag "1" with 0 and 4 is what the dialog shows as "Valor (0 - 4)".
  EscribeCatalogoCie(
      app, {{1, "C", 10, "ENFERMEDADES DEL SISTEMA RESPIRATORIO"}, {2, "C", 19, "LESIONES TRAUMATICAS"}},
      {{11, "C", 10, 6, "ENFERMEDADES CRONICAS"}, {12, "C", 19, 7, "TRAUMATISMOS DE CADERA Y MUSLO"}},
      {
          {1, "C", "J45", 10, 6, "ASMA", "asma", "0", 0, 0},
          {2, "C", "J45.0", 10, 6, "ASMA PREDOMINANTEMENTE ALÉRGICA", "asma predominantemente alergica", "0", 0, 0},
          {3, "C", "S72", 19, 7, "FRACTURA DEL FÉMUR", "fractura del femur", "0", 0, 0},
          {4, "C", "S72.0", 19, 7, "FRACTURA DEL CUELLO DEL FÉMUR", "fractura del cuello del femur", "0", 0, 0},
          {5, "C", "S82", 19, 8, "FRACTURA DE LA PIERNA", "fractura de la pierna", "0", 0, 0},
          {6, "P", "ESC1", 10, 6, "ESCALA DE DISNEA", "escala de disnea", "1", 0, 4},
          {7, "C", "L20", 12, 1, "DERMATITIS ATÓPICA", "dermatitis atopica", "0", 0, 0},
      });
}

// Each item of the tree as "depth|state|data|text", in order.
QStringList Arbol(QTreeWidget* tv) {
  QStringList out;
  // The iterator walks depth-first in display order, so the list reads in the same order as the
  // tree on screen.
  for (QTreeWidgetItemIterator it(tv); *it; ++it) {
    int depth = 0;
    // Depth is counted by walking up the parents, so a top-level chapter gives 0, a section 1 and
    // a code 2.
    for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
    // The text is not trimmed, so the leading blanks that indent codes and subcodes are part of
    // what the tests compare.
    out << QStringLiteral("%1|%2|%3|%4")
               .arg(depth)
               .arg((*it)->data(0, TfrDiagnosticos::kRolEstado).toInt())
               .arg((*it)->data(0, TfrDiagnosticos::kRolDato).toInt())
               .arg((*it)->text(0));
  }
  return out;
}

QTreeWidgetItem* Item(QTreeWidget* tv, const QString& start) {
  for (QTreeWidgetItemIterator it(tv); *it; ++it)
    if ((*it)->text(0).trimmed().startsWith(start)) return *it;
  // Null when no item matches; callers pass the result straight on, so a wrong prefix shows up as
  // a null item.
  return nullptr;
}

// Doctor 5 (the user) and 6; patient 1 with visits 7 and 8; patient 2 with visit 9. The window
// opens on visit 9, then the test moves to the visit it needs.
class Diagnosticos : public ::testing::Test {
 protected:
  // TestApp is built for user 5, which is doctor 5 inserted below with every permission flag set.
  Diagnosticos() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (6,'DR. SOL','M','S','SSSSSSSSSS')");
    // The user is a doctor named as doctor 5, which is why rows stored by the window show "DRA.
    // LUNA" as their user name.
    klConfig->Usuario.MedicoSw = true;
    klConfig->Usuario.Nombre = "DRA. LUNA";
    klConfig->Lopd.Avisar = false;
    Catalogo(app_);
  }
  void Visitas() {
    for (int h : {1, 2})
      app_.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro,lopd) values (?,'ANA','RUIZ','RUIZ, ANA','N',1,'S')",
                {h});
    // Dates are kAhora.addDays(id - 10): visit 7 falls three days before kAhora, visit 8 two days,
    // visit 9 one day.
    for (auto [id, h] : {std::pair(7, 1), std::pair(8, 1), std::pair(9, 2)})
      app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (?,?,?,5,'N',1,0)",
                {id, h, kAhora.addDays(id - 10)});
  }
  void Coded(int id, int visita, int historia, const char* codigo, int usuario = 5) {
    // Rows go straight into ciepax, bypassing the window, with NUM 0 and the fixed date; a usuario
    // with no doctor row gives a user name the list cannot resolve.
    app_.Exec("insert into ciepax (id,historia,idvis,fecha,usuario,coddiag,num) values (?,?,?,?,?,?,0)",
              {id, historia, visita, kAhora, usuario, codigo});
  }
  // Opens the window on the diagnoses tab, on visit `visita` (0: the window's own).
  void Abre(int visita = 0) {
    // A new window on every call, so a reopened window reads the settings stored by the one before
    // it.
    w_ = std::make_unique<TfVisitas>();
    // The clock is fixed before anything is saved, so every stored FECHA equals kAhora.
    w_->dm->SetReloj([] { return kAhora; });
    w_->show();
    QApplication::processEvents();
    if (visita) {
      // ASSERT_TRUE in a void function only returns from Abre, leaving d_ unset for the test that
      // called it.
      ASSERT_TRUE(w_->dm->AbreVisita(visita));
      w_->CargaVisita();
    }
    // The tab is chosen after the visit is loaded, so the list is loaded for the visit asked for.
    w_->Pc1->setCurrentIndex(TfVisitas::pgCie);
    QApplication::processEvents();
    // Messages raised while the window opened are dropped, so each test counts only those its own
    // actions cause.
    rec_.messages.clear();
    d_ = w_->Diagnosticos;
  }
  void Busca(const QString& texto) {
    d_->EdCieBuscar->setText(texto);
    // Return in the search box is what runs the search; setting the text alone does not.
    QTest::keyClick(d_->EdCieBuscar, Qt::Key_Return);
  }
  int Filas() { return app_.Count("select count(*) from ciepax"); }
  // Reads the window's dataset, not the table, so it shows what the tab lists, in the dataset's
  // order, which the tests expect with the highest id first.
  QStringList Lista() {  // IDVIS:CODDIAG of the list, in order
    QStringList out;
    db::DataSet& ds = w_->dm->IbdCiepax;
    for (int r = 0; r < ds.RecordCount(); ++r)
      out << ds.RowValue(r, ds.FieldIndex("IDVIS")).toString() + ":" + ds.RowValue(r, ds.FieldIndex("CODDIAG")).toString();
    return out;
  }

  TestApp app_;
  // Records every message box with its text and title and hands back the answer queued with
  // Answer.
  MessageRecorder rec_;
  std::unique_ptr<TfVisitas> w_;
  // Points into w_ and is not owned; it is only valid while w_ lives.
  TfrDiagnosticos* d_ = nullptr;
};

}  // namespace

TEST_F(Diagnosticos, TheTabIsEnabledAndTheWholeCatalogueLoadsAsChaptersSectionsAndCodes) {
  Visitas();
  Abre();
  EXPECT_TRUE(w_->Pc1->isTabEnabled(TfVisitas::pgCie));
  EXPECT_EQ(w_->Pc1->widget(TfVisitas::pgCie)->objectName(), "TsCie");
  EXPECT_TRUE(w_->Pc1->tabToolTip(TfVisitas::pgCie).isEmpty());
  EXPECT_FALSE(w_->BbGuardar->isEnabled());
  EXPECT_FALSE(w_->BbBorrar->isEnabled());
  EXPECT_TRUE(w_->BbAnterior->isEnabled());
  // The tree stays empty until a load or a search fills it.
  EXPECT_EQ(d_->TvCie->topLevelItemCount(), 0);  // empty until loaded

  // A full load puts 0 as the data of chapters and sections; personal codes come before the other
  // codes of their section, and subcodes get two more leading blanks than their code.
  d_->acCieCargar->trigger();
  // Codes of a section without its row, and of a chapter without its row, are left out.
  EXPECT_EQ(Arbol(d_->TvCie), QStringList({
                                  "0|1|0|X ENFERMEDADES DEL SISTEMA RESPIRATORIO",
                                  "1|2|0|6. ENFERMEDADES CRONICAS",
                                  "2|7|6|    ESC1   ESCALA DE DISNEA",
                                  "2|3|1|  J45   ASMA",
                                  "2|3|2|    J45.0   ASMA PREDOMINANTEMENTE ALÉRGICA",
                                  "0|1|0|XIX LESIONES TRAUMATICAS",
                                  "1|2|0|7. TRAUMATISMOS DE CADERA Y MUSLO",
                                  "2|3|3|  S72   FRACTURA DEL FÉMUR",
                                  "2|3|4|    S72.0   FRACTURA DEL CUELLO DEL FÉMUR",
                              }));
  QTreeWidgetItem* cap = d_->TvCie->topLevelItem(0);
  EXPECT_TRUE(cap->font(0).underline());
  EXPECT_EQ(cap->foreground(0).color(), QColor(0, 128, 0));
  EXPECT_EQ(cap->child(0)->foreground(0).color(), QColor(0, 0, 255));
  // The status bar and the progress bar are hidden again once the load has finished.
  EXPECT_FALSE(d_->SbCie->isVisible());
  EXPECT_FALSE(d_->PbCie->isVisible());
  EXPECT_TRUE(d_->acCieCargar->isEnabled());

  // Capitulos / Secciones / Diagnósticos.
  d_->SbSecciones->click();
  EXPECT_TRUE(cap->isExpanded());
  EXPECT_FALSE(cap->child(0)->isExpanded());
  d_->SbDiagnosticos->click();
  EXPECT_TRUE(cap->child(0)->isExpanded());
  d_->SbCapitulos->click();
  EXPECT_FALSE(cap->isExpanded());

  // Icons follow the box; the box is stored per user when the window closes.
  EXPECT_TRUE(cap->icon(0).isNull());
  d_->CbCieIconos->setChecked(true);
  EXPECT_FALSE(cap->icon(0).pixmap(16, 16).isNull());
  EXPECT_FALSE(Item(d_->TvCie, "ESC1")->icon(0).pixmap(16, 16).isNull());
  d_->CbCieIconos->setChecked(false);
  EXPECT_TRUE(cap->icon(0).isNull());
  d_->CbCieIconos->setChecked(true);
  // Closing the window is what writes the box to config2 for user 5, as "1" when it is checked.
  w_->close();
  EXPECT_EQ(TestApp::Text("select valori from config2 where usu=5 and opcion='VisitasCbCieIconos'"), "1");
  w_.reset();
  // The reopened window reads the stored value back, so the box starts checked.
  Abre();
  EXPECT_TRUE(d_->CbCieIconos->isChecked());
}

TEST_F(Diagnosticos, SearchByWordsAndByCode) {
  Visitas();
  Abre();
  const struct {
    const char* texto;
    QStringList codigos;
  } casos[] = {
      {"j45", {"J45", "J45.0"}},                 // the code in upper case
      {"fractura femur", {"S72", "S72.0"}},      // both words, not S82
      {"FRACTURA  fémur ", {"S72", "S72.0"}},    // accents folded, blanks collapsed
      {"fractura", {"S72", "S72.0", "S82"}},
      {"asma alergica", {"J45.0"}},
      {"s72 cuello", {"S72.0"}},                 // one word by code, one by description
      {"pierna femur", {}},
      {"%", {}},                                 // wildcards are taken literally
      {"s7_", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Each case runs on the tree the previous search left, so a case that finds nothing must also
    // clear the earlier results.
    Busca(QString::fromUtf8(c.texto));
    QStringList codigos;
    for (QTreeWidgetItemIterator it(d_->TvCie); *it; ++it)
      if ((*it)->data(0, TfrDiagnosticos::kRolEstado).toInt() >= cie::kCodigo)
        codigos << (*it)->text(0).trimmed().section(' ', 0, 0);
    EXPECT_EQ(codigos, c.codigos);
    EXPECT_EQ(d_->LbCieEstado->text(), QStringLiteral("Encontrados %1 diagnósticos.").arg(c.codigos.size()));
    EXPECT_TRUE(d_->SbCie->isVisible());
  }
  // An empty search leaves the tree as it is.
  Busca("   ");
  EXPECT_EQ(d_->LbCieEstado->text(), "Encontrados 0 diagnósticos.");
}

TEST_F(Diagnosticos, FoundCodesHangUnderTheirChapterAndSectionOrNoEncontrado) {
  Visitas();
  Abre();
  Busca("fractura");
  // After a search, chapter and section items carry their ids as data, XIX as 2 and section 7 as
  // 12; S82 of section 8, which has no row, hangs under a "NO encontrado" section with data 0.
  EXPECT_EQ(Arbol(d_->TvCie), QStringList({
                                  "0|1|2|XIX LESIONES TRAUMATICAS",
                                  "1|2|12|7. TRAUMATISMOS DE CADERA Y MUSLO",
                                  "2|3|3|  S72   FRACTURA DEL FÉMUR",
                                  "2|3|4|    S72.0   FRACTURA DEL CUELLO DEL FÉMUR",
                                  "1|2|0|8. NO encontrado",
                                  "2|3|5|  S82   FRACTURA DE LA PIERNA",
                              }));
  // The placeholder section is expanded like a real one, and the current item moves to the first
  // chapter.
  EXPECT_TRUE(d_->TvCie->topLevelItem(0)->child(1)->isExpanded());
  EXPECT_EQ(d_->TvCie->currentItem(), d_->TvCie->topLevelItem(0));
  Busca("dermatitis");
  // L20 belongs to chapter XII, which has no row either, so both its chapter and its section are
  // placeholders, the section keeping its number 1.
  EXPECT_EQ(Arbol(d_->TvCie), QStringList({"0|1|0|XII NO encontrado", "1|2|0|1. NO encontrado",
                                           "2|3|7|  L20   DERMATITIS ATÓPICA"}));
  // A personal code found by a search shows without the leading blanks.
  Busca("disnea");
  EXPECT_EQ(Arbol(d_->TvCie).last(), "2|7|6|ESC1   ESCALA DE DISNEA");
}

TEST_F(Diagnosticos, DoubleClickCodesACodeAndIgnoresChaptersAndSections) {
  Visitas();
  // A diagnosis on visit 7 of the same patient, so the list of visit 8 starts empty and Filas
  // starts at 1.
  Coded(1, 7, 1, "S72");
  Abre(8);
  EXPECT_TRUE(Lista().isEmpty());
  Busca("asma");
  // A double click on a chapter or a section stores nothing and shows no message.
  Q_EMIT d_->TvCie->itemDoubleClicked(d_->TvCie->topLevelItem(0), 0);
  Q_EMIT d_->TvCie->itemDoubleClicked(d_->TvCie->topLevelItem(0)->child(0), 0);
  EXPECT_EQ(Filas(), 1);
  EXPECT_TRUE(rec_.messages.empty());

  Q_EMIT d_->TvCie->itemDoubleClicked(Item(d_->TvCie, "J45.0"), 0);
  // The stored row takes the patient and visit shown, the user 5, NUM 0 because J45.0 has no
  // value, and the fixed clock as its date.
  EXPECT_EQ(TestApp::Text("select historia||'/'||idvis||'/'||usuario||'/'||coddiag||'/'||num||'/'||fecha from ciepax "
                          "where id<>1"),
            "1/8/5/J45.0/0/2024-05-10 10:00:00.0000");
  EXPECT_EQ(Lista(), QStringList({"8:J45.0"}));
  // After storing, the list is reloaded for visit 8, and its calculated fields resolve the
  // description from the catalogue and the user name from the doctors.
  EXPECT_EQ(d_->idCieCargados, 8);
  EXPECT_EQ(w_->dm->IbdCiepax.FieldByName("CALCDESDIA").AsString(), "ASMA PREDOMINANTEMENTE ALÉRGICA");
  EXPECT_EQ(w_->dm->IbdCiepax.FieldByName("CALCNOMUSU").AsString(), "DRA. LUNA");

  // A catalogue row deleted after the tree was built.
  app_.Exec("delete from ciedia where id=1");
  Q_EMIT d_->TvCie->itemDoubleClicked(Item(d_->TvCie, "J45 "), 0);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "ID de diagnóstico no encontrado");
  EXPECT_EQ(rec_.messages[0].title, "Error");
  EXPECT_EQ(Filas(), 2);
}

TEST_F(Diagnosticos, ACodeWithAValueAsksForItWithinItsRange) {
  Visitas();
  Abre(8);
  Busca("disnea");
  QString etiqueta, codigo;
  // The callback runs when the dialog opens; a value of 5 is above the maximum of 4, so the first
  // save is refused with a message and the dialog stays open for the second.
  WhenModal<TfDiagcodnuevo>([&](TfDiagcodnuevo* n) {
    codigo = n->EdCodigo->text();
    etiqueta = n->LbValor->text();
    n->EdValor->setText("5");
    n->BbGuardar->click();  // refused, stays open
    n->EdValor->setText("3");
    n->BbGuardar->click();
  });
  Q_EMIT d_->TvCie->itemDoubleClicked(Item(d_->TvCie, "ESC1"), 0);
  EXPECT_EQ(codigo, "ESC1");
  EXPECT_EQ(etiqueta, "Valor (0 - 4)");
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "El valor debe estar entre 0 y 4");
  EXPECT_EQ(TestApp::Text("select coddiag||'/'||num||'/'||idvis from ciepax"), "ESC1/3/8");
  EXPECT_EQ(Lista(), QStringList({"8:ESC1"}));

  // Editing shows the value and changes the row in place.
  // Leaving the value box out of the range says so at once.
  QString titulo, valor, nota;
  // Editing opens the same dialog on the current row, showing its value 3; editingFinished with 9
  // raises the range message before any save, and saving with 4 updates the row, so Filas stays 1.
  WhenModal<TfDiagcodnuevo>([&](TfDiagcodnuevo* n) {
    titulo = n->windowTitle();
    valor = n->EdValor->text();
    nota = n->findChild<QLabel*>("LbNota")->text();
    n->EdValor->setText("9");
    Q_EMIT n->EdValor->editingFinished();
    n->EdValor->setText("4");
    n->BbGuardar->click();
  });
  d_->SbCieEditar->click();
  EXPECT_EQ(titulo, "Editar diagnóstico");
  EXPECT_EQ(valor, "3");
  EXPECT_EQ(nota, "Si no sabe el código del diagnóstico vuelva a la pantalla anterior y utilice la opción de búsqueda. "
                  "Una vez encontrado el diagnóstico haga un doble clic sobre él para guardarlo.");
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].text, "El valor debe estar entre 0 y 4");
  EXPECT_EQ(TestApp::Text("select coddiag||'/'||num from ciepax"), "ESC1/4");
  EXPECT_EQ(Filas(), 1);
}

TEST_F(Diagnosticos, CodingWithoutAVisitIsRefusedAndStoresNothing) {
  // Visitas is not called, so no visit exists and IdVisita is 0.
  Abre();  // no visit at all
  ASSERT_EQ(w_->IdVisita(), 0);
  Busca("asma");
  // Three routes to coding, the tree's double click, the Nuevo button and the Insert key on the
  // window, each give the same refusal.
  Q_EMIT d_->TvCie->itemDoubleClicked(Item(d_->TvCie, "J45 "), 0);
  d_->SbCieNuevo->click();
  QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(w_.get(), &ins);
  ASSERT_EQ(rec_.messages.size(), 3u);
  for (const RecordedMessage& m : rec_.messages) {
    EXPECT_EQ(m.text, kSinVisita);
    EXPECT_EQ(m.title, "Info");
  }
  EXPECT_EQ(Filas(), 0);
}

TEST_F(Diagnosticos, NuevoTypesACodeAndTheWindowRefusesEmptyUnknownAndOutOfRange) {
  Visitas();
  Abre(8);
  // The code without a value hides the value box; the lower-case code is stored upper case, and
  // the three recorded texts are compared in the order they were shown.
  WhenModal<TfDiagcodnuevo>([&](TfDiagcodnuevo* n) {
    EXPECT_EQ(n->windowTitle(), "Nuevo diagnóstico");
    EXPECT_FALSE(n->EdValor->isVisible());
    n->BbGuardar->click();                    // empty
    n->EdCodigo->setText("X99");
    n->BbGuardar->click();                    // not in the catalogue
    n->EdCodigo->setText("j45");
    n->BbGuardar->click();                    // stored as J45
  });
  QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(w_.get(), &ins);
  EXPECT_EQ(rec_.Texts(), QStringList({"Introduzca el código del diagnóstico", "No existe este diagnóstico.",
                                       "Diagnóstico no encontrado"}));
  EXPECT_EQ(Lista(), QStringList({"8:J45"}));

  // The data operation on its own: a value outside the range, or missing, is refused.
  const struct {
    const char *codigo, *valor, *aviso;
  } casos[] = {
      {"ESC1", "", "El valor debe estar entre 0 y 4"},
      {"ESC1", "-1", "El valor debe estar entre 0 y 4"},
      {"ESC1", "x", "El valor debe estar entre 0 y 4"},
      {"ESC1", "0", ""},
      {"S72", "7", ""},  // no value: NUM 0
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.codigo) + "=" + c.valor);
    // Calls the data operation directly on visit 8 of patient 1; ok is true exactly when the
    // warning is empty.
    const cie::Resultado r = cie::GuardaDiagnostico(*w_->dm, true, c.codigo, c.valor, 8, 1);
    EXPECT_EQ(r.aviso, QString::fromUtf8(c.aviso));
    EXPECT_EQ(r.ok, !*c.aviso);
  }
  // LIST over the rows ordered by id: J45 from the dialog first, then the two accepted calls; S72
  // ignores the "7" and keeps NUM 0, and refused calls add no rows.
  EXPECT_EQ(TestApp::Text("select list(coddiag||'='||num, ' ') from (select coddiag,num from ciepax order by id)"),
            "J45=0 ESC1=0 S72=0");
}

// Another workstation deletes the visit shown: coding onto it, from the tree or with "Nuevo", is
// refused and leaves no diagnosis without its visit.
TEST_F(Diagnosticos, CodingOntoAVisitDeletedElsewhereIsRefused) {
  Visitas();
  Abre(8);
  Busca("asma");
  // A second connection deletes visit 8 while the window still shows it.
  OtroPuesto otro;
  otro.Exec("delete from visitas where id=8");
  const QString conflicto = QStringLiteral("El registro ha sido modificado o borrado por otro usuario.");
  Q_EMIT d_->TvCie->itemDoubleClicked(Item(d_->TvCie, "J45 "), 0);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_TRUE(rec_.messages[0].text.contains(conflicto)) << rec_.messages[0].text.toStdString();
  rec_.messages.clear();
  // The dialog's save is refused with the same conflict text; reject then closes the dialog so the
  // test can go on.
  WhenModal<TfDiagcodnuevo>([&](TfDiagcodnuevo* n) {
    n->EdCodigo->setText("S72");
    n->BbGuardar->click();
    n->reject();
  });
  QKeyEvent ins(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
  QApplication::sendEvent(w_.get(), &ins);
  EXPECT_EQ(rec_.Texts(), QStringList{conflicto});
  EXPECT_EQ(Filas(), 0);
  // The patient's other visit still takes one.
  EXPECT_TRUE(cie::GuardaDiagnostico(*w_->dm, true, "J45", "", 7, 1).ok);
  EXPECT_EQ(TestApp::Text("select idvis||':'||coddiag from ciepax"), "7:J45");
}

TEST_F(Diagnosticos, AllVisitsListsThePatientsDiagnosesByVisitAndMarksThisVisits) {
  Visitas();
  Coded(1, 7, 1, "S72");
  Coded(2, 8, 1, "J45");
  Coded(3, 7, 1, "S82");
  Coded(4, 8, 1, "L20");
  Coded(5, 9, 2, "J45");  // another patient
  // A row by user 77, who has no doctor row, with a code not in the catalogue; it is the newest
  // and so the current row.
  Coded(6, 8, 1, "ZZZ", 77);
  Abre(8);
  EXPECT_EQ(Lista(), QStringList({"8:ZZZ", "8:L20", "8:J45"}));
  // Both calculated fields fall back to "No encontrado" when their lookup finds nothing.
  EXPECT_EQ(w_->dm->IbdCiepax.FieldByName("CALCDESDIA").AsString(), "No encontrado");
  EXPECT_EQ(w_->dm->IbdCiepax.FieldByName("CALCNOMUSU").AsString(), "No encontrado");
  // Clicking the label toggles the box, which widens the list to every visit of patient 1, never
  // patient 2's visit 9.
  QTest::mouseClick(d_->LbCieVisitasTodas, Qt::LeftButton);  // the label toggles the box
  ASSERT_TRUE(d_->CbCieVisitasTodas->isChecked());
  EXPECT_EQ(Lista(), QStringList({"8:ZZZ", "8:L20", "8:J45", "7:S82", "7:S72"}));
  std::vector<bool> marcadas;
  // VisitaResaltada marks the rows that belong to the visit now loaded.
  for (int r = 0; r < 5; ++r) marcadas.push_back(d_->VisitaResaltada(r));
  EXPECT_EQ(marcadas, std::vector<bool>({true, true, true, false, false}));
  EXPECT_TRUE(d_->LbCieVisitasTodas->font().underline());
  EXPECT_EQ(d_->LbCieVisitasTodas->palette().color(QPalette::WindowText), QColor(0, 128, 0));

  // Moving to another visit of the patient while the tab is active reloads the list.
  ASSERT_TRUE(w_->dm->AbreVisita(7));
  w_->CargaVisita();
  EXPECT_EQ(d_->idCieCargados, 7);
  std::vector<bool> ahora;
  for (int r = 0; r < 5; ++r) ahora.push_back(d_->VisitaResaltada(r));
  EXPECT_EQ(ahora, std::vector<bool>({false, false, false, true, true}));
  // Unchecking narrows the list back to the visit loaded, and the label loses its underline.
  d_->CbCieVisitasTodas->setChecked(false);
  EXPECT_EQ(Lista(), QStringList({"7:S82", "7:S72"}));
  EXPECT_FALSE(d_->LbCieVisitasTodas->font().underline());
}

TEST_F(Diagnosticos, EliminarAsksAndDeletesOnYes) {
  Visitas();
  Coded(1, 8, 1, "J45");
  Coded(2, 8, 1, "S72");
  Abre(8);
  // The queued answer No leaves both rows, while the question is still recorded with its text and
  // title.
  rec_.Answer(mbNo);
  d_->SbCieEliminar->click();
  EXPECT_EQ(Filas(), 2);
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "¿ Seguro que quiere eliminar este diagnóstico ?");
  EXPECT_EQ(rec_.messages[0].title, "¿ ?");
  rec_.Answer(mbYes);
  // Yes deletes the current row, which is the first in the list: S72, id 2, the newest.
  d_->SbCieEliminar->click();  // the first row: the newest
  EXPECT_EQ(TestApp::Text("select list(coddiag) from ciepax"), "J45");
  EXPECT_EQ(Lista(), QStringList({"8:J45"}));
}

TEST_F(Diagnosticos, ASecondLoadWhileOneRunsDoesNothing) {
  // Enough codes for the load to look at the window's events between blocks.
  app_.Exec("execute block as declare i int = 0; begin while (i < 1200) do begin "
            "insert into ciedia (id,tipo,codigo,capitulo,seccion,\"DESC\",desclimpio) "
            "values (100 + :i, 'C', 'T' || :i, 19, 7, 'RELLENO', 'relleno'); i = i + 1; end end");
  Abre();
  int reentradas = 0, pasos = 0;
  bool visibleDurante = false;
  // Counts only intermediate progress values, so the first and last steps do not count and
  // handlers after the load are ignored.
  QObject::connect(d_->PbCie, &QProgressBar::valueChanged, d_, [&](int v) {
    if (!d_->Cargando() || v == 0 || v == d_->PbCie->maximum()) return;
    ++pasos;
    visibleDurante = visibleDurante || d_->SbCie->isVisible();
    // A click arriving while the tree fills: the button is off and the load itself refuses.
    QTimer::singleShot(0, d_, [&] {
      ++reentradas;
      EXPECT_TRUE(d_->Cargando());
      EXPECT_FALSE(d_->acCieCargar->isEnabled());
      d_->acCieCargar->trigger();
      d_->CargaArbol();
    });
  });
  d_->acCieCargar->trigger();
  EXPECT_GE(reentradas, 1);
  EXPECT_EQ(pasos, 2);  // 500 and 1000 of 1209 nodes
  EXPECT_TRUE(visibleDurante);
  EXPECT_FALSE(d_->Cargando());
  // The maximum counts the rows read: 2 chapters, 2 sections, the 7 seeded codes and the 1200
  // fillers.
  EXPECT_EQ(d_->PbCie->maximum(), 2 + 2 + 7 + 1200);
  EXPECT_EQ(d_->TvCie->topLevelItemCount(), 2);
  // Section 7 of XIX holds S72, S72.0 and every filler; the second load added no duplicates.
  EXPECT_EQ(d_->TvCie->topLevelItem(1)->child(0)->childCount(), 2 + 1200);
}

TEST_F(Diagnosticos, TheMaintenanceButtonFollowsTheMenuRights) {
  Visitas();
  Abre();
  EXPECT_FALSE(d_->SbCieMant->isHidden());
  // The window is destroyed before the row is inserted, so the reopened window reads the user's
  // menu rights afresh.
  w_.reset();
  // A menusu row for user 5 with this option hides the maintenance button, while with no row it
  // shows.
  app_.Exec("insert into menusu (idusu,opcion) values (5,'miDiagnsticoscodificados')");
  Abre();
  EXPECT_TRUE(d_->SbCieMant->isHidden());
}
