/*
 * Tests the billing master-data windows: companies with their invoice series and counters,
 * insurers, payment methods, VAT periods, services, price lists and the copying of a price list.
 * Each test starts a TestApp database, seeds what it needs by SQL, and drives a list window and
 * the editor dialog it opens. Each WhenModal body is registered before the click that opens its
 * editor. Checks read the messages held by MessageRecorder, the list's dataset and rows read back
 * by SQL, and queued answers reply to confirmations.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include "core/widgets/tklcombobox.h"
#include <QToolButton>

#include "billing/rejillaprecios.h"
#include "billing/tfbaremos.h"
#include "billing/tfempresas.h"
#include "billing/tfformasp.h"
#include "billing/tfmantiva2.h"
#include "billing/tfseguros.h"
#include "billing/tfservicios.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/tkldbedfecha.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// QLineEdit::setText does not emit textEdited, so it is emitted by hand to run the handlers of
// real typing.
void Teclea(QLineEdit* ed, const QString& text) {
  ed->setText(text);
  Q_EMIT ed->textEdited(text);
}

// Saves a screenshot only when KL_SHOTS is set and not empty.
void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// A company is created, given series "AR" (refused), "A-1" (refused) and "R", and its counters set.
TEST(VentanaEmpresas, ANewCompanyGetsItsSeriesOnTheBillingPage) {
  TestApp app;
  MessageRecorder rec;
  TfEmpresas w;
  w.show();
  WhenModal<TfEmpresas2>([](TfEmpresas2* ed) {
    EXPECT_EQ(ed->windowTitle(), "Nueva empresa/profesional");
    // A new company has no billing page until it is saved.
    EXPECT_FALSE(ed->PageControl1->isTabVisible(ed->PageControl1->indexOf(ed->TsFacturacion)));
    Teclea(ed->findChild<QLineEdit*>("DbEdnombre"), "clinica sur");
    ed->CbPredeterminada->setChecked(true);
    ed->BbGuardar->click();
    if (ed->isVisible()) ed->reject();
  });
  w.SbNuevo->click();
  // The name typed in lower case is stored upper case and marked as the default company.
  ASSERT_EQ(app.Count("select count(*) from empresas where nombre='CLINICA SUR' and predeterminada='S'"), 1)
      << rec.Texts().join("|").toStdString();
  // The dataset's current record is the company just created.
  const int id = w.dm.Ibds.FieldByName("ID").AsInt();

  WhenModal<TfEmpresas2>([&](TfEmpresas2* ed) {
    EXPECT_EQ(ed->windowTitle(), "Editar CLINICA SUR");
    ed->PageControl1->setCurrentWidget(ed->TsFacturacion);
    EXPECT_EQ(ed->LbSerie->text(), "No ha introducido una serie de facturas.");
    EXPECT_EQ(ed->BbSerie->text(), "Introducir serie");
    EXPECT_FALSE(ed->BbContadores->isEnabled());
    ed->BbSerie->click();
    // "AR" is refused for ending in R, "A-1" for the hyphen, and "R" is kept, its rectifying
    // series becoming "RR".
    for (const char* s : {"AR", "A-1", "R"}) {
      ed->EdSerie->setText(s);
      ed->BbGuardarSerie->click();
    }
    EXPECT_EQ(ed->LbSerie->text(), "Serie actual : R");
    EXPECT_EQ(ed->LbSerieR->text(), "Serie actual : RR");
    EXPECT_EQ(ed->LbUltima->text(), "Ultima factura emitida : 0");
    EXPECT_TRUE(ed->BbContadores->isEnabled());
    ed->BbContadores->click();
    ed->EdContador->setText("25");
    // The rectifying counter is left empty; only the main counter is set to 25.
    ed->EdContadorR->setText("");
    ed->BbGuardarContadores->click();
    EXPECT_EQ(ed->LbUltima->text(), "Ultima factura emitida : 25");
    ed->BbSeriesUsadas->click();
    EXPECT_EQ(ed->SgSeries->rowCount(), 2);
    EXPECT_EQ(ed->SgSeries->item(0, 0)->text(), "R");
    Grab(ed, "empresas2-facturacion.png");
    ed->BbSalir->click();
  });
  w.SbEditar->click();
  ASSERT_GE(rec.messages.size(), 2u);
  EXPECT_TRUE(rec.messages[0].text.startsWith("Las series de facturación no pueden acabar en R"));
  EXPECT_EQ(rec.messages[0].title, "Atención");
  EXPECT_EQ(rec.messages[1].text, "Las series de facturación sólo pueden contener letras y/o números");
  EXPECT_EQ(TestApp::Text("select serie from empresas where id=?", {id}), "R");
  // The generator name pads the company id to six digits, e.g. id 1 gives FRA000001R; it must hold
  // the 25 set above.
  EXPECT_EQ(TestApp::Text(QStringLiteral("select gen_id(FRA%1R,0) from rdb$database").arg(id, 6, 10, QLatin1Char('0'))), "25");
  Grab(&w, "empresas.png");
}

TEST(VentanaSeguros, PrivadoOpensOnItsObservationsAndCannotBeDeleted) {
  TestApp app;
  MessageRecorder rec;
  TfSeguros w;
  w.show();
  // Id 1 is PRIVADO, which may be edited but not deleted.
  ASSERT_TRUE(w.dm.Ibds.Locate("ID", 1));
  w.SbBorrar->click();
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_EQ(rec.messages[0].text, "El seguro de PRIVADOS no se puede borrar.");
  EXPECT_EQ(rec.messages[0].title, "Atención");
  WhenModal<TfSeguros2>([](TfSeguros2* ed) {
    EXPECT_EQ(ed->windowTitle(), "Editar PRIVADO");
    // PRIVADO's editor hides its data page and opens on observations.
    EXPECT_FALSE(ed->PageControl1->isTabVisible(ed->PageControl1->indexOf(ed->TsDatos)));
    EXPECT_EQ(ed->PageControl1->currentWidget(), ed->TsObservaciones);
    ed->BbSalir->click();
  });
  w.SbEditar->click();
  // A new insurer: only its data; the colour reset of a stored one is saved at once.
  WhenModal<TfSeguros2>([](TfSeguros2* ed) {
    EXPECT_FALSE(ed->PageControl1->isTabVisible(ed->PageControl1->indexOf(ed->TsAgenda)));
    // Saving with no name gives the message checked after the editor closes.
    ed->BbGuardar->click();  // no name
    Teclea(ed->findChild<QLineEdit*>("DbEdnombre"), "asisa");
    ed->EdDias->setValue(30);
    ed->BbGuardar->click();
  });
  w.SbNuevo->click();
  EXPECT_EQ(rec.messages.back().text, "Debe introducir un nombre de seguro");
  // A new insurer stores the typed days and colour 0.
  EXPECT_EQ(TestApp::Text("select agdias||'/'||agcolor from seguros where nombre='ASISA'"), "30/0");
  app.Exec("update seguros set agcolor=255 where nombre='ASISA'");
  // The colour is changed behind the window, so the dataset is reloaded before the editor reads
  // it.
  w.dm.Cargar();
  ASSERT_TRUE(w.dm.Ibds.Locate("NOMBRE", "ASISA"));
  WhenModal<TfSeguros2>([](TfSeguros2* ed) {
    ed->PageControl1->setCurrentWidget(ed->TsAgenda);
    // Resetting the colour is saved at once; the editor is then left without saving and the stored
    // colour is still 0.
    ed->BbRestablecer->click();
    Grab(ed, "seguros2-agenda.png");
    ed->BbSalir->click();
  });
  w.SbEditar->click();
  EXPECT_EQ(TestApp::Text("select agcolor from seguros where nombre='ASISA'"), "0");
  // The delete asks first.
  rec.Answer(mbYes);
  w.SbBorrar->click();
  EXPECT_EQ(rec.messages.back().text, "¿ Seguro que quiere borrar el seguro ASISA ?");
  EXPECT_EQ(app.Count("select count(*) from seguros where nombre='ASISA'"), 0);
}

TEST(VentanaFormasPago, ContadoIsRefusedAndANewMethodIsSaved) {
  TestApp app;
  MessageRecorder rec;
  TfFormasp w;
  w.show();
  // Id 1 is CONTADO, refused for editing as well as deletion.
  ASSERT_TRUE(w.dm.Ibds.Locate("ID", 1));
  w.SbEditar->click();
  EXPECT_EQ(rec.Texts(), QStringList({"La forma de pago CONTADO no se puede eliminar ni editar."}));
  WhenModal<TfFormasp2>([](TfFormasp2* ed) {
    // A new method starts as one for insurers; choosing private stores tipo 'P'.
    EXPECT_TRUE(ed->RbSeguros->isChecked());
    Teclea(ed->DbEdNombre, "bizum");
    ed->RbPrivados->setChecked(true);
    ed->BbGuardar->click();
  });
  w.SbNuevo->click();
  EXPECT_EQ(TestApp::Text("select tipo from formaspago where nombre='BIZUM'"), "P");
  // The list's dataset holds the new method, four rows in all.
  EXPECT_EQ(w.dm.Ibds.RecordCount(), 4);
}

TEST(VentanaIva, AnOverlappingPeriodIsRefusedAndTheEditorStaysOpen) {
  TestApp app;
  MessageRecorder rec;
  TfMantIva2 w;
  w.show();
  EXPECT_EQ(w.PageControl1->tabText(1), "Tipo 1 (General)");
  // Tab 2 lists VAT class 2, whose seeded periods show newest first at 10%.
  w.PageControl1->setCurrentIndex(2);
  EXPECT_EQ(w.dm.Ibds.RecordCount(), 5);  // the seeded periods of class 2
  EXPECT_EQ(w.dm.Ibds.FieldByName("IVA").AsInt(), 10);  // newest first
  bool abierta = false;
  WhenModal<TfMantiva22>([&](TfMantiva22* ed) {
    Teclea(ed->DbEdIni, "01/01/2020");
    ed->EdIva->setValue(5);
    ed->BbGuardar->click();
    // Read before leaving: the overlapping period must keep the editor open.
    abierta = ed->isVisible();
    ed->BbSalir->click();
  });
  w.Nuevo();
  EXPECT_TRUE(abierta);
  EXPECT_EQ(rec.Texts(), QStringList({"El IVA que está introduciendo se solapa con otros apuntes."}));
  // No period is added; class 2 still has 5.
  EXPECT_EQ(app.Count("select count(*) from iva2 where codigo=2"), 5);
  Grab(&w, "iva.png");
}

}  // namespace

namespace {

TEST(VentanaServiciosCatalogo, ANewServiceGetsItsClassAndAnInvoicedOneStays) {
  TestApp app;
  app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'C1','CONSULTA',1)");
  app.Exec("alter sequence idservicios restart with 1");
  // An invoice line using C1 makes that service undeletable.
  app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa) values (1,3,1,'C1',1,30,1,1)");
  MessageRecorder rec;
  TfServicios w;
  w.show();
  WhenModal<TfServicios2>([](TfServicios2* ed) {
    EXPECT_TRUE(ed->DbEdCodigo->isEnabled());
    EXPECT_EQ(ed->CbIva->itemText(2), "Tipo 2 (10%)");
    // "c1" matches the stored C1, so the first save is refused naming CONSULTA.
    Teclea(ed->DbEdCodigo, "c1");
    Teclea(ed->DbEdNombre, "otra");
    ed->BbGuardar->click();  // the code exists
    Teclea(ed->DbEdCodigo, "EC");
    ed->CbIva->setCurrentIndex(2);
    ed->BbGuardar->click();
    if (ed->isVisible()) ed->reject();
  });
  w.SbNuevo->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Este codigo ya existe en el servicio\n\nCONSULTA"}));
  // Name stored upper case and VAT class 2 from the third combo item, giving "OTRA2".
  EXPECT_EQ(TestApp::Text("select nombre||iva from servicios where codigo='EC'"), "OTRA2");
  ASSERT_TRUE(w.dm.Ibds.Locate("CODIGO", "C1"));
  w.SbBorrar->click();
  // The count of invoice lines using C1 is shown and the service stays, two in all.
  EXPECT_EQ(rec.messages.back().text, "Este servicio aparece en 1 facturas\n\ny por lo tanto no se puede borrar");
  EXPECT_EQ(app.Count("select count(*) from servicios"), 2);
}

}  // namespace

namespace {

TEST(VentanaBaremos, APriceTypedInTheGridIsStoredAndClearingItDeletesTheRow) {
  TestApp app;
  app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'C1','CONSULTA',1)");
  app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
  MessageRecorder rec;
  TfBaremos w;
  w.show();
  w.CbSeguro->SetKeyInt(5);
  w.CargaBaremos();
  EXPECT_EQ(w.CbBaremo->currentText(), "PREDETERMINADO");
  ASSERT_EQ(w.Grid->rowCount(), 1);
  // A price typed in column 4 is stored at once for insurer 5 and price list 0, the default.
  w.Grid->item(0, 4)->setText("0.30");
  EXPECT_EQ(TestApp::Text("select precio from serviciocia where cia=5 and tarifa=0 and codigo='C1'"), "0,3");
  // An emptied price deletes its row instead of storing zero.
  w.Grid->item(0, 4)->setText("");
  EXPECT_EQ(app.Count("select count(*) from serviciocia"), 0);
  // The default price list cannot be deleted.
  w.Eliminar();
  EXPECT_EQ(rec.Texts(), QStringList({"El baremo PREDETERMINADO no se puede eliminar."}));
}

}  // namespace

namespace {

TEST(VentanaCopiarBaremo, EveryMissingChoiceIsListedThenTheCopyRuns) {
  TestApp app;
  app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'C1','CONSULTA',1)");
  app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
  app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio) values (1,5,0,'C1',30)");
  app.Exec("alter sequence idserviciocia restart with 1");
  MessageRecorder rec;
  TfCopiarBaremo w;
  w.show();
  // With nothing chosen, every missing choice is listed in one message, one per line.
  w.BbCopiar->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Seleccione el baremo que desea copiar.\nSeleccione por lo menos un seguro de destino.\n"
                                      "Seleccione que hacer si un valor ya existe.\n"
                                      "Seleccione que hacer con los datos que están en destino y no en origen.\n"}));
  w.CbSeguro->SetKeyInt(5);
  w.CargaBaremos();
  // The origin insurer is left out of the destinations, so PRIVADO comes first.
  ASSERT_EQ(w.Destinos->item(0)->text(), "PRIVADO");  // SANITAS itself is the origin
  w.Destinos->item(0)->setCheckState(Qt::Checked);
  w.RbConservar->setChecked(true);
  w.RbConservarSobrantes->setChecked(true);
  // Answers the confirmation asked before copying.
  rec.Answer(mbYes);
  w.BbCopiar->click();
  EXPECT_EQ(rec.messages.back().text, "Copia terminada.");
  // Keeping existing values, C1's 30 is copied to insurer 1, PRIVADO.
  EXPECT_EQ(TestApp::Text("select precio from serviciocia where cia=1 and codigo='C1'"), "30");
}

}  // namespace
