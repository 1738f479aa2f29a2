// The clinical-history tab: composition by the layout's rules, the options, the boxes, printing and
// the password ZIP, on a database made by the program's own creation code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/reportmodel.h"
#include "core/report/reportoptions.h"
#include "core/report/tfklpreview.h"
#include "core/richtext/rtf.h"
#include "core/tklconfig.h"
#include "core/widgets/tklrichedit.h"
#include "herramientas.h"
#include "testenv.h"
#include "visit/tdmv.h"
#include "visit/tfrhistcli.h"
#include "visit/tfvisitas.h"

namespace {

// Builds RTF bytes from plain text through a QTextDocument and WriteRtf, so each row's memo holds
// the same kind of RTF the editor produces.
QByteArray Rtf(const QString& plain) {
  QTextDocument d;
  d.setPlainText(plain);
  return WriteRtf(d);
}

// Returns a 2025 date at 10:00, day first: Dia(20, 4) is 20/04/2025 10:00, the date of visit 3.
QDateTime Dia(int d, int m) { return QDateTime(QDate(2025, m, d), QTime(10, 0)); }

// Patient 88 with visits 1 (01/02), 2 (15/03) and 3 (20/04) of doctor 5, the user; doctor 6 too.
// Paragraph 201 "ALERGIAS" is written in visits 2 and 3; visit 1 holds an inactive one and visit 3
// an empty one after its text, which never count. Paragraph 202 "TABACO" has only such rows.
class Historia : public ::testing::Test {
 protected:
  // Doctor 5 is set as the user in klConfig before any tab exists, since Tab() builds the tab on
  // first use; each Parrafo call takes the next id from ultimo_, so the rows written here get ids
  // 1 to 6 in this order.
  Historia() : app_(5) {
    app_.AddUser(5, "DRA. LUNA", "luna");
    app_.AddUser(6, "DR. SOL", "sol");
    app_.Exec("insert into pacientes (historia,nombre,app1,appnom,fnaci,sexo,lopd) "
              "values (88,'ANA','RUIZ','RUIZ, ANA','1980-05-01','M','S')");
    klConfig->Usuario.MedicoSw = true;
    klConfig->Usuario.Nombre = "DRA. LUNA";
    klConfig->Lopd.Avisar = false;
    klConfig->Informes.RicheditAlt = "C";
    // Inserted out of date order: the composition goes by date.
    Visita(3, Dia(20, 4));
    Visita(1, Dia(1, 2));
    Visita(2, Dia(15, 3));
    app_.Exec("insert into parrafos (id,nombre) values (201,'ALERGIAS')");
    app_.Exec("insert into parrafos (id,nombre) values (202,'TABACO')");
    Parrafo(1, 201, "Inactiva de febrero", "N");
    Parrafo(2, 201, "Penicilina desde marzo");
    Parrafo(3, 201, "Polen en abril");
    Parrafo(3, 201, "   ");
    Parrafo(1, 202, "Fumador inactivo", "N");
    Parrafo(2, 202, "");
  }
  // Every visit belongs to patient 88 and doctor 5; only the id and the date vary.
  void Visita(int id, const QDateTime& fecha) {
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (?,88,?,5,'N',1,0)",
              {id, fecha});
  }
  // A row given no valid date gets 01/01/2025, so only rows passed a date carry a real one; activo
  // defaults to "S" and the doctor to 5.
  void Parrafo(int visita, int parrafo, const QString& texto, const char* activo = "S", int medico = 5,
               const QDateTime& fecha = {}) {
    app_.Exec("insert into resultados (id,visita,medico,parrafo,fecha,activo,memo) values (?,?,?,?,?,?,?)",
              {++ultimo_, visita, medico, parrafo, fecha.isValid() ? fecha : Dia(1, 1), activo, Rtf(texto)});
  }
  // A layout with lines of (paragraph, TIPO), ORDEN from 1.
  void Layout(int id, const QString& nombre, const std::vector<std::pair<int, int>>& lineas) {
    app_.Exec("insert into histclicab (id,nombre) values (?,?)", {id, nombre});
    int orden = 0;
    for (const auto& [parrafo, tipo] : lineas)
      app_.Exec("insert into histclilin (id,idcab,parrafo,orden,tipo) values (?,?,?,?,?)",
                {id * 100 + orden, id, parrafo, orden + 1, tipo}), ++orden;
  }
  // The tab on its own, on the patient's latest visit.
  TfrHistcli& Tab() {
    // The tab is built once and fills its list here; a test that inserts a layout afterwards
    // resets tab_ to see it. HistoriaPredeterminada reads predeterminada_ on every call, so
    // changing it later takes effect without rebuilding.
    if (!tab_) {
      tab_ = std::make_unique<TfrHistcli>(dm_);
      tab_->Historia = [] { return 88; };
      tab_->IdVisita = [] { return 3; };
      tab_->HistoriaPredeterminada = [this] { return predeterminada_; };
      tab_->CargaListaHistorias();
    }
    return *tab_;
  }
  // Selects the layout by name and clicks it.
  void Elige(const QString& nombre) {
    // The ASSERT returns from Elige on a missing or duplicate name. itemClicked is emitted by hand
    // because setCurrentItem alone emits only currentItemChanged, and the tab composes on the
    // click.
    QListWidget* lv = Tab().LvHistoriasClinicas;
    const auto items = lv->findItems(nombre, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << nombre.toStdString();
    lv->setCurrentItem(items[0]);
    Q_EMIT lv->itemClicked(items[0]);
  }
  QString Texto() { return Tab().DbMemoHistcli->toPlainText(); }
  // The editor's lines joined by "|".
  std::string Lineas() { return Texto().replace('\n', '|').toStdString(); }
  // The entries of each section as "TITLE: visit visit ...".
  static QStringList Secciones(const Tdmv::HistoriaClinica& h) {
    // Gives one string per section, such as "ALERGIAS: 2 3" for entries from visits 2 and 3, or
    // "ALERGIAS:" for a section with no entries.
    QStringList l;
    for (const auto& s : h.secciones) {
      QString t = s.titulo + ':';
      for (const auto& e : s.entradas) t += ' ' + QString::number(e.visita);
      l << t;
    }
    return l;
  }

  TestApp app_;
  MessageRecorder rec_;
  Tdmv dm_;
  std::unique_ptr<TfrHistcli> tab_;
  // Id of the layout the tab treats as the default; 1 unless a test changes it.
  int predeterminada_ = 1;
  // Last resultados id given out by Parrafo.
  int ultimo_ = 0;
};

}  // namespace

