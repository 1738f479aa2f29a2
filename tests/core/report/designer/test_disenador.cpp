// The template designer: drags and handles through the view, the property panel, undo, saving
// byte for byte, and templates it saved printing through the report layer.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFontComboBox>
#include <QGraphicsSimpleTextItem>
#include <QGroupBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionGraphicsItem>
#include <QLineEdit>
#include <QScrollBar>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QUndoStack>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include "core/builtintemplates.h"
#include "core/msgbox.h"
#include "core/report/designer/disenador.h"
#include "core/report/designer/disenovista.h"
#include "core/report/designer/panelpropiedades.h"
#include "core/report/designer/tfdisenador.h"
#include "core/report/labels.h"
#include "core/report/prepared.h"
#include "core/report/reportxml.h"
#include "core/report/tklreport.h"
#include "tests/core/report/reporttest.h"

using diseno::RefObjeto;
using report::ObjectType;

namespace {

QByteArray Lee(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Escribe(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Three patients; the preview shows the first.
report::MemTable Pacientes() {
  report::MemTable t = NewCdsEtiPac();
  const char* nombres[][2] = {{"Aurelio", "Pérez Gómez"}, {"Benita", "Soria Lago"}, {"Casimiro", "Ulloa Paz"}};
  for (int i = 0; i < 3; ++i) {
    const int r = t.Append();
    t.SetValue(r, QStringLiteral("HISTORIA"), 100 + i);
    t.SetValue(r, QStringLiteral("NOMBRE"), QString::fromUtf8(nombres[i][0]));
    t.SetValue(r, QStringLiteral("APELLIDOS"), QString::fromUtf8(nombres[i][1]));
  }
  return t;
}

// Left edge in mm of the first word on the first page of the template printed with the rows.
double XDePalabra(const QString& plantilla, const report::MemTable& filas, const QString& palabra, const QString& pdf) {
  TklReport r;
  QString error;
  EXPECT_TRUE(r.LoadFromFile(plantilla, &error)) << error.toStdString();
  r.SetDataSet(QStringLiteral("Etiquetas"), filas);
  EXPECT_TRUE(r.PrepareReport());
  EXPECT_TRUE(r.ExportPdfTo(pdf, {}, &error)) << error.toStdString();
  const QString bbox = rt::Tool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
  const QRegularExpression re(QStringLiteral("<word xMin=\"([\\d.]+)\"[^>]*>%1</word>").arg(palabra));
  const auto m = re.match(bbox);
  if (!m.hasMatch()) {
    ADD_FAILURE() << "no " << palabra.toStdString() << " in " << bbox.toStdString();
    return -1;
  }
  return m.captured(1).toDouble() * report::kMmPerInch / 72.0;
}

class Disenador : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    for (const char* f : {"EtiquetaPaciente.fr3", "EtiquetaVisita.fr3", "Cita.fr3", "Recetasof.fr3"})
      Escribe(dir.filePath(QString::fromLatin1(f)), BuiltInTemplateContent(QString::fromLatin1(f)));
    informe.SetDataSet(QStringLiteral("Etiquetas"), filas);
  }
  QString Ruta(const char* f) const { return dir.filePath(QString::fromLatin1(f)); }
  // The designer shown on a template, as the user sees it.
  std::unique_ptr<TfDisenador> Abre(const char* f) {
    auto d = std::make_unique<TfDisenador>(&informe);
    d->resize(1200, 780);  // the size the zoom and drag figures below are measured at, whatever the screen
    QString error;
    EXPECT_TRUE(d->Abre(Ruta(f), &error)) << error.toStdString();
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    return d;
  }
  QPoint EnPantalla(TfDisenador& d, const QPointF& escena) { return d.Vista()->mapFromScene(escena); }
  QAction* Accion(TfDisenador& d, const char* nombre) { return d.findChild<QAction*>(QString::fromLatin1(nombre)); }

  QTemporaryDir dir;
  report::MemTable filas = Pacientes();
  TklReport informe;
};

// The designer opens within the screen, so that its toolbar and panel can be reached.
TEST_F(Disenador, OpensWithinTheScreen) {
  auto d = std::make_unique<TfDisenador>(&informe);
  d->show();
  const QSize pantalla = d->screen()->availableGeometry().size();
  EXPECT_LE(d->width(), pantalla.width());
  EXPECT_LE(d->height(), pantalla.height());
}

// A drag moves the name 10 mm to the right on the printed label; undo brings the file back byte
// for byte.
TEST_F(Disenador, DraggingTheNameMovesItOnThePrintedLabelAndUndoRestoresTheFile) {
  const QString fichero = Ruta("EtiquetaPaciente.fr3");
  const QByteArray original = Lee(fichero);
  const double antes = XDePalabra(fichero, filas, QStringLiteral("Aurelio"), dir.filePath(QStringLiteral("antes.pdf")));
  const double apellido = XDePalabra(fichero, filas, QStringLiteral("Pérez"), dir.filePath(QStringLiteral("antes.pdf")));
  ASSERT_NEAR(antes, 5, 1);  // the left margin

  auto d = Abre("EtiquetaPaciente.fr3");
  const RefObjeto nombre = d->Modelo().Busca(QStringLiteral("Memo2"));
  ASSERT_TRUE(nombre.Valida());
  ASSERT_EQ(d->Modelo().Objeto(nombre)->text, QStringLiteral("[Etiquetas.\"NOMBRE\"]"));
  diseno::ItemObjeto* item = d->Escena()->Item(nombre);
  ASSERT_TRUE(item);
  // Grab it off-centre and let go 10.3 mm further right: the grid makes that 10.
  const QPointF desde = item->RectMm().center() + QPointF(7.2, 0.4);
  QWidget* vp = d->Vista()->viewport();
  QTest::mousePress(vp, Qt::LeftButton, {}, EnPantalla(*d, desde));
  QTest::mouseMove(vp, EnPantalla(*d, desde + QPointF(5, 0.2)));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, EnPantalla(*d, desde + QPointF(10.3, 0.2)));
  EXPECT_EQ(d->Modelo().Objeto(nombre)->left, 10);
  EXPECT_EQ(d->Modelo().Objeto(nombre)->top, 12);
  EXPECT_EQ(d->Modelo().Pila()->count(), 1);
  EXPECT_EQ(d->Panel()->Objeto(), nombre);
  EXPECT_EQ(d->Panel()->findChild<QDoubleSpinBox*>(QStringLiteral("EdIzquierda"))->value(), 10);
  EXPECT_TRUE(d->Modelo().Guarda(nullptr));
  EXPECT_NE(Lee(fichero), original);

  const double despues = XDePalabra(fichero, filas, QStringLiteral("Aurelio"), dir.filePath(QStringLiteral("despues.pdf")));
  EXPECT_NEAR(despues - antes, 10, 0.05);
  // The other lines stay where they were.
  EXPECT_NEAR(XDePalabra(fichero, filas, QStringLiteral("Pérez"), dir.filePath(QStringLiteral("despues.pdf"))), apellido, 0.01);

