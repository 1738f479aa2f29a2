// The forms tab of the visit window: filling a form with the visit's data, printing and previewing
// it, the list of forms and its favourites, and signing on the tablet through a stand-in program,
// on a database made by the program's own creation code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/reportoutput.h"
#include "core/report/tfklpreview.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "patients/tdmarchivos.h"
#include "patients/tfrarchivos.h"
#include "core/widgets/tklrichedit.h"
#include "herramientas.h"
#include "printqueue.h"
#include "testenv.h"
#include "visit/formulariosvisita.h"
#include "visit/tfrdocvisita.h"
#include "visit/tfrformvisita.h"
#include "visit/tfvisitas.h"
#include "widgettools.h"

namespace {

// The form catalogue stores its texts as RTF, so a plain string is turned into a document and
// written through WriteRtf before the insert.
QByteArray Rtf(const QString& plain) {
  QTextDocument d;
  d.setPlainText(plain);
  return WriteRtf(d);
}

// Placeholders sit between double brackets; the filled text below shows that lower-case
// [[papellidos]] is filled too, and that [[PACIENTE]] is left as written.
const QString kTextoConsentimiento = QString::fromUtf8(
    "Yo [[PNOMBRE]] [[papellidos]], historia [[VHISTORIA]], visita [[VNUM]] con [[VMEDICO]] (DNI [[MDNI]], "
    "col. [[MNCOL]]), seguro [[VSEGURO]]. Firma [[PNOMBRE]]. [[PACIENTE]]");
// Traced from the fixture: [[PNOMBRE]] gives ANA, [[papellidos]] gives RUIZ LOPEZ, [[VHISTORIA]]
// 120, [[VNUM]] 7, [[VMEDICO]] DRA. LUNA, [[MDNI]] 11111111H, [[MNCOL]] 2828 and [[VSEGURO]]
// PRIVADO for seguro 1.
const QString kConsentimientoRelleno = QString::fromUtf8(
    "Yo ANA RUIZ LOPEZ, historia 120, visita 7 con DRA. LUNA (DNI 11111111H, col. 2828), seguro PRIVADO. Firma "
    "ANA. [[PACIENTE]]");

// Doctor 5 (the user) with DNI and number; patient 120 ANA RUIZ LOPEZ with visit 7. The catalogue:
// "CONSENTIMIENTOS" holds "Consentimiento informado" (footer on, no logo); "JUSTIFICANTE" and "AVISO"
// have no kind.
class Formularios : public ::testing::Test {
 protected:
  Formularios() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos,dni,colegiado) "
              "values (5,'DRA. LUNA','M','S','SSSSSSSSSS','11111111H','2828')");
    app_.Exec("insert into pacientes (historia,nombre,app1,app2,apellidos,appnom,seguro,fnaci,lopd) "
              "values (120,'ANA','RUIZ','LOPEZ','RUIZ LOPEZ','RUIZ LOPEZ, ANA',1,'1980-01-01','S')");
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (7,120,?,5,'N',1,0)",
              {QDateTime(QDate::currentDate(), QTime(10, 0))});
    // Both tables are emptied first, so the catalogue holds exactly these three forms and no
    // favourites; the Lista tests add their own favourite rows afterwards.
    app_.Exec("delete from favformu");
    app_.Exec("delete from formularios");
    // The last two arguments fill pie and logo: an "S" shows up as the checked "Imprimir pie" or
    // "Imprimir logo" switch when the form is picked, and "." as unchecked.
    Formulario(1, "Consentimiento informado", kTextoConsentimiento, "CONSENTIMIENTOS", "S", ".");
    // An empty kind here and a null kind on the next row must end up in one "Sin tipo" group, as
    // the tree test expects.
    Formulario(2, "JUSTIFICANTE", "Justificante de [[PAPPNOM]]", "", ".", "S");
    Formulario(3, "AVISO", "Aviso para [[PNOMBRE]]", QString(), ".", ".");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Usuario.Nombre = "DRA. LUNA";
    klConfig->Lopd.Avisar = false;
    // The tablet settings live in the global klConfig, so they are cleared here and again in the
    // destructor; otherwise one test's signing program would leak into the next.
    klConfig->Tablet = {};
  }
  ~Formularios() override { klConfig->Tablet = {}; }
  void Formulario(int id, const QString& nombre, const QString& texto, const QString& tipo, const char* pie,
                  const char* logo) {
    // A null QString becomes SQL NULL and any other string is stored as given, which is how the
    // empty and the missing kind are told apart.
    app_.Exec("insert into formularios (id,nombre,texto,tipo,pie,logo) values (?,?,?,?,?,?)",
              {id, nombre, Rtf(texto), tipo.isNull() ? QVariant() : QVariant(tipo), pie, logo});
  }
  void Abre() {
    w_ = std::make_unique<TfVisitas>();
    w_->show();
    QApplication::processEvents();
    rec_.messages.clear();
    // As in the documents tests, the boxes shown while the window opens are cleared before the tab
    // is chosen.
    w_->Pc1->setCurrentIndex(TfVisitas::pgForm);
  }
  // Valid only after Abre, since it dereferences the window.
  TfrFormVisita& Tab() { return *w_->Formularios; }
  // The form node named `nombre` of a tree.
  static QTreeWidgetItem* Nodo(QTreeWidget* tv, const QString& nombre) {
    // Searches every level for an exact text and returns the first match, or null.
    const auto it = tv->findItems(nombre, Qt::MatchExactly | Qt::MatchRecursive);
    return it.isEmpty() ? nullptr : it.front();
  }
  // setCurrentItem alone never emits itemClicked, so the signal is raised by hand to run the tab's
  // handler; the ASSERT leaves this helper early when the form is missing.
  void Elige(const QString& nombre) {
    QTreeWidgetItem* n = Nodo(Tab().TvFormularios, nombre);
    ASSERT_TRUE(n);
    Tab().TvFormularios->setCurrentItem(n);
    Q_EMIT Tab().TvFormularios->itemClicked(n, 0);
  }
  QString Editor() { return Tab().DbMemoFormularios->toPlainText(); }

  TestApp app_;
  MessageRecorder rec_;
  // Destroyed before the recorder and the test application, in reverse order of declaration.
  std::unique_ptr<TfVisitas> w_;
};