// Rule 1 takes the first counting paragraph in date order, rule 2 every one and rule 3 the last;
// rules 0 and 4 take none. Visit 1's row is inactive, so the first is visit 2's. Visit 3's blank
// row does not count, so the last is its "Polen en abril".
TEST_F(Historia, RulesTakeTheFirstEveryOrLastCountingParagraph) {
  const struct {
    int tipo;
    const char* secciones;
    const char* texto;  // the editor, lines joined by "|"
  } casos[] = {
      {1, "ALERGIAS: 2", "ALERGIAS||Penicilina desde marzo||"},
      {2, "ALERGIAS: 2 3", "ALERGIAS||Penicilina desde marzo||Polen en abril||"},
      {3, "ALERGIAS: 3", "ALERGIAS||Polen en abril||"},
      {0, "", ""},
      {4, "", ""},
  };
  // Layouts get ids 51 to 55, one per case, each named after its rule.
  int id = 50;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.tipo);
    const QString nombre = QStringLiteral("REGLA %1").arg(c.tipo);
    // TABACO has no counting row: with any rule it adds nothing, not even its heading.
    Layout(++id, nombre, {{201, c.tipo}, {202, 2}});
    // The sections are checked on the direct composition before the tab turns them into editor
    // text: the heading, a blank line, then each entry followed by a blank line.
    const Tdmv::HistoriaClinica h = dm_.ComponeHistoriaClinica(id, 88, 0);
    ASSERT_TRUE(h.ok) << h.mensaje.toStdString();
    EXPECT_EQ(h.nombre, nombre);
    EXPECT_EQ(Secciones(h).join('/'), c.secciones);

    // A new tab reloads the list, so the layout just inserted can be chosen.
    tab_.reset();
    Elige(nombre);
    EXPECT_EQ(Lineas(), c.texto);
  }
  // Rules 0 and 4 compose nothing, yet raise no box because their layouts have lines. REGLA 2 is
  // composed twice, once directly and once through the tab, and leaves a single action-18 row.
  EXPECT_TRUE(rec_.messages.empty()) << rec_.Texts().join('\n').toStdString();
  EXPECT_EQ(TestApp::LogCount("accion=18 and comentario=?", {"HIST=88 VISITA=3 HC=REGLA 2"}), 1);
}