  d->Modelo().Pila()->undo();
  EXPECT_EQ(d->Modelo().Objeto(nombre)->left, 0);
  EXPECT_TRUE(d->Modelo().Guarda(nullptr));
  EXPECT_EQ(Lee(fichero), original);
}

// Saved without changes, every template keeps its bytes; saved by the writer after a change that
// was made and then taken back by another change, it comes out the same bytes too.
TEST_F(Disenador, TemplatesSaveByteIdenticalWithoutChangesAndThroughTheWriter) {
  for (const char* f : {"EtiquetaPaciente.fr3", "EtiquetaVisita.fr3", "Cita.fr3", "Recetasof.fr3"}) {
    SCOPED_TRACE(f);
    const QByteArray original = Lee(Ruta(f));
    diseno::DisenoPlantilla m;
    QString error;
    ASSERT_TRUE(m.Carga(Ruta(f), &error)) << error.toStdString();
    ASSERT_TRUE(m.Guarda(&error)) << error.toStdString();
    EXPECT_EQ(Lee(Ruta(f)), original);

    // Every object moved, saved, read back and moved home again.
    std::vector<RefObjeto> todos;
    for (int o = 0; o < int(m.Plantilla().pages[0].bands[0].objects.size()); ++o) todos.push_back({0, 0, o});
    m.Mueve(todos, 3, 2);
    ASSERT_TRUE(m.Guarda(&error));
    EXPECT_NE(Lee(Ruta(f)), original);
    diseno::DisenoPlantilla otra;
    ASSERT_TRUE(otra.Carga(Ruta(f), &error)) << error.toStdString();
    otra.Mueve(todos, -3, -2);
    ASSERT_TRUE(otra.Modificado());
    ASSERT_TRUE(otra.Guarda(&error));
    EXPECT_EQ(Lee(Ruta(f)), original);
  }
}

// A file not in the writer's own form (another attribute order, CRLF line ends, an attribute we
// do not know) keeps its bytes while unchanged, also after a change that was undone.
TEST_F(Disenador, AFileWrittenElsewhereKeepsItsBytesUntilItChanges) {
  const QByteArray ajeno =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Report Version=\"1\" Name=\"Ajena\" Autor=\"X\">\r\n"
      "<Page Width=\"100\" Height=\"50\" Name=\"Page1\">\r\n<Band Height=\"40\" Type=\"MasterData\" Name=\"B1\">\r\n"
      "<Text Top=\"1\" Left=\"2.50\" Name=\"Memo1\" Width=\"30\" Height=\"5\">Hola</Text>\r\n</Band>\r\n</Page>\r\n</Report>\r\n";
  const QString fichero = dir.filePath(QStringLiteral("Ajena.fr3"));
  Escribe(fichero, ajeno);
  diseno::DisenoPlantilla m;
  ASSERT_TRUE(m.Carga(fichero, nullptr));
  m.Mueve({{0, 0, 0}}, 1, 0);
  m.Pila()->undo();
  ASSERT_TRUE(m.Guarda(nullptr));
  EXPECT_EQ(Lee(fichero), ajeno);

  m.Pila()->redo();
  ASSERT_TRUE(m.Guarda(nullptr));
  TklReport r;
  ASSERT_TRUE(r.LoadFromFile(fichero));
  EXPECT_EQ(r.Template, m.Plantilla());
  EXPECT_EQ(r.Template.FindObject(QStringLiteral("Memo1"))->left, 3.5);
}

// Objects added from the toolbar and deleted, with undo and redo; a template the designer saved
// prints through the report layer.
TEST_F(Disenador, AddAndDeleteObjectsWithUndoAndPrintTheSavedTemplate) {
  auto d = Abre("EtiquetaPaciente.fr3");
  auto& m = d->Modelo();
  const auto& objetos = [&m]() -> const std::vector<report::ReportObject>& { return m.Plantilla().pages[0].bands[0].objects; };
  ASSERT_EQ(objetos().size(), 4u);

  d->Escena()->Selecciona(m.Busca(QStringLiteral("Memo3")));  // new objects go under the selected one
  Accion(*d, "acCodigoBarras")->trigger();
  ASSERT_EQ(objetos().size(), 5u);
  const report::ReportObject barras = objetos().back();
  EXPECT_EQ(barras.type, ObjectType::Barcode);
  EXPECT_EQ(barras.name, QStringLiteral("Barcode1"));
  EXPECT_EQ(barras.left, 0);
  EXPECT_EQ(barras.top, 32);  // Memo3: top 24, height 7, and 1 mm
  EXPECT_EQ(d->Escena()->Seleccion(), (std::vector<RefObjeto>{RefObjeto{0, 0, 4}}));
  Accion(*d, "acCampo")->trigger();
  ASSERT_EQ(objetos().size(), 6u);
  EXPECT_EQ(objetos().back().name, QStringLiteral("Memo5"));
  EXPECT_EQ(objetos().back().text, QStringLiteral("[Etiquetas.\"CAMPO\"]"));

  // Deleting two objects at once, one from the middle.
  d->Escena()->clearSelection();
  d->Escena()->Item(m.Busca(QStringLiteral("Memo1")))->setSelected(true);
  d->Escena()->Item(m.Busca(QStringLiteral("Memo5")))->setSelected(true);
  Accion(*d, "acBorrar")->trigger();
  ASSERT_EQ(objetos().size(), 4u);
  EXPECT_FALSE(m.Busca(QStringLiteral("Memo1")).Valida());
  EXPECT_FALSE(m.Busca(QStringLiteral("Memo5")).Valida());
  EXPECT_EQ(objetos()[0].name, QStringLiteral("Memo2"));

  m.Pila()->undo();
  ASSERT_EQ(objetos().size(), 6u);
  EXPECT_EQ(objetos()[0].name, QStringLiteral("Memo1"));
  EXPECT_EQ(objetos()[5].name, QStringLiteral("Memo5"));
  m.Pila()->undo();
  m.Pila()->undo();
  EXPECT_EQ(objetos().size(), 4u);
  EXPECT_FALSE(m.Modificado());
  m.Pila()->redo();
  EXPECT_EQ(objetos().back(), barras);

  ASSERT_TRUE(d->Guardar());
  TklReport r;
  QString error;
  ASSERT_TRUE(r.LoadFromFile(Ruta("EtiquetaPaciente.fr3"), &error)) << error.toStdString();
  r.SetDataSet(QStringLiteral("Etiquetas"), filas);
  ASSERT_TRUE(r.PrepareReport());
  ASSERT_EQ(r.Prepared().PageCount(), 3);  // one label a patient
  EXPECT_EQ(rt::CountItems<report::BarItem>(r.Prepared().pages[0]), 1);
  EXPECT_TRUE(rt::PageTexts(r.Prepared().pages[1]).contains(QStringLiteral("Benita")));
}