// The text of a PDF.
QString TextoPdf(const QString& pdf) { return Ejecuta("pdftotext", {"-layout", pdf, "-"}); }

}  // namespace

// ----- Page one.

TEST_F(Formularios, TreeGroupsFormsByKindAndAClickFillsTheEditor) {
  Abre();
  ASSERT_TRUE(w_->Pc1->isTabEnabled(TfVisitas::pgForm));
  ASSERT_EQ(w_->Pc1->currentIndex(), int(TfVisitas::pgForm));
  // While the tab is active the record and the navigation stay off.
  EXPECT_FALSE(w_->BbGuardar->isEnabled());
  EXPECT_FALSE(w_->BbBorrar->isEnabled());
  // Every record and navigation button of the window is checked one by one, each failure naming
  // its button.
  for (QPushButton* b : {w_->BbAnterior, w_->BbSiguiente, w_->BbUltima, w_->BbPacAnterior, w_->BbPacSiguiente,
                         w_->BbPacUltima})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

  // Both trees, the one on page one and the one on page two, are built from the same catalogue and
  // must match line for line.
  for (QTreeWidget* tv : {Tab().TvFormularios, Tab().TvFormuFirma}) {
    SCOPED_TRACE(tv->objectName().toStdString());
    ASSERT_EQ(tv->topLevelItemCount(), 2);
    QStringList arbol;
    for (int g = 0; g < 2; ++g) {
      QTreeWidgetItem* grupo = tv->topLevelItem(g);
      // Group nodes carry 0 in UserRole and form nodes carry the form id, which is what "AVISO=3"
      // records; forms sort by name inside a group.
      EXPECT_EQ(grupo->data(0, Qt::UserRole).toInt(), 0);
      EXPECT_TRUE(grupo->font(0).bold());
      EXPECT_TRUE(grupo->isExpanded());
      arbol << grupo->text(0);
      for (int f = 0; f < grupo->childCount(); ++f)
        arbol << "  " + grupo->child(f)->text(0) + "=" + grupo->child(f)->data(0, Qt::UserRole).toString();
    }
    // An empty and a missing kind are one group when adjacent.
    EXPECT_EQ(arbol, QStringList({"Sin tipo", "  AVISO=3", "  JUSTIFICANTE=2", "CONSENTIMIENTOS",
                                  "  Consentimiento informado=1"}));
  }

  // A group changes nothing; a form fills the editor with the visit's data and sets the switches.
  Q_EMIT Tab().TvFormularios->itemClicked(Tab().TvFormularios->topLevelItem(0), 0);
  // Clicking a group leaves the editor empty and Cargado() at 0; only a form node loads.
  EXPECT_EQ(Editor(), "");
  EXPECT_EQ(Tab().Cargado(), 0);
  Elige("Consentimiento informado");
  EXPECT_EQ(Editor(), kConsentimientoRelleno);
  EXPECT_EQ(Tab().Cargado(), 1);
  // Switches follow the stored columns: form 1 has pie "S" and logo ".", form 2 the reverse.
  EXPECT_TRUE(Tab().CbImprimirPie->isChecked());
  EXPECT_FALSE(Tab().CbImprimirLogo->isChecked());
  Elige("JUSTIFICANTE");
  EXPECT_EQ(Editor(), "Justificante de RUIZ LOPEZ, ANA");
  EXPECT_FALSE(Tab().CbImprimirPie->isChecked());
  EXPECT_TRUE(Tab().CbImprimirLogo->isChecked());

  // Every entry to the tab starts with an empty editor.
  w_->Pc1->setCurrentIndex(TfVisitas::pgVisita);
  // Leaving the tab and coming back clears the editor and resets Cargado() to 0.
  w_->Pc1->setCurrentIndex(TfVisitas::pgForm);
  EXPECT_EQ(Editor(), "");
  EXPECT_EQ(Tab().Cargado(), 0);
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
}

TEST_F(Formularios, ExpandAndCollapseActOnTheActivePagesTree) {
  Abre();
  for (int page : {0, 1}) {
    Tab().PcFormularios->setCurrentIndex(page);
    QTreeWidget* tv = page == 0 ? Tab().TvFormularios : Tab().TvFormuFirma;
    QTreeWidget* otro = page == 0 ? Tab().TvFormuFirma : Tab().TvFormularios;
    // A form inside the first group is made current, so that collapsing has to move the current
    // item up to its group.
    tv->setCurrentItem(Nodo(tv, "AVISO"));
    Tab().SbContraer->click();
    for (int g = 0; g < 2; ++g) EXPECT_FALSE(tv->topLevelItem(g)->isExpanded()) << page;
    EXPECT_EQ(tv->currentItem(), tv->topLevelItem(0));
    // Only the tree of the shown page is affected; the other page's tree stays expanded.
    EXPECT_TRUE(otro->topLevelItem(1)->isExpanded()) << page;
    Tab().SbExpandir->click();
    for (int g = 0; g < 2; ++g) EXPECT_TRUE(tv->topLevelItem(g)->isExpanded()) << page;
  }
}

