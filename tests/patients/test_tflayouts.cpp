/*
 * Drives the three TipoLayout list windows and their line editor TfLayouts2 through real widgets
 * against a test database, then compares the result with the committed rows. Most tests build the
 * Layouts fixture, open a window with Abre, and register a WhenModal handler before the key or
 * button that opens the modal editor; CierraAlFinal makes sure that editor closes so the blocking
 * call returns. Lineas and LineIds read the stored lines on their own transaction, so the checks
 * see what reached the database rather than what the window shows. The later tests hold rows from
 * a second connection, refuse commits or add rows meanwhile, to show that a failed save leaves the
 * old lines.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tflayouts.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Every layout kind, for the tests that repeat the same steps over all three.
const TipoLayout kTodos[] = {TipoLayout::Informes, TipoLayout::Impresos, TipoLayout::Histcli};

// Builds the list window of the given kind and shows it before returning, so the tests can send
// keys and clicks to its grids at once; the switch sets w for every value listed in kTodos.
std::unique_ptr<TfLayouts> Abre(TipoLayout t) {
  std::unique_ptr<TfLayouts> w;
  switch (t) {
    case TipoLayout::Informes: w = std::make_unique<TfInformes>(); break;
    case TipoLayout::Impresos: w = std::make_unique<TfImpresos>(); break;
    case TipoLayout::Histcli: w = std::make_unique<TfHistcli>(); break;
  }
  w->show();
  return w;
}

// Name of the kind's line table; the queries below splice it into their SQL with arg().
QString Lin(TipoLayout t) { return QString::fromLatin1(LayoutKind(t).lin); }

// The stored lines of a layout in order: "NAME ORDEN [NPAGE|TIPO]".
QStringList Lineas(TipoLayout t, int idcab) {
  // Third selected column: the page flag for Impresos, the type for Histcli, an empty literal
  // otherwise. With the empty literal each row formats with a trailing blank that trimmed()
  // removes, so Informes rows read "PA 0" while Impresos rows read "PA 0 N".
  const QString extra = t == TipoLayout::Impresos ? ",l.npage" : t == TipoLayout::Histcli ? ",l.tipo" : ",''";
  // Its own read-only transaction on Tdm->Ibdb, separate from the window's, so the rows come from
  // the database rather than from the window.
  db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Query q(tr, QStringLiteral("select p.nombre,l.orden%1 from %2 l join parrafos p on p.id=l.parrafo "
                                 "where l.idcab=? order by l.orden")
                      .arg(extra, Lin(t)));
  q.Bind(0, idcab);
  q.Open();
  QStringList v;
  for (; !q.Eof(); q.Next())
    v << QStringLiteral("%1 %2 %3").arg(q.Fields(0).AsString(), q.Fields(1).AsString(), q.Fields(2).AsString()).trimmed();
  return v;
}

// Comma-joined ids of a header's lines in id order; comparing it before and after a save tells
// whether the lines were stored again as new rows even when their contents are the same.
QString LineIds(TipoLayout t, int idcab) {
  return TestApp::Text(QStringLiteral("select list(id) from (select id from %1 where idcab=? order by id)").arg(Lin(t)),
                       {idcab});
}

// Clicks and then double-clicks the centre of the one item whose text matches exactly, as a user
// would. The ASSERT fails the test when there are no matches or several, but in a void helper it
// only returns from here, so the caller carries on.
void DobleClic(QListWidget* l, const QString& texto) {
  const QList<QListWidgetItem*> its = l->findItems(texto, Qt::MatchExactly);
  ASSERT_EQ(its.size(), 1) << texto.toStdString();
  const QRect r = l->visualItemRect(its.first());
  QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, r.center());
}

// Chooses a clinical-history type by typing its first letter into the "¿ Cual ?" cell.
void EligeTipo(TfLayouts2* ed, int fila, char letra) {
  // Column 1 holds the type; making its cell current is what lets the typed letter open the cell's
  // editor.
  ed->SgLayout->setCurrentCell(fila, 1);
  QTest::keyClick(ed->SgLayout, letra);
  // The editor is looked up as the cell's index widget; null means the key did not open a combo
  // box.
  auto* cb = qobject_cast<QComboBox*>(ed->SgLayout->indexWidget(ed->SgLayout->model()->index(fila, 1)));
  ASSERT_NE(cb, nullptr);
  const QString tipo = cb->currentText();
  EXPECT_TRUE(tipo.startsWith(QLatin1Char(letra))) << tipo.toStdString();
  QTest::keyClick(cb, Qt::Key_Return);
  QApplication::processEvents();  // the delegate posts the row once the key is through
  // After Return and the processed events the cell itself holds the chosen text.
  EXPECT_EQ(ed->SgLayout->item(fila, 1)->text(), tipo);
}

// Whatever a test did (or failed at) inside an editor, the editor closes after it so that exec() returns.
struct CierraAlFinal {
  // Not owned: the dialog that WhenModal hands to the test.
  QDialog* d;
  ~CierraAlFinal() {
    // Only when still visible, since a test that saved or cancelled has already closed the dialog.
    if (d->isVisible()) d->reject();
  }
};

// Three paragraphs to lay out; the catalogue has nine more from the seeding.
struct Layouts {
  // Declared before rec, so the TestApp is built first and destroyed last.
  TestApp app;
  MessageRecorder rec;
  Layouts() {
    for (const char* n : {"PA", "PB", "PC"})
      app.Exec("insert into parrafos (id,nombre,recupera,aler) values (gen_id(idparrafos,1),?,'.','.')", {n});
  }
};

}  // namespace

// For each kind checks the list window's texts, columns and seeded lines, then runs insert,
// rename, one line added through the editor, and delete, ending with the seeded basic header as
// the only header left.
TEST(TfLayouts, ListWindowOfEachKind) {
  // basico is the seeded header's name, lineas its seeded line count, columnas the expected
  // headers of the lines grid.
  struct Case {
    TipoLayout tipo;
    QString basico;
    int lineas;
    QStringList columnas;
  } cases[] = {
      {TipoLayout::Informes, "INFORME BASICO", 9, {"Párrafo"}},
      {TipoLayout::Impresos, "IMPRESO BASICO", 9, {"Párrafo", "Pag."}},
      {TipoLayout::Histcli, "HISTORIA CLINICA BASICA", 3, {"Párrafo", "¿ Cual ?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LayoutKind(c.tipo).clase);
    const TLayoutKind& k = LayoutKind(c.tipo);
    // A fixture per case, so each kind runs on its own TestApp with PA, PB and PC added.
    Layouts f;
    auto w = Abre(c.tipo);
    EXPECT_EQ(w->objectName(), k.clase);
    EXPECT_EQ(w->windowTitle(), k.caption);
    EXPECT_EQ(w->LbNota->text(), k.nota);
    EXPECT_EQ(w->GbCabeceras->title(), k.grupoCab);
    EXPECT_EQ(w->GbLineas->title(), k.leadLin + c.basico);
    EXPECT_EQ(w->BtModificar->text(), k.modificar);
    EXPECT_EQ(w->DBGrid2->model()->rowCount(), c.lineas);
    QStringList cols;
    for (int i = 0; i < w->DBGrid2->model()->columnCount(); ++i)
      cols << w->DBGrid2->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(cols, c.columnas);
    EXPECT_EQ(w->DBGrid2->model()->index(0, 0).data().toString(), c.tipo == TipoLayout::Histcli ? "ALERGIAS" : "MOTIVO DE CONSULTA");
    if (c.tipo == TipoLayout::Histcli) {
      EXPECT_EQ(w->DBGrid2->model()->index(0, 1).data().toString(), "Ultimo");
    }
    // An empty recorder here means opening the window raised no box.
    EXPECT_TRUE(f.rec.messages.empty()) << f.rec.Texts().join('|').toStdString();

    // Insert: the input box of the kind; the name goes in upper case and becomes current.
    AnswerInputBox("nuevo", false, [&](TfInputbox* box) {
      EXPECT_EQ(box->windowTitle(), k.tituloNuevo);
      EXPECT_EQ(box->Label1->text(), "Introduzca el nombre");
      EXPECT_EQ(box->Edit1->maxLength(), k.longitud);
      EXPECT_EQ(box->Edit1->text(), "");
    });
    QTest::keyClick(w->DBGrid1, Qt::Key_Insert);
    EXPECT_EQ(w->dm.NombreCabecera(), "NUEVO");
    EXPECT_EQ(w->GbLineas->title(), k.leadLin + "NUEVO");
    // A new header starts without lines.
    EXPECT_EQ(w->DBGrid2->model()->rowCount(), 0);

    AnswerInputBox("otro", false, [&](TfInputbox* box) {
      EXPECT_EQ(box->windowTitle(), k.tituloRenombrar);
      EXPECT_EQ(box->Label1->text(), "Introduzca el nuevo nombre");
      EXPECT_EQ(box->Edit1->text(), "NUEVO");
    });
    w->BtRenombrar->click();
    EXPECT_EQ(w->dm.NombreCabecera(), "OTRO");
    EXPECT_EQ(w->GbLineas->title(), k.leadLin + "OTRO");
    // Kept to check, after the delete, that no header or line with this id remains.
    const int id = w->dm.IdCabecera();

    // Give it a line through its editor, so that deleting it shows the lines go too.
    WhenModal<TfLayouts2>([&](TfLayouts2* ed) {
      CierraAlFinal cierra{ed};
      EXPECT_EQ(ed->objectName(), k.claseEditor);
      EXPECT_EQ(ed->windowTitle(), k.captionEditor + "OTRO");
      DobleClic(ed->LbDisponibles, "PA");
      // Only the editor with the type grid needs a type before saving; without one the save is
      // refused, as TfHistcli2.ARowWithoutTypeBlocksTheSave shows.
      if (ed->SgLayout) EligeTipo(ed, 0, 'T');
      ed->BbGuardar->click();
    });
    // Return on the lines grid opens the editor that the handler above answers.
    QTest::keyClick(w->DBGrid2, Qt::Key_Return);
    EXPECT_EQ(w->DBGrid2->model()->rowCount(), 1);
    EXPECT_EQ(Lineas(c.tipo, id).size(), 1);

    // Delete: No keeps it, Yes takes header and lines.
    f.rec.Answer(mbNo);
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete);
    ASSERT_EQ(f.rec.messages.size(), 1u);
    EXPECT_EQ(f.rec.messages[0].text, k.pregunta + "OTRO ?");
    EXPECT_EQ(f.rec.messages[0].title, "¡ Atención !");
    EXPECT_EQ(f.rec.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(w->dm.IdCabecera(), id);
    // Yes then goes to the question raised by the delete button.
    f.rec.Answer(mbYes);
    w->BtEliminar->click();
    // With OTRO gone the seeded basic header becomes current again.
    EXPECT_EQ(w->dm.NombreCabecera(), c.basico);
    w->close();
    EXPECT_EQ(f.app.Count(QStringLiteral("select count(*) from %1 where id=?").arg(k.cab), {id}), 0);
    EXPECT_EQ(Lineas(c.tipo, id).size(), 0);
    EXPECT_EQ(f.app.Count(QStringLiteral("select count(*) from %1").arg(k.cab)), 1);
  }
}

// After emptying the header table and resetting its generator to 0, the Informes and Impresos
// windows recreate their basic header with id 1, and that header refuses delete and rename both in
// the window and in its data module; Histcli creates none.
TEST(TfLayouts, AnEmptyTableGetsTheBasicLayoutWhichRefusesDeleteAndRename) {
  struct Case {
    TipoLayout tipo;
    QString basico;  // "" none
  } cases[] = {{TipoLayout::Informes, "INFORME BASICO"}, {TipoLayout::Impresos, "IMPRESO BASICO"}, {TipoLayout::Histcli, ""}};
  for (const Case& c : cases) {
    const TLayoutKind& k = LayoutKind(c.tipo);
    SCOPED_TRACE(k.clase);
    TestApp app;
    app.Exec(QStringLiteral("delete from %1").arg(k.cab));
    // With the generator back at 0, a header created on opening gets id 1.
    app.Exec(QStringLiteral("set generator %1 to 0").arg(k.genCab));
    MessageRecorder rec;
    auto w = Abre(c.tipo);
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), c.basico.isEmpty() ? 0 : 1);
    EXPECT_EQ(w->dm.NombreCabecera(), c.basico);
    EXPECT_EQ(w->GbLineas->title(), k.leadLin + c.basico);
    // Nothing to refuse without a header; otherwise boxes and no input box.
    w->BtEliminar->click();
    w->BtRenombrar->click();
    if (c.basico.isEmpty()) {
      EXPECT_TRUE(rec.messages.empty());
    } else {
      EXPECT_EQ(w->dm.IdCabecera(), 1);
      ASSERT_EQ(rec.messages.size(), 2u);
      EXPECT_EQ(rec.messages[0].text, k.noEliminar);
      EXPECT_EQ(rec.messages[1].text, k.noRenombrar);
      for (const RecordedMessage& m : rec.messages) {
        EXPECT_EQ(m.title, "¡ Atención !");
        EXPECT_EQ(m.icon, MsgIcon::Information);
      }
      // The data module refuses as well.
      QString error;
      // The data module returns false and puts in error the same text the box showed.
      EXPECT_FALSE(w->dm.Eliminar(&error));
      EXPECT_EQ(error, k.noEliminar);
      EXPECT_FALSE(w->dm.Renombrar("OTRO", &error));
      EXPECT_EQ(error, k.noRenombrar);
    }
    w->close();
    EXPECT_EQ(TestApp::Text(QStringLiteral("select nombre from %1 where id=1").arg(k.cab)),
              c.basico.isEmpty() ? "<none>" : c.basico);
  }
}

// With every paragraph whose id is above 0 gone, the window tells the user on opening, in one Info
// box.
TEST(TfLayouts, AnEmptyCatalogueIsToldOnOpening) {
  TestApp app;
  app.Exec("delete from parrafos where id>0");
  MessageRecorder rec;
  auto w = Abre(TipoLayout::Informes);
  EXPECT_EQ(rec.Texts(), QStringList{"No tiene definido ningún párrafo.\n\rSin párrafos no podrá introducir el informe "
                                     "médico.\n\r\n\rPara crear párrafos vaya al menú Maestros -> Párrafos"});
  EXPECT_EQ(rec.messages[0].title, "Info");
}

// Stores three lines of each kind through the editor, checks the rows and the reloaded editor,
// then shows that Return with nothing changed writes the same lines as new rows.
TEST(TfLayouts2, TheEditorStoresAndReloadsTheLinesOfEachKind) {
  struct Case {
    TipoLayout tipo;
    // ORDEN starts at 0 for Informes and Impresos and at 1 for Histcli; only PB gets the page
    // tick, and the letters P, T and U chosen below store types 1, 2 and 3.
    QStringList guardadas;
  } cases[] = {
      {TipoLayout::Informes, {"PA 0", "PB 1", "PC 2"}},
      {TipoLayout::Impresos, {"PA 0 N", "PB 1 S", "PC 2 N"}},
      {TipoLayout::Histcli, {"PA 1 1", "PB 2 2", "PC 3 3"}},
  };
  for (const Case& c : cases) {
    const TLayoutKind& k = LayoutKind(c.tipo);
    SCOPED_TRACE(k.clase);
    Layouts f;
    auto w = Abre(c.tipo);
    QString error;
    ASSERT_TRUE(w->dm.Nuevo("PRUEBA", &error)) << error.toStdString();
    const int id = w->dm.IdCabecera();

    WhenModal<TfLayouts2>([&](TfLayouts2* ed) {
      CierraAlFinal cierra{ed};
      EXPECT_EQ(ed->GbLayout->title(), k.leadLin + "PRUEBA");
      EXPECT_EQ(ed->LbNota->text(), k.notaEditor);
      EXPECT_FALSE(ed->BbGuardar->isEnabled());
      EXPECT_EQ(ed->Filas(), 0);
      // Twelve available: the nine seeded paragraphs plus PA, PB and PC.
      EXPECT_EQ(ed->DisponiblesEnLista().size(), 12);
      for (const char* n : {"PA", "PB", "PC"}) DobleClic(ed->LbDisponibles, n);
      EXPECT_TRUE(ed->BbGuardar->isEnabled());
      // Only kinds with a page column get the tick; item 1 is PB.
      if (ed->LbLayout && k.conPagina()) ed->LbLayout->item(1)->setCheckState(Qt::Checked);
      if (ed->SgLayout) {
        EligeTipo(ed, 0, 'P');
        EligeTipo(ed, 1, 'T');
        EligeTipo(ed, 2, 'U');
      }
      ed->BbGuardar->click();
    });
    w->BtModificar->click();
    EXPECT_EQ(Lineas(c.tipo, id), c.guardadas);
    EXPECT_EQ(w->DBGrid2->model()->rowCount(), 3);
    EXPECT_TRUE(f.rec.messages.empty()) << f.rec.Texts().join('|').toStdString();

    // Again: what is in the layout comes back and is not offered; Enter without changes rewrites it.
    const QString ids = LineIds(c.tipo, id);
    WhenModal<TfLayouts2>([&](TfLayouts2* ed) {
      CierraAlFinal cierra{ed};
      const std::vector<TEntradaLayout> e = ed->Entradas();
      ASSERT_EQ(e.size(), 3u);
      EXPECT_EQ(e[1].nombre, "PB");
      EXPECT_EQ(e[1].npage, k.conPagina());
      // PC got the type chosen with 'U', stored as 3; kinds without a type read 0.
      EXPECT_EQ(e[2].tipo, k.conTipo() ? 3 : 0);
      const QStringList disp = ed->DisponiblesEnLista();
      // Nine: twelve less the three already in the layout, which are not offered again.
      EXPECT_EQ(disp.size(), 9);
      EXPECT_FALSE(disp.contains("PA") || disp.contains("PB") || disp.contains("PC"));
      QStringList ordenada = disp;
      ordenada.sort();
      EXPECT_EQ(disp, ordenada);
      EXPECT_FALSE(ed->BbGuardar->isEnabled());
      QTest::keyClick(ed->LbDisponibles, Qt::Key_Return);
    });
    w->BtModificar->click();
    EXPECT_EQ(Lineas(c.tipo, id), c.guardadas);
    // Same contents with different ids: the save deleted the lines and inserted them again.
    EXPECT_NE(LineIds(c.tipo, id), ids);
    EXPECT_TRUE(f.rec.messages.empty()) << f.rec.Texts().join('|').toStdString();
  }
}

TEST(TfLayouts2, EntriesMoveByButtonsDoubleClicksAndDrops) {
  // The two kinds whose entries carry an extra mark, a page tick or a type, that must move with
  // the entry.
  for (TipoLayout t : {TipoLayout::Impresos, TipoLayout::Histcli}) {
    SCOPED_TRACE(LayoutKind(t).clase);
    const bool hc = t == TipoLayout::Histcli;
    Layouts f;
    auto w = Abre(t);
    QString error;
    ASSERT_TRUE(w->dm.Nuevo("PRUEBA", &error));
    // Built directly on the window's data module and shown without exec, so the test calls the
    // editor's methods itself instead of going through WhenModal.
    TfLayouts2 ed(w->dm, w.get());
    ed.show();
    for (const char* n : {"PA", "PB", "PC"}) ed.Agrega(n);
    // Marks PA so its tick or type can be followed through the moves.
    if (hc)
      ed.SetTipo(0, "Primero");
    else
      ed.LbLayout->item(0)->setCheckState(Qt::Checked);
    auto Nombres = [&] {
      QStringList v;
      for (const TEntradaLayout& e : ed.Entradas()) v << e.nombre;
      return v.join(',');
    };
    // The widget holding the layout: the type grid for Histcli, the list for Impresos.
    QWidget* lado = hc ? static_cast<QWidget*>(ed.SgLayout) : ed.LbLayout;

    // Subir/Bajar stop at the ends; the tick or type travels with its entry.
    ed.SetFilaActual(0);
    ed.BtSubir->click();
    EXPECT_EQ(Nombres(), "PA,PB,PC");
    ed.BtBajar->click();
    // From row 0 Bajar swaps PA and PB, and the current row follows PA to 1.
    EXPECT_EQ(Nombres(), "PB,PA,PC");
    EXPECT_EQ(ed.FilaActual(), 1);
    // PA keeps its tick for Impresos, or its type 1 for Histcli.
    EXPECT_EQ(ed.Entradas()[1], (TEntradaLayout{"PA", !hc, hc ? 1 : 0}));
    ed.BtBajar->click();
    // The first click takes PA to the end; the second finds it already last and changes nothing.
    ed.BtBajar->click();
    EXPECT_EQ(Nombres(), "PB,PC,PA");

    // Within the layout: to the entry under the drop point, or to the end (not in clinical histories).
    ed.Soltar(lado, 2, lado, 0);
    EXPECT_EQ(Nombres(), hc ? "PB,PC,PA" : "PA,PB,PC");
    // Target row -1 means no entry under the point: PA at row 0 goes to the end, giving PB,PC,PA
    // again.
    ed.Soltar(lado, 0, lado, -1);
    EXPECT_EQ(Nombres(), hc ? "PB,PC,PA" : "PB,PC,PA");

    // A layout entry dropped on the available list leaves the layout; the list stays sorted.
    ed.Soltar(lado, 1, ed.LbDisponibles, 0);
    EXPECT_EQ(Nombres(), "PB,PA");
    QStringList disp = ed.DisponiblesEnLista();
    EXPECT_TRUE(disp.contains("PC"));
    QStringList ordenada = disp;
    ordenada.sort();
    EXPECT_EQ(disp, ordenada);

    // An available paragraph goes in at the drop point (appended in clinical histories).
    ed.Soltar(ed.LbDisponibles, int(disp.indexOf("PC")), lado, 0);
    EXPECT_EQ(Nombres(), hc ? "PB,PA,PC" : "PC,PB,PA");
    EXPECT_FALSE(ed.DisponiblesEnLista().contains("PC"));

    // A double click on a layout entry sends it back.
    if (hc) {
      // The type grid has no item text to search, so the first cell of row 0, PB, is clicked by
      // its rectangle.
      const QRect r = ed.SgLayout->visualRect(ed.SgLayout->model()->index(0, 0));
      QTest::mouseClick(ed.SgLayout->viewport(), Qt::LeftButton, {}, r.center());
      QTest::mouseDClick(ed.SgLayout->viewport(), Qt::LeftButton, {}, r.center());
    } else {
      DobleClic(ed.LbLayout, "PC");
    }
    EXPECT_EQ(Nombres(), hc ? "PA,PC" : "PB,PA");
    // Closes the editor that is not modal before the next kind.
    ed.reject();
  }
}

// On seeded header 1 of Histcli, a line added without a type makes Guardar show an Info box and
// keep the editor open; "Salir" then leaves the stored lines as they were.
TEST(TfHistcli2, ARowWithoutTypeBlocksTheSave) {
  Layouts f;
  auto w = Abre(TipoLayout::Histcli);
  const QStringList antes = Lineas(TipoLayout::Histcli, 1);
  WhenModal<TfLayouts2>([&](TfLayouts2* ed) {
      CierraAlFinal cierra{ed};
    DobleClic(ed->LbDisponibles, "PA");
    ed->BbGuardar->click();
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(f.rec.Texts(), QStringList{"Para cada párrafo debe seleccionar cual de ellos hay que imprimir (el primero, "
                                         "el último o todos)"});
    EXPECT_EQ(f.rec.messages[0].title, "Info");
    EXPECT_EQ(ed->BbCancelar->text(), "Salir");
    ed->BbCancelar->click();
  });
  w->BtModificar->click();
  w->close();
  EXPECT_EQ(Lineas(TipoLayout::Histcli, 1), antes);
}

// A save that fails half-way (another workstation holds one of the old lines) leaves the old lines,
// and what the list had pending is still committed when it closes.
TEST(TfLayouts2, AFailedSaveLeavesTheOldLines) {
  for (TipoLayout t : kTodos) {
    SCOPED_TRACE(LayoutKind(t).clase);
    Layouts f;
    const QStringList antes = Lineas(t, 1);
    // The highest line id of header 1: the row the other connection then holds.
    const int ultima = f.app.Count(QStringLiteral("select max(id) from %1 where idcab=1").arg(Lin(t)));
    db::Database otra;
    otra.Open(klIni.MainDbPath());
    db::Transaction tr(otra, db::TxMode::ReadCommitted);
    // An update that changes nothing still holds the row for the other transaction until that
    // transaction ends.
    db::Query bloqueo(tr, QStringLiteral("update %1 set orden=orden where id=?").arg(Lin(t)));
    bloqueo.Bind(0, ultima);
    bloqueo.Execute();

    auto w = Abre(t);
    QString error;
    // A header created before the failing save; it must still be stored after the editor is
    // cancelled.
    ASSERT_TRUE(w->dm.Nuevo("PENDIENTE", &error));
    // Back on header 1, since Nuevo left PENDIENTE current.
    w->dm.IbdCab.Locate("ID", 1);
    WhenModal<TfLayouts2>([&](TfLayouts2* ed) {
      CierraAlFinal cierra{ed};
      ed->SetFilaActual(0);
      // Any change enables the save, and the save rewrites every line, so it reaches the held row.
      ed->BtBajar->click();
      ed->BbGuardar->click();
      EXPECT_TRUE(ed->isVisible());
      ASSERT_EQ(f.rec.messages.size(), 1u);
      EXPECT_EQ(f.rec.messages[0].title, "Error");
      ed->BbCancelar->click();
    });
    w->BtModificar->click();
    // The window still shows as many lines as before the failed save.
    EXPECT_EQ(w->DBGrid2->model()->rowCount(), antes.size());
    w->close();
    EXPECT_EQ(Lineas(t, 1), antes);
    EXPECT_EQ(f.app.Count(QStringLiteral("select count(*) from %1 where nombre='PENDIENTE'").arg(LayoutKind(t).cab)), 1);

    // Once the other workstation lets go, the same save goes through.
    tr.Rollback();
    auto w2 = Abre(t);
    w2->dm.IbdCab.Locate("ID", 1);
    WhenModal<TfLayouts2>([&](TfLayouts2* ed) {
      CierraAlFinal cierra{ed};
      ed->SetFilaActual(0);
      ed->BtBajar->click();
      ed->BbGuardar->click();
    });
    w2->BtModificar->click();
    w2->close();
    const QStringList movidas = Lineas(t, 1);
    ASSERT_EQ(movidas.size(), antes.size());
    // Negative section ends count from the right to keep names that contain blanks: "MOTIVO DE
    // CONSULTA 0".section(' ', 0, -2) gives "MOTIVO DE CONSULTA", and for "PA 0 N" the end -3
    // gives "PA".
    const int campos = t == TipoLayout::Informes ? -2 : -3;  // the name without ORDEN and NPAGE or TIPO
    // The first two lines changed places and nothing else moved.
    EXPECT_EQ(movidas[0].section(' ', 0, campos), antes[1].section(' ', 0, campos));
    EXPECT_EQ(movidas[1].section(' ', 0, campos), antes[0].section(' ', 0, campos));
  }
}

// A save whose commit the database refuses leaves none of its deletes and inserts for a later commit.
TEST(TdmLayouts, ASaveWhoseCommitIsRefusedIsNotStoredLater) {
  Layouts f;
  // Commits fail for as long as Refuse(true) is in force.
  CommitsRefused commits(f.app);
  auto w = Abre(TipoLayout::Informes);
  ASSERT_TRUE(w->dm.IbdCab.Locate("ID", 1));
  std::vector<TEntradaLayout> entradas = w->dm.Entradas();
  ASSERT_GE(entradas.size(), 2u);
  // The lines of header 1 reversed, so the save has a change to store.
  std::reverse(entradas.begin(), entradas.end());
  const QStringList antes = Lineas(TipoLayout::Informes, 1);
  commits.Refuse(true);
  const TdmLayouts::Guardado g = w->dm.Guardar(entradas);
  commits.Refuse(false);
  EXPECT_FALSE(g.ok);
  EXPECT_TRUE(g.error.contains("Confirmacion rechazada por la prueba")) << g.error.toStdString();
  // If the refused save had left its deletes and inserts on the main transaction, this commit
  // would store them and the next check would fail.
  CommitMain();  // whatever else commits later
  EXPECT_EQ(Lineas(TipoLayout::Informes, 1), antes);
  // Once commits are allowed, the same list is stored.
  EXPECT_TRUE(w->dm.Guardar(entradas).ok);
  EXPECT_NE(Lineas(TipoLayout::Informes, 1), antes);
}

// Another workstation added a line to the layout after this one read it: saving the edited list is
// refused instead of deleting that line, and once the lines are read again the save keeps it.
TEST(TfLayouts2, LinesAddedMeanwhileByAnotherWorkstationAreKept) {
  for (TipoLayout t : kTodos) {
    SCOPED_TRACE(LayoutKind(t).clase);
    Layouts f;
    auto w = Abre(t);
    w->dm.IbdCab.Locate("ID", 1);
    // The lines this workstation read, before the other one adds its own.
    const std::vector<TEntradaLayout> leidas = w->dm.Entradas();
    ASSERT_FALSE(leidas.empty());
    const QString extra = t == TipoLayout::Impresos ? ",npage" : t == TipoLayout::Histcli ? ",tipo" : "";
    db::Database otra;
    otra.Open(klIni.MainDbPath());
    db::Transaction tr(otra, db::TxMode::ReadCommitted);
    // Copies the first line of header 1 as id 9000 with ORDEN 99, with its page flag or type for
    // the kinds that have one.
    db::Query(tr, QStringLiteral("insert into %1 (id,idcab,parrafo,orden%2) select 9000,idcab,parrafo,99%2 from %1 "
                                 "where id=(select min(id) from %1 where idcab=1)")
                      .arg(Lin(t), extra))
        .Execute();
    tr.Commit();
    const QStringList suyas = Lineas(t, 1);

    // Saving the stale list is refused with the other-user message, and the stored lines, the copy
    // included, stay as they were.
    TdmLayouts::Guardado g = w->dm.Guardar(leidas);
    EXPECT_FALSE(g.ok);
    EXPECT_EQ(g.error, "El registro ha sido modificado o borrado por otro usuario.");
    EXPECT_EQ(Lineas(t, 1), suyas);

    // Reading the lines again picks up the copy; saving what was read then succeeds and keeps the
    // same number of lines.
    w->dm.AbrirLineas();
    g = w->dm.Guardar(w->dm.Entradas());
    EXPECT_TRUE(g.ok) << g.error.toStdString();
    EXPECT_EQ(Lineas(t, 1).size(), suyas.size());
  }
}