// Paragraph 203 has a row but no catalogue entry, so its section is titled "Parrafo no encontrado"
// and holds the visit-1 row. Sections follow ORDEN, and paragraph 201 listed twice gives two
// sections: the last (visit 3), then the first (visit 2).
TEST_F(Historia, LayoutOrderAndAMissingParagraphType) {
  Parrafo(1, 203, "Sin tipo en el catálogo");
  Layout(60, "ORDEN", {{201, 3}, {203, 1}, {201, 1}});
  const Tdmv::HistoriaClinica h = dm_.ComponeHistoriaClinica(60, 88, 0);
  EXPECT_EQ(Secciones(h), (QStringList{"ALERGIAS: 3", "Parrafo no encontrado: 1", "ALERGIAS: 2"}));
}

// Doctor 6's row in visit 3 is the last counting one, so rule 3 shows it. With CbHistcliSolomio
// checked, other doctors' rows are left out and the last becomes doctor 5's "Polen en abril".
TEST_F(Historia, OnlyMineLeavesOtherUsersParagraphsOut) {
  Parrafo(3, 201, "Anotado por el doctor Sol", "S", 6);
  Layout(70, "ULTIMA", {{201, 3}});
  Elige("ULTIMA");
  EXPECT_TRUE(Texto().contains("Anotado por el doctor Sol"));
  // The option applies from the next composition.
  Tab().CbHistcliSolomio->setChecked(true);
  EXPECT_TRUE(Texto().contains("Anotado por el doctor Sol"));
  Tab().BbRecargarHc->click();
  EXPECT_TRUE(Texto().contains("Polen en abril"));
  EXPECT_FALSE(Texto().contains("doctor Sol"));
  // Two compositions, the choice and the reload; checking the box composed nothing.
  EXPECT_EQ(TestApp::LogCount("accion=18"), 2);
}

// Doctor 6's row dated 18/03/2025 12:30 is TABACO's only counting row. With CbHistcliDatos
// checked, the entry is preceded by a line giving the row's date, the visit number and the row's
// doctor.
TEST_F(Historia, DataLineShowsWhenTheParagraphWasAdded) {
  Parrafo(2, 202, "Fuma diez al día", "S", 6, QDateTime(QDate(2025, 3, 18), QTime(12, 30)));
  Layout(80, "DATOS", {{202, 2}});
  Tab().CbHistcliDatos->setChecked(true);
  Elige("DATOS");
  EXPECT_EQ(Lineas(), "TABACO||18/03/2025 Visita nº 2 DR. SOL||Fuma diez al día||");
  // Italic blue 8 points; the text after it in black.
  QTextCursor c(Tab().DbMemoHistcli->document()->findBlockByNumber(2));
  // Block 2 is the data line, after "TABACO" and the blank line. QTextCursor::charFormat reads the
  // character before the cursor, so one step right reads the line's first character.
  c.movePosition(QTextCursor::NextCharacter);
  EXPECT_TRUE(c.charFormat().fontItalic());
  EXPECT_EQ(c.charFormat().foreground().color(), QColor(Qt::blue));
  EXPECT_EQ(c.charFormat().fontPointSize(), 8);
  // The Cds row holds what the editor shows.
  ASSERT_EQ(dm_.Cds.RecordCount(), 1);
  // The stored MEMO, data line included, must match the editor's plain text.
  EXPECT_EQ(RtfPlainText(dm_.Cds.Value(0, "MEMO").toByteArray()), Texto());
}