TEST_F(Formularios, PrintAndPreviewUseTheCorrectedTextAndLog) {
  Abre();
  // No form selected: the advice, nothing printed.
  Tab().SbFormVer->click();
  // With a group current instead of a form, printing gives the same advice as previewing with
  // nothing chosen, hence two identical boxes.
  Tab().TvFormularios->setCurrentItem(Tab().TvFormularios->topLevelItem(0));
  Tab().SbFormImp->click();
  EXPECT_EQ(rec_.Texts(), QStringList({"Seleccione un formulario.", "Seleccione un formulario."}));
  EXPECT_EQ(rec_.messages[0].title, "Info");
  rec_.messages.clear();

  Elige("Consentimiento informado");
  // The cursor starts at the top of the document, so the words go before the filled text; the PDFs
  // then show that preview and print use the editor's content, not the stored form.
  QTextCursor c(Tab().DbMemoFormularios->document());
  c.insertText("Corregido. ");
  QTemporaryDir dir;
  // The report dialogs are swapped for the test and restored right after the clicks, before any
  // assertion can end the test early.
  const report::ReportDialogs guardados = report::Dialogs();
  QString sugerido;
  FileDialogRecorder dialogos;
  // The save dialog of the export is answered with ver.pdf, and the name it suggested is kept for
  // the check below.
  dialogos.onDialog = [&](const FileDialogRequest& r) {
    sugerido = r.fileName;
    return FileDialogAnswer{{dir.filePath("ver.pdf")}, {}};
  };
  // The print dialog is replaced by one that sends the job to impreso.pdf and reports acceptance.
  report::Dialogs().print = [&](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.filePath("impreso.pdf"));
    return true;
  };
  // The preview is modal; this answer exports it to PDF, which raises the save dialog above, and
  // then closes it.
  WhenModal<TfklPreview>([](TfklPreview* p) {
    p->ExportPdf();
    p->reject();
  });
  // Previewed with "Imprimir pie" on as loaded, then printed with it off, so only the preview has
  // page numbers.
  Tab().SbFormVer->click();
  // The switches of the page: the footer with the page numbers only when "Imprimir pie" is on.
  Tab().CbImprimirPie->setChecked(false);
  Tab().SbFormImp->click();
  report::Dialogs() = guardados;

  // Example: form "Consentimiento informado" on visit 7 suggests "Formulario Consentimiento
  // informado visita 7.pdf".
  EXPECT_EQ(QFileInfo(sugerido).fileName(), "Formulario Consentimiento informado visita 7.pdf");
  const QString visto = TextoPdf(dir.filePath("ver.pdf")), impreso = TextoPdf(dir.filePath("impreso.pdf"));
  for (const QString& t : {visto, impreso}) EXPECT_TRUE(t.simplified().contains("Corregido. Yo ANA RUIZ LOPEZ")) << t.toStdString();
  EXPECT_TRUE(visto.contains("Pag. 1 / 1")) << visto.toStdString();
  EXPECT_FALSE(impreso.contains("Pag.")) << impreso.toStdString();
  const std::vector<QVariant> com{"HIST=120 VISITA=7 FORM=Consentimiento informado"};
  // The preview and the print together write one row for each of actions 42, 43 and 9, all with
  // the same comment.
  EXPECT_EQ(TestApp::LogCount("accion=42 and comentario=?", com), 1);
  EXPECT_EQ(TestApp::LogCount("accion=43 and comentario=?", com), 1);
  EXPECT_EQ(TestApp::LogCount("accion=9 and comentario=?", com), 1);
  // The corrections survive while the same form stays selected.
  EXPECT_TRUE(Editor().startsWith("Corregido. Yo ANA"));
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
}

// A form printed on the queue the user picks in the print dialog.
TEST_F(Formularios, AFormArrivesAtThePrintQueueChosenInTheDialog) {
  // The print queue is shared by the tests and must already be running before a job can reach it.
  TestPrintQueue& cola = TestPrintQueue::Get();
  ASSERT_TRUE(cola.Running());
  Abre();
  Elige("Consentimiento informado");
  const report::ReportDialogs guardados = report::Dialogs();
  report::Dialogs().print = [&](QPrinter& p, QWidget*) {
    // Only the printer name is set, with no file output, so the job goes to that queue as a real
    // print.
    p.setPrinterName(TestPrintQueue::Name());
    return true;
  };
  // Emptied before printing so the output awaited below belongs to this job alone.
  cola.Clear();
  Tab().SbFormImp->click();
  report::Dialogs() = guardados;
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
  const PdfFacts pdf = ReadPdf(cola.WaitForOutput());
  // The job must be a single A4 page with the filled text.
  EXPECT_EQ(pdf.pages, 1);
  EXPECT_TRUE(pdf.pageSize.endsWith("(A4)")) << pdf.pageSize.toStdString();
  EXPECT_TRUE(pdf.text.simplified().contains("Yo ANA RUIZ LOPEZ")) << pdf.text.toStdString();
}

// ----- Page two.

