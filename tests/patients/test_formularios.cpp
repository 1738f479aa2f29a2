/*
 * Tests printable forms. RellenaFormulario replaces [[KEY]] placeholders in RTF with values from
 * DatosFormulario, which DatosPaciente, DatosVisita and DatosMedico fill from the database.
 * TdmFormularios stores each new form, save and delete at once and reports refused commits.
 * TfFormularios shows the catalogue as a grid and as a tree grouped by kind, and TfFormularios2
 * edits one form, inserting placeholders and asking to save on close. FormularioImpreso lays a
 * form out with optional logo and footer. Helpers build minimal RTF, read plain text back, seed a
 * five-form catalogue, read the grid and tree, and answer the modal editor.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QTreeWidget>

#include "core/db/dataset.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfkleditor.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"
#include "core/report/camposformulario.h"
#include "core/report/formularioimpreso.h"
#include "core/tdmformularios.h"
#include "patients/tfformularios.h"
#include "patients/tfformularios2.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Wraps a body in a minimal RTF document with one Arial font at 10 pt; \fs is in half-points, so
// 20 gives 10.
QByteArray Rtf(const char* cuerpo) {
  return QByteArray("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ") + cuerpo + "}";
}

// Plain text of an RTF document, so tests compare content without formatting codes.
QString Llano(const QByteArray& rtf) { return RtfPlainText(rtf); }

// Forms 1 to 5 with no kind, an empty kind and two kinds; nothing else in the catalogue.
struct Catalogo {
  // Members are built before the body runs, so app already exists when these statements run. Form
  // 1 (null kind) has a text; form 2 has an empty kind.
  Catalogo() {
    app.Exec("delete from formularios");
    app.Exec("insert into formularios (id,nombre,tipo,pie,logo,texto) values (1,'ZETA',null,'.','.',?)",
             {Rtf("Texto de zeta")});
    app.Exec("insert into formularios (id,nombre,tipo,pie,logo) values (2,'ALFA','','S','.')");
    app.Exec("insert into formularios (id,nombre,tipo,pie,logo) values (3,'GAMMA','CONSENTIMIENTOS','.','S')");
    app.Exec("insert into formularios (id,nombre,tipo,pie,logo) values (4,'BETA','CONSENTIMIENTOS','S','S')");
    app.Exec("insert into formularios (id,nombre,tipo,pie,logo) values (5,'DELTA','JUSTIFICANTES','.','.')");
    // Advances the form generator by 100, so forms created by the tests get ids above 100 and
    // never clash with the seeded 1–5.
    app.Exec("select gen_id(idformularios,100) from rdb$database");
  }
  TestApp app;
};

// Column 1 of each grid row, which the tests compare as the form names in display order.
QStringList GridNames(TklDBGrid* grid) {
  QStringList out;
  for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, 1).data().toString();
  return out;
}

// "Group: form form | Group: form".
QString Arbol(QTreeWidget* tv) {
  // The tree as one string, so a single comparison checks group names, group order and children
  // order.
  QStringList grupos;
  for (int i = 0; i < tv->topLevelItemCount(); ++i) {
    QTreeWidgetItem* g = tv->topLevelItem(i);
    QStringList hijos;
    for (int j = 0; j < g->childCount(); ++j) hijos << g->child(j)->text(0);
    grupos << g->text(0) + ": " + hijos.join(' ');
  }
  return grupos.join(" | ");
}

// Runs `act` on the editor the catalogue opens, then closes it with "Salir" unless act did.
void EnEditor(std::function<void(TfFormularios2*)> act) {
  // The callback runs when the editor opens modally. Salir is clicked only if act left it visible,
  // so act may also close it itself.
  WhenModal<TfFormularios2>([act](TfFormularios2* ed) {
    act(ed);
    if (ed->isVisible()) ed->BbSalir->click();
  });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Filling

TEST(CamposFormulario, LowerCaseKeyFilledEveryTimeAndUnknownKeyKept) {
  // PACIENTE is no placeholder of the table.
  for (const CampoFormulario& c : CamposFormulario()) ASSERT_STRNE(c.clave, "PACIENTE");
  // The table has 34 placeholders; the next test relies on the same count.
  ASSERT_EQ(CamposFormulario().size(), 34u);
  DatosFormulario d;
  d.nombre = "ANA";
  // The lower-case key is filled, the bold key is filled inside its bold group, the unknown
  // PACIENTE key is left as is, and an unclosed "[[Pnombre" is left as is.
  const QByteArray hecho =
      RellenaFormulario(Rtf("Sr/a. [[pnombre]], {\\b [[PNOMBRE]]} y [[PACIENTE]] [[Pnombre"), d);
  EXPECT_EQ(Llano(hecho), "Sr/a. ANA, ANA y [[PACIENTE]] [[Pnombre");
  // The value takes the formatting of the placeholder it replaces.
  QTextDocument doc;
  ReadRtf(hecho, doc);
  // Searching again from the first match finds the second ANA, the one that replaced the bold
  // placeholder.
  const QTextCursor c = doc.find("ANA", doc.find("ANA"));
  ASSERT_FALSE(c.isNull());
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  EXPECT_NE(doc.find("ANA").charFormat().fontWeight(), QFont::Bold);
}

TEST(CamposFormulario, EveryPlaceholderTakesItsValue) {
  DatosFormulario d;
  d.nombre = "ANA";
  d.app1 = "RUIZ";
  d.app2 = "PEÑA";
  d.apellidos = "RUIZ PEÑA";
  d.appnom = "RUIZ PEÑA, ANA";
  d.fnaci = QDate(1980, 5, 1);
  d.sexo = "M";
  d.gs1 = "AB";
  d.gs2 = "+";
  d.dni = "12345678Z";
  d.profesion = "PROFESORA";
  d.direccion = "C/ MAYOR 1";
  d.direccion2 = "2º B";
  d.poblacion = "LEÓN";
  d.cp = "24001";
  d.telefono = "987000000";
  d.movil = "600000000";
  d.email = "ana@example.com";
  d.provincia = "LEÓN";
  d.obs = "Alérgica";
  d.visita = 77;
  d.historia = 120;
  d.seguro = "PRIVADO";
  d.poliza = "P-9";
  d.medico = "DRA. LUNA";
  d.fecha = QDateTime(QDate(2025, 1, 10), QTime(17, 30, 45));
  d.motivo = "REVISIÓN";
  d.medicoDni = "87654321X";
  d.medicoColegiado = "28/1234";
  // FCORTA, FLARGA and HORA come from ahora, while VFECHA and VHORA come from fecha. VHORA drops
  // the seconds, so 17:30:45 becomes 17:30.
  d.ahora = QDateTime(QDate(2008, 5, 27), QTime(9, 5, 59));
  const std::map<QString, QString> esperado = {
      {"PNOMBRE", "ANA"},          {"PAPP1", "RUIZ"},
      {"PAPP2", "PEÑA"},           {"PAPELLIDOS", "RUIZ PEÑA"},
      {"PAPPNOM", "RUIZ PEÑA, ANA"}, {"PFNACI", "01/05/1980"},
      {"PSEXO", "M"},              {"PGS1", "AB"},
      {"PGS2", "+"},               {"PDNI", "12345678Z"},
      {"PPROFESION", "PROFESORA"}, {"PDIRECCION", "C/ MAYOR 1"},
      {"PDIRECCION2", "2º B"},     {"PPOBLACION", "LEÓN"},
      {"PCP", "24001"},            {"PTELEFONO", "987000000"},
      {"PMOVIL", "600000000"},     {"PEMAIL", "ana@example.com"},
      {"PEDAD", AgeText(QDate(1980, 5, 1), QDate(2025, 1, 10))},
      {"PPROVINCIA", "LEÓN"},      {"POBS", "Alérgica"},
      {"VNUM", "77"},              {"VHISTORIA", "120"},
      {"VSEGURO", "PRIVADO"},      {"VPOLIZA", "P-9"},
      {"VMEDICO", "DRA. LUNA"},    {"VFECHA", "10/01/2025"},
      {"VHORA", "17:30"},          {"VMOTIVO", "REVISIÓN"},
      {"FCORTA", "27/05/2008"},    {"FLARGA", "martes, 27 de mayo de 2008"},
      {"HORA", "09:05"},           {"MDNI", "87654321X"},
      {"MNCOL", "28/1234"},
  };
  // Equal sizes plus the lookup below mean every placeholder in the table has an expected value.
  ASSERT_EQ(esperado.size(), CamposFormulario().size());
  for (const CampoFormulario& c : CamposFormulario()) {
    SCOPED_TRACE(c.clave);
    ASSERT_TRUE(esperado.count(c.clave));
    // The angle brackets make an empty value visible as "<>".
    const QByteArray form = Rtf(QByteArray("<[[") + c.clave + "]]>");
    EXPECT_EQ(Llano(RellenaFormulario(form, d)), "<" + esperado.at(c.clave) + ">");
  }
  // Dates that are not there print as nothing.
  DatosFormulario vacio;
  // With no dates set, both the birth date and the age print as nothing.
  EXPECT_EQ(Llano(RellenaFormulario(Rtf("<[[PFNACI]]><[[PEDAD]]>"), vacio)), "<><>");
}

TEST(CamposFormulario, ValuesGoInAsTextAndAreNotSearchedAgain) {
  DatosFormulario d;
  // A value that looks like an RTF group must print as those characters, not become bold text.
  d.nombre = "{\\b x}";
  d.apellidos = "[[papellidos]] y [[PNOMBRE]]";
  const QByteArray hecho = RellenaFormulario(Rtf("[[PNOMBRE]] / [[PAPELLIDOS]] / [[papellidos]]"), d);
  // Placeholder text inside a value is not filled again, whether it is in the same or another
  // letter case.
  EXPECT_EQ(Llano(hecho), "{\\b x} / [[papellidos]] y [[PNOMBRE]] / [[papellidos]] y [[PNOMBRE]]");
  // Nor by the placeholders after them in the table: a patient named as the doctor's DNI key.
  d.nombre = "[[mdni]]";
  d.medicoDni = "12345678Z";
  // A value is not searched by placeholders processed after it either: the name "[[mdni]]"
  // survives while the real [[MDNI]] is filled.
  EXPECT_EQ(Llano(RellenaFormulario(Rtf("[[PNOMBRE]] [[MDNI]]"), d)), "[[mdni]] 12345678Z");
  QTextDocument doc;
  ReadRtf(hecho, doc);
  EXPECT_NE(doc.find("{\\b x}").charFormat().fontWeight(), QFont::Bold);
}

TEST(CamposFormulario, DataOfAVisitItsPatientAndDoctor) {
  TestApp app;
  app.Exec("insert into medicos (id,nombre,tipo,activo,dni,colegiado) values (5,'DRA. LUNA','M','S','87654321X','28/1234')");
  // The observations are stored as RTF, and POBS must come out as their plain text, "Nota
  // importante".
  app.Exec("insert into pacientes (historia,nombre,app1,apellidos,appnom,fnaci,lopdno,seguro,obs) "
           "values (120,'ANA','RUIZ','RUIZ','RUIZ, ANA','1980-05-01','N',1,?)",
           {Rtf("Nota {\\b importante}")});
  app.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,poliza,motivoc) "
           "values (77,120,'2025-01-10 17:30:45',5,'N',1,'P-9','REVISION')");
  db::DataSet pac(Tdm->Ibt), vis(Tdm->Ibt);
  pac.Open("select * from pacientes where historia=120");
  vis.Open("select * from visitas where id=77");
  DatosFormulario d;
  DatosPaciente(pac, d);
  DatosVisita(vis, d);
  DatosMedico(Tdm->Ibt, 5, d);
  EXPECT_EQ(Llano(RellenaFormulario(Rtf("[[PAPPNOM]]|[[PFNACI]]|[[POBS]]|[[VNUM]]|[[VHISTORIA]]|[[VFECHA]] "
                                        "[[VHORA]]|[[VPOLIZA]]|[[VMOTIVO]]|[[MDNI]]|[[MNCOL]]"),
                                    d)),
            "RUIZ, ANA|01/05/1980|Nota importante|77|120|10/01/2025 17:30|P-9|REVISION|87654321X|28/1234");
  // An unknown doctor clears the DNI and collegiate number left by the previous call, rather than
  // keeping them.
  DatosMedico(Tdm->Ibt, 99, d);
  EXPECT_TRUE(d.medicoDni.isEmpty() && d.medicoColegiado.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Catalogue and editor

TEST(TfFormularios, NewFormIsStoredInUpperCaseWithoutFooterOrLogo) {
  Catalogo c;
  MessageRecorder rec;
  TfFormularios w;
  w.show();
  // Answers the next input box with this text, not cancelled, after checking its title, label and
  // 90-character limit.
  AnswerInputBox("consentimiento informado", false, [](TfInputbox* box) {
    EXPECT_EQ(box->windowTitle(), "Nuevo formulario");
    EXPECT_EQ(box->Label1->text(), "Introduzca el nombre");
    EXPECT_EQ(box->Edit1->maxLength(), 90);
  });
  QString caption;
  EnEditor([&](TfFormularios2* ed) { caption = ed->windowTitle(); });
  w.SbNuevo->click();
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('\n').toStdString();
  EXPECT_EQ(caption, "Formulario CONSENTIMIENTO INFORMADO");
  // Stored upper-cased, with no footer or logo ('.'), and with an id above the generator bump.
  EXPECT_EQ(c.app.Count("select count(*) from formularios where nombre='CONSENTIMIENTO INFORMADO' and logo='.' "
                        "and pie='.' and id>100"),
            1);
  EXPECT_EQ(w.dm.Ibds.FieldByName("NOMBRE").AsString(), "CONSENTIMIENTO INFORMADO");
  // The data module upper-cases a name typed otherwise as well.
  QString error;
  // Nuevo trims and upper-cases, so "  carta de alta " becomes "CARTA DE ALTA".
  ASSERT_EQ(w.dm.Nuevo("  carta de alta ", &error), TdmFormularios::Resultado::Hecho) << error.toStdString();
  EXPECT_EQ(w.dm.Ibds.FieldByName("NOMBRE").AsString(), "CARTA DE ALTA");
  EXPECT_EQ(w.dm.Ibds.FieldByName("PIE").AsString(), ".");
}

TEST(TfFormularios, NameWithSlashIsRefusedInTheInputBoxAndInTheEditor) {
  Catalogo c;
  MessageRecorder rec;
  TfFormularios w;
  w.show();
  AnswerInputBox("CARTA A/B");
  QString segundo;
  // The second box opens after the refusal; it is cancelled.
  rec.onMessage = [&](const RecordedMessage&) {
    AnswerInputBox("", true, [&](TfInputbox* box) { segundo = box->Edit1->text(); });
    return 0;
  };
  w.SbNuevo->click();
  rec.onMessage = nullptr;
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text,
            "El nombre de los formularios no puede contener los siguientes caracteres :\n\n"
            "\\  /  :  *  ?  \"  <  >  |");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(segundo, "CARTA A/B");  // asked again with the same text
  // Nothing was added to the five seeded forms.
  EXPECT_EQ(c.app.Count("select count(*) from formularios"), 5);

  rec.messages.clear();
  ASSERT_TRUE(w.dm.Localiza(5));
  bool abierto = false;
  EnEditor([&](TfFormularios2* ed) {
    ed->EdNombre->setText("DELTA/2");
    ed->BbGuardar->click();
    abierto = ed->isVisible();
    // Answers No to the save question the editor asks when it closes, so it closes without
    // storing.
    rec.Answer(mbNo);  // the closing question
  });
  w.SbEditar->click();
  EXPECT_TRUE(abierto);
  ASSERT_GE(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.messages[0].text.startsWith(
      "El nombre de los formularios no puede estar vacio y no puede contener los siguientes caracteres :\n\n"));
  // The refused name was not stored.
  EXPECT_EQ(TestApp::Text("select nombre from formularios where id=5"), "DELTA");
}

TEST(TdmFormularios, SavingChecksTheNameAndUpperCasesNameAndKind) {
  Catalogo c;
  TdmFormularios dm;
  ASSERT_TRUE(dm.Carga(nullptr));
  ASSERT_TRUE(dm.Localiza(5));
  // Empty or blank names, and names containing any of the nine listed characters, are refused
  // without writing anything.
  for (const char* malo : {"", "   ", "A/B", "A\\B", "A:B", "A*B", "A?B", "A\"B", "A<B", "A>B", "A|B"}) {
    SCOPED_TRACE(malo);
    EXPECT_EQ(dm.Guarda({.nombre = malo, .tipo = "X", .texto = {}}, nullptr), TdmFormularios::Resultado::NombreNoValido);
  }
  EXPECT_EQ(TestApp::Text("select nombre||'-'||tipo from formularios where id=5"), "DELTA-JUSTIFICANTES");
  const QString largo(40, QChar('k'));
  QString error;
  // The name is trimmed and upper-cased. The 40-character kind is cut to 35 and upper-cased.
  // Footer true and logo false are stored as 'S' and '.'.
  ASSERT_EQ(dm.Guarda({.nombre = " delta dos ", .tipo = largo, .pie = true, .logo = false, .texto = Rtf("Hola")}, &error),
            TdmFormularios::Resultado::Hecho)
      << error.toStdString();
  EXPECT_EQ(TestApp::Text("select nombre||'-'||tipo||'-'||pie||logo from formularios where id=5"),
            "DELTA DOS-" + QString(35, QChar('K')) + "-S.");
  EXPECT_EQ(Llano(TestApp::Text("select texto from formularios where id=5").toLatin1()), "Hola");
}

// A save whose commit the database refuses leaves nothing for a later commit to store, and the same
// save made again stores it.
TEST(TdmFormularios, ASaveWhoseCommitIsRefusedIsNotStoredLaterAndCanBeMadeAgain) {
  Catalogo c;
  // Lets the test make the database refuse commits on demand.
  CommitsRefused commits(c.app);
  TdmFormularios dm;
  ASSERT_TRUE(dm.Carga(nullptr));
  ASSERT_TRUE(dm.Localiza(5));
  const TdmFormularios::Cambios cambios{.nombre = "EPSILON", .tipo = "JUSTIFICANTES", .texto = Rtf("Nuevo")};
  QString error;
  commits.Refuse(true);
  // The refused commit returns Fallo, and its message reaches error.
  EXPECT_EQ(dm.Guarda(cambios, &error), TdmFormularios::Resultado::Fallo);
  EXPECT_TRUE(error.contains("Confirmacion rechazada por la prueba")) << error.toStdString();
  commits.Refuse(false);
  // Any later commit must not store the refused save.
  CommitMain();  // whatever else commits later
  EXPECT_EQ(TestApp::Text("select nombre from formularios where id=5"), "DELTA");
  // The data set shows the old name as well, so nothing of the failed save stays in memory.
  EXPECT_EQ(dm.Ibds.FieldByName("NOMBRE").AsString(), "DELTA");
  // The same changes saved again are stored.
  ASSERT_EQ(dm.Guarda(cambios, &error), TdmFormularios::Resultado::Hecho) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select nombre from formularios where id=5"), "EPSILON");
  EXPECT_EQ(Llano(TestApp::Text("select texto from formularios where id=5").toLatin1()), "Nuevo");
}

// Each operation is stored on its own: a new form, its first save, a delete and the next new form,
// and nothing is left for another module's save to find pending.
TEST(TdmFormularios, NewSaveAndDeleteAreEachStoredAtOnce) {
  Catalogo c;
  TdmFormularios dm;
  ASSERT_TRUE(dm.Carga(nullptr));
  QString error;
  // A second ZETA is accepted, so names need not be unique.
  ASSERT_EQ(dm.Nuevo("zeta", &error), TdmFormularios::Resultado::Hecho) << error.toStdString();
  const int id = dm.IdActual();
  EXPECT_EQ(TestApp::Text(QString("select nombre from formularios where id=%1").arg(id)), "ZETA");
  ASSERT_EQ(dm.Guarda({.nombre = "zeta", .tipo = "avisos", .texto = Rtf("Texto")}, &error), TdmFormularios::Resultado::Hecho)
      << error.toStdString();
  EXPECT_EQ(TestApp::Text(QString("select tipo from formularios where id=%1").arg(id)), "AVISOS");
  ASSERT_TRUE(dm.Elimina(&error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text(QString("select count(*) from formularios where id=%1").arg(id)), "0");
  ASSERT_EQ(dm.Nuevo("eta", &error), TdmFormularios::Resultado::Hecho) << error.toStdString();
  // Nothing is left pending on the main transaction after the last Nuevo.
  EXPECT_FALSE(Tdm->Ibt.HasPendingWrites());
  // A separate unit on the main transaction can then update the new form and commit.
  EXPECT_TRUE(MainUnit([] { ExecMain(QStringLiteral("update formularios set tipo='X' where nombre='ETA'")); }, &error))
      << error.toStdString();
}

TEST(TfFormularios, TreeGroupsByKindWithSinTipoAndFollowsTheCurrentRow) {
  Catalogo c;
  TfFormularios w;
  w.show();
  EXPECT_EQ(w.PcFormularios->currentWidget(), w.TsLista);
  // Null and empty kinds come first (ZETA, then ALFA), followed by each kind's forms in name
  // order.
  EXPECT_EQ(GridNames(w.DBGrid1), QStringList({"ZETA", "ALFA", "BETA", "GAMMA", "DELTA"}));
  // The tree is built only when its tab is shown.
  EXPECT_EQ(w.TvFormularios->topLevelItemCount(), 0);  // built when its tab is shown
  // GAMMA is current before the switch; the tree must select that same form.
  ASSERT_TRUE(w.dm.Localiza(3));
  w.PcFormularios->setCurrentWidget(w.TsArbol);
  EXPECT_FALSE(w.swRecargarTv);
  // Null and empty kinds are merged into one "Sin tipo" group.
  EXPECT_EQ(Arbol(w.TvFormularios), "Sin tipo: ZETA ALFA | CONSENTIMIENTOS: BETA GAMMA | JUSTIFICANTES: DELTA");
  QTreeWidgetItem* grupo = w.TvFormularios->topLevelItem(1);
  // Group nodes carry 0 in their user data.
  EXPECT_EQ(grupo->data(0, Qt::UserRole).toInt(), 0);
  EXPECT_TRUE(grupo->font(0).bold() && grupo->font(0).underline());
  EXPECT_EQ(grupo->foreground(0).color(), QColor(Qt::blue));
  EXPECT_FALSE(grupo->child(0)->font(0).bold() || grupo->child(0)->font(0).underline());
  EXPECT_TRUE(grupo->isExpanded());
  ASSERT_NE(w.TvFormularios->currentItem(), nullptr);
  EXPECT_EQ(w.TvFormularios->currentItem()->text(0), "GAMMA");

  // A kind node is no form: "Editar" opens nothing.
  MessageRecorder rec;
  w.TvFormularios->setCurrentItem(grupo);
  // With a group node current, Editar opens no modal window.
  w.SbEditar->click();
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  w.TvFormularios->setCurrentItem(grupo->child(0));
  // Selecting BETA in the tree moves the data module to form 4.
  EXPECT_EQ(w.dm.IdActual(), 4);
  w.SbContraer->click();
  EXPECT_FALSE(grupo->isExpanded());
  w.SbExpandir->click();
  EXPECT_TRUE(grupo->isExpanded());

  // The form was removed by another workstation: selecting it says so.
  c.app.Exec("delete from formularios where id=5");
  // The data reload does not rebuild the tree, so the DELTA node is still there to select.
  w.dm.Carga(nullptr);
  w.TvFormularios->setCurrentItem(w.TvFormularios->topLevelItem(2)->child(0));
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Error al buscar el formulario");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
}

TEST(TfFormularios, ChangingTheKindResortsButChangingTheTextDoesNotReload) {
  Catalogo c;
  MessageRecorder rec;
  TfFormularios w;
  w.show();
  w.PcFormularios->setCurrentWidget(w.TsArbol);
  // Only the text: the tree stays as it was built.
  w.TvFormularios->setCurrentItem(w.TvFormularios->topLevelItem(0)->child(0));  // ZETA
  // Kept so the check below can tell whether the tree was rebuilt (new items) or left alone (same
  // item).
  QTreeWidgetItem* antes = w.TvFormularios->topLevelItem(0);
  EnEditor([](TfFormularios2* ed) {
    ed->DbMemo->setPlainText("Texto nuevo");
    ed->BbGuardar->click();
  });
  w.SbEditar->click();
  EXPECT_EQ(Llano(TestApp::Text("select texto from formularios where id=1").toLatin1()), "Texto nuevo");
  EXPECT_EQ(w.TvFormularios->topLevelItem(0), antes);
  EXPECT_FALSE(w.swRecargarTv);

  // The kind: the catalogue is reopened on the same form and the tree rebuilt around it.
  EnEditor([](TfFormularios2* ed) {
    // Changing the kind must regroup ZETA under ANEXOS and resort the grid.
    ed->CbTipo->setEditText("ANEXOS");
    ed->BbGuardar->click();
  });
  w.SbEditar->click();
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('\n').toStdString();
  EXPECT_EQ(Arbol(w.TvFormularios), "Sin tipo: ALFA | ANEXOS: ZETA | CONSENTIMIENTOS: BETA GAMMA | JUSTIFICANTES: DELTA");
  // The rebuilt tree and the data module stay on the edited form, id 1.
  EXPECT_EQ(w.TvFormularios->currentItem()->text(0), "ZETA");
  EXPECT_EQ(GridNames(w.DBGrid1), QStringList({"ALFA", "ZETA", "BETA", "GAMMA", "DELTA"}));
  EXPECT_EQ(w.dm.IdActual(), 1);
}

TEST(TfFormularios2, PlaceholderGoesToTheRememberedCaretAndClosingAsksToSave) {
  Catalogo c;
  TdmFormularios dm;
  ASSERT_TRUE(dm.Carga(nullptr));
  ASSERT_TRUE(dm.Localiza(1));
  MessageRecorder rec;
  {
    TfFormularios2 ed(dm);
    ed.show();
    EXPECT_EQ(ed.CbTipo->count(), 2);  // CONSENTIMIENTOS, JUSTIFICANTES
    EXPECT_EQ(ed.LbCampos->count(), 34);
    EXPECT_EQ(ed.LbCampos->item(0)->text(), "Apellidos del paciente   [[PAPELLIDOS]]");
    EXPECT_EQ(ed.DbMemo->toPlainText(), "Texto de zeta");
    // Guardar stays disabled until something changes.
    EXPECT_FALSE(ed.BbGuardar->isEnabled());
    ed.CbLogo->setChecked(true);
    EXPECT_TRUE(ed.BbGuardar->isEnabled());

    // Cancel keeps the editor open; No drops the changes.
    rec.Answer(mbCancel);
    ed.BbSalir->click();
    EXPECT_TRUE(ed.isVisible());
    EXPECT_EQ(rec.messages.back().text, "¿ Desea guardar los cambios antes de salir ?");
    EXPECT_EQ(rec.messages.back().title, "¿ Guardar ?");
    rec.Answer(mbNo);
    ed.BbSalir->click();
    EXPECT_FALSE(ed.isVisible());
  }
  // After No, the changed logo was not stored.
  EXPECT_EQ(TestApp::Text("select logo from formularios where id=1"), ".");
  // The data set was left in browse state, not still editing.
  EXPECT_EQ(dm.Ibds.State(), db::DsState::Browse);

  TfFormularios2 ed(dm);
  ed.show();
  // The placeholder goes to this remembered position, not to the current caret.
  ed.Poscursor = 6;  // after "Texto "
  QListWidgetItem* nombre = ed.LbCampos->findItems("[[PNOMBRE]]", Qt::MatchEndsWith).value(0);
  ASSERT_NE(nombre, nullptr);
  Q_EMIT ed.LbCampos->itemDoubleClicked(nombre);
  // The placeholder is inserted as is, with no space added: "Texto " + "[[PNOMBRE]]" + "de zeta".
  EXPECT_EQ(ed.DbMemo->toPlainText(), "Texto [[PNOMBRE]]de zeta");
  EXPECT_TRUE(ed.BbGuardar->isEnabled());
  // Yes stores the text on closing.
  rec.Answer(mbYes);
  ed.BbSalir->click();
  EXPECT_FALSE(ed.isVisible());
  EXPECT_EQ(Llano(TestApp::Text("select texto from formularios where id=1").toLatin1()), "Texto [[PNOMBRE]]de zeta");
}

// Typed as a user types: a click into the text and key presses, on a seeded form and on a new one.
TEST(TfFormularios2, TheTextTakesTypingAndTheEditorMenuOpens) {
  Catalogo c;
  MessageRecorder rec;
  TdmFormularios dm;
  ASSERT_TRUE(dm.Carga(nullptr));
  for (const int id : {1, 2}) {  // ZETA has a text, ALFA none
    ASSERT_TRUE(dm.Localiza(id));
    TfFormularios2 ed(dm);
    ed.show();
    // Waits until the window is shown, so the mouse click reaches a visible viewport.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
    EXPECT_FALSE(ed.DbMemo->isReadOnly());
    QTest::mouseClick(ed.DbMemo->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ed.DbMemo->moveCursor(QTextCursor::End);
    QTest::keyClicks(ed.DbMemo, " escrito");
    EXPECT_TRUE(ed.DbMemo->toPlainText().endsWith(" escrito")) << ed.DbMemo->toPlainText().toStdString();
    EXPECT_TRUE(ed.BbGuardar->isEnabled());

    // Right click > "Editar" opens the editor on the same text; saving there brings it back.
    bool abierto = false;
    // When the full editor opens, it appends text, answers Yes to its save question and closes.
    WhenModal<TfklEditor>([&](TfklEditor* e) {
      abierto = true;
      EXPECT_TRUE(e->Editor->toPlainText().endsWith(" escrito"));
      e->Editor->moveCursor(QTextCursor::End);
      QTest::keyClicks(e->Editor, " y editado");
      rec.Answer(mbYes);
      e->close();
    });
    ed.DbMemo->miEditar->trigger();
    EXPECT_TRUE(abierto);
    // The editor did not refuse to edit the text.
    for (const auto& m : rec.messages) EXPECT_NE(m.text, "Este documento no se puede editar.");
    EXPECT_TRUE(ed.DbMemo->toPlainText().endsWith(" escrito y editado"));
    // Guardar stores the change and closes the editor.
    ed.BbGuardar->click();
    EXPECT_FALSE(ed.isVisible());
    EXPECT_TRUE(Llano(TestApp::Text("select texto from formularios where id=?", {id}).toLatin1())
                    .endsWith(" escrito y editado"));
  }
}

// A long name is shown whole in the tree (wider column, scroll bar) and as its tooltip.
TEST(TfFormularios, TheTreeShowsLongNamesWhole) {
  Catalogo c;
  // 90 characters, so the name is wider than the tree's viewport.
  const QString largo = QString(87, u'M') + QStringLiteral("FIN");
  c.app.Exec("insert into formularios (id,nombre,tipo,pie,logo) values (6,?,'JUSTIFICANTES','.','.')", {largo});
  MessageRecorder rec;
  TfFormularios w;
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.PcFormularios->setCurrentWidget(w.TsArbol);
  QApplication::processEvents();
  QTreeWidgetItem* it = nullptr;
  for (QTreeWidgetItem* i : w.TvFormularios->findItems(largo, Qt::MatchExactly | Qt::MatchRecursive)) it = i;
  ASSERT_NE(it, nullptr);
  const int texto = w.TvFormularios->fontMetrics().horizontalAdvance(largo);
  ASSERT_GT(texto, w.TvFormularios->viewport()->width());  // the fault needs a name wider than the tree
  // The item is at least as wide as its text plus an icon, so the name is not cut short.
  EXPECT_GE(w.TvFormularios->visualItemRect(it).width(), texto + w.TvFormularios->iconSize().width());
  EXPECT_GT(w.TvFormularios->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(it->toolTip(0), largo);
  // A group's tooltip is its kind.
  EXPECT_EQ(it->parent()->toolTip(0), "JUSTIFICANTES");
}

TEST(TfFormularios, DeleteAsksFirst) {
  Catalogo c;
  MessageRecorder rec;
  TfFormularios w;
  w.show();
  ASSERT_TRUE(w.dm.Localiza(3));
  rec.Answer(mbNo);
  // The Delete key in the grid asks the same question as SbEliminar, and No keeps the form.
  QTest::keyClick(w.DBGrid1, Qt::Key_Delete);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "¿ Seguro que quiere eliminar el formulario GAMMA ?");
  EXPECT_EQ(rec.messages[0].title, "Atención");
  EXPECT_EQ(c.app.Count("select count(*) from formularios where id=3"), 1);
  rec.Answer(mbYes);
  w.SbEliminar->click();
  EXPECT_EQ(c.app.Count("select count(*) from formularios where id=3"), 0);
  w.PcFormularios->setCurrentWidget(w.TsArbol);
  // The deleted form no longer appears in the tree built afterwards.
  EXPECT_EQ(Arbol(w.TvFormularios), "Sin tipo: ZETA ALFA | CONSENTIMIENTOS: BETA | JUSTIFICANTES: DELTA");
}

// ---------------------------------------------------------------------------------------------
// Preview

namespace {

// Counts of images and lines on the report pages, and the texts of their text items in page order.
struct Contenido {
  int imagenes = 0, lineas = 0;
  QStringList textos;
};

// Walks every item of every page. holds_alternative yields a bool, which adds 0 or 1 to each
// count.
Contenido ContenidoDe(const report::PreparedReport& r) {
  Contenido c;
  for (const auto& page : r.pages)
    for (const auto& item : page.items) {
      c.imagenes += std::holds_alternative<report::ImageItem>(item);
      c.lineas += std::holds_alternative<report::LineItem>(item);
      if (const auto* t = std::get_if<report::TextItem>(&item)) c.textos << t->layout->text();
    }
  return c;
}

}  // namespace

TEST(FormularioImpreso, FooterAndLogoFollowTheirSwitches) {
  TestApp app;
  // The stored configuration provides a 60×30 logo and a footer in RTF.
  app.Exec("update config set logo=?, pie=? where id=1", {ImageBytes(60, 30), Rtf("Consulta del Dr. Sol")});
  QByteArray largo = "Primera linea";
  // About 90 extra paragraphs push the form onto a second page.
  for (int i = 0; i < 90; ++i) largo += "\\par Linea del formulario";
  struct Caso {
    bool logo, pie;
  } casos[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const Caso& k : casos) {
    SCOPED_TRACE(QString("logo %1 pie %2").arg(k.logo).arg(k.pie).toStdString());
    FormularioImpreso f;
    QString error;
    ASSERT_TRUE(f.Prepara(Rtf(largo.constData()), k.logo, k.pie, &error)) << error.toStdString();
    const Contenido c = ContenidoDe(f.Report.Prepared());
    ASSERT_EQ(f.Report.Prepared().PageCount(), 2);
    // The logo is drawn once even though the form spans two pages.
    EXPECT_EQ(c.imagenes, k.logo ? 1 : 0);  // once, at the start of the text
    // With the footer on, each page gets one line and one page counter, "Pag. n / 2"; with it off
    // there are none.
    EXPECT_EQ(c.lineas, k.pie ? 2 : 0);
    EXPECT_EQ(c.textos, k.pie ? QStringList({"Pag. 1 / 2", "Pag. 2 / 2"}) : QStringList());
  }
}

TEST(TfFormularios2, PreviewUsesTheCheckBoxesAndLeavesGuardarAsItWas) {
  Catalogo c;
  c.app.Exec("update config set logo=? where id=1", {ImageBytes(60, 30)});
  TdmFormularios dm;
  ASSERT_TRUE(dm.Carga(nullptr));
  ASSERT_TRUE(dm.Localiza(1));
  TfFormularios2 ed(dm);
  ed.show();
  ed.CbPie->setChecked(false);
  ed.CbLogo->setChecked(true);
  // Disabled beforehand to check that preparing a preview does not re-enable it.
  ed.BbGuardar->setEnabled(false);
  // The preview follows the checkboxes (logo on, footer off), not the stored values.
  ASSERT_TRUE(ed.PreparaVista());
  Contenido k = ContenidoDe(ed.frxReportFormulario.Report.Prepared());
  EXPECT_EQ(k.imagenes, 1);
  EXPECT_TRUE(k.textos.isEmpty());
  ed.CbLogo->setChecked(false);
  ed.CbPie->setChecked(true);
  ed.BbGuardar->setEnabled(false);
  // Closes the preview dialog as soon as it opens modally.
  WhenModal<QDialog>([](QDialog* preview) { preview->reject(); });
  ed.BbVerClick();
  k = ContenidoDe(ed.frxReportFormulario.Report.Prepared());
  EXPECT_EQ(k.imagenes, 0);
  // The short text fits on one page, so the only footer text is "Pag. 1 / 1".
  EXPECT_EQ(k.textos, QStringList({"Pag. 1 / 1"}));
  EXPECT_FALSE(ed.BbGuardar->isEnabled());
}