// A layout with no lines gives an Info box. A layout deleted after the list was loaded gives an
// Error box. Deleting every layout makes the reload show a third box and leave the editor empty.
// None of the three composes, so there is no action-18 row.
TEST_F(Historia, BoxesThatStopTheComposition) {
  Layout(90, "SIN LINEAS", {});
  Layout(91, "BORRADA", {{201, 1}});
  Elige("SIN LINEAS");
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_EQ(rec_.messages[0].text, "Esta historia clínica no tiene definido ningún párrafo.\n\nPara modificar las "
                                    "historias clínicas vaya al menú Maestros -> Historia Clínica");
  EXPECT_EQ(rec_.messages[0].title, "Info");

  // The list still shows BORRADA, loaded before the delete.
  app_.Exec("delete from histclicab where id=91");
  Elige("BORRADA");
  ASSERT_EQ(rec_.messages.size(), 2u);
  EXPECT_EQ(rec_.messages[1].text, "Historia clínica seleccionada no encontrada.");
  EXPECT_EQ(rec_.messages[1].title, "Error");
  EXPECT_EQ(rec_.messages[1].icon, MsgIcon::Error);

  app_.Exec("delete from histclicab");
  Tab().BbRecargarHc->click();
  ASSERT_EQ(rec_.messages.size(), 3u);
  EXPECT_EQ(rec_.messages[2].text, "No tiene definida ninguna historia clínica.\n\nPara crear historias clínicas vaya "
                                   "al menú Maestros -> Historia Clínica");
  EXPECT_TRUE(Texto().isEmpty());
  EXPECT_EQ(TestApp::LogCount("accion=18"), 0);
}

// Layout 1 is removed so the list holds only the layouts inserted here. Personalizado HC rows hide
// layouts per doctor: user 5's row hides OCULTA, while doctor 6's row leaves A PRIMERA listed.
// Items sort by name, and the default (100, B SEGUNDA) carries a different icon.
TEST_F(Historia, ListHidesTheUsersChoiceAndMarksTheDefault) {
  Layout(100, "B SEGUNDA", {{201, 1}});
  Layout(101, "A PRIMERA", {{201, 3}});
  Layout(102, "OCULTA", {{201, 2}});
  app_.Exec("insert into personalizado (id,tipo,idmed,idobj) values (1,'HC',5,102)");
  app_.Exec("insert into personalizado (id,tipo,idmed,idobj) values (2,'HC',6,101)");  // another user's
  app_.Exec("delete from histclicab where id=1");
  predeterminada_ = 100;
  QListWidget* lv = Tab().LvHistoriasClinicas;
  ASSERT_EQ(lv->count(), 2);
  EXPECT_EQ(lv->item(0)->text(), "A PRIMERA");
  EXPECT_EQ(lv->item(1)->text(), "B SEGUNDA");
  EXPECT_EQ(lv->item(1)->icon().cacheKey() == lv->item(0)->icon().cacheKey(), false);
  // Nothing is composed yet, so the view button stays off.
  EXPECT_FALSE(Tab().BbVerHc->isEnabled());
  // Entering the tab selects the default layout and composes it.
  Tab().Muestra();
  EXPECT_EQ(Tab().NombreSeleccionada(), "B SEGUNDA");
  EXPECT_EQ(Lineas(), "ALERGIAS||Penicilina desde marzo||");
  for (QPushButton* b : {Tab().BbVerHc, Tab().BbImprimirHc, Tab().BbZipHc}) EXPECT_TRUE(b->isEnabled());
  // Without it, the first one.
  predeterminada_ = 7;
  Tab().Muestra();
  EXPECT_EQ(Tab().NombreSeleccionada(), "A PRIMERA");
}

// medicos.idhistcli gives doctor 5's own layout, which the window's tab selects on entry; rule 2
// lists both counting ALERGIAS rows.
TEST_F(Historia, VisitWindowHostsTheTab) {
  Layout(110, "MI HISTORIA", {{201, 2}});
  app_.Exec("update medicos set idhistcli=110 where id=5");
  TfVisitas w;
  w.show();
  // processEvents lets the window finish opening, and the boxes raised while opening are then
  // dropped.
  QApplication::processEvents();
  rec_.messages.clear();
  w.Pc1->setCurrentIndex(TfVisitas::pgHc);
  EXPECT_EQ(w.Histcli->NombreSeleccionada(), "MI HISTORIA");
  EXPECT_EQ(w.Histcli->DbMemoHistcli->toPlainText().replace('\n', '|').toStdString(),
            "ALERGIAS||Penicilina desde marzo||Polen en abril||");
  EXPECT_FALSE(w.BbGuardar->isEnabled());
  EXPECT_FALSE(w.BbSiguiente->isEnabled());
  EXPECT_EQ(TestApp::LogCount("accion=18 and comentario=?", {"HIST=88 VISITA=3 HC=MI HISTORIA"}), 1);
  w.reject();
}