namespace {

// Helpers for page two: the selection list built from the second tree, and the favourites stored
// under a name.
class Lista : public Formularios {
 protected:
  // Double-clicking a form in the second tree adds it to the selection; the signal is raised by
  // hand for the same reason as in Elige.
  void Anade(const QString& nombre) {
    QTreeWidgetItem* n = Nodo(Tab().TvFormuFirma, nombre);
    ASSERT_TRUE(n);
    Q_EMIT Tab().TvFormuFirma->itemDoubleClicked(n, 0);
  }
  // Each row is written as name=id, from the selection's first two columns.
  QStringList Seleccion() {
    QStringList s;
    for (int i = 0; i < Tab().LvFormuSel->topLevelItemCount(); ++i)
      s << Tab().LvFormuSel->topLevelItem(i)->text(0) + "=" + Tab().LvFormuSel->topLevelItem(i)->text(1);
    return s;
  }
  QStringList Favoritos() {
    QStringList s;
    for (int i = 0; i < Tab().LvFavformu->count(); ++i) s << Tab().LvFavformu->item(i)->text();
    return s;
  }
  // The stored rows of a favourite: its forms in ID order.
  QStringList Filas(const QString& nombre) {
    QStringList s;
    for (int id : favoritos::Formularios(nombre)) s << QString::number(id);
    return s;
  }
  // The input box answer is queued before the click that opens it, and its title is checked when
  // it appears.
  void Guarda(const QString& nombre) {
    AnswerInputBox(nombre, false, [](TfInputbox* box) { EXPECT_EQ(box->windowTitle(), "Guardar favorito"); });
    Tab().BbGuardarFavorito->click();
  }
  QListWidgetItem* Favorito(const QString& nombre) {
    const auto it = Tab().LvFavformu->findItems(nombre, Qt::MatchExactly);
    return it.isEmpty() ? nullptr : it.front();
  }
};

}  // namespace

TEST_F(Lista, SelectionIsBuiltByDoubleClicks) {
  Abre();
  Tab().PcFormularios->setCurrentIndex(1);
  // Double-clicking a group adds nothing.
  Q_EMIT Tab().TvFormuFirma->itemDoubleClicked(Tab().TvFormuFirma->topLevelItem(0), 0);  // a group: nothing
  Anade("Consentimiento informado");
  Anade("AVISO");
  Anade("Consentimiento informado");  // twice is allowed
  EXPECT_EQ(Seleccion(), QStringList({"Consentimiento informado=1", "AVISO=3", "Consentimiento informado=1"}));
  // Double-clicking a selected row removes that row only: the AVISO in the middle goes, both
  // copies of the consent stay.
  Q_EMIT Tab().LvFormuSel->itemDoubleClicked(Tab().LvFormuSel->topLevelItem(1), 0);
  EXPECT_EQ(Seleccion(), QStringList({"Consentimiento informado=1", "Consentimiento informado=1"}));
  Tab().BbLimpiar->click();
  EXPECT_TRUE(Seleccion().isEmpty());
  EXPECT_TRUE(rec_.messages.empty());
}

TEST_F(Lista, FavouritesAreSavedReplacedLoadedAndDeleted) {
  // A favourite stored earlier that names a form no longer in the catalogue.
  app_.Exec("insert into favformu (id,nombre,idform) values (gen_id(idfavformu,1),'ANTIGUO',3)");
  app_.Exec("insert into favformu (id,nombre,idform) values (gen_id(idfavformu,1),'ANTIGUO',99)");
  app_.Exec("insert into favformu (id,nombre,idform) values (gen_id(idfavformu,1),'ANTIGUO',2)");
  Abre();
  Tab().PcFormularios->setCurrentIndex(1);
  EXPECT_EQ(Favoritos(), QStringList{"ANTIGUO"});

  // Nothing to save, nothing selected to delete.
  Tab().BbGuardarFavorito->click();
  // With an empty selection and no favourite chosen, each button shows its own advice and nothing
  // else happens.
  Tab().BbEliminarFavorito->click();
  EXPECT_EQ(rec_.Texts(), QStringList({"Para guardar un favorito debe seleccionar por lo menos un formulario.",
                                       QString::fromUtf8("No ha seleccionado ningún favorito.")}));
  rec_.messages.clear();

  // A new name, typed in lower case: the same form twice is two rows.
  Anade("Consentimiento informado");
  Anade("Consentimiento informado");
  // The typed name is trimmed and upper-cased: "  consentimientos " is stored and listed as
  // "CONSENTIMIENTOS", and the new favourite becomes current.
  Guarda("  consentimientos ");
  EXPECT_TRUE(rec_.messages.empty());
  EXPECT_EQ(Favoritos(), QStringList({"ANTIGUO", "CONSENTIMIENTOS"}));
  EXPECT_EQ(Tab().LvFavformu->currentItem()->text(), "CONSENTIMIENTOS");
  EXPECT_EQ(Filas("CONSENTIMIENTOS"), QStringList({"1", "1"}));

  // The same name again: No keeps the stored forms, Yes replaces them.
  Tab().BbLimpiar->click();
  // Clearing the selection also leaves no favourite selected, so the next save is not taken as an
  // edit of the current one.
  EXPECT_FALSE(Tab().LvFavformu->currentItem() && Tab().LvFavformu->currentItem()->isSelected());
  Anade("JUSTIFICANTE");
  // The queued No keeps the two stored rows although the selection now holds JUSTIFICANTE.
  rec_.Answer(mbNo);
  Guarda("CONSENTIMIENTOS");
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, QString::fromUtf8("Ya existe un favorito con este nombre.\n\n¿ Desea reemplazarlo ?"));
  EXPECT_EQ(rec_.messages[0].title, QString::fromUtf8("¿ ?"));
  EXPECT_EQ(Filas("CONSENTIMIENTOS"), QStringList({"1", "1"}));
  // With no answer queued the question takes its default, Yes, and the rows become the current
  // selection: form 2 alone.
  Guarda("CONSENTIMIENTOS");  // the default answer, Yes
  EXPECT_EQ(Filas("CONSENTIMIENTOS"), QStringList{"2"});
  EXPECT_EQ(Favoritos(), QStringList({"ANTIGUO", "CONSENTIMIENTOS"}));
  // A blank name saves nothing.
  rec_.messages.clear();
  // A name of spaces only saves nothing and shows no box.
  Guarda("   ");
  EXPECT_TRUE(rec_.messages.empty());
  EXPECT_EQ(Favoritos().size(), 2);

  // Loading replaces the selection, skipping a form that is gone.
  app_.Exec("delete from formularios where id=3");  // the tab keeps its list until the window reopens
  // Reopening the window is what makes the tab read the catalogue again without form 3.
  w_.reset();
  Abre();
  Tab().PcFormularios->setCurrentIndex(1);
  Anade("Consentimiento informado");
  // Loading replaces the consent just added; of the stored rows 3, 99 and 2 only form 2 still
  // exists, so JUSTIFICANTE=2 is all that is left.
  Q_EMIT Tab().LvFavformu->itemDoubleClicked(Favorito("ANTIGUO"));
  EXPECT_EQ(Seleccion(), QStringList{"JUSTIFICANTE=2"});

  // Deleting asks, No by default.
  Tab().LvFavformu->setCurrentItem(Favorito("ANTIGUO"));
  // No answer is queued, so the default No applies and both favourites remain.
  Tab().BbEliminarFavorito->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, QString::fromUtf8("¿ Seguro que quiere eliminar el favorito ANTIGUO ?\n\n"));
  EXPECT_EQ(Favoritos().size(), 2);
  rec_.Answer(mbYes);
  Tab().BbEliminarFavorito->click();
  EXPECT_EQ(Favoritos(), QStringList{"CONSENTIMIENTOS"});
  // Deleting the favourite also empties the selection list and removes all its rows; the single
  // row left in the table is form 2 under CONSENTIMIENTOS.
  EXPECT_TRUE(Seleccion().isEmpty());
  EXPECT_TRUE(Filas("ANTIGUO").isEmpty());
  EXPECT_EQ(app_.Count("select count(*) from favformu"), 1);
}

