/*
 * Tests the paragraph catalogue, the templates of each paragraph, their order, the page footer and
 * the hidden paragraph -1 that holds the LOPD footer text, both through their windows and through
 * the TdmParrafos data module. Tests build a Catalogo or a bare TestApp and drive the windows with
 * simulated keys, clicks and focus changes. MessageRecorder captures and answers each message box.
 * Results are read with Committed on a separate read-only connection, so only committed work
 * counts. Several tests make another workstation lock or change a row, or make commits fail. They
 * then check that the typed text stays, that nothing is left pending in the shared transaction,
 * and that a later attempt stores it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <functional>

#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"
#include "patients/tdmparrafos.h"
#include "patients/tfordenplan.h"
#include "patients/tfparrafos.h"
#include "patients/tfparrafos2.h"
#include "patients/tflopd.h"
#include "patients/tfpiepagina.h"
#include "patients/tfplantillas.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Reads through the application's own connection, so unlike Committed it also sees changes not yet
// committed.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// What another workstation sees: only what was committed.
QString Committed(const QString& sql, const std::vector<QVariant>& params = {}) {
  db::Database d;
  d.Open(klIni.MainDbPath());
  db::Transaction tr(d, db::TxMode::ReadOnly);
  db::Query q(tr, sql);
  q.BindAll(params);
  q.Open();
  return q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
}

// The ID of paragraph TOS in every catalogue built below.
constexpr int kTos = 50;

// Paragraph 50 "TOS" with two templates, used by one report layout and three visits; paragraph 1
// 51 "FIEBRE" by a print layout, a clinical history and a fourth visit. User 5 is a doctor.
struct Catalogo {
  // usuario goes to TestApp as the logged-in user: -1 plays the administrator and 5 the doctor.
  // With usado false, the report line and the three visit results that use TOS are left out, so
  // nothing uses TOS.
  explicit Catalogo(int usuario = -1, bool usado = true) : app(usuario) {
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec("insert into parrafos (id,nombre,recupera,aler) values (?,'TOS','.','.')", {kTos});
    app.Exec("insert into parrafos (id,nombre,recupera,aler) values (51,'FIEBRE','.','.')");
    app.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (1,?,'SECA',0)", {kTos});
    app.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (2,?,'PRODUCTIVA',1)", {kTos});
    // Moves the idplantilla generator forward by 100, clear of the template ids written by hand
    // here and in later tests.
    app.Exec("select gen_id(idplantilla,100) from rdb$database");
    app.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro) values (1,'ANA','RUIZ','RUIZ, ANA','N',1)");
    for (int v = 1; v <= 4; ++v)
      app.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro) values (?,1,current_timestamp,5,'N',1)", {v});
    app.Exec("insert into informescab (id,nombre) values (100,'INFORME')");
    app.Exec("insert into impresoscab (id,nombre) values (100,'IMPRESO')");
    app.Exec("insert into histclicab (id,nombre) values (100,'HISTORIA')");
    app.Exec("insert into impresoslin (id,idcab,parrafo,orden) values (100,100,51,0)");
    app.Exec("insert into histclilin (id,idcab,parrafo,orden,tipo) values (100,100,51,0,0)");
    app.Exec("insert into resultados (id,visita,medico,parrafo) values (4,4,5,51)");
    // A personal setting of doctor 5 on TOS; deleting TOS must not remove it.
    app.Exec("insert into personalizado (id,tipo,idmed,idobj) values (1,'PAR',5,?)", {kTos});
    if (usado) {
      app.Exec("insert into informeslin (id,idcab,parrafo,orden) values (100,100,?,0)", {kTos});
      for (int v = 1; v <= 3; ++v)
        app.Exec("insert into resultados (id,visita,medico,parrafo) values (?,?,5,?)", {v, v, kTos});
    }
  }
  // Counts through the application's connection, so pending changes count too.
  int Count(const QString& sql) { return app.Count(sql); }
  TestApp app;
};

// Returns the first row whose column 0 reads text, or -1 when no row does.
int RowOf(QAbstractItemModel* m, const QString& text) {
  for (int r = 0; r < m->rowCount(); ++r)
    if (m->index(r, 0).data().toString() == text) return r;
  return -1;
}

// An ASSERT in a void helper only ends the helper; the test goes on and is marked failed.
void SelectRow(TklDBGrid* grid, const QString& nombre) {
  const int row = RowOf(grid->model(), nombre);
  ASSERT_GE(row, 0) << nombre.toStdString();
  grid->setCurrentIndex(grid->model()->index(row, 0));
}

// Column 0 of every grid row, in the order shown.
QStringList GridNames(TklDBGrid* grid) {
  QStringList out;
  for (int r = 0; r < grid->model()->rowCount(); ++r) out << grid->model()->index(r, 0).data().toString();
  return out;
}

// The box text the tests expect when a save meets a row another connection has locked or changed.
constexpr const char* kConflicto = "El registro ha sido modificado o borrado por otro usuario.";

// Chooses a paragraph in a combo as the user does.
void Choose(TklComboBox* combo, const QString& nombre) {
  // Within the helper, the ASSERT_GE below only ends the helper if the name is missing.
  const int i = combo->findText(nombre);
  ASSERT_GE(i, 0) << nombre.toStdString();
  combo->setCurrentIndex(i);
  // setCurrentIndex does not emit activated, because Qt emits that signal only for user choices;
  // it is emitted here so that the window's handler runs.
  Q_EMIT combo->activated(i);
}

}  // namespace

// Queues two Yes answers: one for the warning that lists the uses, and one for the last-chance
// question.
TEST(TfParrafos, AdministratorDeletesAUsedParagraphEverywhereAfterTwoConfirmations) {
  Catalogo c;
  MessageRecorder rec;
  rec.Answer(mbYes);
  rec.Answer(mbYes);
  TfParrafos w;
  w.show();
  SelectRow(w.DBGrid1, "TOS");
  // The Delete key on the grid starts the same deletion as the delete button.
  QTest::keyClick(w.DBGrid1, Qt::Key_Delete);

  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text,
            "Hay 1 informe(s) 3 visita(s) que utiliza(n) este párrafo.\n\nSi lo elimina, se eliminará este párrafo en "
            "todos ellos.\n\n¡¡¡ Este proceso es IRREVERSIBLE !!!\n\n¿ Desea continuar ?");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
  EXPECT_EQ(rec.messages[0].buttons, mbYes | mbNo);
  EXPECT_EQ(rec.messages[1].text, "¿ Seguro que quiere eliminar el párrafo TOS ?");
  EXPECT_EQ(rec.messages[1].title, "¡ Ultima oportunidad !");
  EXPECT_EQ(rec.messages[1].icon, MsgIcon::Question);

  // Committed at once, the other paragraph's uses and the personal choices left alone.
  for (const char* sql : {"select count(*) from parrafos where id=50", "select count(*) from plantillas where idparrafo=50",
                          "select count(*) from informeslin where idcab=100", "select count(*) from resultados where parrafo=50"})
    EXPECT_EQ(Committed(sql), "0") << sql;
  // The uses of FIEBRE and the personal setting on TOS are still there.
  for (const char* sql : {"select count(*) from impresoslin where idcab=100", "select count(*) from histclilin where idcab=100",
                          "select count(*) from resultados where parrafo=51", "select count(*) from personalizado where idmed=5"})
    EXPECT_EQ(Committed(sql), "1") << sql;
  // Exactly one log row with action 27, naming the paragraph and its ID and recording user -1.
  EXPECT_EQ(TestApp::LogCount("accion=27"), 1);
  EXPECT_EQ(TestApp::LogCount("accion=27 and comentario='PAR=TOS ID=50' and usuario=-1"), 1);
  EXPECT_EQ(RowOf(w.DBGrid1->model(), "TOS"), -1);
  // A bare TestApp lists 9 paragraphs (see the hidden-paragraph test), and Catalogo adds TOS and
  // FIEBRE, making 11; after the deletion 10 remain.
  EXPECT_EQ(w.DBGrid1->model()->rowCount(), 10);
}

// Only the administrator may delete a used paragraph, and only after two Yes answers. The doctor
// gets a single warning and nothing is deleted, even with Yes answers queued. An unused paragraph
// needs one Yes from either user.
TEST(TfParrafos, WhoMayDeleteAndWhatEachAnswerDoes) {
  struct Case {
    const char* what;
    int usuario;
    bool usado;
    std::vector<int> answers;
    size_t boxes;
    bool borrado;
  } cases[] = {
      {"administrator, no at the second question", -1, true, {mbYes, mbNo}, 2, false},
      {"administrator, no at the first question", -1, true, {mbNo}, 1, false},
      {"doctor, used paragraph", 5, true, {mbYes, mbYes}, 1, false},
      {"doctor, unused paragraph", 5, false, {mbYes}, 1, true},
      {"doctor, unused paragraph, no", 5, false, {mbNo}, 1, false},
      {"administrator, unused paragraph", -1, false, {mbYes}, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Catalogo c(k.usuario, k.usado);
    MessageRecorder rec;
    for (int a : k.answers) rec.Answer(a);
    TfParrafos w;
    w.show();
    SelectRow(w.DBGrid1, "TOS");
    w.SbBorrar->click();
    // The recorded texts are joined into the failure message, so a wrong count shows which boxes
    // appeared.
    ASSERT_EQ(rec.messages.size(), k.boxes) << rec.Texts().join("|").toStdString();
    if (k.usuario == 5 && k.usado) {
      EXPECT_EQ(rec.messages[0].text, "Hay 1 informe(s) 3 visita(s) que utiliza(n) este párrafo.\n\nSólo el "
                                      "administrador puede eliminarlo.");
      EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
      EXPECT_EQ(rec.messages[0].icon, MsgIcon::Warning);
    }
    if (!k.usado) {
      EXPECT_EQ(rec.messages[0].text, "¿ Seguro que quiere eliminar el párrafo TOS ?");
      EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
      EXPECT_EQ(rec.messages[0].icon, MsgIcon::Question);
    }
    EXPECT_EQ(Committed("select count(*) from parrafos where id=50"), k.borrado ? "0" : "1");
    EXPECT_EQ(Committed("select count(*) from plantillas where idparrafo=50"), k.borrado ? "0" : "2");
    // No case deletes a used paragraph, so this count never changes: 4 with usado (three TOS
    // results plus the FIEBRE one), 1 without.
    EXPECT_EQ(Committed("select count(*) from resultados where medico=5"), k.usado ? "4" : "1");
    EXPECT_EQ(Committed("select count(*) from informeslin where idcab=100"), k.usado ? "1" : "0");
    EXPECT_EQ(TestApp::LogCount("accion=27"), k.borrado ? 1 : 0);
    if (k.borrado) {
      // The log row carries the user who deleted, -1 or 5.
      EXPECT_EQ(TestApp::LogCount("accion=27 and comentario='PAR=TOS ID=50' and usuario=?", {k.usuario}), 1);
    }
  }
}

// The counts go in the order informes, impresos, visitas, historias. Texto words only the non-zero
// ones, keeps that order, and gives an empty string when all four are zero.
TEST(TdmParrafos, UsesAreCountedAndWordedInTheirOrder) {
  struct Case {
    TdmParrafos::Usos u;
    const char* texto;
  } cases[] = {
      {{2, 0, 5, 0}, "2 informe(s) 5 visita(s)"},
      {{0, 1, 0, 3}, "1 impreso(s) 3 historia clínica(s)"},
      {{1, 1, 1, 1}, "1 informe(s) 1 impreso(s) 1 visita(s) 1 historia clínica(s)"},
      {{0, 0, 0, 0}, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(k.u.Texto(), k.texto);

  Catalogo c;
  TdmParrafos dm;
  // For FIEBRE: 1 impreso from impresoslin, 1 visit from result 4, 1 clinical history from
  // histclilin, no report.
  const TdmParrafos::Usos u = dm.CuentaUsos(51);
  EXPECT_EQ(u.informes, 0);
  EXPECT_EQ(u.impresos, 1);
  EXPECT_EQ(u.visitas, 1);
  EXPECT_EQ(u.historias, 1);
  EXPECT_EQ(dm.CuentaUsos(kTos).Texto(), "1 informe(s) 3 visita(s)");
}

TEST(TdmParrafos, ADeletionThatFailsLeavesEverythingAndLogsNothing) {
  Catalogo c;
  TdmParrafos dm;
  // Passing nullptr here means no error text is wanted back.
  ASSERT_TRUE(dm.CargaParrafos(nullptr));
  const TdmParrafos::Usos usos = dm.CuentaUsos(kTos);
  // Another workstation is changing the paragraph: its delete, the last statement, fails.
  db::Database otra;
  otra.Open(klIni.MainDbPath());
  db::Transaction tr(otra, db::TxMode::ReadCommitted);
  db::Query bloqueo(tr, "update parrafos set aler='S' where id=50");
  bloqueo.Execute();
  QString error;
  // The deletion reports failure and fills the error text.
  EXPECT_FALSE(dm.EliminaParrafo(kTos, "TOS", usos, &error));
  EXPECT_FALSE(error.isEmpty());
  // Frees the row for the second attempt.
  tr.Rollback();
  for (const char* sql : {"select count(*) from informeslin where idcab=100", "select count(*) from resultados where parrafo=50",
                          "select count(*) from plantillas where idparrafo=50"}) {
    // The application's connection counts the same as a committed read, so the deletes that ran
    // before the failing one were undone, not left waiting.
    EXPECT_EQ(c.Count(sql), Committed(sql).toInt()) << sql;  // nothing left pending either
    EXPECT_NE(c.Count(sql), 0) << sql;
  }
  // A failed deletion writes no log row.
  EXPECT_EQ(TestApp::LogCount("accion=27"), 0);

  // The same counts of uses serve again; with the lock gone the deletion goes through and logs
  // once.
  EXPECT_TRUE(dm.EliminaParrafo(kTos, "TOS", usos, &error)) << error.toStdString();
  EXPECT_EQ(Committed("select count(*) from resultados where parrafo=50"), "0");
  EXPECT_EQ(TestApp::LogCount("accion=27"), 1);
}

// Each step of the paragraph window is stored when it is made, so the next one (a delete) is not
// refused for work left pending by the one before.
TEST(TdmParrafos, EditingSavingAndDeletingFollowEachOther) {
  Catalogo c(-1, false);
  // With aler null, preparing the edit must write '.' and commit it at once.
  c.app.Exec("update parrafos set aler=null where id=51");
  TdmParrafos dm;
  QString error;
  ASSERT_TRUE(dm.CargaParrafos(&error)) << error.toStdString();
  ASSERT_TRUE(dm.IbdParrafos.Locate(QStringLiteral("ID"), 51));
  // After this call a committed read already sees the '.', before any save.
  ASSERT_TRUE(dm.PreparaEdicion(&error)) << error.toStdString();
  EXPECT_EQ(Committed("select aler from parrafos where id=51"), ".");
  dm.IbdParrafos.Edit();
  dm.IbdParrafos.FieldByName("RECUPERA").SetString(QStringLiteral("S"));
  // Hecho means saved; the committed value "S." is the new recupera followed by the unchanged '.'
  // of aler.
  ASSERT_EQ(dm.GuardaParrafo(&error), TdmParrafos::Guardado::Hecho) << error.toStdString();
  EXPECT_EQ(Committed("select recupera||aler from parrafos where id=51"), "S.");
  // This deletion succeeds only if neither earlier step left work pending in the shared
  // transaction.
  ASSERT_TRUE(dm.EliminaParrafo(kTos, QStringLiteral("TOS"), dm.CuentaUsos(kTos), &error)) << error.toStdString();
  EXPECT_EQ(Committed("select count(*) from parrafos where id=?", {kTos}), "0");
}

// With a bare TestApp the catalogue lists 9 paragraphs; the row with ID -1 adds none to the grid
// or to either combo.
TEST(TfParrafos, TheHiddenParagraphIsNeverListed) {
  TestApp app;
  MessageRecorder rec;
  app.Exec("insert into parrafos (id,nombre,recupera,aler) values (-1,'Parrafo oculto','.','.')");
  app.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (1,-1,'PIE LOPD',0)");
  TfParrafos p;
  p.show();
  EXPECT_EQ(p.DBGrid1->model()->rowCount(), 9);
  EXPECT_EQ(RowOf(p.DBGrid1->model(), "Parrafo oculto"), -1);
  TfPlantillas t;
  t.show();
  EXPECT_EQ(t.CbParrafos->count(), 9);
  EXPECT_EQ(t.CbParrafos->findText("Parrafo oculto"), -1);
  // The templates window starts with no paragraph chosen.
  EXPECT_EQ(t.CbParrafos->currentIndex(), -1);
  TfOrdenplan o;
  o.show();
  EXPECT_EQ(o.CbParrafos->count(), 9);
  EXPECT_EQ(o.CbParrafos->findText("Parrafo oculto"), -1);
  EXPECT_TRUE(rec.messages.empty());
}

// Only paragraph -1 is left, which counts as an empty catalogue, so both template windows warn
// when shown.
TEST(TfParrafos, TemplateWindowsWarnWhenTheCatalogueIsEmpty) {
  TestApp app;
  app.Exec("delete from parrafos");
  app.Exec("insert into parrafos (id,nombre) values (-1,'Parrafo oculto')");
  const QString aviso =
      "No tiene definido ningún párrafo.\n\r\n\rSin párrafos no podrá introducir el informe médico.\n\r\n\rPara crear "
      "párrafos vaya al menú Maestros -> Párrafos";
  {
    MessageRecorder rec;
    TfPlantillas t;
    t.show();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, aviso);
    EXPECT_EQ(rec.messages[0].title, "Info");
    // With no paragraph chosen, a new template cannot be made and the user is told to choose one.
    t.BtNueva->click();  // nothing chosen
    ASSERT_EQ(rec.messages.size(), 2u);
    EXPECT_EQ(rec.messages[1].text, "Seleccione un párrafo");
  }
  MessageRecorder rec;
  TfOrdenplan o;
  o.show();
  EXPECT_EQ(rec.Texts(), QStringList{aviso});
}

// A null or unknown allergy mark is stored as '.' when editing starts; 'S' and '.' are kept. The
// editor's checkbox is ticked only for 'S'.
TEST(TfParrafos, EditingStoresAMissingAllergyMarkAsDot) {
  struct Case {
    QVariant aler;
    const char* guardado;
  } cases[] = {{QVariant(), "."}, {"X", "."}, {"S", "S"}, {".", "."}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.aler.toString().toStdString());
    TestApp app;
    MessageRecorder rec;
    app.Exec("insert into parrafos (id,nombre,recupera,aler) values (60,'VIEJO','S',?)", {k.aler});
    TfParrafos w;
    w.show();
    SelectRow(w.DBGrid1, "VIEJO");
    QString alEditar, titulo;
    bool alergia = false;
    // The callback runs while the modal editor is open. It reads the database before cancelling,
    // which shows the mark was already rewritten before the editor appeared.
    WhenModal<TfParrafos2>([&](TfParrafos2* ed) {
      titulo = ed->windowTitle();
      alEditar = Text("select aler from parrafos where id=60");
      alergia = ed->CbAler->isChecked();
      ed->BbCancelar->click();
    });
    // Return on the grid opens the editor on the selected paragraph.
    QTest::keyClick(w.DBGrid1, Qt::Key_Return);
    EXPECT_EQ(titulo, "Editar párrafo");
    EXPECT_EQ(alEditar, k.guardado);  // before the editor shows
    EXPECT_EQ(alergia, QString(k.guardado) == "S");
    w.SbSalir->click();
    // The rewritten mark survives leaving the window, even though the editor was cancelled.
    EXPECT_EQ(Committed("select aler from parrafos where id=60"), k.guardado);
    EXPECT_TRUE(rec.messages.empty());
  }
}

// The first Guardar, with no name, shows an Information box and keeps the editor open. The second
// stores "  tos seca  " as "TOS SECA".
TEST(TfParrafos, NewParagraphNeedsANameAndIsStoredTrimmedInUpperCase) {
  TestApp app;
  MessageRecorder rec;
  TfParrafos w;
  w.show();
  QString titulo;
  WhenModal<TfParrafos2>([&](TfParrafos2* ed) {
    titulo = ed->windowTitle();
    EXPECT_TRUE(ed->BbGuardar->isDefault());
    EXPECT_FALSE(ed->CbRecupera->isChecked());
    ed->BbGuardar->click();  // no name yet: the box, and the editor stays
    EXPECT_TRUE(ed->isVisible());
    QTest::keyClicks(ed->EdNombre, "  tos seca  ");
    ed->CbRecupera->setChecked(true);
    QTest::keyClicks(ed->DBRichEdit1, "Sin fiebre");
    ed->BbGuardar->click();
  });
  // Insert on the grid opens the editor for a new paragraph.
  QTest::keyClick(w.DBGrid1, Qt::Key_Insert);
  EXPECT_EQ(titulo, "Nuevo párrafo");
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "Debe introducir un nombre de párrafo");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Information);
  // The list was reloaded and stands on the new paragraph.
  EXPECT_EQ(w.dm.IbdParrafos.FieldByName("NOMBRE").AsString(), "TOS SECA");
  // 9 paragraphs of a bare TestApp plus the new one.
  EXPECT_EQ(w.DBGrid1->model()->rowCount(), 10);
  // Text sees the row before the window commits it: "S" from the ticked box, then '.' for the
  // allergy mark.
  EXPECT_EQ(Text("select recupera || aler from parrafos where nombre='TOS SECA' and id=10"), "S.");
  w.SbSalir->click();  // commits
  EXPECT_EQ(Committed("select count(*) from parrafos where nombre='TOS SECA'"), "1");
  EXPECT_TRUE(Committed("select memo from parrafos where id=10").contains("Sin fiebre"));
}

// The grid sorts by orden, then by name. PRODUCTIVA and SECA both have orden 1, so PRODUCTIVA
// comes first; ALFA and BETA follow with orden 2. A new template gets orden 0 and so leads.
TEST(TfPlantillas, NewTemplatesComeFirstAndEqualOrdersGoByName) {
  Catalogo c;
  c.app.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (3,50,'BETA',2)");
  c.app.Exec("insert into plantillas (id,idparrafo,nombre,orden) values (4,50,'ALFA',2)");
  c.app.Exec("update plantillas set orden=1 where id=1");  // SECA
  MessageRecorder rec;
  TfPlantillas w;
  w.show();
  Choose(w.CbParrafos, "TOS");
  EXPECT_EQ(GridNames(w.DBGrid1), (QStringList{"PRODUCTIVA", "SECA", "ALFA", "BETA"}));

  // Queues "  medio " as the input box answer and checks the box when it opens. The box turns
  // input into upper case and takes at most 90 characters.
  AnswerInputBox("  medio ", false, [](TfInputbox* box) {
    EXPECT_EQ(box->windowTitle(), "Nueva plantilla TOS");
    EXPECT_EQ(box->Label1->text(), "Introduzca el nombre");
    EXPECT_EQ(box->Edit1->maxLength(), 90);
    EXPECT_EQ(box->CharCase(), TEditCharCase::UpperCase);
    EXPECT_TRUE(box->Edit1->text().isEmpty());
  });
  w.BtNueva->click();
  // Stored trimmed as MEDIO, with orden 0.
  EXPECT_EQ(Committed("select orden from plantillas where nombre='MEDIO' and idparrafo=50"), "0");
  AnswerInputBox("", false);  // an empty name makes nothing
  w.BtNueva->click();
  // The two original templates, ALFA, BETA and MEDIO, making 5; the empty name added none.
  EXPECT_EQ(c.Count("select count(*) from plantillas where idparrafo=50"), 5);

  // Choosing the paragraph again reloads the grid, and MEDIO now leads.
  Choose(w.CbParrafos, "TOS");
  EXPECT_EQ(GridNames(w.DBGrid1), (QStringList{"MEDIO", "PRODUCTIVA", "SECA", "ALFA", "BETA"}));
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
}

TEST(TfPlantillas, RenameAndDeleteAskFirst) {
  Catalogo c;
  MessageRecorder rec;
  TfPlantillas w;
  w.show();
  Choose(w.CbParrafos, "TOS");
  SelectRow(w.DBGrid1, "SECA");
  // Giving back the same name changes nothing.
  AnswerInputBox("SECA", false, [](TfInputbox* box) {
    EXPECT_EQ(box->windowTitle(), "Renombrar plantilla");
    EXPECT_EQ(box->Label1->text(), "Introduzca el nuevo nombre");
    EXPECT_EQ(box->Edit1->text(), "SECA");
  });
  w.BtRenombrar->click();
  AnswerInputBox("irritativa ");
  w.BtRenombrar->click();
  // The new name is trimmed and stored in upper case.
  EXPECT_EQ(Committed("select nombre from plantillas where id=1"), "IRRITATIVA");

  rec.Answer(mbNo);
  w.BtEliminar->click();
  EXPECT_EQ(Committed("select count(*) from plantillas where id=1"), "1");
  rec.Answer(mbYes);
  w.BtEliminar->click();
  EXPECT_EQ(Committed("select count(*) from plantillas where id=1"), "0");
  // Only the two delete questions appear; renaming asks nothing.
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[0].text, "¿ Seguro que quiere eliminar la plantilla IRRITATIVA ?");
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_EQ(GridNames(w.DBGrid1), QStringList{"PRODUCTIVA"});
}

// Moving focus away from the rich editor is what stores a template's text.
TEST(TfPlantillas, TheTextIsEditableOnlyOnATemplateAndIsStoredOnLeaving) {
  Catalogo c;
  MessageRecorder rec;
  TfPlantillas w;
  w.show();
  // The window is activated so that setFocus calls deliver focus-in and focus-out events to the
  // widgets.
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  w.DBRichEdit1->setFocus();  // no paragraph chosen
  // With no template chosen the editor stays read-only.
  EXPECT_TRUE(w.DBRichEdit1->isReadOnly());
  Choose(w.CbParrafos, "TOS");
  SelectRow(w.DBGrid1, "SECA");
  // Focus goes to the grid first, so the editor's focus-in runs with SECA selected.
  w.DBGrid1->setFocus();
  w.DBRichEdit1->setFocus();
  EXPECT_FALSE(w.DBRichEdit1->isReadOnly());
  QTest::keyClicks(w.DBRichEdit1, "Tos seca irritativa");
  // Leaving the editor saves and commits.
  w.DBGrid1->setFocus();
  EXPECT_TRUE(Committed("select texto from plantillas where id=1").contains("Tos seca irritativa"));
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
}

namespace {

// Opens the template SECA of TOS in the shown window and types `texto` into it.
void EscribeEnSeca(TfPlantillas& w, const QString& texto) {
  w.show();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  Choose(w.CbParrafos, "TOS");
  SelectRow(w.DBGrid1, "SECA");
  w.DBRichEdit1->setFocus();
  QTest::keyClicks(w.DBRichEdit1, texto);
}

// Enters the editor and leaves it: the text of SECA is saved without a box.
void GuardaAlSalir(TfPlantillas& w, MessageRecorder& rec, const QString& texto) {
  // Clears the earlier boxes so that only boxes shown from here on are checked. It then enters the
  // editor and leaves it again, which runs the save.
  rec.messages.clear();
  w.DBRichEdit1->setFocus();
  EXPECT_FALSE(w.DBRichEdit1->isReadOnly());
  w.DBGrid1->setFocus();
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  EXPECT_TRUE(Committed("select texto from plantillas where id=1").contains(texto));
  // After a successful save the dataset is back in Browse.
  EXPECT_EQ(w.dm.IbdPlantillas.State(), db::DsState::Browse);
}

}  // namespace

// A save the database refuses (another workstation holds the template) keeps the typed text in the
// editor, also when another paragraph is chosen; once the row is free, leaving the text saves it.
TEST(TfPlantillas, ARefusedSaveKeepsTheTypedTextUntilItCanBeSaved) {
  Catalogo c;
  MessageRecorder rec;
  TfPlantillas w;
  EscribeEnSeca(w, "Tos seca irritativa");
  // Retiene runs the update and keeps the lock held until Suelta.
  OtroPuesto otro;
  otro.Retiene("update plantillas set orden=orden where id=1");

  // Leaving the editor tries to save; the lock refuses it, so the row stays in Edit with the typed
  // text.
  w.DBGrid1->setFocus();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, kConflicto);
  ASSERT_EQ(w.DBRichEdit1->toPlainText(), "Tos seca irritativa");
  EXPECT_EQ(w.dm.IbdPlantillas.State(), db::DsState::Edit);

  // Another paragraph would drop the text: the choice goes back and says why.
  Choose(w.CbParrafos, "FIEBRE");
  ASSERT_EQ(rec.messages.size(), 2u);
  EXPECT_EQ(rec.messages[1].text, kConflicto);
  EXPECT_EQ(w.CbParrafos->currentText(), "TOS");
  EXPECT_EQ(GridNames(w.DBGrid1), (QStringList{"SECA", "PRODUCTIVA"}));
  EXPECT_EQ(w.DBRichEdit1->toPlainText(), "Tos seca irritativa");
  EXPECT_FALSE(Committed("select texto from plantillas where id=1").contains("Tos seca"));

  // Nor do a copy, a new template or a new name drop it.
  w.BtDuplicar->click();
  AnswerInputBox("OTRA");
  w.BtNueva->click();
  AnswerInputBox("SECA NUEVA");
  w.BtRenombrar->click();
  EXPECT_EQ(rec.messages.size(), 5u) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(rec.Texts().count(kConflicto), 5);
  EXPECT_EQ(GridNames(w.DBGrid1), (QStringList{"SECA", "PRODUCTIVA"}));
  EXPECT_EQ(w.DBRichEdit1->toPlainText(), "Tos seca irritativa");
  EXPECT_EQ(Committed("select count(*) from plantillas where idparrafo=50"), "2");

  // Releases the lock, so the next save can go through.
  otro.Suelta();
  QApplication::setActiveWindow(&w);  // back from the input boxes
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  GuardaAlSalir(w, rec, "Tos seca irritativa");
}

// Leaving after a refused save (another workstation changed the template meanwhile) asks first: "No"
// keeps the window and the text, "Sí" drops the text and leaves the other's one.
TEST(TfPlantillas, LeavingAfterARefusedSaveAsksBeforeDroppingTheText) {
  Catalogo c;
  MessageRecorder rec;
  TfPlantillas w;
  EscribeEnSeca(w, "Mi texto");
  OtroPuesto otro;
  // Exec commits a change to the same template, so the save of the older copy is refused without
  // any lock being held.
  otro.Exec("update plantillas set texto='Texto del otro puesto' where id=1");

  // Ok closes the conflict box and No answers the leave-without-saving question.
  rec.Answer(mbOk);
  rec.Answer(mbNo);
  w.BbSalir->click();
  ASSERT_EQ(rec.messages.size(), 2u) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(rec.messages[0].text, kConflicto);
  EXPECT_EQ(rec.messages[1].text, "¿ Desea salir sin guardar los cambios de la plantilla ?");
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.DBRichEdit1->toPlainText(), "Mi texto");

  rec.Answer(mbOk);
  rec.Answer(mbYes);
  // This time Yes drops the text. The window closes, the dataset returns to Browse and the other
  // workstation's text stays.
  w.BbSalir->click();
  EXPECT_EQ(rec.messages.size(), 4u);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.dm.IbdPlantillas.State(), db::DsState::Browse);
  EXPECT_EQ(Committed("select texto from plantillas where id=1"), "Texto del otro puesto");
}

// A commit the database refuses after the text was written leaves the typed text in the editor, still
// to be saved, and nothing waiting in the shared transaction: a later commit of anything else does
// not store it, and once commits go through, leaving the text again saves it. The button whose click
// took the focus from the editor does not show the same refusal a second time.
TEST(TfPlantillas, ARefusedCommitKeepsTheTextAndLeavesNothingPending) {
  Catalogo c;
  // Arm makes the next commit touching PLANTILLAS fail with the test's message after the write was
  // made; Release lets commits through again.
  RefusedAfterWrite refused(c.app, {"PLANTILLAS"});
  MessageRecorder rec;
  TfPlantillas w;
  EscribeEnSeca(w, "Tos seca irritativa");
  refused.Arm();
  // The mouse click takes focus from the editor, which runs the save; that refused commit gives
  // the only box.
  QTest::mouseClick(w.BtDuplicar, Qt::LeftButton);
  refused.Release();
  ASSERT_EQ(rec.messages.size(), 1u) << rec.Texts().join("|").toStdString();
  EXPECT_TRUE(rec.Contains("Confirmacion rechazada por la prueba"));
  EXPECT_EQ(w.DBRichEdit1->toPlainText(), "Tos seca irritativa");
  EXPECT_EQ(w.dm.IbdPlantillas.State(), db::DsState::Edit);
  // The copy was not made.
  EXPECT_EQ(GridNames(w.DBGrid1), (QStringList{"SECA", "PRODUCTIVA"}));
  CommitMain();  // whatever else commits the main transaction later
  EXPECT_FALSE(Committed("select texto from plantillas where id=1").contains("Tos seca"));

  GuardaAlSalir(w, rec, "Tos seca irritativa");
}

// Each change of the templates and the footer whose commit is refused says why and leaves nothing for
// a later commit to store; the rows in memory stay as stored, so the same change made again is stored.
TEST(TdmParrafos, ChangesWhoseCommitIsRefusedAreNotStoredLater) {
  Catalogo c;
  // The footer lives in the templates of paragraph -1, so one refusal on PLANTILLAS covers every
  // change below.
  RefusedAfterWrite refused(c.app, {"PLANTILLAS"});
  TdmParrafos dm;
  ASSERT_TRUE(dm.CargaLopd(nullptr));
  // One text with name:text for each template of TOS and of the footer, in id order, compared
  // before and after each refused change.
  const QString todas = "select list(nombre || ':' || coalesce(cast(texto as varchar(100)),''), '|') from "
                        "(select nombre,texto from plantillas where idparrafo in (50,-1) order by id)";
  const QString antes = Committed(todas);
  // Reloads the TOS templates and stands on SECA before each change, since an earlier change may
  // have moved the cursor.
  auto situa = [&] {
    ASSERT_TRUE(dm.CargaPlantillas(kTos, nullptr));
    ASSERT_TRUE(dm.IbdPlantillas.Locate("ID", 1));
  };
  auto texto = [](db::DataSet& ds, const char* t) {
    ds.Edit();
    ds.FieldByName("TEXTO").SetString(t);
  };
  const std::vector<std::pair<const char*, std::function<bool(QString*)>>> cambios{
      {"new", [&](QString* e) { return dm.NuevaPlantilla(kTos, "NUEVA", e); }},
      {"rename", [&](QString* e) { return dm.RenombraPlantilla("OTRA", e); }},
      {"copy", [&](QString* e) { return dm.DuplicaPlantilla(e); }},
      {"delete", [&](QString* e) { return dm.EliminaPlantilla(e); }},
      {"footer", [&](QString* e) { texto(dm.IbdLopd, "dos"); return dm.GuardaLopd(e); }},
      {"text", [&](QString* e) { texto(dm.IbdPlantillas, "uno"); return dm.PostPlantilla(e); }},
  };
  // Each change is refused, reports the test's message, and leaves nothing that a later commit of
  // the main transaction would store.
  for (const auto& [nombre, cambio] : cambios) {
    SCOPED_TRACE(nombre);
    situa();
    QString error;
    refused.Arm();
    EXPECT_FALSE(cambio(&error));
    refused.Release();
    EXPECT_TRUE(error.contains("Confirmacion rechazada por la prueba")) << error.toStdString();
    CommitMain();
    EXPECT_EQ(Committed(todas), antes);
  }
  // The text and the footer wait in Edit with the refused values: saved now.
  QString error;
  // The text and the footer stay in Edit holding the refused values, so posting now stores them.
  EXPECT_EQ(dm.IbdPlantillas.FieldByName("TEXTO").AsString(), "uno");
  EXPECT_TRUE(dm.PostPlantilla(&error)) << error.toStdString();
  EXPECT_EQ(dm.IbdLopd.FieldByName("TEXTO").AsString(), "dos");
  EXPECT_TRUE(dm.GuardaLopd(&error)) << error.toStdString();
  EXPECT_EQ(Committed("select texto from plantillas where id=1"), "uno");
  EXPECT_EQ(Committed("select texto from plantillas where idparrafo=-1"), "dos");
  // The in-memory rows still match what is stored, so renaming the same template again succeeds.
  situa();
  EXPECT_TRUE(dm.RenombraPlantilla("OTRA", &error)) << error.toStdString();
  EXPECT_EQ(Committed("select nombre from plantillas where id=1"), "OTRA");
}

// Duplicating SECA under its own name gives two SECA rows with orden 0. Saving the order must keep
// each row's place by its ID, not by its name.
TEST(TfOrdenplan, DuplicatedNamesKeepTheirOwnPlaces) {
  Catalogo c;
  MessageRecorder rec;
  {
    TfPlantillas w;
    w.show();
    Choose(w.CbParrafos, "TOS");
    SelectRow(w.DBGrid1, "SECA");
    AnswerInputBox("SECA");  // the copy keeps the name
    w.BtDuplicar->click();
    w.BbSalir->click();
  }
  ASSERT_EQ(Committed("select count(*) from plantillas where nombre='SECA' and orden=0 and idparrafo=50"), "2");

  TfOrdenplan w;
  w.show();
  // Save stays disabled until the order actually changes.
  EXPECT_FALSE(w.BtGuardar->isEnabled());
  Choose(w.CbParrafos, "TOS");
  ASSERT_EQ(w.ListBox1->count(), 3);
  EXPECT_EQ(w.ListBox1->item(2)->text(), "PRODUCTIVA");
  // Moving the first past the ends does nothing.
  w.ListBox1->setCurrentRow(0);
  // Moving the first row up does nothing, so Save stays disabled.
  w.BtSubir->click();
  EXPECT_FALSE(w.BtGuardar->isEnabled());
  // From [SECA, SECA, PRODUCTIVA], two moves down carry the first SECA to the end, and the third
  // move does nothing there, giving SECA, PRODUCTIVA, SECA.
  w.BtBajar->click();
  w.BtBajar->click();
  w.BtBajar->click();
  EXPECT_EQ(w.ListBox1->currentRow(), 2);
  EXPECT_TRUE(w.BtGuardar->isEnabled());
  std::vector<int> ids;
  // Each item keeps its template ID in Qt::UserRole; these IDs are compared after saving.
  for (int i = 0; i < 3; ++i) ids.push_back(w.ListBox1->item(i)->data(Qt::UserRole).toInt());
  EXPECT_EQ(w.ListBox1->item(0)->text(), "SECA");
  EXPECT_EQ(w.ListBox1->item(1)->text(), "PRODUCTIVA");
  EXPECT_EQ(w.ListBox1->item(2)->text(), "SECA");

  w.BtGuardar->click();
  EXPECT_FALSE(w.BtGuardar->isEnabled());
  EXPECT_TRUE(w.StatusBar1->text().isEmpty());
  // Saving writes each row's position as its orden, so the list positions 0, 1 and 2 become orden
  // 0, 1 and 2.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Committed("select orden from plantillas where id=?", {ids[size_t(i)]}), QString::number(i));

  // Reopened, the list shows the saved order.
  Choose(w.CbParrafos, "TOS");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(w.ListBox1->item(i)->data(Qt::UserRole).toInt(), ids[size_t(i)]);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
}

// With no change, Guardar accepts and closes without any box.
TEST(TfPiepagina, SavingWithoutAChangeClosesSilently) {
  TestApp app;
  MessageRecorder rec;
  TfPiepagina w;
  w.show();
  EXPECT_EQ(w.windowTitle(), " Pie de página");
  w.BbGuardar->click();
  EXPECT_TRUE(rec.messages.empty());
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Accepted);
}

// The callback runs when the success box appears and reads the committed footer at that moment,
// which shows the commit came before the message.
TEST(TfPiepagina, AChangedFooterIsCommittedBeforeItIsReportedSaved) {
  TestApp app;
  MessageRecorder rec;
  TfPiepagina w;
  w.show();
  w.DBRichEdit1->setFocus();
  QTest::keyClick(w.DBRichEdit1, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(w.DBRichEdit1, "Tel. 900 100 200");
  // Stored for good by the time the user is told so (a program ended at the message keeps it).
  QString storedAtMessage;
  // The return value 0 serves as the box's answer.
  rec.onMessage = [&](const RecordedMessage&) {
    storedAtMessage = Committed("select pie from config where id=1");
    return 0;
  };
  w.BbGuardar->click();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(storedAtMessage.contains("Tel. 900 100 200"));
  EXPECT_EQ(rec.messages[0].text, "Pie de página guardado correctamente.");
  EXPECT_EQ(rec.messages[0].title, "Información");
  EXPECT_EQ(rec.messages[0].icon, MsgIcon::Information);
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(Committed("select pie from config where id=1").contains("Tel. 900 100 200"));
}

TEST(TfPiepagina, SamplePageCarriesTheHeaderValuesAndTheFooter) {
  TestApp app;
  // The header name is set for the sample page to show.
  klConfig->SetRnom("CONSULTA DRA. LUNA");
  app.Exec("update config set pie=? where id=1", {QByteArray("Calle Mayor 1 - Madrid")});
  MessageRecorder rec;
  TfPiepagina w;
  w.show();
  // Builds the sample report in memory without showing it.
  ASSERT_TRUE(w.PreparaMuestra());
  const report::PreparedReport& doc = w.frxReport1->Prepared();
  ASSERT_EQ(doc.PageCount(), 1);
  const report::PreparedPage& page = doc.pages[0];
  // One A4 page, 210 x 297 mm.
  EXPECT_EQ(page.sizeMm, QSizeF(210, 297));
  QStringList texts;
  QString rich;
  for (const report::PageItem& item : page.items) {
    if (const auto* t = std::get_if<report::TextItem>(&item)) texts << t->layout->text();
    if (const auto* r = std::get_if<report::RichItem>(&item)) rich += r->doc->Document().toPlainText();
  }
  for (const QString& t : {QString("CONSULTA DRA. LUNA"), QString("Visita nº"), QString("Historia"), QString("Fecha Visita"),
                           QString("Paciente"), QString("Prueba del pie de página"),
                           QDate::currentDate().toString("dd/MM/yyyy")})
    EXPECT_TRUE(texts.contains(t)) << t.toStdString() << " in " << texts.join("|").toStdString();
  // The sample fills the visit number and the history number with 0.
  EXPECT_EQ(texts.count("0"), 2);  // visit and history
  EXPECT_TRUE(rich.contains("Calle Mayor 1 - Madrid")) << rich.toStdString();
  // The template's first page has left and bottom margins of 3.
  EXPECT_EQ(w.frxReport1->Template.pages[0].leftMargin, 3);
  EXPECT_EQ(w.frxReport1->Template.pages[0].bottomMargin, 3);

  // The sample follows what is in the editor, saved or not.
  w.DBRichEdit1->setPlainText("Otra dirección");
  ASSERT_TRUE(w.PreparaMuestra());
  rich.clear();
  for (const report::PageItem& item : w.frxReport1->Prepared().pages[0].items)
    if (const auto* r = std::get_if<report::RichItem>(&item)) rich += r->doc->Document().toPlainText();
  EXPECT_TRUE(rich.contains("Otra dirección")) << rich.toStdString();
  EXPECT_TRUE(rec.messages.empty());
}

// Opening the window creates and commits paragraph -1 and its LOPD template; leaving without
// saving keeps them but drops the typed text.
TEST(TfLopd, OpeningCreatesTheHiddenParagraphAndItsTemplateEvenWithoutSaving) {
  TestApp app;
  MessageRecorder rec;
  ASSERT_EQ(Committed("select count(*) from parrafos where id=-1"), "0");
  {
    TfLopd w;
    w.show();
    EXPECT_TRUE(w.LbNota->text().startsWith("El texto a continuación se imprimirá al final de cada informe médico"));
    QTest::keyClicks(w.DBRichEdit1, "no guardar");
    w.BbSalir->click();
  }
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(Committed("select nombre || '|' || recupera from parrafos where id=-1"), "Parrafo oculto|.");
  EXPECT_EQ(Committed("select count(*) from plantillas where idparrafo=-1 and nombre='LOPD'"), "1");
  EXPECT_FALSE(Committed("select texto from plantillas where idparrafo=-1").contains("no guardar"));
  // Never listed among the ordinary paragraphs.
  TdmParrafos dm;
  ASSERT_TRUE(dm.CargaParrafos(nullptr));
  EXPECT_FALSE(dm.IbdParrafos.Locate("ID", -1));
}

// A commit the database refuses when leaving shows its box and still closes the window, instead of
// escaping from the button and keeping the window open.
TEST(TfLopd, ACommitRefusedOnLeavingIsShownAndTheWindowCloses) {
  TestApp app;
  // Refuse(true) makes commits fail with the test's message until Refuse(false).
  CommitsRefused commits(app);
  MessageRecorder rec;
  {
    TfLopd w;
    w.show();
    commits.Refuse(true);
    // The refused commit on leaving must be shown in a box, not escape from the click.
    EXPECT_NO_THROW(w.BbSalir->click());
    commits.Refuse(false);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
  }
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_TRUE(rec.Contains("Confirmacion rechazada por la prueba")) << rec.Texts().join("|").toStdString();
}

TEST(TfLopd, SavesTheFooterIntoTheOneLopdTemplate) {
  TestApp app;
  // A paragraph -1 left without its template gets only the template.
  app.Exec("insert into parrafos (id,nombre,recupera) values (-1,'Parrafo oculto','.')");
  MessageRecorder rec;
  // Two windows in turn each append text at the end and save; there is still one template, stored
  // as RTF, holding the second text.
  for (const char* texto : {"Sus datos estan protegidos.", " Puede ejercer sus derechos."}) {
    TfLopd w;
    w.show();
    w.DBRichEdit1->setFocus();
    QTest::keyClick(w.DBRichEdit1, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(w.DBRichEdit1, QString::fromUtf8(texto));
    w.BbGuardar->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
  }
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(Committed("select count(*) from plantillas where idparrafo=-1"), "1");
  EXPECT_EQ(Committed("select count(*) from parrafos where id=-1"), "1");
  const QString rtf = Committed("select texto from plantillas where idparrafo=-1");
  EXPECT_TRUE(rtf.startsWith("{\\rtf")) << rtf.toStdString();
  EXPECT_TRUE(rtf.contains("Puede ejercer sus derechos.")) << rtf.toStdString();
}

// A save refused because another workstation holds the footer shows why and keeps the window and the
// text; once the row is free the same button saves it.
TEST(TfLopd, ARefusedSaveKeepsTheTextForAnotherTry) {
  TestApp app;
  MessageRecorder rec;
  TfLopd w;
  w.show();
  w.DBRichEdit1->setFocus();
  QTest::keyClicks(w.DBRichEdit1, "Sus datos estan protegidos.");
  OtroPuesto otro;
  // Holds the footer's template row locked until Suelta.
  otro.Retiene("update plantillas set orden=orden where idparrafo=-1");

  w.BbGuardar->click();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, kConflicto);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(w.DBRichEdit1->toPlainText(), "Sus datos estan protegidos.");
  EXPECT_FALSE(Committed("select texto from plantillas where idparrafo=-1").contains("protegidos"));

  otro.Suelta();
  w.BbGuardar->click();
  // The save after release adds no box; the window accepts and the text is committed.
  EXPECT_EQ(rec.messages.size(), 1u) << rec.Texts().join("|").toStdString();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(Committed("select texto from plantillas where idparrafo=-1").contains("Sus datos estan protegidos."));
}
