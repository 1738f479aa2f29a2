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
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "core/msgbox.h"
#include "core/report/reportoutput.h"
#include "core/report/tfklpreview.h"
#include "core/richtext/rtf.h"
#include "core/tklconfig.h"
#include "core/widgets/tklrichedit.h"
#include "herramientas.h"
#include "testenv.h"
#include "visit/formulariosvisita.h"
#include "visit/tfrformvisita.h"
#include "visit/tfvisitas.h"
#include "widgettools.h"

namespace {

QByteArray Rtf(const QString& plain) {
  QTextDocument d;
  d.setPlainText(plain);
  return WriteRtf(d);
}

const QString kTextoConsentimiento = QString::fromUtf8(
    "Yo [[PNOMBRE]] [[papellidos]], historia [[VHISTORIA]], visita [[VNUM]] con [[VMEDICO]] (DNI [[MDNI]], "
    "col. [[MNCOL]]), seguro [[VSEGURO]]. Firma [[PNOMBRE]]. [[PACIENTE]]");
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
    app_.Exec("delete from favformu");
    app_.Exec("delete from formularios");
    Formulario(1, "Consentimiento informado", kTextoConsentimiento, "CONSENTIMIENTOS", "S", ".");
    Formulario(2, "JUSTIFICANTE", "Justificante de [[PAPPNOM]]", "", ".", "S");
    Formulario(3, "AVISO", "Aviso para [[PNOMBRE]]", QString(), ".", ".");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Usuario.Nombre = "DRA. LUNA";
    klConfig->Lopd.Avisar = false;
    klConfig->Tablet = {};
  }
  ~Formularios() override { klConfig->Tablet = {}; }
  void Formulario(int id, const QString& nombre, const QString& texto, const QString& tipo, const char* pie,
                  const char* logo) {
    app_.Exec("insert into formularios (id,nombre,texto,tipo,pie,logo) values (?,?,?,?,?,?)",
              {id, nombre, Rtf(texto), tipo.isNull() ? QVariant() : QVariant(tipo), pie, logo});
  }
  void Abre() {
    w_ = std::make_unique<TfVisitas>();
    w_->show();
    QApplication::processEvents();
    rec_.messages.clear();
    w_->Pc1->setCurrentIndex(TfVisitas::pgForm);
  }
  TfrFormVisita& Tab() { return *w_->Formularios; }
  // The form node named `nombre` of a tree.
  static QTreeWidgetItem* Nodo(QTreeWidget* tv, const QString& nombre) {
    const auto it = tv->findItems(nombre, Qt::MatchExactly | Qt::MatchRecursive);
    return it.isEmpty() ? nullptr : it.front();
  }
  void Elige(const QString& nombre) {
    QTreeWidgetItem* n = Nodo(Tab().TvFormularios, nombre);
    ASSERT_TRUE(n);
    Tab().TvFormularios->setCurrentItem(n);
    Q_EMIT Tab().TvFormularios->itemClicked(n, 0);
  }
  QString Editor() { return Tab().DbMemoFormularios->toPlainText(); }

  TestApp app_;
  MessageRecorder rec_;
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
  for (QPushButton* b : {w_->BbAnterior, w_->BbSiguiente, w_->BbUltima, w_->BbPacAnterior, w_->BbPacSiguiente,
                         w_->BbPacUltima})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

  for (QTreeWidget* tv : {Tab().TvFormularios, Tab().TvFormuFirma}) {
    SCOPED_TRACE(tv->objectName().toStdString());
    ASSERT_EQ(tv->topLevelItemCount(), 2);
    QStringList arbol;
    for (int g = 0; g < 2; ++g) {
      QTreeWidgetItem* grupo = tv->topLevelItem(g);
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
  EXPECT_EQ(Editor(), "");
  EXPECT_EQ(Tab().Cargado(), 0);
  Elige("Consentimiento informado");
  EXPECT_EQ(Editor(), kConsentimientoRelleno);
  EXPECT_EQ(Tab().Cargado(), 1);
  EXPECT_TRUE(Tab().CbImprimirPie->isChecked());
  EXPECT_FALSE(Tab().CbImprimirLogo->isChecked());
  Elige("JUSTIFICANTE");
  EXPECT_EQ(Editor(), "Justificante de RUIZ LOPEZ, ANA");
  EXPECT_FALSE(Tab().CbImprimirPie->isChecked());
  EXPECT_TRUE(Tab().CbImprimirLogo->isChecked());

  // Every entry to the tab starts with an empty editor.
  w_->Pc1->setCurrentIndex(TfVisitas::pgVisita);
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
    tv->setCurrentItem(Nodo(tv, "AVISO"));
    Tab().SbContraer->click();
    for (int g = 0; g < 2; ++g) EXPECT_FALSE(tv->topLevelItem(g)->isExpanded()) << page;
    EXPECT_EQ(tv->currentItem(), tv->topLevelItem(0));
    EXPECT_TRUE(otro->topLevelItem(1)->isExpanded()) << page;
    Tab().SbExpandir->click();
    for (int g = 0; g < 2; ++g) EXPECT_TRUE(tv->topLevelItem(g)->isExpanded()) << page;
  }
}