// A row that fails half way: the favourite keeps its stored forms, even after the next commit of
// the main transaction, and the user sees why.
TEST_F(Lista, AFailedReplaceLeavesTheStoredFavourite) {
  app_.Exec("insert into favformu (id,nombre,idform) values (gen_id(idfavformu,1),'ANTIGUO',3)");
  app_.Exec("insert into favformu (id,nombre,idform) values (gen_id(idfavformu,1),'ANTIGUO',2)");
  // The trigger fails any insert of form 3, so replacing ANTIGUO with JUSTIFICANTE and AVISO fails
  // on its second row.
  app_.Exec("create exception e_prueba 'Escritura rechazada por la prueba'");
  app_.Exec("create trigger favformu_falla for favformu before insert as begin "
            "if (new.idform = 3) then exception e_prueba; end");
  Abre();
  Tab().PcFormularios->setCurrentIndex(1);
  Anade("JUSTIFICANTE");
  Anade("AVISO");
  rec_.Answer(mbYes);  // replace
  Guarda("ANTIGUO");
  EXPECT_TRUE(rec_.Contains("Escritura rechazada por la prueba")) << rec_.Texts().join('|').toStdString();
  // A commit of the main transaction after the failure must not store any part of the failed
  // replace: the old rows 3 and 2 are still the only ones.
  Tdm->Ibt.CommitRetaining();  // any later save
  EXPECT_EQ(Filas("ANTIGUO"), QStringList({"3", "2"}));
  EXPECT_EQ(app_.Count("select count(*) from favformu"), 2);
}

