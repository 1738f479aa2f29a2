// "Diagnósticos codificados": the two trees, the search, the personal panels with their refusals,
// renumbering and renaming that follow into sections, diagnoses and visit diagnoses, and the
// cascading deletes.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include "catalogo.h"
#include "core/msgbox.h"
#include "core/widgets/tklprogressbar.h"
#include "diagnosis/tfdiagcodmant.h"
#include "testenv.h"
#include "visit/ciedatos.h"
#include "visit/tdmv.h"

namespace {

// Each test gets a new TestApp and a new window. MessageRecorder collects every message box the
// window raises, with its text, title, icon and answer, and supplies answers queued with Answer.
// Tests therefore check refusals and questions without a dialog showing.
class Mantenimiento : public ::testing::Test {
 protected:
  // The window is created only after the data step, so its constructor reads those rows. The trees
  // themselves stay empty until a load button is pressed, as the first test checks.
  Mantenimiento() {
    Catalogo(app_);
    w_ = std::make_unique<TfDiagcodMant>();
  }
  // Selects the personal node whose text starts with `texto`.
  void Elige(const QString& texto) {
    // Walks every node depth first, children included, and selects the first one whose text begins
    // with the prefix. Callers pass "30 " with its space so that a chapter number cannot match a
    // longer label. With no match the test records a non-fatal failure and goes on with the
    // previous selection.
    for (QTreeWidgetItemIterator it(w_->TvPer); *it; ++it)
      if ((*it)->text(0).startsWith(texto)) return w_->TvPer->setCurrentItem(*it);
    ADD_FAILURE() << "no node " << texto.toStdString();
  }
  // Returns the query's single value as text, so counts are compared as strings such as "2".
  QString Cuenta(const QString& sql) { return TestApp::Text(sql); }
  TestApp app_;
  MessageRecorder rec_;
  std::unique_ptr<TfDiagcodMant> w_;
};

}  // namespace

TEST_F(Mantenimiento, TreesLoadOnRequestWithTheirLabels) {
  EXPECT_EQ(w_->windowTitle(), "Diagnósticos codificados");
  EXPECT_EQ(w_->PcDiag->tabText(0), "Personales");
  EXPECT_TRUE(w_->PcDiag->isTabVisible(1));
  EXPECT_EQ(w_->TvPer->topLevelItemCount(), 0);  // nothing until asked
  EXPECT_EQ(w_->TvCie->topLevelItemCount(), 0);
  w_->BbCargar->click();
  // The personal tree nests chapter, section and diagnosis. X01 carries its numeric range "(0 -
  // 10)"; X05 has no range and shows none.
  EXPECT_EQ(Arbol(w_->TvPer), QStringList({"30 MIS DIAGNOSTICOS", "  1. DOLOR", "    X01   DOLOR LUMBAR (0 - 10)",
                                           "    X05   CEFALEA TENSIONAL"}));
  // After a load, the first chapter is the current node.
  EXPECT_EQ(w_->TvPer->currentItem()->text(0), "30 MIS DIAGNOSTICOS");
  w_->BbCargarCie->click();
  // E11.9 appears one level under E10, indented deeper than the other CIE-10 codes. Personal codes
  // such as X01 do not appear in this tree.
  EXPECT_EQ(Arbol(w_->TvCie),
            QStringList({"IV ENFERMEDADES ENDOCRINAS", "  2. DIABETES MELLITUS", "      E10   Diabetes mellitus tipo 1",
                         "        E11.9   Diabetes mellitus tipo 2 sin complicaciones", "      K30   Dispepsia funcional",
                         "X ENFERMEDADES RESPIRATORIAS", "  6. ENFERMEDADES CRONICAS", "      J45   Asma",
                         "      T31   Quemadura del 100% de la superficie"}));
  // The bar's maximum is the number of CIE-10 rows loaded: 2 chapters + 2 sections + 5 diagnoses =
  // 9.
  EXPECT_EQ(w_->PbCie->maximum(), 2 + 2 + 5);
  EXPECT_TRUE(w_->BbCargarCie->isEnabled());
  EXPECT_EQ(w_->LbStatus->text(), "");
  // Level buttons.
  w_->Nivel(w_->TvCie, 1);
  EXPECT_TRUE(w_->TvCie->topLevelItem(0)->isExpanded());
  EXPECT_FALSE(w_->TvCie->topLevelItem(0)->child(0)->isExpanded());
  w_->Nivel(w_->TvCie, 0);
  EXPECT_FALSE(w_->TvCie->topLevelItem(0)->isExpanded());
  // Without CIE-10 chapters the tab is hidden.
  app_.Exec("delete from ciecap where tipo='C'");
  TfDiagcodMant sinCie;
  EXPECT_FALSE(sinCie.PcDiag->isTabVisible(1));
}