// The list's title tells how to personalise a layout: it shows whole.
TEST_F(Historia, TheListTitleShowsWhole) {
  Tdmv dm;
  TfrHistcli w(dm);
  w.resize(1200, 800);
  w.show();
  QApplication::processEvents();
  // The list's parent carries the title, and at 1200x800 it must be at least as wide as its
  // minimum size hint.
  auto* gb = w.LvHistoriasClinicas->parentWidget();
  ASSERT_TRUE(gb);
  EXPECT_GE(gb->width(), gb->minimumSizeHint().width());
}

// A zero-time timer queued before the click must not fire during the composition; it runs only
// once the test processes events.
TEST_F(Historia, CompositionRunsNoEventLoop) {
  Layout(120, "ULTIMA", {{201, 3}, {201, 2}, {201, 1}});
  bool atendido = false;
  QTimer::singleShot(0, [&] { atendido = true; });
  Elige("ULTIMA");
  EXPECT_FALSE(atendido);
  QApplication::processEvents();
  EXPECT_TRUE(atendido);
}

// CargaPlantilla's second argument shifts the header. With 30, each moved memo's left grows by 30
// / kUnitsPerMm and each narrowed one loses the same width. So MemoRegistro, MemoTitulo and
// MemoPax keep their right edge, MemoFnaci and MemoSexo slide whole, and MemoHistoria stays put.
TEST_F(Historia, HeaderShift) {
  report::ReportTemplate base, movida;
  ASSERT_TRUE(TfrHistcli::CargaPlantilla(base, 0));
  ASSERT_TRUE(TfrHistcli::CargaPlantilla(movida, 30));
  const double mm = 30 / report::kUnitsPerMm;
  const struct {
    const char* memo;
    bool mueve, estrecha;
  } casos[] = {{"MemoRegistro", true, true}, {"MemoTitulo", true, true}, {"MemoPax", true, true},
               {"MemoFnaci", true, false},   {"MemoSexo", true, false},  {"MemoHistoria", false, false}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.memo);
    const report::ReportObject *a = base.FindObject(c.memo), *b = movida.FindObject(c.memo);
    ASSERT_TRUE(a && b);
    EXPECT_NEAR(b->left, a->left + (c.mueve ? mm : 0), 1e-9);
    EXPECT_NEAR(b->width, a->width - (c.estrecha ? mm : 0), 1e-9);
  }
  // The footer counts all pages, and the template is marked two-pass.
  EXPECT_EQ(base.FindObject("MemoPagina")->text, "Pag. [PAGE] / [TotalPages]");
  EXPECT_TRUE(base.twoPass);
}

// ----- Printing and the password ZIP.

namespace {

class Impresion : public Historia {
 protected:
  // Composes layout 130 (rule 2 on ALERGIAS: visits 2 and 3) and sends ZIP files to a temporary
  // desktop with a password. Messages are cleared so each test sees only its own.
  Impresion() {
    Layout(130, "ALERGIAS", {{201, 2}});
    klConfig->Zip.Path = escritorio_.path();
    klConfig->Zip.Pwd = QStringLiteral("Clave-7 #$");
    Elige("ALERGIAS");
    rec_.messages.clear();
  }
  // The archive is named after the patient, 88.
  QString Archivo() const { return escritorio_.filePath("HistoriaClinica-88.zip"); }
  QTemporaryDir escritorio_;
};

}  // namespace

// The cursor starts at the document's start, so the typed text joins the heading line ("Corregido
// a mano. ALERGIAS"), which shows the PDF is made from the editor and not recomposed.
TEST_F(Impresion, ZipHoldsOnePdfOfTheEditorsText) {
  // A correction typed into the editor goes into the document.
  QTextCursor c(Tab().DbMemoHistcli->document());
  c.insertText("Corregido a mano. ");
  Tab().BbZipHc->click();
  ASSERT_EQ(rec_.Texts(), QStringList{"Se ha creado el fichero HistoriaClinica-88.zip en su escritorio."});
  EXPECT_EQ(rec_.messages[0].title, "Info");
  EXPECT_EQ(QDir(escritorio_.path()).entryList(QDir::Files), QStringList{"HistoriaClinica-88.zip"});
  EXPECT_EQ(TestApp::LogCount("accion=20 and comentario=?", {"HIST=88 VISITA=3 HC=ALERGIAS"}), 1);

  // unzip -Z1 lists a single entry; the right password extracts it with exit code 0, and a wrong
  // one fails.
  EXPECT_EQ(Ejecuta("unzip", {"-Z1", Archivo()}), "HistoriaClinica-88.pdf\n");
  QTemporaryDir fuera;
  ASSERT_EQ(Extrae("unzip", Archivo(), QByteArray("Clave-7 #$"), fuera.path()), 0);
  const QString pdf = fuera.filePath("HistoriaClinica-88.pdf");
  const QString texto = Ejecuta("pdftotext", {pdf, "-"});
  for (const char* t : {"Historia Clínica", "Historia nº 88", "Paciente RUIZ, ANA", "F.nacimiento : 01/05/1980",
                        "Sexo : Mujer", "Corregido a mano. ALERGIAS", "Penicilina desde marzo", "Polen en abril",
                        "Pag. 1 / 1"})
    EXPECT_TRUE(texto.contains(QString::fromUtf8(t))) << t << "\n" << texto.toStdString();
  QTemporaryDir otra;
  EXPECT_NE(Extrae("unzip", Archivo(), QByteArray("otra"), otra.path()), 0);
}