TEST_F(Lista, ViewFormsPreviewsEachFilledFormWithItsOwnSwitches) {
  QTemporaryDir dir;
  Abre();
  Tab().PcFormularios->setCurrentIndex(1);
  Anade("JUSTIFICANTE");
  Anade("AVISO");
  Anade("Consentimiento informado");
  // Deleted after the tab read the catalogue, so form 3 is still listed and still previewed as the
  // second PDF.
  app_.Exec("delete from formularios where id=3");  // still listed: the tab read the catalogue on entry
  const report::ReportDialogs guardados = report::Dialogs();
  int n = 0;
  FileDialogRecorder dialogos;
  // Each export is saved under the next number, so v1, v2 and v3 follow the list's order and n
  // counts the previews.
  dialogos.onDialog = [&](const FileDialogRequest&) { return FileDialogAnswer{{dir.filePath(QString("v%1.pdf").arg(++n))}, {}}; };
  // The previews are modal and come one after another, so a timer polls every 5 ms, exports
  // whichever preview is open and closes it.
  QTimer cierra;
  QObject::connect(&cierra, &QTimer::timeout, [&] {
    if (auto* p = qobject_cast<TfklPreview*>(QApplication::activeModalWidget())) {
      p->ExportPdf();
      p->reject();
    }
  });

  // Without a signing program: the advice, no preview.
  cierra.start(5);
  // Without a signing program the advice appears and no preview opens, so n stays 0.
  Tab().BbVerFormularios->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text,
            QString::fromUtf8("No tiene configurado el programa de firma digital.\n\nPara configurar el programa de "
                              "firma digital vaya a :\n\n- Menú Configuración\n- Opción Configuración\n- Local\n- "
                              "Firma digital\n"));
  EXPECT_EQ(n, 0);

  rec_.messages.clear();
  // Any program path is enough for the previews to run; /bin/true is never asked to sign here.
  klConfig->Tablet.Exe = "/bin/true";
  Tab().BbVerFormularios->click();
  cierra.stop();
  report::Dialogs() = guardados;
  ASSERT_EQ(n, 3);
  EXPECT_TRUE(TextoPdf(dir.filePath("v1.pdf")).contains("de RUIZ LOPEZ, ANA"));  // "Justi<fi>cante": a ligature
  // JUSTIFICANTE has pie "." and shows no page numbers, while the consent with pie "S" shows "Pag.
  // 1 / 1".
  EXPECT_FALSE(TextoPdf(dir.filePath("v1.pdf")).contains("Pag."));
  EXPECT_TRUE(TextoPdf(dir.filePath("v2.pdf")).contains("Aviso para ANA"));
  EXPECT_TRUE(TextoPdf(dir.filePath("v3.pdf")).simplified().contains(kConsentimientoRelleno.left(40)));
  EXPECT_TRUE(TextoPdf(dir.filePath("v3.pdf")).contains("Pag. 1 / 1"));
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
  // Viewing the list writes none of the log actions of printing, previewing or signing.
  EXPECT_EQ(TestApp::LogCount("accion in (9,42,43,23)"), 0);
  // The page-one editor is not touched.
  EXPECT_EQ(Editor(), "");
}

// ----- Signing on the tablet.

TEST(FirmaTableta, FileNamesStayInTheFolder) {
  // ArchivoFirma builds folder + "Hist-" + history + "-" + name + ".pdf", turning slashes,
  // backslashes, spaces, colons and question marks into "_"; example: "../../etc/x" becomes
  // ".._.._etc_x", so the result stays inside the folder, while dots and accented letters are
  // kept.
  const struct {
    const char* formulario;
    const char* archivo;
  } casos[] = {
      {"Consentimiento informado", "/t/Hist-120-Consentimiento_informado.pdf"},
      {"../../etc/x", "/t/Hist-120-.._.._etc_x.pdf"},
      {"a\\b c", "/t/Hist-120-a_b_c.pdf"},
      {"ñandú: sí?", "/t/Hist-120-ñandú__sí_.pdf"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ArchivoFirma("/t/", 120, QString::fromUtf8(c.formulario)), QString::fromUtf8(c.archivo)) << c.formulario;
}

namespace {

// A stand-in signing program: copies the file it is given into visto/ and writes its path to
// visto/args. The question of the window waits until it has run.
class Firma : public Formularios {
 protected:
  Firma() {
    QDir().mkpath(visto_.path());
    // The script copies the file it gets into visto_ and writes the path to args.tmp before
    // renaming it to args, so a reader never sees a half-written path.
    const QString script = dir_.filePath("firma.sh");
    QFile f(script);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\ncp \"$1\" '%1/'\nprintf '%s' \"$1\" > '%1/args.tmp'\nmv '%1/args.tmp' '%1/args'\n")
                .arg(visto_.path())
                .toUtf8());
    f.close();
    // Only the owner may read, write and run the script.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    klConfig->Tablet.Exe = script;
    klConfig->Tablet.DirTmp = tmp_.path();
    // The signing question is recorded while the script may still be running, so the handler waits
    // for its path before the test sees the answer.
    rec_.onMessage = [this](const RecordedMessage& m) {
      if (m.title == "Esperando respuesta del usuario") {
        QFile f(visto_.filePath("args"));
        // Polls up to 500 times 10 ms, 5 seconds in all, for the script to finish.
        for (int i = 0; i < 500 && !f.exists(); ++i) QThread::msleep(10);
        if (f.open(QIODevice::ReadOnly)) entregados_ << QString::fromUtf8(f.readAll());
        // Removed so the next signing waits for a fresh path instead of reading this one.
        f.remove();
        // The listing is taken while the question is asked, before the answer decides what happens
        // to the PDF.
        enCarpeta_ = QDir(QFileInfo(Entregado()).path()).entryList(QDir::Files);
      }
      return 0;
    };
  }
  // The path the program got last.
  QString Entregado() { return entregados_.isEmpty() ? QString() : entregados_.back(); }
  static QStringList Archivos(const QString& carpeta) { return QDir(carpeta).entryList(QDir::Files); }
  // Signs one form from page one: chooses it in the first tree, then clicks the sign button.
  void Firmar(const QString& formulario) {
    Elige(formulario);
    Tab().SbFirmar->click();
  }

  // dir_ holds the script, tmp_ is the configured temporary folder, visto_ receives the script's
  // copies and copia_ is the folder for signed copies.
  QTemporaryDir dir_, tmp_, visto_, copia_;
  QStringList entregados_;  // the paths the program got
  QStringList enCarpeta_;  // the temporary folder while the question was asked
};

// The name ArchivoFirma gives to "Consentimiento informado" for patient 120, as in the first case
// of the file-name test.
const QString kPdf = "Hist-120-Consentimiento_informado.pdf";
const QString kPregunta = QString::fromUtf8(
    "Se está cargando el programa de la tableta.\n\nKalvendra está esperando a que termine el proceso de firma.\n\n¿ Se "
    "ha firmado el documento ?");

}  // namespace