// Handles resize: only the dragged edges move, onto the grid; the others keep their exact values.
TEST_F(Disenador, DraggingAHandleResizesOnlyItsEdges) {
  auto d = Abre("Recetasof.fr3");
  auto& m = d->Modelo();
  const RefObjeto ref = m.Busca(QStringLiteral("Memo5"));  // 7.408, 44.45, 29.633 x 4.233
  d->Escena()->Selecciona(ref);
  const QRectF r = d->Escena()->Item(ref)->RectMm();
  QWidget* vp = d->Vista()->viewport();
  const QPointF abajoDerecha = r.bottomRight();
  QTest::mousePress(vp, Qt::LeftButton, {}, EnPantalla(*d, abajoDerecha));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, EnPantalla(*d, abajoDerecha + QPointF(4.95, 1.3)));
  const report::ReportObject* o = m.Objeto(ref);
  EXPECT_EQ(o->left, 7.408);
  EXPECT_EQ(o->top, 44.45);
  EXPECT_NEAR(o->left + o->width, 42, 1e-9);  // 37.041 + 4.95 onto the grid
  EXPECT_NEAR(o->top + o->height, 50, 1e-9);  // 48.683 + 1.3

  // Without the grid, the left handle to a thousandth of a mm (the mouse moves in whole pixels).
  Accion(*d, "acRejilla")->trigger();
  const QPointF izquierda(d->Escena()->Item(ref)->RectMm().left(), d->Escena()->Item(ref)->RectMm().center().y());
  QTest::mousePress(vp, Qt::LeftButton, {}, EnPantalla(*d, izquierda));
  QTest::mouseRelease(vp, Qt::LeftButton, {}, EnPantalla(*d, izquierda - QPointF(2, 0)));
  EXPECT_NEAR(o->left, 5.408, 0.5);
  EXPECT_EQ(o->left, diseno::Redondea(o->left, 0));
  EXPECT_NEAR(o->left + o->width, 42, 1e-9);
  EXPECT_EQ(o->top, 44.45);
  EXPECT_EQ(m.Pila()->count(), 2);
}

// A click only selects: clicking an object off the grid, or one of its handles, neither moves nor
// resizes it, and the template stays unchanged.
TEST_F(Disenador, ClicksOnAnObjectOrItsHandlesChangeNothing) {
  auto d = Abre("Recetasof.fr3");
  auto& m = d->Modelo();
  const RefObjeto ref = m.Busca(QStringLiteral("Memo5"));  // 7.408, 44.45, 29.633 x 4.233
  const report::ReportObject antes = *m.Objeto(ref);
  const QRectF r = d->Escena()->Item(ref)->RectMm();
  QWidget* vp = d->Vista()->viewport();
  QTest::mouseClick(vp, Qt::LeftButton, {}, EnPantalla(*d, r.center()));
  EXPECT_EQ(d->Escena()->Seleccion(), (std::vector<RefObjeto>{ref}));
  QTest::mouseClick(vp, Qt::LeftButton, {}, EnPantalla(*d, r.center()));
  for (int asa = 0; asa < 8; ++asa) {
    const QPoint en = EnPantalla(*d, diseno::ItemObjeto::PuntoAsa(r, asa));
    QTest::mousePress(vp, Qt::LeftButton, {}, en);
    QTest::mouseMove(vp, en);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, en);
  }
  EXPECT_EQ(*m.Objeto(ref), antes);
  EXPECT_EQ(m.Pila()->count(), 0);
  EXPECT_FALSE(m.Modificado());
  EXPECT_EQ(d->Escena()->Item(ref)->RectMm(), r);
}

// Deleting the dragged object, or undoing, while the button is still down ends the drag: the rest
// of the drag and the release touch no other object.
TEST_F(Disenador, DeletingOrUndoingDuringADragEndsIt) {
  for (bool deshacer : {false, true}) {
    SCOPED_TRACE(deshacer);
    auto d = Abre("EtiquetaPaciente.fr3");
    auto& m = d->Modelo();
    RefObjeto arrastrado = m.Busca(QStringLiteral("Memo2"));
    if (deshacer) {
      d->Escena()->Selecciona(arrastrado);
      Accion(*d, "acTexto")->trigger();  // the new object is the one dragged and taken back
      arrastrado = d->Escena()->Seleccion().at(0);
    }
    const report::ReportTemplate antes = m.Plantilla();
    const int pasos = m.Pila()->count();
    QWidget* vp = d->Vista()->viewport();
    const QPointF desde = d->Escena()->Item(arrastrado)->RectMm().center();
    QTest::mousePress(vp, Qt::LeftButton, {}, EnPantalla(*d, desde));
    QTest::mouseMove(vp, EnPantalla(*d, desde + QPointF(5, 3)));
    if (deshacer)
      m.Pila()->undo();
    else
      QTest::keyClick(d->Vista(), Qt::Key_Delete);
    QTest::mouseMove(vp, EnPantalla(*d, desde + QPointF(8, 4)));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, EnPantalla(*d, desde + QPointF(10, 5)));
    EXPECT_EQ(m.Pila()->count(), deshacer ? pasos : pasos + 1);
    EXPECT_EQ(m.Pila()->index(), deshacer ? pasos - 1 : pasos + 1);
    for (const QString& nombre : {QStringLiteral("Memo1"), QStringLiteral("Memo3"), QStringLiteral("Memo4")})
      EXPECT_EQ(*m.Plantilla().FindObject(nombre), *antes.FindObject(nombre)) << nombre.toStdString();
  }
}

// The panel changes one property per step, and leaving its boxes untouched changes nothing,
// even for values with more decimals than the boxes show.
TEST_F(Disenador, PropertyPanelEditsAreUndoableStepsAndIdleBoxesChangeNothing) {
  auto d = Abre("Recetasof.fr3");
  auto& m = d->Modelo();
  RefObjeto ref = m.Busca(QStringLiteral("Memo2"));
  report::ReportObject fino = *m.Objeto(ref);
  fino.left = 7.93754;
  fino.frameWidth = 0.125;
  m.Cambia(ref, fino, QStringLiteral("prueba"));
  const int pasos = m.Pila()->count();
  d->Escena()->Selecciona(ref);
  ASSERT_EQ(d->Panel()->Objeto(), ref);
  for (QDoubleSpinBox* ed : d->Panel()->findChildren<QDoubleSpinBox*>()) Q_EMIT ed->editingFinished();
  EXPECT_EQ(m.Pila()->count(), pasos);
  EXPECT_EQ(*m.Objeto(ref), fino);

  auto* tamano = d->Panel()->findChild<QDoubleSpinBox*>(QStringLiteral("EdTamano"));
  tamano->setValue(14);
  Q_EMIT tamano->editingFinished();
  d->Panel()->findChild<QCheckBox*>(QStringLiteral("CkMarcoIzquierda"))->setChecked(false);
  d->Panel()->findChild<QCheckBox*>(QStringLiteral("CkCursiva"))->setChecked(true);
  EXPECT_EQ(m.Pila()->count(), pasos + 3);
  EXPECT_EQ(m.Objeto(ref)->fontSize, 14);
  EXPECT_EQ(m.Objeto(ref)->frame, report::fsAll & ~report::fsLeft);
  EXPECT_EQ(m.Objeto(ref)->fontStyle, report::fnItalic);
  EXPECT_EQ(m.Objeto(ref)->left, 7.93754);
  m.Pila()->undo();
  EXPECT_FALSE(d->Panel()->findChild<QCheckBox*>(QStringLiteral("CkCursiva"))->isChecked());
  m.Pila()->undo();
  m.Pila()->undo();
  EXPECT_EQ(*m.Objeto(ref), fino);
}