TEST_F(Mantenimiento, SearchFoldsTheWordsAndTakesWildcardsLiterally) {
  // Folding means "DIABÉTES  Tipo", with its accent, capitals and double space, finds the same E10
  // and E11.9 as "diabetes tipo". "%" and "_" are taken literally: "%" finds only T31, whose text
  // holds "100%", and "_" finds nothing.
  const struct {
    char tab;
    const char* texto;
    QStringList diagnosticos;
  } casos[] = {
      {'C', "diabetes tipo", {"E10", "E11.9"}},
      {'C', "DIABÉTES  Tipo", {"E10", "E11.9"}},
      {'C', "e11", {"E11.9"}},
      {'C', "100%", {"T31"}},
      {'C', "%", {"T31"}},
      {'C', "_", {}},
      {'C', "dolor", {}},  // personal rows stay in their tab
      {'P', "lumbar", {"X01"}},
      {'P', "x0", {"X01", "X05"}},
  };
  // Each case types into its own tab's box and presses that tab's button. Results are read back
  // from the tree it fills.
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    const bool cie = c.tab == 'C';
    (cie ? w_->EdBuscarCie : w_->EdBuscarPer)->setText(QString::fromUtf8(c.texto));
    (cie ? w_->BbBuscarCie : w_->BbBuscarPer)->click();
    QTreeWidget* tv = cie ? w_->TvCie : w_->TvPer;
    QStringList codigos;
    for (QTreeWidgetItemIterator it(tv); *it; ++it)
      if ((*it)->data(0, TfDiagcodMant::kRolEstado).toInt() >= diag::kDiagnostico)
        codigos << (*it)->text(0).trimmed().section(QLatin1Char(' '), 0, 0);
    EXPECT_EQ(codigos, c.diagnosticos);
    // The status line counts the matches; for "_" it reads "Encontrados 0 diagnósticos.".
    EXPECT_EQ(w_->LbStatus->text(), QStringLiteral("Encontrados %1 diagnósticos.").arg(c.diagnosticos.size()));
  }
  // The matches come under their chapter and section, expanded; a section without its row says so.
  app_.Exec("update ciedia set seccion=9 where codigo='J45'");
  w_->EdBuscarCie->setText("asma");
  w_->BbBuscarCie->click();
  EXPECT_EQ(Arbol(w_->TvCie), QStringList({"X ENFERMEDADES RESPIRATORIAS", "  9. NO encontrado", "      J45   Asma"}));
  EXPECT_TRUE(w_->TvCie->topLevelItem(0)->child(0)->isExpanded());
  // An empty text does nothing.
  w_->EdBuscarCie->setText("  ");
  w_->BbBuscarCie->click();
  EXPECT_EQ(w_->TvCie->topLevelItemCount(), 1);
}