TEST_F(Firma, NoLeavesNoPdfAndNoLogRow) {
  Abre();
  // Cleared first, so finding the patient's name on the clipboard afterwards shows that signing
  // put it there.
  QGuiApplication::clipboard()->clear();
  Firmar("Consentimiento informado");
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, kPregunta);
  EXPECT_EQ(rec_.messages[0].title, "Esperando respuesta del usuario");
  EXPECT_EQ(rec_.messages[0].answer, mbNo);  // the default
  // The program got the PDF of the filled form, by its path in the temporary folder.
  EXPECT_EQ(Entregado(), QDir(tmp_.path()).filePath(kPdf));
  // While the question is asked the temporary folder holds only the PDF of this form.
  EXPECT_EQ(enCarpeta_, QStringList{kPdf});
  EXPECT_TRUE(TextoPdf(visto_.filePath(kPdf)).simplified().contains("Yo ANA RUIZ LOPEZ, historia 120"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "ANA RUIZ LOPEZ");
  // After No the PDF is gone from the temporary folder, with no log row and no document.
  EXPECT_TRUE(Archivos(tmp_.path()).isEmpty());
  EXPECT_EQ(TestApp::LogCount("accion=23"), 0);
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "0");
}

TEST_F(Firma, YesFilesTheSignedPdfAsTheSettingsSay) {
  // Each case sets the four tablet switches and expects where the PDF ends up and the text of the
  // single info box, if any.
  const struct {
    bool addDoc, copiar, eliminar, noInfo;
    bool enTmp, enCopia;
    const char* info;  // "" no box
  } casos[] = {
      {true, true, true, false, false, true,
       "El documento se ha añadido a los documentos del paciente.\n\nEl documento se ha copiado a la carpeta de "
       "documentos firmados.\n\nEl documento se ha eliminado de la carpeta temporal.\n\n"},
      {true, true, true, true, false, true, ""},
      {false, true, false, false, true, true, "El documento se ha copiado a la carpeta de documentos firmados.\n\n"},
      {false, false, false, false, true, false, ""},
  };
  Abre();
  int documentos = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.addDoc << c.copiar << c.eliminar << c.noInfo);
    // Both folders are emptied before each case, so the file listings show only what this case
    // left.
    for (const QString& d : {tmp_.path(), copia_.path()})
      for (const QString& f : Archivos(d)) QFile::remove(QDir(d).filePath(f));
    klConfig->Tablet.AddDoc = c.addDoc;
    klConfig->Tablet.Copiar = c.copiar;
    klConfig->Tablet.DirCopiar = copia_.path();
    klConfig->Tablet.Eliminar = c.eliminar;
    klConfig->Tablet.NoInfo = c.noInfo;
    rec_.messages.clear();
    rec_.Answer(mbYes);
    Firmar("Consentimiento informado");
    ASSERT_GE(rec_.messages.size(), 1u);
    EXPECT_EQ(rec_.messages[0].text, kPregunta);
    QStringList resto;
    for (size_t i = 1; i < rec_.messages.size(); ++i) resto << rec_.messages[i].title + ": " + rec_.messages[i].text;
    // The info box joins one sentence per action that was done; NoInfo on hides it, and a case
    // with no action shows none.
    EXPECT_EQ(resto, *c.info ? QStringList{"Info: " + QString::fromUtf8(c.info)} : QStringList());
    EXPECT_EQ(Archivos(tmp_.path()), c.enTmp ? QStringList{kPdf} : QStringList());
    EXPECT_EQ(Archivos(copia_.path()), c.enCopia ? QStringList{kPdf} : QStringList());
    if (c.enCopia) {
      EXPECT_TRUE(TextoPdf(QDir(copia_.path()).filePath(kPdf)).contains("ANA RUIZ LOPEZ"));
    }
    // Documents accumulate across cases: only the cases with AddDoc on add one, 2 by the end.
    documentos += c.addDoc;
    EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), QString::number(documentos));
  }
  // Every Yes logs action 23 once, whatever the switches say: 4 rows for the 4 cases.
  EXPECT_EQ(TestApp::LogCount("accion=23 and comentario=?", {"HIST=120 VISITA=7 FICH=" + kPdf}), 4);
  // The signed PDF is a document of the visit, named after the form; the tab shows it.
  EXPECT_EQ(TestApp::DocText("select tipo||' '||idtipo1||' '||idtipo2||' '||archivo||' '||descripcion from "
                             "documentos rows 1"),
            "VIS 120 7 " + kPdf + " Consentimiento informado");
  w_->Pc1->setCurrentIndex(TfVisitas::pgDoc);
  TdmArchivos& docs = static_cast<TfrArchivos*>(w_->Documentos->FrArchivos)->Dm();
  // All rows are fetched first, so RecordCount counts both documents.
  docs.IbqDocumentos.FetchAll();
  EXPECT_EQ(docs.IbqDocumentos.RecordCount(), 2);
}