TEST_F(Formularios, PrintAndPreviewUseTheCorrectedTextAndLog) {
  Abre();
  // No form selected: the advice, nothing printed.
  Tab().SbFormVer->click();
  Tab().TvFormularios->setCurrentItem(Tab().TvFormularios->topLevelItem(0));
  Tab().SbFormImp->click();
  EXPECT_EQ(rec_.Texts(), QStringList({"Seleccione un formulario.", "Seleccione un formulario."}));
  EXPECT_EQ(rec_.messages[0].title, "Info");
  rec_.messages.clear();

  Elige("Consentimiento informado");
  QTextCursor c(Tab().DbMemoFormularios->document());
  c.insertText("Corregido. ");
  QTemporaryDir dir;
  const report::ReportDialogs guardados = report::Dialogs();
  QString sugerido;
  report::Dialogs().savePdf = [&](const QString& s, bool, QWidget*) {
    sugerido = s;
    return dir.filePath("ver.pdf");
  };
  report::Dialogs().print = [&](QPrinter& p, QWidget*) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.filePath("impreso.pdf"));
    return true;
  };
  WhenModal<TfklPreview>([](TfklPreview* p) {
    p->ExportPdf();
    p->reject();
  });
  Tab().SbFormVer->click();
  // The switches of the page: the footer with the page numbers only when "Imprimir pie" is on.
  Tab().CbImprimirPie->setChecked(false);
  Tab().SbFormImp->click();
  report::Dialogs() = guardados;

  EXPECT_EQ(QFileInfo(sugerido).fileName(), "Formulario Consentimiento informado visita 7.pdf");
  const QString visto = TextoPdf(dir.filePath("ver.pdf")), impreso = TextoPdf(dir.filePath("impreso.pdf"));
  for (const QString& t : {visto, impreso}) EXPECT_TRUE(t.simplified().contains("Corregido. Yo ANA RUIZ LOPEZ")) << t.toStdString();
  EXPECT_TRUE(visto.contains("Pag. 1 / 1")) << visto.toStdString();
  EXPECT_FALSE(impreso.contains("Pag.")) << impreso.toStdString();
  const std::vector<QVariant> com{"HIST=120 VISITA=7 FORM=Consentimiento informado"};
  EXPECT_EQ(TestApp::LogCount("accion=42 and comentario=?", com), 1);
  EXPECT_EQ(TestApp::LogCount("accion=43 and comentario=?", com), 1);
  EXPECT_EQ(TestApp::LogCount("accion=9 and comentario=?", com), 1);
  // The corrections survive while the same form stays selected.
  EXPECT_TRUE(Editor().startsWith("Corregido. Yo ANA"));
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('|').toStdString();
}