// Each refusal with its title; nothing is written.
TEST_F(Mantenimiento, PanelsRefuseWithTheirTexts) {
  const QString info = QStringLiteral("Info"), atencion = QStringLiteral("¡ Atención !");
  TfDiagcodMant& w = *w_;
  // Each lambda opens a new panel, fills it and presses its OK button. Any refusal is left for the
  // recorder to catch.
  const auto capitulo = [&w](int n, const char* desc) {
    w.NuevoCapitulo();
    w.EdCapNum->setValue(n);
    w.EdCapDesc->setText(QString::fromUtf8(desc));
    w.BbCapOk->click();
  };
  const auto seccion = [&w](int cap, int n, const char* desc) {
    w.NuevaSeccion();
    w.CbSecCap->setCurrentIndex(w.CbSecCap->findData(cap));
    w.EdSecNum->setValue(n);
    w.EdSecDesc->setText(QString::fromUtf8(desc));
    w.BbSecOk->click();
  };
  const auto diagnostico = [&w](int cap, int sec, const char* codigo, const char* desc, bool valor = false, int min = 0,
                                int max = 0) {
    w.NuevoDiagnostico();
    w.CbDiaCap->setCurrentIndex(w.CbDiaCap->findData(cap));
    // setCurrentIndex does not emit activated, so the signal is emitted by hand. This runs the
    // window's reaction to a user's chapter choice before the section combo is searched by value.
    w.CbDiaCap->activated(w.CbDiaCap->currentIndex());
    w.CbDiaSec->setCurrentIndex(w.CbDiaSec->findData(sec));
    w.EdDiaCod->setText(QString::fromUtf8(codigo));
    w.EdDiaDesc->setText(QString::fromUtf8(desc));
    w.CbDiaValor->setChecked(valor);
    w.EdDiaMin->setValue(min);
    w.EdDiaMax->setValue(max);
    w.BbDiaOk->click();
  };
  // titulo holds references to info and atencion, which outlive the array. Number 0 counts as not
  // entered. Chapter 4 collides with CIE chapter IV. "e10" collides with E10 regardless of case. "
  // K30" collides with the stored "K30 ", so comparison ignores the surrounding spaces.
  const struct {
    std::function<void()> guarda;
    const char* texto;
    const QString& titulo;
  } casos[] = {
      {[&] { capitulo(0, "OTRO"); }, "Debe introducir el número del capítulo.", info},
      {[&] { capitulo(31, "  "); }, "Debe introducir la descripción del capítulo.", info},
      {[&] { capitulo(4, "OTRO"); }, "Ya existe un capítulo con ese número.", atencion},  // a CIE chapter
      {[&] { seccion(0, 2, "OTRA"); }, "Debe seleccionar un capítulo.", info},
      {[&] { seccion(30, 0, "OTRA"); }, "Debe introducir el número de la sección.", info},
      {[&] { seccion(30, 2, ""); }, "Debe introducir la descripción de la sección.", info},
      {[&] { seccion(30, 1, "OTRA"); }, "Ya existe un capítulo/sección con esos números.", atencion},
      {[&] { diagnostico(0, 0, "X09", "OTRO"); }, "Debe seleccionar un capítulo.", info},
      {[&] { diagnostico(30, 0, "X09", "OTRO"); }, "Debe seleccionar una sección.", info},
      {[&] { diagnostico(30, 1, "   ", "OTRO"); }, "Debe introducir el código del diagnóstico.", info},
      {[&] { diagnostico(30, 1, "X09", ""); }, "Debe introducir la descripción del diagnóstico.", info},
      {[&] { diagnostico(30, 1, "e10", "OTRO"); }, "Ya existe un diagnóstico con ese código.", atencion},  // CIE code
      {[&] { diagnostico(30, 1, " K30", "OTRO"); }, "Ya existe un diagnóstico con ese código.", atencion},  // stored "K30 "
      {[&] { diagnostico(30, 1, "X09", "OTRO", true, 5, 1); }, "El valor mínimo no puede ser mayor que el máximo.", info},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Cleared for each case, so exactly one message must come from each save.
    rec_.messages.clear();
    c.guarda();
    ASSERT_EQ(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text, QString::fromUtf8(c.texto));
    EXPECT_EQ(rec_.messages[0].title, c.titulo);
    EXPECT_NE(w.PnAbajo->currentWidget(), w.PnBotones);  // the panel stays open
  }
  // These are the starting counts: 3 chapters, 3 sections and 7 diagnoses, counting both trees. No
  // refused save wrote a row.
  EXPECT_EQ(app_.Count("select count(*) from ciecap"), 3);
  EXPECT_EQ(app_.Count("select count(*) from ciesec"), 3);
  EXPECT_EQ(app_.Count("select count(*) from ciedia"), 7);
  // A sound diagnosis is stored trimmed and folded, with its range, and the tree shows it.
  rec_.messages.clear();
  // Worked case: " x09 " is stored as "X09", and "  Dolor Crónico " as "Dolor Crónico" with folded
  // form "dolor cronico". The ticked value box stores num 1 with the range 1 to 5.
  diagnostico(30, 1, " x09 ", "  Dolor Crónico ", true, 1, 5);
  EXPECT_TRUE(rec_.messages.empty());
  EXPECT_EQ(Cuenta("select tipo||'|'||codigo||'|'||\"DESC\"||'|'||desclimpio||'|'||num||'|'||nummin||'|'||nummax "
                   "from ciedia where codigo='X09'"),
            "P|X09|Dolor Crónico|dolor cronico|1|1|5");
  // A successful save brings the lower area back to the button panel.
  EXPECT_EQ(w.PnAbajo->currentWidget(), w.PnBotones);
  EXPECT_TRUE(Arbol(w.TvPer).contains("    X09   Dolor Crónico (1 - 5)"));
  // The visit's diagnoses tab finds it by its folded words.
  Tdmv dmv;
  std::vector<cie::Nodo> arbol;
  int n = 0;
  ASSERT_TRUE(cie::Busca(dmv, "CRONICO dolor", &arbol, &n, nullptr));
  ASSERT_EQ(n, 1);
  EXPECT_EQ(arbol[0].hijos[0].hijos[0].texto, "X09   Dolor Crónico");
}