// The visit deleted at another workstation meanwhile: the signed PDF cannot be stored, so it stays in
// the temporary folder even with "Eliminar" on.
TEST_F(Firma, ASignedPdfThatCouldNotBeStoredStaysInTheFolder) {
  klConfig->Tablet.AddDoc = true;
  klConfig->Tablet.Eliminar = true;
  Abre();
  // Deleted after the window loaded the visit, so the window still believes it exists when
  // signing.
  app_.Exec("delete from visitas where id=7");
  rec_.Answer(mbYes);
  Firmar("Consentimiento informado");
  // The question comes first, then an "Error" box when storing fails.
  ASSERT_GE(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].title, "Error");
  EXPECT_FALSE(rec_.Contains("El documento se ha eliminado de la carpeta temporal."));
  // With the store failed the PDF is kept in the temporary folder, though Eliminar is on.
  EXPECT_EQ(Archivos(tmp_.path()), QStringList{kPdf});
  EXPECT_EQ(TestApp::DocText("select count(*) from documentos"), "0");
}

TEST_F(Firma, SeveralFormsAreSignedOneByOne) {
  klConfig->Tablet.Eliminar = true;
  klConfig->Tablet.NoInfo = true;
  Abre();
  Tab().PcFormularios->setCurrentIndex(1);
  for (const char* f : {"JUSTIFICANTE", "Consentimiento informado"})
    Q_EMIT Tab().TvFormuFirma->itemDoubleClicked(Nodo(Tab().TvFormuFirma, f), 0);
  // Answers are used in order: No for JUSTIFICANTE, signed first, then Yes for the consent.
  rec_.Answer(mbNo);
  rec_.Answer(mbYes);
  Tab().BbFirmarFormularios->click();
  EXPECT_EQ(rec_.Texts(), QStringList({kPregunta, kPregunta}));
  // In the list's order, each under its own name.
  EXPECT_EQ(entregados_, QStringList({QDir(tmp_.path()).filePath("Hist-120-JUSTIFICANTE.pdf"),
                                      QDir(tmp_.path()).filePath(kPdf)}));
  // The script copied both PDFs; the listing is sorted by name, not by signing order.
  EXPECT_EQ(Archivos(visto_.path()), QStringList({kPdf, "Hist-120-JUSTIFICANTE.pdf"}));
  EXPECT_TRUE(Archivos(tmp_.path()).isEmpty());
  // Only the form answered Yes is logged, and with Eliminar on both PDFs are gone from the
  // temporary folder.
  EXPECT_EQ(TestApp::LogCount("accion=23"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=23 and comentario=?", {"HIST=120 VISITA=7 FICH=" + kPdf}), 1);
}

TEST_F(Firma, WorkingFolderAndSigningProgram) {
  QTemporaryDir temp;
  const QByteArray tempAntes = qgetenv("TEMP");
  qputenv("TEMP", QFile::encodeName(temp.path()));
  // With no folder configured, the PDF is written into a folder named after the user id inside
  // TEMP.
  const QString privada = QDir(temp.path()).filePath(QString("kalvendra-%1").arg(getuid()));
  const QString noExiste = QDir(tmp_.path()).filePath("no");
  // The first case reads Tablet.Exe when the table is built, after the fixture constructor set it
  // to the script.
  const struct {
    const char* caso;
    QString exe, dirTmp;
    QString mensaje, titulo;  // the box instead of the question; "" asks
    QString carpeta;          // where the PDF is written
  } casos[] = {
      {"private folder", klConfig->Tablet.Exe, "", "", "", privada},
      {"missing folder", klConfig->Tablet.Exe, noExiste, "La carpeta temporal " + noExiste + "/ no existe.",
       QString::fromUtf8("Atención"), ""},
      {"no program", "", tmp_.path(), "No tiene configurado el programa de firma digital.", "Info", ""},
      {"program that does not start", dir_.filePath("falta.sh"), tmp_.path(),
       "No se ha podido iniciar el programa de firma digital\n\n" + dir_.filePath("falta.sh"), "Error", ""},
  };
  Abre();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    klConfig->Tablet.Exe = c.exe;
    klConfig->Tablet.DirTmp = c.dirTmp;
    entregados_.clear();
    rec_.messages.clear();
    int previews = 0;
    QTimer cierra;
    // Signing must never open a preview; the timer counts and closes any that appears.
    QObject::connect(&cierra, &QTimer::timeout, [&] {
      if (auto* p = qobject_cast<TfklPreview*>(QApplication::activeModalWidget())) {
        ++previews;
        p->reject();
      }
    });
    cierra.start(5);
    Firmar("Consentimiento informado");
    cierra.stop();
    EXPECT_EQ(previews, 0);
    ASSERT_EQ(rec_.messages.size(), 1u);
    if (c.mensaje.isEmpty()) {
      EXPECT_EQ(rec_.messages[0].text, kPregunta);
      EXPECT_EQ(Entregado(), QDir(c.carpeta).filePath(kPdf));
      // The private folder must be open to its owner and closed to group and others.
      const QFile::Permissions p = QFileInfo(c.carpeta).permissions();
      EXPECT_TRUE(p.testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
      EXPECT_FALSE(p & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                        QFile::WriteOther | QFile::ExeOther));
    } else {
      EXPECT_TRUE(rec_.messages[0].text.startsWith(c.mensaje)) << rec_.messages[0].text.toStdString();
      EXPECT_EQ(rec_.messages[0].title, c.titulo);
      EXPECT_TRUE(entregados_.isEmpty());
    }
    // Whatever the case, no PDF is left behind in either folder.
    EXPECT_TRUE(Archivos(tmp_.path()).isEmpty());
    EXPECT_TRUE(Archivos(privada).isEmpty());
  }
  qputenv("TEMP", tempAntes);
  // qputenv with a null value would leave TEMP set but empty, so a variable unset before the test
  // is unset again.
  if (tempAntes.isNull()) qunsetenv("TEMP");
}
