/*
 * Tests the price windows: one service's price in every insurer schedule, an insurer's schedules
 * and their dialog, and the service catalogue's sort by column. Tarifas writes two services,
 * insurer SANITAS with a schedule MUTUA, and a private price, and restarts the sequences so new
 * rows get known ids. Teclea edits a cell as a user does. ImpresoDe turns a prepared report into
 * its texts and a count of shaded boxes, which the report checks compare. Message boxes are
 * captured by MessageRecorder; dialogs are driven by WhenModal or AnswerInputBox before the click
 * that opens them.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>

#include "billing/rejillaprecios.h"
#include "billing/tfbaremos.h"
#include "billing/tfservicios.h"
#include "billing/tfservicios3.h"
#include "core/db/datasetmodel.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklcombobox.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// The texts of a prepared report, and how many shaded boxes it drew.
struct Impreso {
  // Every text item's text, page after page.
  QStringList textos;
  // Boxes filled with exactly RGB F0F0F0.
  int sombras = 0;
};
// Walks each item of each page. Text items add their layout's text, and boxes with that fill add
// one to the count.
Impreso ImpresoDe(const report::PreparedReport& doc) {
  Impreso out;
  for (const report::PreparedPage& page : doc.pages)
    for (const report::PageItem& item : page.items) {
      if (const auto* t = std::get_if<report::TextItem>(&item)) out.textos << t->layout->text();
      if (const auto* b = std::get_if<report::BoxItem>(&item); b && b->fill == QColor(0xF0, 0xF0, 0xF0)) ++out.sombras;
    }
  return out;
}

void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// Returns the first row whose cell in col reads exactly texto, or -1. Every row must have an item
// in that column.
int FilaDe(const QTableWidget* g, int col, const QString& texto) {
  for (int r = 0; r < g->rowCount(); ++r)
    if (g->item(r, col)->text() == texto) return r;
  return -1;
}

// Types into the cell's editor as a user does; the editor stays open.
QLineEdit* Teclea(QTableWidget* g, int row, int col, const QString& keys) {
  // Makes the cell current first, so the editor opens on it.
  g->setCurrentCell(row, col);
  g->editItem(g->item(row, col));
  // The editor is a QLineEdit under the viewport; null when the delegate opened none.
  auto* ed = g->viewport()->findChild<QLineEdit*>();
  if (!ed) return nullptr;
  // Selects the old text so the keys replace it instead of adding to it.
  ed->selectAll();
  QTest::keyClicks(ed, keys);
  return ed;
}

struct Tarifas {
  TestApp app;
  Tarifas() {
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'C1','CONSULTA',1)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'A2','ANALITICA',0)");
    app.Exec("insert into seguros (id,nombre,copago,porcentaje) values (5,'SANITAS','S',70)");
    app.Exec("insert into tarifas (id,cia,nombre,copago,porcentaje) values (3,5,'MUTUA','S',60)");
    // A price of 20 for C1 under cia 1 and tarifa 0; the window lists it as "PRIVADO".
    app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio,nombre) values (1,1,0,'C1',20,'CONSULTA PRIVADA')");
    // Restarts the sequences so rows created by the tests get ids after the seeded ones.
    app.Exec("alter sequence idserviciocia restart with 1");
    app.Exec("alter sequence idtarifas restart with 3");
  }
};

TEST(VentanaServiciosPorSeguro, APriceTypedInAnyScheduleIsStoredEvenWhenTheWindowClosesMidEdit) {
  Tarifas t;
  MessageRecorder rec;
  // The window has one row per insurer and one per extra schedule.
  const int seguros = t.app.Count("select count(*) from seguros") + t.app.Count("select count(*) from tarifas");
  {
    TfServicios3 w("C1", "CONSULTA");
    w.show();
    EXPECT_EQ(w.windowTitle(), "Servicio C1 - CONSULTA");
    ASSERT_EQ(w.Grid->rowCount(), seguros);
    const int mutua = FilaDe(w.Grid, 0, "SANITAS - MUTUA");
    ASSERT_GE(mutua, 0);
    EXPECT_EQ(w.Grid->item(mutua, 0)->foreground().color(), QColor(255, 0, 0));  // nothing listed yet
    // Types into the price column of the MUTUA row and leaves the editor open.
    QLineEdit* ed = Teclea(w.Grid, mutua, 3, "12.5");
    ASSERT_TRUE(ed);
    EXPECT_EQ(ed->text(), "12,5");  // "." types ","
    w.reject();                      // closed other than with "Salir": the row is still stored
  }
  // The price was written even though the window closed with the editor still open.
  EXPECT_EQ(TestApp::Text("select precio from serviciocia where cia=5 and tarifa=3 and codigo='C1'"), "12,5");

  TfServicios3 w("C1", "CONSULTA");
  w.show();
  const int mutua = FilaDe(w.Grid, 0, "SANITAS - MUTUA");
  // Read back, the price shows with two decimals and a new background, and the row's name turns
  // green.
  EXPECT_EQ(w.Grid->item(mutua, 3)->text(), "12,50");
  EXPECT_EQ(w.Grid->item(mutua, 3)->background().color(), QColor(166, 202, 240));
  EXPECT_EQ(w.Grid->item(mutua, 0)->foreground().color(), QColor(0, 128, 0));
  EXPECT_EQ(GridTitleColor(w.Grid, 0), QColor(Qt::red));  // sorted by its first column

  w.CbVer->setCurrentIndex(1);  // only the schedules that list the service
  // Only MUTUA and the private price list C1.
  ASSERT_EQ(w.Grid->rowCount(), 2);
  // Emitting the header's signal stands in for a click on the title.
  Q_EMIT w.Grid->horizontalHeader()->sectionClicked(3);  // by price
  // Ascending by price: 12,50 comes before 20,00.
  EXPECT_EQ(w.Grid->item(0, 3)->text(), "12,50");
  EXPECT_EQ(w.Grid->item(1, 0)->text(), "PRIVADO");
  // Only the title of the sort column is red.
  EXPECT_EQ(GridTitleColor(w.Grid, 3), QColor(Qt::red));
  EXPECT_NE(GridTitleColor(w.Grid, 0), QColor(Qt::red));
  Grab(&w, "servicios-por-seguro.png");

  TklReport r;
  QString error;
  // Builds the report from the grid's rows under the window title.
  ASSERT_TRUE(w.Grid->PreparaInforme(r, "ServicioSeguros", w.windowTitle(), false, &error)) << error.toStdString();
  // Renders the first page only when KL_SHOTS is set.
  if (const QByteArray dir = qgetenv("KL_SHOTS"); !dir.isEmpty())
    report::RenderPageImage(r.Prepared().pages[0], 800).save(QString::fromLocal8Bit(dir) + "/servicios-por-seguro-informe.png");
  const Impreso p = ImpresoDe(r.Prepared());
  for (const char* texto : {"Servicio C1 - CONSULTA", "Baremo", "Descripción seguro", "Código seguro", "SANITAS - MUTUA", "12,50",
                            "CONSULTA PRIVADA", "20,00"})
    EXPECT_TRUE(p.textos.contains(texto)) << texto;
  EXPECT_EQ(p.sombras, 1);  // every second line
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();
}

TEST(VentanaBaremos, CoPaymentSchedulesShowTheirPercentageAndAreMadeInTheirDialog) {
  Tarifas t;
  // Copayment mode on, so schedules show their percentage and the grid shows column 5.
  klConfig->Consulta.swCopago = true;
  MessageRecorder rec;
  TfBaremos w;
  w.show();
  w.CbSeguro->SetKeyInt(5);
  w.CargaBaremos();
  // The default schedule shows the insurer's own 70%.
  EXPECT_EQ(w.CbBaremo->currentText(), "PREDETERMINADO (copago 70%)");
  EXPECT_EQ(w.CbBaremo->itemText(1), "MUTUA (copago 60%)");
  EXPECT_FALSE(w.Grid->isColumnHidden(5));
  ASSERT_EQ(w.Grid->rowCount(), 2);
  EXPECT_EQ(w.Grid->item(0, 1)->text(), "ANALITICA");  // by service name
  const int c1 = FilaDe(w.Grid, 0, "C1");
  // Each setText is stored at once; the next lines read the database straight after.
  w.Grid->item(c1, 4)->setText("40");
  w.Grid->item(c1, 5)->setText("80");
  EXPECT_EQ(TestApp::Text("select precio from serviciocia where cia=5 and tarifa=0 and codigo='C1'"), "40");
  EXPECT_EQ(TestApp::Text("select porcentaje from serviciocia where cia=5 and tarifa=0 and codigo='C1'"), "80");
  // A changed price turns yellow.
  EXPECT_EQ(w.Grid->item(c1, 4)->background().color(), QColor(255, 255, 0));
  Grab(&w, "baremos.png");

  TklReport r;
  QString error;
  // Stores any pending edit before the report is built.
  w.Grid->GuardaPendiente();
  // With true the report has the "%" column and the 80; with false, below, both are left out.
  ASSERT_TRUE(w.Grid->PreparaInforme(r, "Baremo", "SANITAS - PREDETERMINADO (copago 70%)", true, &error));
  Impreso p = ImpresoDe(r.Prepared());
  for (const char* texto : {"Baremo SANITAS - PREDETERMINADO (copago 70%)", "Código", "Servicio", "Nombre para el seguro",
                            "Código seguro", "Precio", "%", "CONSULTA", "40,00", "80"})
    EXPECT_TRUE(p.textos.contains(texto)) << texto;
  ASSERT_TRUE(w.Grid->PreparaInforme(r, "Baremo", "SANITAS - PREDETERMINADO", false, &error));
  p = ImpresoDe(r.Prepared());
  EXPECT_FALSE(p.textos.contains("%"));
  EXPECT_FALSE(p.textos.contains("80"));

  // A new schedule: its name is required and "PREDETERMINADO" is the default schedule's.
  WhenModal<TfBaremosEdit>([](TfBaremosEdit* ed) {
    EXPECT_EQ(ed->windowTitle(), "Nuevo baremo de SANITAS");
    ed->BbGuardar->click();
    ed->EdNombre->setText("predeterminado");
    ed->BbGuardar->click();
    ed->EdNombre->setText("adeslas");
    ed->CbCopago->setChecked(true);
    ed->EdPorcentaje->setText("65");
    ed->BbGuardar->click();
  });
  w.SbNuevo->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Introduzca el nombre del baremo.", "El baremo PREDETERMINADO está reservado. Seleccione otro."}));
  EXPECT_EQ(TestApp::Text("select nombre||copago||porcentaje from tarifas where cia=5 and id<>3"), "ADESLASS65");
  EXPECT_EQ(w.CbBaremo->currentText(), "ADESLAS (copago 65%)");

  // The default schedule's switch and percentage are the insurer's.
  w.CbBaremo->SetKeyInt(0);
  WhenModal<TfBaremosEdit>([](TfBaremosEdit* ed) {
    EXPECT_EQ(ed->EdNombre->text(), "PREDETERMINADO");
    EXPECT_FALSE(ed->EdNombre->isEnabled());
    EXPECT_TRUE(ed->CbCopago->isChecked());
    EXPECT_EQ(ed->EdPorcentaje->text(), "70");
    ed->CbCopago->setChecked(false);
    ed->EdPorcentaje->setText("50");
    ed->BbGuardar->click();
  });
  w.SbEditar->click();
  // Saving the default schedule writes the insurer's copago and porcentaje, not a tarifas row.
  EXPECT_EQ(TestApp::Text("select copago||porcentaje from seguros where id=5"), "N50");
  // With copayment off the label drops the percentage and column 5 hides.
  EXPECT_EQ(w.CbBaremo->currentText(), "PREDETERMINADO");
  EXPECT_TRUE(w.Grid->isColumnHidden(5));
}

TEST(VentanaBaremos, RenamingAScheduleOutsideCoPaymentModeKeepsItsCoPayment) {
  Tarifas t;
  MessageRecorder rec;
  TfBaremos w;
  w.show();
  w.CbSeguro->SetKeyInt(5);
  // Loads the insurer's schedules with schedule 3 selected.
  w.CargaBaremos(3);
  EXPECT_EQ(w.CbBaremo->currentText(), "MUTUA");
  EXPECT_TRUE(w.Grid->isColumnHidden(5));
  // Without copayment mode a rename asks through an input box; the queued answer is the reserved
  // name, so it is refused.
  AnswerInputBox("predeterminado");
  w.SbEditar->click();
  EXPECT_EQ(rec.Texts(), QStringList({"El baremo PREDETERMINADO está reservado. Seleccione otro."}));
  AnswerInputBox("mutua general");
  w.SbEditar->click();
  // The rename leaves copago S and 60 untouched.
  EXPECT_EQ(TestApp::Text("select nombre||'/'||copago||porcentaje from tarifas where id=3"), "MUTUA GENERAL/S60");
  EXPECT_EQ(w.CbBaremo->currentText(), "MUTUA GENERAL");
  w.CbBaremo->SetKeyInt(0);
  // Editing the default schedule is refused.
  w.SbEditar->click();
  EXPECT_EQ(rec.messages.back().text, "El baremo PREDETERMINADO no se puede editar.");
}

TEST(VentanaServiciosCatalogo, AClickOnATitleSortsByThatColumn) {
  TestApp app;
  app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'Z1','ANALITICA',1)");
  app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'A2','CONSULTA',0)");
  TfServicios w;
  w.show();
  EXPECT_EQ(w.dm.Ibds.FieldByName("CODIGO").AsString(), "Z1");  // by name at first
  EXPECT_EQ(GridTitleColor(w.DBGrid1, 0), QColor(Qt::red));
  // A title click re-sorts the dataset; First moves to its first row, now by code.
  Q_EMIT w.DBGrid1->horizontalHeader()->sectionClicked(1);
  w.dm.Ibds.First();
  EXPECT_EQ(w.dm.Ibds.FieldByName("CODIGO").AsString(), "A2");
  EXPECT_EQ(GridTitleColor(w.DBGrid1, 1), QColor(Qt::red));
  EXPECT_NE(GridTitleColor(w.DBGrid1, 0), QColor(Qt::red));
}

}  // namespace