TEST_F(Mantenimiento, RenumberingAndRenamingFollowIntoTheRowsBelow) {
  w_->BbCargar->click();
  // Chapter 30 becomes 31: its section and diagnoses go with it.
  Elige("30 ");
  w_->BbEditar->click();
  EXPECT_EQ(w_->GbCap->title(), " Modificando capítulo ");
  w_->EdCapNum->setValue(31);
  w_->BbCapOk->click();
  EXPECT_EQ(Cuenta("select count(*) from ciesec where capitulo=31 and seccion=1"), "1");
  EXPECT_EQ(Cuenta("select count(*) from ciedia where capitulo=31 and seccion=1"), "2");
  EXPECT_EQ(Cuenta("select capitulo from ciecap where id=3"), "31");
  // Section 31/1 becomes 31/4.
  Elige("1. DOLOR");
  w_->BbEditar->click();
  EXPECT_EQ(w_->GbSec->title(), " Modificando sección ");
  EXPECT_EQ(w_->CbSecCap->currentData().toInt(), 31);
  w_->EdSecNum->setValue(4);
  w_->BbSecOk->click();
  EXPECT_EQ(Cuenta("select count(*) from ciedia where capitulo=31 and seccion=4"), "2");
  // Code X01 becomes X02: its visit diagnoses follow; others stay.
  Elige("X01");
  w_->BbEditar->click();
  EXPECT_EQ(w_->GbDia->title(), " Modificando diagnóstico ");
  EXPECT_TRUE(w_->CbDiaValor->isChecked());
  EXPECT_TRUE(w_->EdDiaMax->isEnabled());
  EXPECT_EQ(w_->EdDiaMax->value(), 10);
  w_->EdDiaCod->setText("X02");
  w_->BbDiaOk->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
  // Both visit diagnoses of X01 now carry X02, and J45's single one is untouched.
  EXPECT_EQ(Cuenta("select count(*) from ciepax where coddiag='X02'"), "2");
  EXPECT_EQ(Cuenta("select count(*) from ciepax where coddiag='X01'"), "0");
  EXPECT_EQ(Cuenta("select count(*) from ciepax where coddiag='J45'"), "1");
  EXPECT_EQ(Arbol(w_->TvPer), QStringList({"31 MIS DIAGNOSTICOS", "  4. DOLOR", "    X02   DOLOR LUMBAR (0 - 10)",
                                           "    X05   CEFALEA TENSIONAL"}));
}

