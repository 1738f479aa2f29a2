/*
 * Drives the services tab of an open visit (TfrServicios) and the dialogs it opens, using real
 * widgets on a seeded database. WhenModal registers what to do inside a modal dialog before the
 * click that opens it, since that click blocks until the dialog closes. MessageRecorder collects
 * the message boxes shown. The tests cover entering and invoicing a line, searching a schedule and
 * repricing when the payer changes, and the colours and icons of both grids. They also cover
 * co-payment invoicing and the cases where entering or printing is refused.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTableView>
#include <QToolButton>

#include "billing/tdmempresas.h"
#include "billing/tfimprimefra.h"
#include "billing/tfintroser.h"
#include "billing/tfrservicios.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Sets up company CLINICA SUR, given series A through TdmEmpresas, and service S1 of VAT class 1,
// priced 50 in schedule 0 of insurer 1. It adds user 7 and visit 100 of owner 10, with insurer 1,
// schedule 0 and doctor 7. The VAT rates are loaded for the visit's date when a configuration
// exists.
struct Consulta {
  TestApp app;
  Consulta() {
    app.AddUser(7, "DR. SIETE", "clave7");
    app.Exec("insert into empresas (id,nombre,serie,predeterminada,irpfsw,irpfpor) values (1,'CLINICA SUR','','S','N',0)");
    QString error;
    TdmEmpresas dm;
    EXPECT_TRUE(dm.PonerSerie(1, "A", &error));
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'S1','CONSULTA',1)");
    app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio,nombre) values (1,1,0,'S1',50,'CONSULTA PRIVADA')");
    app.Exec("alter sequence idserviciocia restart with 1");
    app.AddOwner(10, 100);
    app.Exec("update visitas set seguro=1, tarifa=0, medico=7, fecha='2025-03-01' where id=100");
    if (klConfig) klConfig->Iva.Cargar(Tdm->Ibt, QDate(2025, 3, 1));
  }
  int recargas = 0;  // the journal's reloads asked for
  // Returns the given visit id and the constants 10 and 7, matching the owner and doctor set up
  // above. Each reload the tab asks for is counted in recargas; the first member is null.
  VisitaAbierta Abierta(int id) {
    return {nullptr, [id] { return id; }, [] { return 10; }, [] { return 7; }, [this] { ++recargas; }};
  }
};

// A dialog that should have closed itself is closed, so that a refusal fails the test instead of
// leaving the modal window waiting.
void CierraSiSigue(QDialog* d) {
  // A dialog that closed itself passes unchanged.
  if (!d->isVisible()) return;
  ADD_FAILURE() << d->objectName().toStdString() << " stayed open";
  d->reject();
}

// Saves a screenshot only when KL_SHOTS names a directory.
void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

// Checks entering a line: an unknown code is refused with a message and cleared, and S1 fills in
// its price and commercial name. 2 × 50,00 gives 100,00, and 21% VAT of class 1 brings it to
// 121,00. Invoicing writes A-1 for insurer 1 with its observations. It then asks the journal to
// reload once and moves the line from the pending grid to the invoice grid.
TEST(VentanaServicios, ALineIsEnteredWithItsPriceAndInvoicedToThePatient) {
  Consulta c;
  MessageRecorder rec;
  TfrServicios tab(c.Abierta(100));
  tab.resize(1100, 600);
  tab.show();
  tab.CargaPestanaServicios();
  // No pending line yet, so neither invoicing nor printing is enabled.
  EXPECT_FALSE(tab.SbFacturar->isEnabled());
  EXPECT_FALSE(tab.SbFraImprimir->isEnabled());
  WhenModal<TfIntroser>([](TfIntroser* ed) {
    EXPECT_TRUE(ed->RbPaciente->isChecked());
    EXPECT_FALSE(ed->RbSeguro->isEnabled());  // a private patient
    ed->DbEdCodser->setText("X9");
    // Marked as modified, as typing would leave it, before the end of editing is sent by hand.
    ed->DbEdCodser->setModified(true);
    Q_EMIT ed->DbEdCodser->editingFinished();  // not in the schedule: refused and cleared
    EXPECT_TRUE(ed->DbEdCodser->text().isEmpty());
    ed->DbEdCodser->setText("S1");
    ed->DbEdCodser->setModified(true);
    Q_EMIT ed->DbEdCodser->editingFinished();
    EXPECT_EQ(ed->EdPvp->text(), "50,00");
    EXPECT_EQ(ed->LbNomSerCom->text(), "CONSULTA PRIVADA");
    EXPECT_EQ(ed->CbEmpresa->GetKeyInt(), 1);
    ed->EdCant->setValue(2);
    ed->BbGuardar->click();
    CierraSiSigue(ed);
  });
  // This click opens the editor the handler above waits for.
  tab.SbNuevo->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Este servicio no existe o no está en el baremo."}));
  ASSERT_EQ(tab.IbdFralin.RecordCount(), 1);
  EXPECT_EQ(tab.IbdFralin.FieldByName("CALCTOTAL").AsString(), "100,00");
  EXPECT_TRUE(tab.SbFacturar->isEnabled());
  tab.SbTotal->click();
  EXPECT_EQ(rec.messages.back().text,
            "Importe total de servicios : 100,00\nImporte total IVA : 21,00\n\nImporte total : 121,00");
  EXPECT_EQ(rec.messages.back().title, "Total de servicios");

  WhenModal<TfFacturar>([](TfFacturar* f) {
    EXPECT_EQ(f->CbEmpresa->currentText(), "CLINICA SUR");
    EXPECT_FALSE(f->CbEmpresa->isEnabled());
    EXPECT_EQ(f->CbDestinatario->currentText(), "Paciente");
    EXPECT_TRUE(f->CbDatos->isVisibleTo(f));
    f->MeObs->setPlainText("Pagó con tarjeta");
    f->BbFacturar->click();
    CierraSiSigue(f);
  });
  tab.SbFacturar->click();
  // An importe of 121 is the 100,00 base plus 21,00 VAT.
  EXPECT_EQ(c.app.Count("select count(*) from fracab where serie='A' and factura=1 and importe=121 and idseguro=1"), 1);
  EXPECT_EQ(TestApp::Text("select obs from fracab where serie='A' and factura=1"), "Pagó con tarjeta");
  EXPECT_EQ(c.recargas, 1);  // the journal shows the invoice when next entered
  EXPECT_EQ(tab.IbqFracab.RecordCount(), 1);
  EXPECT_EQ(tab.IbdFralin.RecordCount(), 0);
  Grab(&tab, "servicios.png");
  EXPECT_TRUE(tab.SbFraImprimir->isEnabled());
  WhenModal<TfImprimefra>([](TfImprimefra* w) {
    // The print dialog shows the invoice as series-number.
    EXPECT_EQ(w->LbFactura->text(), "A-1");
    EXPECT_EQ(w->LbImporte->text(), "121,00");
    w->BbSalir->click();
  });
  tab.SbFraImprimir->click();
}

// Picks the first row the search offers, after noting its caption and filter.
void EligeEnBusqueda(QString* caption, QString* filtro) {
  // Registered before the key or action that opens the search. Return on the grid picks the
  // current row and closes the dialog, so a dialog still visible means nothing was picked.
  WhenModal<TfBrowseb>([caption, filtro](TfBrowseb* b) {
    // Made active and waited for, so the key click reaches its grid.
    QApplication::setActiveWindow(b);
    EXPECT_TRUE(QTest::qWaitForWindowActive(b));
    *caption = b->windowTitle();
    *filtro = b->Browse4Filtro;
    QTest::keyClick(b->DBGrid1, Qt::Key_Return);
    if (b->isVisible()) {
      ADD_FAILURE() << "nothing was chosen";
      b->reject();
    }
  });
}

// With insurer 5 on the visit, the editor starts with the insurer as payer. F2 searches insurer
// 5's schedule 0 and prices S1 at 40,00 with SANITAS's name, and the payer's button carries the
// icon. Choosing the patient reprices from insurer 1's schedule to 50,00. The search by internal
// name then filters on insurer 1, and the saved line keeps P as payer, baremo 1 and price 50.
TEST(VentanaServicios, F1AndF2SearchTheScheduleOfWhoPaysAndSwitchingToThePatientReprices) {
  Consulta c;
  c.app.Exec("insert into seguros (id,nombre,formap) values (5,'SANITAS',1)");
  c.app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio,nombre) values (2,5,0,'S1',40,'CONSULTA SANITAS')");
  c.app.Exec("update visitas set seguro=5 where id=100");
  MessageRecorder rec;
  TfrServicios tab(c.Abierta(100));
  tab.show();
  tab.CargaPestanaServicios();
  QString caption, filtro, caption2, filtro2;
  WhenModal<TfIntroser>([&](TfIntroser* ed) {
    EXPECT_TRUE(ed->RbSeguro->isChecked());
    // Set up before F2, so the handler is waiting for the search that F2 opens.
    EligeEnBusqueda(&caption, &filtro);
    QTest::keyClick(ed->DbEdCodser, Qt::Key_F2);
    EXPECT_EQ(ed->DbEdCodser->text(), "S1");
    EXPECT_EQ(ed->EdPvp->text(), "40,00");
    EXPECT_EQ(ed->LbNomSerCom->text(), "CONSULTA SANITAS");
    EXPECT_FALSE(ed->RbSeguro->icon().isNull());
    EXPECT_TRUE(ed->RbPaciente->icon().isNull());
    ed->RbPaciente->click();  // the patient's schedule prices it now
    EXPECT_TRUE(ed->RbSeguro->icon().isNull());
    EXPECT_FALSE(ed->RbPaciente->icon().isNull());
    EXPECT_EQ(ed->EdPvp->text(), "50,00");
    EXPECT_EQ(ed->CbFormaPago->GetKeyInt(), 1);
    EXPECT_TRUE(ed->CbTarifas->isEnabled());
    EligeEnBusqueda(&caption2, &filtro2);
    // The menu action opens the second search, answered by the handler set just before it.
    ed->miPornombreinterno->trigger();
    ed->BbGuardar->click();
    CierraSiSigue(ed);
  });
  tab.SbNuevo->click();
  EXPECT_EQ(caption, "Búsqueda de servicios por nombre del seguro");
  EXPECT_EQ(filtro, "cia=5 and tarifa=0");
  EXPECT_EQ(caption2, "Búsqueda de servicios por nombre interno");
  EXPECT_EQ(filtro2, "cia=1 and tarifa=0");
  EXPECT_EQ(c.app.Count("select count(*) from fralin where codser='S1' and facturara='P' and baremo=1 and pvp=50 and formap=1"), 1);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();
}

TEST(VentanaServicios, TheGridsMarkEarlierVisitsPayersSchedulesAndTheKindOfInvoice) {
  Consulta c;
  c.app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
  c.app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
  c.app.Exec("update visitas set seguro=5, tarifa=0 where id=100");
  c.app.AddOwner(10, 99);
  c.app.Exec("update visitas set fecha='2025-02-01' where id=99");
  const char* lineas[] = {
      "(1,0,99,'S1',1,50,7,1,'P',1,0,'2025-02-01')",   // an earlier visit
      "(2,0,100,'S1',1,40,7,1,'S',5,0,'2025-03-01')",  // the visit's insurer and schedule
      "(3,0,100,'S1',1,40,7,1,'S',5,3,'2025-03-01')",  // another schedule of the insurer
      "(4,0,100,'S1',1,40,7,1,'S',6,0,'2025-03-01')",  // another insurer
      "(5,0,100,'S1',1,50,7,1,'P',1,0,'2025-03-01')",  // the patient pays
      "(6,21,100,'S1',1,50,7,1,'S',5,0,'2025-03-01')", "(7,22,100,'S1',1,50,7,1,'S',5,0,'2025-03-01')"};
  for (const char* l : lineas)
    c.app.Exec(QStringLiteral("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,baremo,"
                              "tarifa,fecha) values %1").arg(QString::fromLatin1(l)));
  const char* facturas[] = {"(20,1,1,100,'A',1,'2025-03-01','S')", "(21,1,5,-1,'A',2,'2025-03-31','N')",
                            "(22,1,5,101,'A',3,'2025-04-01','N')"};
  for (const char* f : facturas)
    c.app.Exec(QStringLiteral("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect) values %1")
                   .arg(QString::fromLatin1(f)));
  c.app.Exec("insert into datosfactura (idfra,nombre) values (20,'OTRO')");
  MessageRecorder rec;
  TfrServicios tab(c.Abierta(100));
  tab.resize(1200, 600);
  tab.show();
  tab.CargaPestanaServicios();
  // Invoice 20 is listed by its visit, and 21 and 22 through the lines of visit 100 they hold.
  ASSERT_EQ(tab.IbqFracab.RecordCount(), 3);
  // Grid rows need not follow ids, so a row is found by its ID column; absent gives −1.
  const auto fila = [](db::DataSet& ds, int id) {
    for (int r = 0; r < ds.RecordCount(); ++r)
      if (ds.RowValue(r, ds.FieldIndex("ID")).toInt() == id) return r;
    return -1;
  };
  const QColor rojo(255, 76, 84), lima(0, 255, 0);
  // A corrective invoice paints series and number in this red; invoice 21 (rect N) gets no
  // background.
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 20), "SERIE").fondo, rojo);  // corrected
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 20), "FACTURA").fondo, rojo);
  EXPECT_FALSE(tab.EstiloFactura(fila(tab.IbqFracab, 21), "SERIE").fondo.isValid());
  // Lime marks invoice 20, which has a datosfactura row; without one the cell is white.
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 20), "SWDATOSFRA").fondo, lima);
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 21), "SWDATOSFRA").fondo, QColor(Qt::white));
  // An invoice of this visit has no icon, idvisita −1 gives the monthly icon, and another visit's
  // id gives the other-visit icon.
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 20), "MENSUAL").icono, "");
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 21), "MENSUAL").icono, ":/billing/icons/mensual.svg");
  EXPECT_EQ(tab.EstiloFactura(fila(tab.IbqFracab, 22), "MENSUAL").icono, ":/billing/icons/otravisita.svg");
  EXPECT_FALSE(QIcon(":/billing/icons/mensual.svg").pixmap(16, 16).isNull());
  EXPECT_EQ(TfrServicios::HintFactura("SWDATOSFRA"), "En color verde indica unos datos\nde facturación particulares.");
  EXPECT_EQ(TfrServicios::HintFactura("MENSUAL"),
            "Un icono indica una factura mensual o una factura\npor tratamiento emitida en una visita posterior.");
  EXPECT_EQ(TfrServicios::HintFactura("SERIE"), "");

  ASSERT_EQ(tab.IbdFralin.RecordCount(), 4);
  // Payer P shows as PAX with the patient icon, and S shows as Seguro.
  EXPECT_EQ(*tab.EstiloServicio(fila(tab.IbdFralin, 5), "FACTURARA").texto, "PAX");
  EXPECT_EQ(tab.EstiloServicio(fila(tab.IbdFralin, 5), "FACTURARA").icono, ":/billing/icons/paciente.svg");
  EXPECT_EQ(*tab.EstiloServicio(fila(tab.IbdFralin, 2), "FACTURARA").texto, "Seguro");
  EXPECT_FALSE(tab.EstiloServicio(fila(tab.IbdFralin, 2), "CALCTARIFA").fondo.isValid());
  EXPECT_EQ(tab.EstiloServicio(fila(tab.IbdFralin, 3), "CALCTARIFA").fondo, QColor(255, 161, 45));
  EXPECT_EQ(tab.EstiloServicio(fila(tab.IbdFralin, 4), "CALCTARIFA").fondo, QColor(Qt::red));
  EXPECT_FALSE(tab.EstiloServicio(fila(tab.IbdFralin, 5), "CALCTARIFA").fondo.isValid());  // the patient's schedule
  EXPECT_FALSE(tab.EstiloServicio(fila(tab.IbdFralin, 2), "IDVISITA").negrita);

  tab.CbServiciosOtrasVisitas->setChecked(true);  // the earlier visit's line joins, its visit white on black
  EXPECT_EQ(tab.CbServiciosOtrasVisitas->palette().color(QPalette::WindowText), QColor(0, 128, 0));
  EXPECT_TRUE(tab.CbServiciosOtrasVisitas->font().underline());
  ASSERT_EQ(tab.IbdFralin.RecordCount(), 5);
  const TfrServicios::Celda otra = tab.EstiloServicio(fila(tab.IbdFralin, 1), "IDVISITA");
  EXPECT_EQ(otra.fondo, QColor(Qt::black));
  EXPECT_EQ(otra.tinta, QColor(Qt::white));
  EXPECT_TRUE(otra.negrita);
  Grab(&tab, "servicios-colores.png");
  tab.CbServiciosOtrasVisitas->setChecked(false);
  EXPECT_FALSE(tab.CbServiciosOtrasVisitas->font().underline());
  EXPECT_EQ(tab.IbdFralin.RecordCount(), 4);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();
}

// With co-payment on, the insurer at copago S and 70%, and the visit's co-payer at 0, invoicing is
// refused with a message and nothing is written. Once the co-payer is set, the dialog offers the
// insurer and the patient. Invoicing the insurer writes 70% of the 40 line, which is 28.00, and
// the line stays pending for the patient's share.
TEST(VentanaServicios, InCoPaymentModeTheCoPayerMustBeChosenAndTheInsurerIsInvoicedItsShare) {
  Consulta c;
  klConfig->Consulta.swCopago = true;
  c.app.Exec("insert into seguros (id,nombre,copago,porcentaje) values (5,'SANITAS','S',70)");
  c.app.Exec("update visitas set seguro=5, tarifa=0, copagocia=0 where id=100");
  c.app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,baremo,tarifa,fecha,formap) "
             "values (1,0,100,'S1',1,40,7,1,'S',5,0,'2025-03-01',1)");
  c.app.Exec("alter sequence idfralin restart with 1");
  MessageRecorder rec;
  TfrServicios tab(c.Abierta(100));
  tab.show();
  tab.CargaPestanaServicios();
  tab.SbFacturar->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Seleccione el Copago"}));
  EXPECT_EQ(c.app.Count("select count(*) from fracab"), 0);

  c.app.Exec("update visitas set copagocia=1 where id=100");  // the patient pays the rest
  // Cleared so that loading the tab again reads visit 100 with its new co-payer.
  tab.idVisitaLoadedSer = 0;
  tab.CargaPestanaServicios();
  QStringList destinatarios;
  WhenModal<TfFacturar>([&](TfFacturar* f) {
    for (int i = 0; i < f->CbDestinatario->count(); ++i) destinatarios << f->CbDestinatario->itemText(i);
    f->CbDestinatario->setCurrentIndex(0);
    f->BbFacturar->click();
    CierraSiSigue(f);
  });
  tab.SbFacturar->click();
  EXPECT_EQ(destinatarios, QStringList({"SANITAS", "PACIENTE"}));
  EXPECT_EQ(TestApp::Text("select idseguro||' '||importe from fracab"), "5 28.00");
  EXPECT_EQ(tab.IbdFralin.RecordCount(), 1);  // the line stays for the patient's share
  // The only message is the earlier refusal.
  EXPECT_EQ(rec.Texts().size(), 1) << rec.Texts().join('|').toStdString();
}

// With visit id 0, Nuevo refuses and shows only this message.
TEST(VentanaServicios, WithoutAStoredVisitNothingIsEntered) {
  Consulta c;
  MessageRecorder rec;
  TfrServicios tab(c.Abierta(0));
  tab.CargaPestanaServicios();
  tab.Nuevo();
  EXPECT_EQ(rec.Texts(), QStringList({"Antes de introducir servicios debe introducir una visita.\n"
                                      "Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior izquierda."}));
}

// A monthly invoice holding a line of the visit prints only for a user who may open monthly invoices.
TEST(VentanaServicios, AMonthlyInvoicePrintsOnlyForAUserAllowedMonthlyInvoices) {
  // Invoice 500 is monthly (idvisita −1) and holds one line of visit 100, which is how it shows in
  // this visit's invoice grid.
  Consulta c;
  c.app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
  c.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,bimp1,rect) "
             "values (500,1,5,-1,'A',40,'2025-03-31',50,50,'N')");
  c.app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo,tarifa) "
             "values (gen_id(idfralin,1),500,100,'S1',1,50,7,1,'S','2025-03-01',1,5,0)");
  // Here a menusu row for miFacturacionmensual withholds that option from the current user. With
  // the row present printing is refused; once it is deleted the print dialog opens.
  c.app.Exec("insert into menusu (idusu,opcion) values (?,'miFacturacionmensual')", {klConfig->Usuario.Id});
  MessageRecorder rec;
  TfrServicios tab(c.Abierta(100));
  tab.CargaPestanaServicios();
  ASSERT_EQ(tab.IbqFracab.RecordCount(), 1);
  tab.SbFraImprimir->click();
  EXPECT_EQ(rec.Texts(), QStringList({"Esta factura es una factura mensual y su usuario no tiene acceso a las facturas mensuales. "
                                      "Si cree que esto es incorrecto consulte con el Administrador."}));
  c.app.Exec("delete from menusu");
  bool abierta = false;
  WhenModal<TfImprimefra>([&abierta](TfImprimefra* w) {
    abierta = true;
    // The dialog labels the patient slot as a monthly invoice and names the insurer.
    EXPECT_EQ(w->LbPaciente->text(), "Factura mensual");
    EXPECT_EQ(w->LbSeguro->text(), "SANITAS");
    EXPECT_TRUE(w->LbEspecialidad->isVisibleTo(w));
    w->BbSalir->click();
  });
  tab.SbFraImprimir->click();
  EXPECT_TRUE(abierta);
  // Still only the refusal message.
  EXPECT_EQ(rec.Texts().size(), 1);
}

}  // namespace