// An empty password stops before anything is written: there is only the advice box, no file and no
// action-20 row.
TEST_F(Impresion, ZipWithoutPasswordShowsTheAdvice) {
  klConfig->Zip.Pwd.clear();
  Tab().BbZipHc->click();
  ASSERT_EQ(rec_.messages.size(), 1u);
  EXPECT_TRUE(rec_.messages[0].text.startsWith("No tiene definida una contraseña para los ficheros zip."));
  EXPECT_TRUE(QDir(escritorio_.path()).isEmpty());
  EXPECT_EQ(TestApp::LogCount("accion=20"), 0);
}

// The first preview is modal, so the singleShot runs inside its loop, and every click made there
// must be ignored while the tab is busy. The file dialog's answer is empty, so the export writes
// nothing but records the suggested name. otrasPreviews polls every 5 ms and closes any second
// preview, counting it.
TEST_F(Impresion, ClicksWhileThePreviewIsOpenAreIgnored) {
  FileDialogRecorder dialogos;
  QString sugerido;
  dialogos.onDialog = [&](const FileDialogRequest& r) {
    sugerido = r.fileName;
    return FileDialogAnswer{};
  };
  TfklPreview* primera = nullptr;
  int otras = 0;
  // A second preview, had a click got through, is closed and counted rather than left open.
  QTimer otrasPreviews;
  QObject::connect(&otrasPreviews, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TfklPreview*>(w); p && p->isVisible() && p != primera) {
        ++otras;
        p->reject();
      }
  });
  QTimer::singleShot(0, [&] {
    // While its loop runs, the preview is the active modal widget.
    primera = qobject_cast<TfklPreview*>(QApplication::activeModalWidget());
    ASSERT_TRUE(primera);
    otrasPreviews.start(5);
    // The tab is busy: none of these runs.
    Tab().BbRecargarHc->click();
    Tab().BbVerHc->click();
    Tab().BbZipHc->click();
    Q_EMIT Tab().LvHistoriasClinicas->itemClicked(Tab().LvHistoriasClinicas->item(0));
    primera->ExportPdf();
    primera->reject();
  });
  // click() returns only after the preview's modal loop ends.
  Tab().BbVerHc->click();
  otrasPreviews.stop();
  EXPECT_EQ(otras, 0);
  EXPECT_FALSE(Tab().Ocupado());
  EXPECT_EQ(QFileInfo(sugerido).fileName().toStdString(), "Historia Clinica-88.pdf");
  const std::vector<QVariant> c{"HIST=88 VISITA=3 HC=ALERGIAS"};
  // One row each for actions 4 and 39 despite the ignored clicks, and none for action 20, since
  // the ZIP click was ignored.
  EXPECT_EQ(TestApp::LogCount("accion=4 and comentario=?", c), 1);
  EXPECT_EQ(TestApp::LogCount("accion=39 and comentario=?", c), 1);
  EXPECT_EQ(TestApp::LogCount("accion=18"), 1);  // the composition before the preview only
  EXPECT_EQ(TestApp::LogCount("accion=20"), 0);
  EXPECT_TRUE(rec_.messages.empty());
  EXPECT_TRUE(QDir(escritorio_.path()).isEmpty());
  // Once it is over, a click works again.
  Tab().BbRecargarHc->click();
  EXPECT_EQ(TestApp::LogCount("accion=18"), 2);
}