// The preview lays the template out with one real row: the first patient, one label.
TEST_F(Disenador, PreviewShowsOneRowOfTheReportsData) {
  auto d = Abre("EtiquetaPaciente.fr3");
  report::PreparedReport p = d->VistaPrevia();
  ASSERT_EQ(p.PageCount(), 1);
  EXPECT_TRUE(rt::PageTexts(p.pages[0]).contains(QStringLiteral("Aurelio")));
  EXPECT_TRUE(rt::PageTexts(p.pages[0]).contains(QStringLiteral("Historia nº 100")));
  d->Modelo().Mueve({d->Modelo().Busca(QStringLiteral("Memo2"))}, 10, 0);
  EXPECT_FALSE(d->ActualizaVistaPrevia().isNull());

  TfDisenador sinDatos(nullptr);
  ASSERT_TRUE(sinDatos.Abre(Ruta("Cita.fr3"), nullptr));
  p = sinDatos.VistaPrevia();
  ASSERT_EQ(p.PageCount(), 1);
  EXPECT_TRUE(rt::PageTexts(p.pages[0]).contains(QStringLiteral("Estimado/a")));
}

// Closing with changes asks; No leaves the file as it was, Yes saves.
TEST_F(Disenador, ClosingWithChangesAsksToSave) {
  const QString fichero = Ruta("EtiquetaVisita.fr3");
  const QByteArray original = Lee(fichero);
  for (int respuesta : {int(mbCancel), int(mbNo), int(mbYes)}) {
    SCOPED_TRACE(respuesta);
    auto d = Abre("EtiquetaVisita.fr3");
    d->Modelo().Mueve({{0, 0, 0}}, 0, 1);
    MessageRecorder rec;
    rec.Answer(respuesta);
    d->reject();
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].text, QStringLiteral("¿Desea guardar los cambios de la plantilla?"));
    EXPECT_EQ(d->isVisible(), respuesta == mbCancel);
    EXPECT_EQ(Lee(fichero) == original, respuesta != mbYes);
  }
}

// The grid shows on the paper, under the objects, every 1 mm at 150 % (a 10 mm line a little
// darker); never on the gray around the page, and gone at once when switched off.
TEST_F(Disenador, GridIsDrawnOnThePaperUnderTheObjectsWhileSwitchedOn) {
  auto d = Abre("EtiquetaPaciente.fr3");
  ASSERT_DOUBLE_EQ(d->Vista()->Zoom(), 1.5);
  // A filled rectangle over the empty part of the band: band mm 35 to 50, under Memo3.
  const RefObjeto forma = d->Modelo().Anade(0, 0, ObjectType::Shape, 60, 36, {});
  report::ReportObject o = *d->Modelo().Objeto(forma);
  o.width = 20;
  o.height = 10;
  o.fill = QColor(255, 0, 0);
  d->Modelo().Cambia(forma, o, QStringLiteral("prueba"));
  d->Escena()->clearSelection();
  const QPointF banda = d->Escena()->OrigenBanda(0, 0);  // (5, 5) on the paper
  struct Punto {
    const char* que;
    QPointF mm;  // in the band
    bool linea;  // a grid line runs through it
  };
  const Punto puntos[] = {
      {"1 mm line in the band", {12, 41.5}, true},    {"10 mm line in the band", {20, 41.5}, true},
      {"between lines", {12.5, 40.5}, false},         {"1 mm line in the top margin", {12, -2.5}, true},
      {"1 mm line under the red rectangle", {65, 41.5}, false},
  };
  const QColor banda0(235, 242, 252), papel(255, 255, 255);
  for (bool on : {true, false, true}) {
    SCOPED_TRACE(on);
    Accion(*d, "acRejilla")->setChecked(on);
    const QImage img = d->Vista()->viewport()->grab().toImage();
    // The darkest of the pixel and its neighbours across the line.
    auto tono = [&](const QPointF& mm, bool vertical) {
      const QPoint c = EnPantalla(*d, banda + mm);
      int minimo = 255;
      for (int i = -1; i <= 1; ++i) minimo = std::min(minimo, qGray(img.pixel(c + (vertical ? QPoint(i, 0) : QPoint(0, i)))));
      return minimo;
    };
    for (const Punto& p : puntos) {
      SCOPED_TRACE(p.que);
      const QColor c = img.pixelColor(EnPantalla(*d, banda + p.mm));
      const int fondo = p.mm.y() < 0 ? qGray(papel.rgb()) : qGray(banda0.rgb());
      if (p.mm.x() > 60 && p.mm.x() < 80) {
        EXPECT_EQ(c, QColor(255, 0, 0));
        continue;
      }
      const int t = std::min(tono(p.mm, true), tono(p.mm, false));
      if (on && p.linea) {
        EXPECT_LT(t, fondo - 8);
        EXPECT_GT(t, 150);  // light: the objects stay readable
      } else {
        EXPECT_EQ(t, fondo);
      }
    }
    if (on) {
      EXPECT_LT(tono({20, 41.5}, true), tono({12, 41.5}, true));  // every 10 mm stronger
    }
    // Outside the paper only the gray: right of it, below it and in the gutter left of it.
    for (const QPointF& fuera : {QPointF(97, 40), QPointF(12, 68), QPointF(-7, 40)})
      EXPECT_EQ(img.pixelColor(EnPantalla(*d, banda + fuera)), QColor(128, 128, 128)) << fuera.x() << "," << fuera.y();
  }
}

