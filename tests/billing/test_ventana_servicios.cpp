#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTableView>
#include <QToolButton>

#include "billing/tdmempresas.h"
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
  static VisitaAbierta Abierta(int id) { return {nullptr, [id] { return id; }, [] { return 10; }, [] { return 7; }}; }
};

void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

TEST(VentanaServicios, ALineIsEnteredWithItsPriceAndInvoicedToThePatient) {
  Consulta c;
  MessageRecorder rec;
  TfrServicios tab(Consulta::Abierta(100));
  tab.resize(1100, 600);
  tab.show();
  tab.CargaPestanaServicios();
  EXPECT_FALSE(tab.SbFacturar->isEnabled());
  EXPECT_FALSE(tab.SbFraImprimir->isEnabled());
  WhenModal<TfIntroser>([](TfIntroser* ed) {
    EXPECT_TRUE(ed->RbPaciente->isChecked());
    EXPECT_FALSE(ed->RbSeguro->isEnabled());  // a private patient
    ed->DbEdCodser->setText("X9");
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
  });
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
    f->BbFacturar->click();
  });
  tab.SbFacturar->click();
  EXPECT_EQ(c.app.Count("select count(*) from fracab where serie='A' and factura=1 and importe=121 and idseguro=1"), 1);
  EXPECT_EQ(tab.IbqFracab.RecordCount(), 1);
  EXPECT_EQ(tab.IbdFralin.RecordCount(), 0);
  Grab(&tab, "servicios.png");
}

// Picks the first row the search offers, after noting its caption and filter.
void EligeEnBusqueda(QString* caption, QString* filtro) {
  WhenModal<TfBrowseb>([caption, filtro](TfBrowseb* b) {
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

TEST(VentanaServicios, F1AndF2SearchTheScheduleOfWhoPaysAndSwitchingToThePatientReprices) {
  Consulta c;
  c.app.Exec("insert into seguros (id,nombre,formap) values (5,'SANITAS',1)");
  c.app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio,nombre) values (2,5,0,'S1',40,'CONSULTA SANITAS')");
  c.app.Exec("update visitas set seguro=5 where id=100");
  MessageRecorder rec;
  TfrServicios tab(Consulta::Abierta(100));
  tab.show();
  tab.CargaPestanaServicios();
  QString caption, filtro, caption2, filtro2;
  WhenModal<TfIntroser>([&](TfIntroser* ed) {
    EXPECT_TRUE(ed->RbSeguro->isChecked());
    EligeEnBusqueda(&caption, &filtro);
    QTest::keyClick(ed->DbEdCodser, Qt::Key_F2);
    EXPECT_EQ(ed->DbEdCodser->text(), "S1");
    EXPECT_EQ(ed->EdPvp->text(), "40,00");
    EXPECT_EQ(ed->LbNomSerCom->text(), "CONSULTA SANITAS");
    ed->RbPaciente->click();  // the patient's schedule prices it now
    EXPECT_EQ(ed->EdPvp->text(), "50,00");
    EXPECT_EQ(ed->CbFormaPago->GetKeyInt(), 1);
    EXPECT_TRUE(ed->CbTarifas->isEnabled());
    EligeEnBusqueda(&caption2, &filtro2);
    ed->miPornombreinterno->trigger();
    ed->BbGuardar->click();
  });
  tab.SbNuevo->click();
  EXPECT_EQ(caption, "Búsqueda de servicios por nombre del seguro");
  EXPECT_EQ(filtro, "cia=5 and tarifa=0");
  EXPECT_EQ(caption2, "Búsqueda de servicios por nombre interno");
  EXPECT_EQ(filtro2, "cia=1 and tarifa=0");
  EXPECT_EQ(c.app.Count("select count(*) from fralin where codser='S1' and facturara='P' and baremo=1 and pvp=50 and formap=1"), 1);
  EXPECT_TRUE(rec.messages.empty()) << rec.Texts().join('|').toStdString();
}

TEST(VentanaServicios, WithoutAStoredVisitNothingIsEntered) {
  Consulta c;
  MessageRecorder rec;
  TfrServicios tab(Consulta::Abierta(0));
  tab.CargaPestanaServicios();
  tab.Nuevo();
  EXPECT_EQ(rec.Texts(), QStringList({"Antes de introducir servicios debe introducir una visita.\n"
                                      "Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior izquierda."}));
}

}  // namespace