// The window's rule for another workstation: a save writes what this user changed, and a column
// the other changed too, or a row the other deleted, is refused.
TEST_F(Mantenimiento, ASaveKeepsAnotherWorkstationsChanges) {
  // otro changes rows while this window's edit panel is open.
  OtroPuesto otro;
  const QString conflicto = QStringLiteral("El registro ha sido modificado o borrado por otro usuario.");
  w_->BbCargar->click();
  Elige("X01");
  w_->BbEditar->click();
  // The two changes touch different columns: otro rewrites the description, and this user changes
  // only the maximum. Both survive, giving "DOLOR LUMBAR CRONICO/8".
  otro.Exec("update ciedia set \"DESC\"='DOLOR LUMBAR CRONICO', desclimpio='dolor lumbar cronico' where id=6");
  w_->EdDiaMax->setValue(8);
  w_->BbDiaOk->click();
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
  EXPECT_EQ(Cuenta("select \"DESC\"||'/'||nummax from ciedia where id=6"), "DOLOR LUMBAR CRONICO/8");

  // In each case otro changes the very column this user edits, or deletes the row. The save is
  // refused with the conflict text, and otro's value or deletion remains.
  const struct {
    const char* otro;
    const char* nodo;
    std::function<void()> cambia;
    const char *consulta, *queda;
  } casos[] = {
      {"update ciedia set \"DESC\"='CEFALEA' where id=7", "X05", [&] { w_->EdDiaDesc->setText("MI TEXTO"); },
       "select \"DESC\" from ciedia where id=7", "CEFALEA"},
      {"update ciecap set \"DESC\"='OTRO NOMBRE' where id=3", "30 ", [&] { w_->EdCapDesc->setText("MI TEXTO"); },
       "select \"DESC\" from ciecap where id=3", "OTRO NOMBRE"},
      {"delete from ciesec where id=13", "1. DOLOR", [&] { w_->EdSecDesc->setText("MI TEXTO"); },
       "select count(*) from ciesec where id=13", "0"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.otro);
    // The tree is reloaded, so each case starts from the rows as they now stand.
    w_->BbCargar->click();
    Elige(QString::fromUtf8(c.nodo));
    w_->BbEditar->click();
    otro.Exec(QString::fromUtf8(c.otro));
    c.cambia();
    rec_.messages.clear();
    // Only the OK button inside the open panel is pressed, since a case may edit a chapter, a
    // section or a diagnosis.
    for (QPushButton* ok : {w_->BbCapOk, w_->BbSecOk, w_->BbDiaOk})
      if (w_->PnAbajo->currentWidget()->isAncestorOf(ok)) ok->click();
    EXPECT_EQ(rec_.Texts(), QStringList{conflicto});
    EXPECT_EQ(Cuenta(QString::fromUtf8(c.consulta)), c.queda);
  }
}

TEST_F(Mantenimiento, DeletesCascadeAfterTheirQuestions) {
  w_->BbCargar->click();
  // Two visit diagnoses: two questions; No at the last chance keeps everything.
  Elige("X01");
  // Answers are used in order: Yes to the first question, No to the "Ultima oportunidad" one.
  rec_.Answer(mbYes);
  rec_.Answer(mbNo);
  w_->SbBorrar->click();
  ASSERT_EQ(rec_.messages.size(), 2u);
  // The count "2 veces" comes from the two visit diagnoses that use X01.
  EXPECT_EQ(rec_.messages[0].text,
            "Este diagnósticos está introducido 2 veces en visitas de pacientes.\n\nSi elimina este diagnóstico se "
            "eliminarán también todos esos diagnósticos introducidos en esas visitas.\n\n¡ Este proceso es irreversible "
            "!\n\n¿ Seguro que quiere eliminar el diagnóstico \"DOLOR LUMBAR\" ?");
  EXPECT_EQ(rec_.messages[0].title, "¿?");
  EXPECT_EQ(rec_.messages[0].answer, mbYes);
  EXPECT_EQ(rec_.messages[1].text, "¿ Seguro que quiere eliminar este diagnóstico ?");
  EXPECT_EQ(rec_.messages[1].title, "Ultima oportunidad");
  // No at the second question deletes nothing, and both visit diagnoses remain.
  EXPECT_EQ(app_.Count("select count(*) from ciepax where coddiag='X01'"), 2);
  // Yes twice: the code and its visit diagnoses go.
  rec_.messages.clear();
  Elige("X01");
  rec_.Answer(mbYes);
  rec_.Answer(mbYes);
  w_->SbBorrar->click();
  EXPECT_EQ(app_.Count("select count(*) from ciedia where codigo='X01'"), 0);
  EXPECT_EQ(app_.Count("select count(*) from ciepax where coddiag='X01'"), 0);
  // Of the three visit diagnoses, only J45's remains.
  EXPECT_EQ(app_.Count("select count(*) from ciepax"), 1);
  // A chapter without visit diagnoses: one question, then its sections and diagnoses go with it.
  rec_.messages.clear();
  Elige("30 ");
  // X01 is gone and X05 has no visit diagnoses, so the text reports 0. Only one answer is queued,
  // and only one message appears.
  rec_.Answer(mbYes);
  w_->SbBorrar->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text,
            "Hay 0 diagnósticos introducidos en visitas que corresponden a este capítulo.\n\nSi elimina este capítulo "
            "se eliminarán también :\n\n- todas las secciones que pertenecen a este capítulo\n- todos los diagnósticos "
            "que pertenecen a este capítulo\n- todos los diagnósticos introducidos en visitas que pertenecen a este "
            "capítulo (0)\n\n¡ Este proceso es irreversible !\n\n¿ Seguro que quiere eliminar el capítulo \"MIS "
            "DIAGNOSTICOS\" ?");
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='P'"), 0);
  EXPECT_EQ(app_.Count("select count(*) from ciesec where tipo='P'"), 0);
  EXPECT_EQ(app_.Count("select count(*) from ciecap where tipo='P'"), 0);
  EXPECT_EQ(w_->TvPer->topLevelItemCount(), 0);
  // The five CIE-10 diagnoses are not touched by deleting a personal chapter.
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='C'"), 5);  // the CIE-10 stays
}