// The finest of 1, 5 and 10 mm whose lines stay 4 pixels apart; on screen, 1 mm lines at 150 %
// but only every 5 mm at 100 % (3.8 pixels a mm at 96 dpi).
TEST_F(Disenador, GridSpacingFollowsTheZoom) {
  const struct {
    double pixelesPorMm;
    int paso;
  } pasos[] = {{8, 1}, {4, 1}, {3.99, 5}, {0.8, 5}, {0.79, 10}, {0.2, 10}};
  for (const auto& c : pasos) EXPECT_EQ(diseno::VistaDiseno::PasoRejilla(c.pixelesPorMm), c.paso) << c.pixelesPorMm;

  auto d = Abre("EtiquetaPaciente.fr3");
  ASSERT_EQ(d->Vista()->logicalDpiX(), 96);
  const QPointF banda = d->Escena()->OrigenBanda(0, 0);
  const struct {
    double zoom;
    int paso;
    double conLinea, sinLinea;  // band mm
  } zooms[] = {{1.5, 1, 12, 12.5}, {1.0, 5, 15, 12}};
  for (const auto& z : zooms) {
    SCOPED_TRACE(z.zoom);
    d->Vista()->SetZoom(z.zoom);
    EXPECT_EQ(d->Vista()->PasoRejilla(), z.paso);
    const QImage img = d->Vista()->viewport()->grab().toImage();
    auto tono = [&](double x) {
      const QPoint c = EnPantalla(*d, banda + QPointF(x, 41.5));
      return std::min({qGray(img.pixel(c - QPoint(1, 0))), qGray(img.pixel(c)), qGray(img.pixel(c + QPoint(1, 0)))});
    };
    EXPECT_LT(tono(z.conLinea), 235);
    EXPECT_EQ(tono(z.sinLinea), qGray(qRgb(235, 242, 252)));
  }
}

// Switching the grid and zooming never touch the template: the file saves byte for byte, nothing
// is left to undo, and the preview draws the same picture.
TEST_F(Disenador, GridAndZoomLeaveTheTemplateAndPreviewAsTheyWere) {
  for (const char* f : {"EtiquetaPaciente.fr3", "Recetasof.fr3"}) {
    SCOPED_TRACE(f);
    const QByteArray original = Lee(Ruta(f));
    auto d = Abre(f);
    const QImage previa = d->ActualizaVistaPrevia();
    for (const char* a : {"acRejilla", "acZoomMas", "acAjustarVentana", "acRejilla", "acZoomMenos", "acAjustarAncho", "acTamanoReal"})
      Accion(*d, a)->trigger();
    d->Vista()->SetZoom(3);
    EXPECT_FALSE(d->Modelo().Modificado());
    EXPECT_EQ(d->Modelo().Pila()->count(), 0);
    EXPECT_EQ(d->ActualizaVistaPrevia(), previa);
    QString error;
    ASSERT_TRUE(d->Modelo().Guarda(&error)) << error.toStdString();
    EXPECT_EQ(Lee(Ruta(f)), original);
  }
}

// The page rectangle in viewport pixels.
QRect EnVista(TfDisenador& d) {
  const QRectF papel = d.Escena()->Hojas()[0].papel;
  return d.Vista()->mapFromScene(papel).boundingRect();
}

// "Ajustar a la ventana" shows the whole page, "Ajustar al ancho" makes its width fill the view;
// both keep fitting when the window changes size. A4 opens fitted to the width (150 % is wider
// than the view), a label at 150 %.
TEST_F(Disenador, FitsShowTheWholePageOrItsWidth) {
  auto etiqueta = Abre("EtiquetaPaciente.fr3");
  EXPECT_DOUBLE_EQ(etiqueta->Vista()->Zoom(), 1.5);
  EXPECT_EQ(etiqueta->findChild<QComboBox*>(QStringLiteral("CbZoom"))->currentText(), QStringLiteral("150 %"));

  auto d = Abre("Recetasof.fr3");
  QWidget* vp = d->Vista()->viewport();
  auto* combo = d->findChild<QComboBox*>(QStringLiteral("CbZoom"));
  auto compruebaAncho = [&] {
    const QRect r = EnVista(*d);
    EXPECT_TRUE(vp->rect().contains(QRect(r.left(), vp->rect().top(), r.width(), 1))) << r.left() << "-" << r.right() << " in " << vp->width();
    EXPECT_GT(r.width(), vp->width() * 0.9);
    EXPECT_EQ(combo->currentText(), QStringLiteral("%1 %").arg(std::lround(d->Vista()->Zoom() * 100)));
  };
  {
    SCOPED_TRACE("opened");
    EXPECT_LT(d->Vista()->Zoom(), 1.5);
    compruebaAncho();
    EXPECT_GE(EnVista(*d).top(), 0);  // the top of the page in view
  }
  auto compruebaVentana = [&] {
    const QRect r = EnVista(*d);
    EXPECT_TRUE(vp->rect().contains(r)) << r.left() << "," << r.top() << " " << r.width() << "x" << r.height() << " in " << vp->width() << "x" << vp->height();
    EXPECT_TRUE(r.width() > vp->width() * 0.9 || r.height() > vp->height() * 0.9);
  };
  {
    SCOPED_TRACE("window");
    Accion(*d, "acZoomMas")->trigger();
    Accion(*d, "acAjustarVentana")->trigger();
    compruebaVentana();
    d->resize(900, 1000);
    QApplication::processEvents();
    compruebaVentana();
  }
  {
    SCOPED_TRACE("width");
    Accion(*d, "acAjustarAncho")->trigger();
    compruebaAncho();
    d->resize(1400, 700);
    QApplication::processEvents();
    compruebaAncho();
  }
  // A zoom of one's own ends the fit.
  Accion(*d, "acTamanoReal")->trigger();
  EXPECT_DOUBLE_EQ(d->Vista()->Zoom(), 1.0);
  d->resize(1000, 700);
  QApplication::processEvents();
  EXPECT_DOUBLE_EQ(d->Vista()->Zoom(), 1.0);
  EXPECT_EQ(combo->currentText(), QStringLiteral("100 %"));
}

