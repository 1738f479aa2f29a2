/*
 * Tests the main window's desktop, a grid of item tiles that each user keeps as config2 rows with
 * opcion 'ESCRITORIO', the position in opcioni and the item name in valorc. Each test seeds rows
 * with AddTile and denials in menusu, answers the login with AnswerLogin before building a TfMenu
 * from a ShellRegistry, and then compares the shown grid (Grid against Only) and the stored rows
 * (Rows). Position 28 always holds the tile that opens the editor TfMetro. TfMetro is modal, so
 * its steps go in a WhenModal callback registered before the click that opens it. Other tests
 * cover the first-use balloon, the boxes shared by a tile and its menu item, a new doctor's
 * default tiles and picture sharpness.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "admin/tfmedicos.h"
#include "admin/tfmedicos2.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tflogin.h"
#include "features.h"
#include "shell/escritorio.h"
#include "shell/tfmenu.h"
#include "shell/tfmetro.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Adds one desktop row for user `usu`, with its id taken from the idconfig generator. Nothing
// stops two rows at the same position, which the first test relies on.
void AddTile(TestApp& app, int usu, int pos, const char* item) {
  app.Exec("insert into config2 (id,emp,usu,opcion,opcioni,valorc) values (gen_id(idconfig,1),0,?,'ESCRITORIO',?,?)",
           {usu, pos, QString::fromLatin1(item)});
}

// Each position 1 to 28 as "name hint", "" for an empty cell.
QStringList Grid(const TfMenu& menu) {
  // One string per position, so a failed comparison shows the whole grid at once.
  QStringList out;
  for (int k = 1; k <= kEditorTile; ++k) {
    // A null tile is recorded as "<missing>", so the test fails at the comparison instead of
    // crashing on the dereference.
    TTileImage* t = menu.Tile(k);
    if (!t) {
      out << "<missing>";
      continue;
    }
    // Checks that a tile is empty exactly when it has no object name.
    EXPECT_EQ(t->Empty(), t->objectName().isEmpty()) << k;
    // For example, a tile 3 holding Visitas gives "Imagen03 Visitas".
    out << (t->Empty() ? QString() : t->objectName() + " " + t->toolTip());
  }
  return out;
}

// Builds the expected grid: every cell empty except those given, with position k stored at index
// k-1.
QStringList Only(std::initializer_list<std::pair<int, QString>> cells) {
  QStringList out;
  for (int k = 1; k <= kEditorTile; ++k) out << QString();
  // For example, Only({{28, "x"}}) gives empty strings for positions 1 to 27 and "x" for the last
  // cell.
  for (const auto& [k, text] : cells) out[k - 1] = text;
  return out;
}

// Reads the user's rows as "position=item" joined by commas, in position order. opcioni is a
// number, so 10 sorts after 3, as in "3=miPacientes,10=miDocumentos".
QString Rows(int usu) {
  return TestApp::Text("select list(opcioni || '=' || valorc, ',') from (select opcioni, valorc from config2 where "
                       "usu=? and opcion='ESCRITORIO' order by opcioni)",
                       {usu});
}

// Clicks at the widget's centre, as a user would.
void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }

}  // namespace

TEST(Escritorio, TheUsersRowsMakeTheGridOfUsableItems) {
  TestApp app;
  // The user's 13 tiles cover each way an entry can fail to show; only the tiles at 1, 3 and 27
  // should survive.
  app.AddUser(7, "DR. SIETE", "clave7");
  AddTile(app, 7, 1, "miPacientes");
  AddTile(app, 7, 3, "miDocumentos");
  AddTile(app, 7, 3, "miVisitas");          // read later: wins the position
  AddTile(app, 7, 0, "miSalir");            // outside 1 to 27
  AddTile(app, 7, 28, "miSalir");           // the editor's cell
  AddTile(app, 7, 5, "miNoExiste");
  AddTile(app, 7, 6, "miDiariodecobros");   // this program is built without its window
  AddTile(app, 7, 8, "miAyuda");            // denied
  AddTile(app, 7, 9, "miMedicos");          // under a denied top menu
  AddTile(app, 7, 11, "miAccesoamenu");     // the administrator's menu
  AddTile(app, 7, 12, "ablas1");            // a menu, not an item
  AddTile(app, 7, 27, "miSalir");
  AddTile(app, -1, 2, "miPacientes");       // another user's
  app.Exec("insert into menusu (idusu,opcion) values (7,'miAyuda')");
  app.Exec("insert into menusu (idusu,opcion) values (7,'ablas1')");
  AnswerLogin("DR. SIETE", "clave7");
  // Without a handler for miDiariodecobros, the row at position 6 has nothing to open.
  TfMenu menu(FeaturesWithout("miDiariodecobros"));
  ASSERT_TRUE(menu.swMedicoOk);
  menu.show();
  // The stored miSalir at 28 is ignored, and the editor tile stays in that cell.
  EXPECT_EQ(Grid(menu), Only({{1, "Imagen01 Pacientes"},
                              {3, "Imagen03 Visitas"},
                              {27, "Imagen27 Salir"},
                              {28, "ImagenUltima Configurar escritorio"}}));
  EXPECT_EQ(menu.imConfigEsc, menu.Tile(28));
  // Names that did not resolve are dropped in memory only.
  EXPECT_EQ(menu.arConfigEscritorio[5].MiName, "");
  EXPECT_EQ(menu.arConfigEscritorio[9].MiName, "");
  EXPECT_EQ(menu.arConfigEscritorio[3].MiName, "miVisitas");
  // All 12 rows of user 7 are still in the table, since only the row at -1 belongs to another
  // user.
  EXPECT_EQ(app.Count("select count(*) from config2 where usu=7 and opcion='ESCRITORIO'"), 12);
  // 4 rows of 7: tile k at row (k-1) div 7, column (k-1) mod 7.
  auto* grid = menu.PanelEscritorio->findChild<QGridLayout*>();
  ASSERT_TRUE(grid);
  // Worked examples: k=8 lands at row 1, column 0; k=27 at row 3, column 5; k=28 at row 3, column
  // 6.
  for (int k : {1, 3, 7, 8, 27, 28}) {
    int row, col, rs, cs;
    grid->getItemPosition(grid->indexOf(menu.Tile(k)), &row, &col, &rs, &cs);
    EXPECT_EQ(std::make_pair(row, col), std::make_pair((k - 1) / 7, (k - 1) % 7)) << k;
  }
  menu.close();
}

TEST(Escritorio, WithoutRowsTheBalloonPointsAtTheEditorTileUntilItIsFirstUsed) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  {
    AnswerLogin("DR. SIETE", "clave7");
    TfMenu menu(Features());
    menu.show();
    QTest::qWait(20);
    EXPECT_EQ(Grid(menu), Only({{28, "ImagenUltima Configurar escritorio"}}));
    // Showing the desktop to a user with no rows stores the flag ClicConfigEscritorio as 'N'.
    EXPECT_EQ(TestApp::Text("select valorc from config2 where usu=7 and opcion='ClicConfigEscritorio'"), "N");
    ASSERT_TRUE(menu.BalloonHint1->isVisible());
    EXPECT_EQ(menu.BalloonHint1->Title, "Info");
    EXPECT_EQ(menu.BalloonHint1->Text, "Haga clic en este icono\npara configurar su escritorio.\n");
    menu.PageControl1->setCurrentIndex(1);  // changing the tab hides it
    EXPECT_FALSE(menu.BalloonHint1->isVisible());
    menu.PageControl1->setCurrentIndex(0);
    // A double click on an empty spot of the panel shows the balloon again.
    QTest::mouseDClick(menu.PanelEscritorio, Qt::LeftButton, {}, QPoint(2, 2));  // a double click shows it again
    EXPECT_TRUE(menu.BalloonHint1->isVisible());

    bool opened = false;
    // Registered before the click, because opening the editor blocks until the dialog ends.
    WhenModal<TfMetro>([&](TfMetro* m) {
      opened = true;
      m->reject();
    });
    Click(menu.imConfigEsc);
    EXPECT_TRUE(opened);
    EXPECT_FALSE(menu.BalloonHint1->isVisible());
    // Opening the editor once sets the flag to 'S', so the next login shows no balloon.
    EXPECT_EQ(TestApp::Text("select valorc from config2 where usu=7 and opcion='ClicConfigEscritorio'"), "S");
    menu.close();
  }
  // A second login of the same user, now with the flag at 'S'.
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  QTest::qWait(20);
  EXPECT_FALSE(menu.BalloonHint1->isVisible());
  menu.close();
}

// "Visitas" from its tile and from the menu: the same checks, the same boxes, the same window.
TEST(Escritorio, AVisitasTileRunsTheMenuItemsChecks) {
  // answer is the button the recorder gives any box; visitas and medicos are the expected handler
  // calls per path; buttons, when set, is the exact button set the box must offer.
  const struct {
    const char* what;
    const char* setup;
    int answer;
    QString message;
    int visitas, medicos;
    const char* denied = nullptr;  // a menu item denied to the user
    int buttons = 0;
  } cases[] = {
      {"no visit tab", "update medicos set permisos='NNNNNNNNNN' where id=7", 0,
       "No tiene acceso a ninguna de las pestañas de la pantalla de visitas.\n\nConsulte con el administrador.", 0, 0},
      {"no active doctor, go to Usuarios", "update medicos set tipo='A'", mbYes,
       "No tiene creado ningún médico.\nPara poder crear una visita es imprescindible tener por lo menos un "
       "médico.\nPara crear médicos vaya al menú Maestros -> Usuarios\n\n¿ Desea ir ahora ?",
       0, 1},
      {"no active doctor, stay", "update medicos set tipo='A'", mbNo, "No tiene creado", 0, 0},
      // Usuarios denied: the box says what is missing and offers no way in.
      {"no active doctor, Usuarios denied", "update medicos set tipo='A'", 0,
       "No tiene creado ningún médico.\nPara poder crear una visita es imprescindible tener por lo menos un "
       "médico.\nPara crear médicos vaya al menú Maestros -> Usuarios",
       0, 0, "miMedicos", mbOk},
      {"allowed", "", 0, "", 1, 0},
  };
  // Each case gets its own TestApp, so one case's updates cannot leak into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestApp app;
    app.AddUser(7, "DR. SIETE", "clave7");
    AddTile(app, 7, 4, "miVisitas");
    if (*c.setup) app.Exec(c.setup);
    if (c.denied) app.Exec("insert into menusu (idusu,opcion) values (7,?)", {QString::fromLatin1(c.denied)});
    ShellRegistry r = Features();
    int visitas = 0, medicos = 0;
    QWidget* owner = nullptr;
    // Counting handlers stand in for the real windows, so only the checks before them run.
    r.AddMenuHandler("miVisitas", [&](QWidget* w) { ++visitas, owner = w; });
    r.AddMenuHandler("miMedicos", [&](QWidget*) { ++medicos; });
    AnswerLogin("DR. SIETE", "clave7");
    TfMenu menu(r);
    ASSERT_TRUE(menu.swMedicoOk);
    menu.show();
    std::vector<RecordedMessage> seen[2];
    // Path 0 clicks the tile and path 1 triggers the menu item; the counts add up across paths,
    // hence c.visitas * (via + 1).
    for (int via = 0; via < 2; ++via) {
      MessageRecorder rec;
      if (c.answer) rec.Answer(c.answer);
      if (via == 0) {
        ASSERT_TRUE(menu.Tile(4) && !menu.Tile(4)->Empty());
        Click(menu.Tile(4));
      } else {
        menu.Item("miVisitas")->trigger();
      }
      seen[via] = rec.messages;
      EXPECT_EQ(visitas, c.visitas * (via + 1));
      EXPECT_EQ(medicos, c.medicos * (via + 1));
    }
    // At most one box per path, and both paths show the same number of boxes.
    ASSERT_EQ(seen[0].size(), c.message.isEmpty() ? 0u : 1u);
    ASSERT_EQ(seen[1].size(), seen[0].size());
    if (!seen[0].empty()) {
      EXPECT_TRUE(seen[0][0].text.startsWith(c.message)) << seen[0][0].text.toStdString();
      // With an exact button set, the whole text is compared too. The denied-Usuarios box ends
      // without the question "¿ Desea ir ahora ?".
      if (c.buttons) {
        EXPECT_EQ(seen[0][0].text, c.message);
        EXPECT_EQ(seen[0][0].buttons, c.buttons);
      }
      EXPECT_EQ(seen[0][0].text, seen[1][0].text);
      EXPECT_EQ(seen[0][0].title, seen[1][0].title);
      EXPECT_EQ(seen[0][0].icon, seen[1][0].icon);
    }
    if (c.visitas) {
      // The handler receives the menu window as the owner of what it opens.
      EXPECT_EQ(owner, &menu);
    }
    menu.close();
  }
}

TEST(Escritorio, TheEditorMovesReplacesAndRemovesAndOnlyGuardarKeepsIt) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  AddTile(app, 7, 1, "miSalir");
  AddTile(app, 7, 3, "miPacientes");
  AddTile(app, 7, 10, "miDocumentos");
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  MessageRecorder rec;

  // Tile 3 dragged onto the occupied tile 10, then the editor is closed without saving.
  WhenModal<TfMetro>([&](TfMetro* m) {
    EXPECT_EQ(m->windowTitle(), "Configuración de escritorio");
    EXPECT_EQ(m->Imagen(10)->toolTip(), "Documentos");
    EXPECT_TRUE(m->Boton(10)->isVisibleTo(m));
    EXPECT_FALSE(m->Boton(4)->isVisibleTo(m));
    EXPECT_FALSE(m->Boton(28));
    EXPECT_EQ(m->Imagen(28)->toolTip(), "Configuración de escritorio");
    // Moving onto an occupied tile replaces it. The menu's arConfigEscritorio changes while the
    // editor is open.
    m->DropOnTile(3, 10);
    EXPECT_EQ(m->Imagen(10)->toolTip(), "Pacientes");
    EXPECT_TRUE(m->Imagen(3)->Empty());
    EXPECT_EQ(m->Imagen(3)->toolTip(), "");
    EXPECT_FALSE(m->Boton(3)->isVisibleTo(m));
    EXPECT_EQ(menu.arConfigEscritorio[10].MiName, "miPacientes");
    EXPECT_EQ(menu.arConfigEscritorio[3].MiName, "");
    m->RemoveTile(1);
    EXPECT_TRUE(m->Imagen(1)->Empty());
    m->reject();
  });
  Click(menu.imConfigEsc);
  // After reject, both the stored rows and the shown grid are as they were before the edit.
  EXPECT_EQ(Rows(7), "1=miSalir,3=miPacientes,10=miDocumentos");
  EXPECT_EQ(Grid(menu), Only({{1, "Imagen01 Salir"},
                              {3, "Imagen03 Pacientes"},
                              {10, "Imagen10 Documentos"},
                              {28, "ImagenUltima Configurar escritorio"}}));

  // The same move by a real drop, an item placed from the menu, refusals at the editor tile, then "Guardar".
  WhenModal<TfMetro>([&](TfMetro* m) {
    // A real drag carries the source position as text under kMimeTile; TagAnterior and TagActual
    // record the source and the target.
    QMimeData mime;
    mime.setData(TfMetro::kMimeTile, "3");
    QWidget* target = m->Imagen(10);
    QDragEnterEvent enter(target->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(target->rect().center(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(m->TagAnterior, 3);
    EXPECT_EQ(m->TagActual, 10);
    EXPECT_EQ(m->Imagen(10)->toolTip(), "Pacientes");

    EXPECT_EQ(m->LbSeleccion->text(), "No ha seleccionado una opción del menú");
    ASSERT_TRUE(m->Opcion("miVisitas"));
    m->Opcion("miVisitas")->trigger();
    EXPECT_EQ(m->LbSeleccion->text(), "Menú : Visitas");
    EXPECT_TRUE(m->LbSeleccion->styleSheet().contains("green"));
    // A press on a tile while a menu option is selected places the option there and clears the
    // selection, which turns the label red.
    QTest::mousePress(m->Imagen(5), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(m->Imagen(5)->toolTip(), "Visitas");
    EXPECT_TRUE(m->Boton(5)->isVisibleTo(m));
    EXPECT_EQ(m->LbSeleccion->text(), "No ha seleccionado una opción del menú");
    EXPECT_TRUE(m->LbSeleccion->styleSheet().contains("red"));

    // The editor tile refuses both placing an item and receiving a drop, with one Info box each.
    const QString refused = "Este icono no se puede modificar.\n\nEs el que se utiliza para acceder a esta pantalla.";
    m->Opcion("miPacientes")->trigger();
    m->ImagenMouseDown(28);
    m->DropOnTile(10, 28);
    ASSERT_EQ(rec.Texts(), QStringList({refused, refused}));
    EXPECT_EQ(rec.messages[0].title, "Info");
    EXPECT_EQ(m->Imagen(28)->toolTip(), "Configuración de escritorio");
    EXPECT_EQ(m->Imagen(10)->toolTip(), "Pacientes");
    // Trace: the stored 1=miSalir,3=miPacientes,10=miDocumentos becomes Salir removed, Pacientes
    // moved from 3 to 10 over Documentos, and Visitas placed at 5.
    m->Boton(1)->click();
    m->BbGuardar->click();
  });
  Click(menu.imConfigEsc);
  EXPECT_EQ(Rows(7), "5=miVisitas,10=miPacientes");
  EXPECT_EQ(Grid(menu), Only({{5, "Imagen05 Visitas"},
                              {10, "Imagen10 Pacientes"},
                              {28, "ImagenUltima Configurar escritorio"}}));
  menu.close();
}

TEST(Escritorio, TheEditorsMenuIsTheUsersMenu) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  // Denying the top menu Listados1 also takes its items with it, as miListadoPacientes shows.
  for (const char* denied : {"Listados1", "miSalir"})
    app.Exec("insert into menusu (idusu,opcion) values (7,?)", {QString::fromLatin1(denied)});
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  TfMetro m(menu);
  QStringList tops;
  for (QAction* a : m.MainMenu1->actions()) tops << a->text();
  // The editor's top-level menus are those of the user's menu bar, in the same order.
  EXPECT_EQ(tops, QStringList({"Menú", "Maestros", "Facturación", "Cobros", "Estadísticas", "Pruebas", "Configuración"}));
  EXPECT_FALSE(m.Opcion("miSalir"));
  EXPECT_FALSE(m.Opcion("miListadoPacientes"));
  EXPECT_TRUE(m.Opcion("miAyuda"));
  ASSERT_TRUE(m.Opcion("miMedicamentos"));
  // The selection label joins the menu path with " : ".
  m.SelectMenuOption(m.Opcion("miMedicamentos"));
  EXPECT_EQ(m.LbSeleccion->text(), "Maestros : Recetas : Medicamentos");
  menu.close();
}

TEST(Escritorio, ANewDoctorsDefaultTilesShowOnHisDesktop) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  {
    // The recorder catches any box raised while the doctor's form loads and saves.
    MessageRecorder rec;
    TfMedicos list;
    list.dm.Cargar();
    ASSERT_TRUE(list.dm.Ibds.Locate("ID", 7));
    TfMedicos2 ed(list.dm);
    ed.FormShow();
    // Saving user 7 through the doctor editor is what stores the default tiles checked below.
    ASSERT_TRUE(ed.BbGuardarClick());
  }
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  // Seven default tiles plus the editor tile.
  EXPECT_EQ(Grid(menu), Only({{1, "Imagen01 Visitas"},
                              {2, "Imagen02 Agenda"},
                              {7, "Imagen07 Salir"},
                              {15, "Imagen15 Usuarios"},
                              {22, "Imagen22 Ayuda"},
                              {23, "Imagen23 Acerca de"},
                              {27, "Imagen27 Copia de seguridad"},
                              {28, "ImagenUltima Configurar escritorio"}}));
  menu.close();
}

// The pictures are drawn at the tile's size on the screen's pixels, never scaled up from a small bitmap.
TEST(Escritorio, TilesAreSharpOnCommonScreens) {
  TestApp app;
  // A tile for usu -1, the id the administrator login below works with.
  AddTile(app, -1, 3, "miPacientes");
  // Lets the administrator in without a password. The hook is reset right after the window is
  // built, so later tests start without it.
  TfLogin::AdminSinContrasena = [] { return true; };
  AnswerLoginAsAdministrator();
  TfMenu menu(Features());
  TfLogin::AdminSinContrasena = nullptr;
  menu.show();
  for (QSize screen : {QSize(1366, 768), QSize(1920, 1080)}) {
    // Two common screen sizes, with 60 pixels less for the task bar and the title.
    menu.resize(screen - QSize(0, 60));  // less the task bar and the title
    QTest::qWait(10);
    for (int k : {3, 28}) {
      const QPixmap p = menu.Tile(k)->pixmap();
      // The picture keeps a device-independent size of 128 by 128 at both sizes, for an item tile
      // and the editor tile.
      EXPECT_EQ(p.deviceIndependentSize().toSize(), QSize(128, 128)) << screen.width() << " " << k;
    }
  }
  for (qreal dpr : {1.0, 1.25, 2.0}) {
    // The pixel size follows the device pixel ratio; at 1.25 the picture is 160 by 160.
    const QPixmap p = TileIcon("miVisitas").pixmap(QSize(128, 128), dpr);
    EXPECT_EQ(p.size(), QSize(qRound(128 * dpr), qRound(128 * dpr))) << dpr;
  }
  // Items without a picture of their own take their menu's.
  EXPECT_EQ(TileIcon("miIVA").pixmap(64).toImage(), TileIcon("Facturacin1").pixmap(64).toImage());
  EXPECT_NE(TileIcon("miVisitas").pixmap(64).toImage(), TileIcon("miSalir").pixmap(64).toImage());
  // The icon with no name differs from an item's own picture.
  EXPECT_NE(TileIcon().pixmap(64).toImage(), TileIcon("miVisitas").pixmap(64).toImage());
  menu.close();
}

// Tiles the desktop does not show (an item denied or not yet available) are not the user's to lose:
// saving the editor keeps them where nothing else was put.
TEST(Escritorio, SavingKeepsTheTilesOfItemsNotShownHere) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  AddTile(app, 7, 1, "miPacientes");
  // These rows exercise each case the save must keep or drop: a missing window, a denied item, an
  // unknown name, and a denied tile that gets overwritten.
  AddTile(app, 7, 6, "miDiariodecobros");  // this program is built without its window
  AddTile(app, 7, 8, "miAyuda");           // denied
  AddTile(app, 7, 9, "miNoExiste");        // no such item: dropped
  AddTile(app, 7, 12, "miAyuda");          // denied, and another tile put in its place
  app.Exec("insert into menusu (idusu,opcion) values (7,'miAyuda')");
  {
    AnswerLogin("DR. SIETE", "clave7");
    TfMenu menu(FeaturesWithout("miDiariodecobros"));
    menu.show();
    WhenModal<TfMetro>([&](TfMetro* m) {
      // The denied miAyuda at 8 is hidden in the editor too, so the user cannot clear it there.
      EXPECT_TRUE(m->Imagen(8)->Empty());
      m->Opcion("miVisitas")->trigger();
      m->ImagenMouseDown(5);
      m->Opcion("miSalir")->trigger();
      // Placing Salir at 12 takes the place of the hidden Ayuda row.
      m->ImagenMouseDown(12);
      m->BbGuardar->click();
    });
    Click(menu.imConfigEsc);
    // Positions 6 and 8 are kept, the unknown name at 9 is dropped, and 12 now holds the new item.
    EXPECT_EQ(Rows(7), "1=miPacientes,5=miVisitas,6=miDiariodecobros,8=miAyuda,12=miSalir");
    EXPECT_EQ(Grid(menu), Only({{1, "Imagen01 Pacientes"},
                                {5, "Imagen05 Visitas"},
                                {12, "Imagen12 Salir"},
                                {28, "ImagenUltima Configurar escritorio"}}));
    menu.close();
  }
  // The right given back, the tile is there again.
  app.Exec("delete from menusu where idusu=7");
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  ASSERT_TRUE(menu.Tile(8));
  EXPECT_EQ(menu.Tile(8)->toolTip(), "Ayuda");
  menu.close();
}

// The same user on two workstations: the editor starts from the stored desktop, not from the one
// this window loaded earlier, so saving here does not undo what was saved there.
TEST(Escritorio, TheEditorStartsFromTheStoredDesktop) {
  TestApp app;
  app.AddUser(7, "DR. SIETE", "clave7");
  AddTile(app, 7, 1, "miPacientes");
  AnswerLogin("DR. SIETE", "clave7");
  TfMenu menu(Features());
  menu.show();
  // Added after this window loaded its desktop, as another workstation would.
  AddTile(app, 7, 2, "miSalir");  // saved meanwhile on the other workstation
  WhenModal<TfMetro>([&](TfMetro* m) {
    // The editor reads the table again, so the newer tile 2 appears in it.
    EXPECT_EQ(m->Imagen(2)->toolTip(), "Salir");
    m->RemoveTile(1);
    m->BbGuardar->click();
  });
  Click(menu.imConfigEsc);
  // Only tile 1 was removed; tile 2 from the other workstation survives the save.
  EXPECT_EQ(Rows(7), "2=miSalir");
  EXPECT_EQ(Grid(menu), Only({{2, "Imagen02 Salir"}, {28, "ImagenUltima Configurar escritorio"}}));
  menu.close();
}

// The news balloon breaks its lines at "\r" as the desktop's does at "\n", and stays on the screen
// even when the place it points at is near an edge.
TEST(Escritorio, TheBalloonBreaksItsLinesAndStaysOnTheScreen) {
  QWidget owner;
  owner.show();
  TBalloonHint hint(&owner);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // "\r", "\r\n" and "\n" each make one break in the shown HTML, while Text keeps the string as
  // given.
  hint.ShowAt(screen.center(), "Info", "uno\rdos\r\ntres\ncuatro");
  EXPECT_EQ(hint.text(), "<b>Info</b><br>uno<br>dos<br>tres<br>cuatro");
  EXPECT_EQ(hint.Text, "uno\rdos\r\ntres\ncuatro");
  // Points 5 pixels inside the top-left and bottom-right corners, and the centre: the whole frame
  // must stay within the available screen area.
  for (QPoint at : {screen.topLeft() + QPoint(5, 5), screen.bottomRight() - QPoint(5, 5), screen.center()}) {
    hint.ShowAt(at, "Info", "Una línea bastante larga para un globo de ayuda");
    EXPECT_TRUE(screen.contains(hint.frameGeometry())) << at.x() << "," << at.y();
  }
}