TEST_F(Mantenimiento, ASectionDeleteThatFailsKeepsEverything) {
  w_->BbCargar->click();
  Elige("1. DOLOR");
  // Commits fail while Refuse(true) holds. The refusal is lifted right after the click, so the
  // counts below read the database as the failed delete left it.
  CommitsRefused refused(app_);
  refused.Refuse(true);
  rec_.Answer(mbYes);
  rec_.Answer(mbYes);
  w_->SbBorrar->click();
  refused.Refuse(false);
  // Two questions, then an error box giving the error's type and text.
  ASSERT_EQ(rec_.messages.size(), 3u);
  EXPECT_TRUE(rec_.messages[0].text.startsWith("Hay 2 diagnósticos introducidos en visitas que corresponden a esta sección."));
  EXPECT_EQ(rec_.messages[1].text, "¿ Seguro que quiere eliminar esta sección ?");
  EXPECT_TRUE(rec_.messages[2].text.startsWith("Ha ocurrido un error.\n\nTipo : ")) << rec_.messages[2].text.toStdString();
  EXPECT_TRUE(rec_.messages[2].text.contains("\nTexto : "));
  EXPECT_EQ(rec_.messages[2].title, "Error");
  // Nothing is partly deleted: section 13, both personal diagnoses and all three visit diagnoses
  // are still there.
  EXPECT_EQ(app_.Count("select count(*) from ciesec where id=13"), 1);
  EXPECT_EQ(app_.Count("select count(*) from ciedia where tipo='P'"), 2);
  EXPECT_EQ(app_.Count("select count(*) from ciepax"), 3);
  // After the failure the tree is loaded again and shows the chapter.
  EXPECT_EQ(w_->TvPer->topLevelItemCount(), 1);  // reloaded
}

TEST_F(Mantenimiento, NothingSelectedOrARowGone) {
  // Nothing is loaded, so nothing is selected. Edit and delete each answer with their own text.
  w_->BbEditar->click();
  w_->SbBorrar->click();
  EXPECT_EQ(rec_.Texts(), QStringList({"Seleccione un elemento",
                                       "Seleccione el capítulo, sección o diagnóstico que quiere eliminar."}));
  w_->BbCargar->click();
  // Each case deletes the row behind the selected node without reloading the tree. Edit then
  // reports it missing with an error icon and stays on the button panel. The order goes diagnosis,
  // section, chapter, so each case's node is still in the stale tree.
  const struct {
    const char *nodo, *borra, *texto;
  } casos[] = {
      {"X05", "delete from ciedia where id=7", "No se encuentra el diagnóstico."},
      {"1. DOLOR", "delete from ciesec where id=13", "No se encuentra la sección."},
      {"30 ", "delete from ciecap where id=3", "No se encuentra el capítulo."},
  };
  for (const auto& c : casos) {
    rec_.messages.clear();
    Elige(QString::fromUtf8(c.nodo));
    app_.Exec(QString::fromUtf8(c.borra));
    w_->BbEditar->click();
    ASSERT_EQ(rec_.messages.size(), 1u) << c.texto;
    EXPECT_EQ(rec_.messages[0].text, QString::fromUtf8(c.texto));
    EXPECT_EQ(rec_.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(w_->PnAbajo->currentWidget(), w_->PnBotones);
  }
}