// The zoom stays between 25 % and 800 % whichever way it is asked for: actions, the box, the
// wheel with Ctrl, which keeps the point under the pointer where it is.
TEST_F(Disenador, ZoomStaysWithinLimitsAndTheWheelZoomsAroundThePointer) {
  auto d = Abre("EtiquetaPaciente.fr3");
  diseno::VistaDiseno* v = d->Vista();
  auto* combo = d->findChild<QComboBox*>(QStringLiteral("CbZoom"));
  for (int i = 0; i < 20; ++i) Accion(*d, "acZoomMas")->trigger();
  EXPECT_DOUBLE_EQ(v->Zoom(), 8.0);
  EXPECT_EQ(combo->currentText(), QStringLiteral("800 %"));
  for (int i = 0; i < 30; ++i) Accion(*d, "acZoomMenos")->trigger();
  EXPECT_DOUBLE_EQ(v->Zoom(), 0.25);
  EXPECT_EQ(combo->currentText(), QStringLiteral("25 %"));

  const struct {
    const char* escrito;
    double zoom;
    const char* muestra;
  } escritos[] = {{"200", 2.0, "200 %"}, {"120 %", 1.2, "120 %"}, {"999", 8.0, "800 %"}, {"5 %", 0.25, "25 %"}, {"0", 0.25, "25 %"}};
  for (const auto& e : escritos) {
    SCOPED_TRACE(e.escrito);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QString::fromUtf8(e.escrito));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(v->Zoom(), e.zoom);
    EXPECT_EQ(combo->currentText(), QString::fromUtf8(e.muestra));
  }
  combo->setCurrentIndex(combo->findText(QStringLiteral("300 %")));
  Q_EMIT combo->activated(combo->currentIndex());
  EXPECT_DOUBLE_EQ(v->Zoom(), 3.0);

  // The wheel on an A4 page: a corner of the drawing stays under the pointer.
  d = Abre("Recetasof.fr3");
  v = d->Vista();
  v->SetZoom(1.5);
  const QPointF esquina = d->Escena()->Item(d->Modelo().Busca(QStringLiteral("Memo5")))->RectMm().topLeft();
  v->centerOn(esquina);
  const QPointF puntero = EnPantalla(*d, esquina);
  auto rueda = [&](int pasos, Qt::KeyboardModifiers teclas = Qt::ControlModifier) {
    QWheelEvent e(puntero, v->viewport()->mapToGlobal(puntero), {}, QPoint(0, 120 * pasos), Qt::NoButton, teclas, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(v->viewport(), &e);
  };
  for (int pasos : {1, 1, 1, -2}) {
    rueda(pasos);
    EXPECT_LE((QPointF(EnPantalla(*d, esquina)) - puntero).manhattanLength(), 2) << v->Zoom();
  }
  EXPECT_NEAR(v->Zoom(), 1.5 * 1.25, 1e-9);
  for (int i = 0; i < 12; ++i) rueda(1);
  EXPECT_DOUBLE_EQ(v->Zoom(), 8.0);
  for (int i = 0; i < 20; ++i) rueda(-1);
  EXPECT_DOUBLE_EQ(v->Zoom(), 0.25);
  // Without Ctrl the wheel scrolls.
  v->SetZoom(3);
  v->centerOn(esquina);
  const int antes = v->verticalScrollBar()->value();
  rueda(-1, {});
  EXPECT_DOUBLE_EQ(v->Zoom(), 3.0);
  EXPECT_GT(v->verticalScrollBar()->value(), antes);
}

// At 300 % and 800 % a real drag moves the name by the millimetres the mouse went, onto the grid,
// and a handle resizes it.
TEST_F(Disenador, DragAndHandlesAreExactAtHighZoom) {
  for (double zoom : {3.0, 8.0}) {
    SCOPED_TRACE(zoom);
    auto d = Abre("EtiquetaPaciente.fr3");
    auto& m = d->Modelo();
    d->Vista()->SetZoom(zoom);
    const RefObjeto nombre = m.Busca(QStringLiteral("Memo2"));  // 0, 12, 90 x 8
    diseno::ItemObjeto* item = d->Escena()->Item(nombre);
    const QPointF desde = item->RectMm().topLeft() + QPointF(3.2, 2.4);
    d->Vista()->centerOn(desde + QPointF(5, 0));
    QWidget* vp = d->Vista()->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, EnPantalla(*d, desde));
    QTest::mouseMove(vp, EnPantalla(*d, desde + QPointF(3, 0.5)));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, EnPantalla(*d, desde + QPointF(7.3, 1.2)));
    EXPECT_EQ(m.Objeto(nombre)->left, 7);
    EXPECT_EQ(m.Objeto(nombre)->top, 13);

    // The bottom-right handle, grabbed 2 pixels off its centre.
    const QPointF asa = d->Escena()->Item(nombre)->RectMm().bottomRight();
    d->Vista()->centerOn(asa);
    const QPoint enAsa = EnPantalla(*d, asa) + QPoint(2, -2);
    QTest::mousePress(vp, Qt::LeftButton, {}, enAsa);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, enAsa + (EnPantalla(*d, asa + QPointF(-2.2, 1.1)) - EnPantalla(*d, asa)));
    EXPECT_EQ(m.Objeto(nombre)->left, 7);
    EXPECT_EQ(m.Objeto(nombre)->width, 88);
    EXPECT_EQ(m.Objeto(nombre)->height, 9);
    EXPECT_EQ(m.Pila()->count(), 2);
  }
}

// The wheel over the panel scrolls it: a box that is not being edited keeps its value, and nothing
// reaches the template, not even when the focus later leaves the box.
TEST_F(Disenador, TheWheelOverThePanelChangesNothingUnlessTheBoxIsBeingEdited) {
  auto d = Abre("Recetasof.fr3");
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  auto& m = d->Modelo();
  const RefObjeto ref = m.Busca(QStringLiteral("Memo2"));
  d->Escena()->Selecciona(ref);
  d->Vista()->setFocus();
  const report::ReportObject antes = *m.Objeto(ref);
  const int pasos = m.Pila()->count();
  const auto rueda = [](QWidget* w, int delta) {
    const QPointF en = QRectF(w->rect()).center();
    QWheelEvent ev(en, w->mapToGlobal(en), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
  };
  QList<QWidget*> cajas;
  for (QAbstractSpinBox* w : d->Panel()->findChildren<QAbstractSpinBox*>()) cajas << w;
  for (QComboBox* w : d->Panel()->findChildren<QComboBox*>()) cajas << w;
  ASSERT_GE(cajas.size(), 10);
  for (QWidget* w : cajas) {
    rueda(w, 120);
    rueda(w, 120);
    rueda(w, -360);
    EXPECT_NE(QApplication::focusWidget(), w) << w->objectName().toStdString();
  }
  d->Vista()->setFocus();
  for (QDoubleSpinBox* ed : d->Panel()->findChildren<QDoubleSpinBox*>()) Q_EMIT ed->editingFinished();
  QApplication::processEvents();
  EXPECT_EQ(m.Pila()->count(), pasos);
  EXPECT_EQ(*m.Objeto(ref), antes);

  // In the box being edited the wheel steps the value, as one change.
  auto* tamano = d->Panel()->findChild<QDoubleSpinBox*>(QStringLiteral("EdTamano"));
  tamano->setFocus();
  ASSERT_TRUE(tamano->hasFocus());
  rueda(tamano, 120);
  d->Vista()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(m.Objeto(ref)->fontSize, antes.fontSize + 1);
  EXPECT_EQ(m.Pila()->count(), pasos + 1);
}

// Ctrl+Z undoes and Ctrl+Y (or Ctrl+Shift+Z) redoes, from the drawing and from the panel, on any desktop.
TEST_F(Disenador, CtrlYRedoes) {
  auto d = Abre("EtiquetaPaciente.fr3");
  d->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(d.get()));
  auto& m = d->Modelo();
  Accion(*d, "acTexto")->trigger();
  ASSERT_EQ(m.Pila()->count(), 1);
  for (QWidget* foco : std::initializer_list<QWidget*>{d->Vista(), d->Panel()->findChild<QCheckBox*>(QStringLiteral("CkNegrita"))}) {
    foco->setFocus();
    QTest::keyClick(foco, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m.Pila()->index(), 0);
    QTest::keyClick(foco, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(m.Pila()->index(), 1) << foco->objectName().toStdString();
    // The desktop's other redo keys, whichever it is.
    QTest::keyClick(foco, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(foco, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(m.Pila()->index(), 1) << foco->objectName().toStdString();
    EXPECT_EQ(m.Plantilla().pages[0].bands[0].objects.size(), 5u);
  }
}

// New objects go where they cover nothing: with nothing selected, and when the place under the
// selected object is taken.
TEST_F(Disenador, NewObjectsLandInFreeSpace) {
  auto d = Abre("EtiquetaPaciente.fr3");
  auto& m = d->Modelo();
  const auto rect = [](const report::ReportObject& o) { return QRectF(o.left, o.top, o.width, o.height).normalized(); };
  const auto libre = [&](int nuevo) {
    const auto& objs = m.Plantilla().pages[0].bands[0].objects;
    const QRectF r = rect(objs[nuevo]);
    EXPECT_GE(r.left(), 0);
    EXPECT_GE(r.top(), 0);
    EXPECT_LE(r.right(), 90);
    EXPECT_LE(r.bottom(), 60);
    for (int i = 0; i < int(objs.size()); ++i)
      if (i != nuevo) {
        const QRectF o = rect(objs[i]).adjusted(0, 0, 0.001, 0.001);
        EXPECT_FALSE(r.adjusted(0.001, 0.001, -0.001, -0.001).intersects(o))
            << objs[nuevo].name.toStdString() << " covers " << objs[i].name.toStdString();
      }
  };
  d->Escena()->clearSelection();
  Accion(*d, "acTexto")->trigger();
  libre(4);
  // The place under Memo1 is Memo2's.
  d->Escena()->Selecciona(m.Busca(QStringLiteral("Memo1")));
  Accion(*d, "acCampo")->trigger();
  libre(5);
  for (const char* accion : {"acForma", "acLinea"}) {
    d->Escena()->clearSelection();
    Accion(*d, accion)->trigger();
    libre(int(m.Plantilla().pages[0].bands[0].objects.size()) - 1);
  }
  EXPECT_EQ(m.Plantilla().pages[0].bands[0].objects.size(), 8u);
}

// With nothing selected the panel is blank and disabled: no value of the last object is left on show.
TEST_F(Disenador, WithNothingSelectedThePanelIsBlank) {
  auto d = Abre("Recetasof.fr3");
  auto& m = d->Modelo();
  const RefObjeto ref = m.Busca(QStringLiteral("Memo2"));
  report::ReportObject o = *m.Objeto(ref);
  o.fontStyle = report::fnBold;
  o.formatText = QStringLiteral("dd/mm/yyyy");
  o.format = report::FormatKind(1);
  m.Cambia(ref, o, QStringLiteral("prueba"));
  d->Escena()->Selecciona(ref);
  auto* panel = d->Panel();
  ASSERT_EQ(panel->findChild<QDoubleSpinBox*>(QStringLiteral("EdAncho"))->value(), o.width);
  ASSERT_TRUE(panel->findChild<QCheckBox*>(QStringLiteral("CkNegrita"))->isChecked());
  d->Escena()->clearSelection();
  ASSERT_FALSE(panel->Objeto().Valida());
  for (QDoubleSpinBox* ed : panel->findChildren<QDoubleSpinBox*>())
    EXPECT_TRUE(ed->text().remove(ed->suffix()).trimmed().isEmpty()) << ed->objectName().toStdString() << ": " << ed->text().toStdString();
  for (QCheckBox* ck : panel->findChildren<QCheckBox*>()) EXPECT_FALSE(ck->isChecked()) << ck->objectName().toStdString();
  for (const char* n : {"CbAlineacion", "CbAlineacionVertical", "CbFormato", "CbFuente"})
    EXPECT_TRUE(panel->findChild<QComboBox*>(QString::fromLatin1(n))->currentText().isEmpty()) << n;
  for (QLineEdit* ed : {panel->findChild<QLineEdit*>(QStringLiteral("EdMascara")), panel->findChild<QLineEdit*>(QStringLiteral("EdOrigenCampo"))})
    EXPECT_TRUE(ed->text().isEmpty()) << ed->objectName().toStdString();
  EXPECT_TRUE(panel->findChild<QPlainTextEdit*>(QStringLiteral("EdTexto"))->toPlainText().isEmpty());
  for (QGroupBox* g : panel->findChildren<QGroupBox*>()) EXPECT_FALSE(g->isEnabled());
  // Selected again, it shows that object's values.
  d->Escena()->Selecciona(ref);
  EXPECT_EQ(panel->findChild<QDoubleSpinBox*>(QStringLiteral("EdIzquierda"))->value(), o.left);
  EXPECT_FALSE(panel->findChild<QDoubleSpinBox*>(QStringLiteral("EdIzquierda"))->text().trimmed().isEmpty());
  EXPECT_EQ(panel->findChild<QLineEdit*>(QStringLiteral("EdMascara"))->text(), o.formatText);
}

// Each band's name stands whole left of its page at the screen font's size, whatever the zoom: with
// the view at its left edge, at 25 % to 800 % in the zoom's steps and after the fits, a long name
// included ("MasterData1: Pacientes").
TEST_F(Disenador, BandCaptionsAreWholeAtEveryZoom) {
  QByteArray xml = Lee(Ruta("EtiquetaPaciente.fr3"));
  xml.replace("DataSet=\"Etiquetas\"", "DataSet=\"Pacientes\"");
  Escribe(Ruta("Larga.fr3"), xml);
  for (const char* f : {"Larga.fr3", "Recetasof.fr3"}) {
    SCOPED_TRACE(f);
    auto d = Abre(f);
    diseno::VistaDiseno* v = d->Vista();
    QGraphicsSimpleTextItem* rotulo = nullptr;
    for (QGraphicsItem* gi : d->Escena()->items())
      if (auto* t = dynamic_cast<QGraphicsSimpleTextItem*>(gi)) rotulo = t;
    ASSERT_TRUE(rotulo);
    EXPECT_EQ(rotulo->text(), QString::fromLatin1(f[0] == 'L' ? "MasterData1: Pacientes" : "MasterData1"));
    const QFontMetrics fm(v->font());
    std::vector<double> zooms;
    for (double z = diseno::VistaDiseno::kZoomMin; z <= diseno::VistaDiseno::kZoomMax; z *= diseno::VistaDiseno::kPasoZoom) zooms.push_back(z);
    zooms.push_back(diseno::VistaDiseno::kZoomMax);
    zooms.push_back(0);  // the fits
    zooms.push_back(-1);
    for (double zoom : zooms) {
      if (zoom == 0)
        Accion(*d, "acAjustarVentana")->trigger();
      else if (zoom < 0)
        Accion(*d, "acAjustarAncho")->trigger();
      else
        v->SetZoom(zoom);
      v->horizontalScrollBar()->setValue(v->horizontalScrollBar()->minimum());
      v->centerOn(QPointF(v->mapToScene(v->viewport()->rect().center()).x(), d->Escena()->OrigenBanda(0, 0).y()));
      SCOPED_TRACE(v->Zoom());
      const QRect caja = rotulo->deviceTransform(v->viewportTransform()).mapRect(rotulo->boundingRect()).toAlignedRect();
      const QRect papel = EnVista(*d);
      EXPECT_TRUE(v->viewport()->rect().contains(caja)) << caja.left() << "," << caja.top() << " " << caja.width() << "x" << caja.height();
      EXPECT_LE(caja.right(), papel.left());
      EXPECT_GE(caja.width(), fm.horizontalAdvance(rotulo->text()));
      EXPECT_LE(std::abs(caja.height() - fm.height()), 1);  // the screen font's size at every zoom
      // The name's light letters on the gray, inside its box only.
      const QImage img = v->viewport()->grab().toImage().scaled(v->viewport()->size());
      int dentro = 0, fuera = 0;
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < std::min(img.width(), papel.left()); ++x)
          if (qGray(img.pixel(x, y)) > 200) ++(caja.adjusted(-1, -1, 1, 1).contains(x, y) ? dentro : fuera);
      EXPECT_GT(dentro, 20);
      EXPECT_EQ(fuera, 0);
    }
  }
}

// Hostile numbers in a template: every one is read as a finite number in range, and the designer
// and the printing both handle the template at once.
TEST(PlantillaHostil, NumbersOutOfRangeAreClampedForTheDesignerAndPrinting) {
  QTemporaryDir dir;
  const char* plantilla =
      "<Report Name=\"H\"><Page Name=\"P\" Width=\"%1\" Height=\"%2\" LeftMargin=\"%3\" TopMargin=\"5\" RightMargin=\"5\" "
      "BottomMargin=\"5\"><Band Type=\"MasterData\" Name=\"B\" Height=\"%4\"><Text Name=\"Memo1\" Left=\"%5\" Top=\"%6\" "
      "Width=\"%7\" Height=\"%8\" FontSize=\"%9\" FrameWidth=\"%10\" Frame=\"Left\">Hola</Text><Line Name=\"Line1\" Left=\"1\" "
      "Top=\"1\" Width=\"%7\" Height=\"%8\" LineWidth=\"%11\"/></Band></Page></Report>";
  const QString normales[] = {"100", "70", "5", "60", "1", "2", "50", "6", "10", "0.75", "0.75"};
  const char* hostiles[] = {"nan", "NaN", "inf", "-inf", "-50", "0", "1e9", "-1e9", "1e308", "-1e308", "1e-320"};
  int casos = 0;
  for (int campo = 0; campo < 11; ++campo)
    for (const char* valor : hostiles) {
      SCOPED_TRACE(std::to_string(campo) + "=" + valor);
      QString xml = QString::fromLatin1(plantilla);
      for (int i = 10; i >= 0; --i) xml.replace(QStringLiteral("%") + QString::number(i + 1), i == campo ? QString::fromLatin1(valor) : normales[i]);
      const QString fichero = dir.filePath(QStringLiteral("H%1.fr3").arg(++casos));
      Escribe(fichero, xml.toUtf8());
      QElapsedTimer reloj;
      reloj.start();

      report::ReportTemplate t;
      QString error;
      ASSERT_TRUE(report::LoadTemplateFile(fichero, t, &error)) << error.toStdString();
      const report::ReportPage& p = t.pages.at(0);
      for (double v : {p.width, p.height}) EXPECT_TRUE(v >= 1 && v <= 2000) << v;
      for (double v : {p.leftMargin, p.rightMargin, p.topMargin, p.bottomMargin}) EXPECT_TRUE(v >= 0 && v <= 2000) << v;
      EXPECT_LT(p.leftMargin + p.rightMargin, p.width);
      const report::ReportBand& b = p.bands.at(0);
      EXPECT_TRUE(b.height >= 0 && b.height <= 2000) << b.height;
      for (const report::ReportObject& o : b.objects) {
        for (double v : {o.left, o.top, o.width, o.height}) EXPECT_TRUE(v >= -2000 && v <= 2000) << v;
        EXPECT_TRUE(o.fontSize >= 1 && o.fontSize <= 200) << o.fontSize;
        for (double v : {o.frameWidth, o.lineWidth}) EXPECT_TRUE(v >= 0 && v <= 20) << v;
      }

      // The designer opens, draws at its zoom limits and closes.
      {
        TfDisenador dis(nullptr);
        dis.resize(1000, 700);
        ASSERT_TRUE(dis.Abre(fichero, &error)) << error.toStdString();
        dis.show();
        for (double z : {diseno::VistaDiseno::kZoomMax, diseno::VistaDiseno::kZoomMin}) {
          dis.Vista()->SetZoom(z);
          EXPECT_FALSE(dis.grab().isNull());
        }
        dis.Vista()->AjustaVentana();
        dis.grab();
      }
      // Printing: laid out and drawn.
      TklReport r;
      ASSERT_TRUE(r.LoadFromFile(fichero, &error)) << error.toStdString();
      r.PrepareReport();
      for (const auto& pg : r.Prepared().pages) EXPECT_FALSE(report::RenderPageImage(pg, 300).isNull());
      // A value left unclamped costs minutes; a loaded machine under the sanitizers takes a few seconds.
      EXPECT_LT(reloj.elapsed(), 20000);
    }
}

// A file that is missing or no template opens no window.
TEST(DisenaPlantilla, RefusesWhatItCannotRead) {
  QTemporaryDir dir;
  const QString roto = dir.filePath(QStringLiteral("Rota.fr3"));
  QFile f(roto);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<Report><Page></Report>");
  f.close();
  struct Caso {
    QString fichero, mensaje;
  } casos[] = {
      {dir.filePath(QStringLiteral("No.fr3")), QStringLiteral("No se ha encontrado la plantilla ") + dir.filePath(QStringLiteral("No.fr3"))},
      {roto, QStringLiteral("La plantilla no es válida")},
  };
  for (const Caso& c : casos) {
    QString error;
    EXPECT_FALSE(DisenaPlantilla(nullptr, c.fichero, nullptr, &error));
    EXPECT_TRUE(error.startsWith(c.mensaje)) << error.toStdString();
  }
}

}  // namespace
