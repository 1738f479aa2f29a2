// A feature folder of the tests plugs a tab and a button into the real visit window through the
// visit-window registry; the window shows them by the user's PERMISOS and the page's own rule.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/visitregistry.h"
#include "testenv.h"
#include "tests/fixtures/pruebas/pruebasfeature.h"
#include "visit/tfrdiario.h"
#include "visit/tfrvisita.h"
#include "visit/tfvisitas.h"

namespace {

class PuertasVisita : public ::testing::Test {
 protected:
  PuertasVisita() : app_(5) {
    app_.Exec("insert into medicos (id,nombre,tipo,activo,permisos) values (5,'DRA. LUNA','M','S','SSSSSSSSSS')");
    app_.Exec("insert into pacientes (historia,nombre,app1,appnom,lopdno,seguro,lopd) "
              "values (50,'ANA','RUIZ','RUIZ, ANA','N',1,'S')");
    app_.Exec("insert into visitas (id,historia,fecha,medico,visto,seguro,tarifa) values (1,50,?,5,'N',1,0)",
              {QDateTime(QDate::currentDate(), QTime(10, 0))});
    klConfig->Usuario.MedicoSw = true;
    klConfig->Lopd.Avisar = false;
    RegisterPruebasFeature(VisitRegistry::Instance(), estado_);
  }
  ~PuertasVisita() override { UnregisterPruebasFeature(VisitRegistry::Instance()); }
  void Abre() {
    w_ = std::make_unique<TfVisitas>();
    w_->show();
    QApplication::processEvents();
    rec_.messages.clear();
  }
  QWidget* Pagina() { return w_->Pc1->widget(TfVisitas::pgAler); }

  TestApp app_;
  MessageRecorder rec_;
  PruebasFixture estado_;
  std::unique_ptr<TfVisitas> w_;
};

TEST_F(PuertasVisita, RegisteredTabTakesItsPositionAndSeesTheVisit) {
  Abre();
  ASSERT_EQ(Pagina()->objectName(), "TsPruebasFixture");
  EXPECT_EQ(w_->Pc1->tabText(TfVisitas::pgAler), "Pruebas");
  EXPECT_TRUE(w_->Pc1->isTabVisible(TfVisitas::pgAler));
  EXPECT_TRUE(w_->Pc1->isTabEnabled(TfVisitas::pgAler));
  EXPECT_TRUE(w_->Pc1->tabToolTip(TfVisitas::pgAler).isEmpty());
  // The services position is billing's tab.
  EXPECT_TRUE(w_->Pc1->isTabEnabled(TfVisitas::pgServicios));
  EXPECT_EQ(w_->Pc1->widget(TfVisitas::pgServicios)->objectName(), "TsServicios");
  EXPECT_TRUE(w_->Pc1->tabToolTip(TfVisitas::pgServicios).isEmpty());

  w_->Pc1->setCurrentIndex(TfVisitas::pgAler);
  EXPECT_EQ(estado_.entradas, 1);
  EXPECT_EQ(estado_.ultimaHistoria, 50);
  EXPECT_EQ(Pagina()->findChild<QLabel*>("LbHistoriaPruebas")->text(), "Pruebas de la historia 50");
  // A page that changed what the journal shows (an invoice issued) has it read again when entered.
  w_->Pc1->setCurrentIndex(TfVisitas::pgVisita);
  w_->Diario->Recargar = false;
  estado_.recargaDiario = true;
  w_->Pc1->setCurrentIndex(TfVisitas::pgAler);
  EXPECT_TRUE(w_->Diario->Recargar);
  // The bottom bar follows the row of the tests position: navigation on, saving and deleting off.
  EXPECT_FALSE(w_->BbGuardar->isEnabled());
  EXPECT_FALSE(w_->BbBorrar->isEnabled());
  EXPECT_TRUE(w_->BbAnterior->isEnabled());
  EXPECT_TRUE(rec_.messages.empty());
}

TEST_F(PuertasVisita, PermisosAndTheEnablingRuleDecide) {
  const struct {
    const char* permisos;
    bool habilitada;
    bool visible, enabled;
  } casos[] = {
      {"SSSSSSSSSS", true, true, true},
      {"SSSSSSSSSN", true, false, true},
      {"SSSSSSSSSS", false, true, false},
      {"SSNSSSSSS", true, false, true},  // nine characters: the tests right is the report right
      {"SSSSSSSSS", true, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(testing::Message() << c.permisos << " " << c.habilitada);
    app_.Exec("update medicos set permisos=? where id=5", {QString::fromLatin1(c.permisos)});
    estado_.habilitada = c.habilitada;
    Abre();
    EXPECT_EQ(w_->Pc1->isTabVisible(TfVisitas::pgAler), c.visible);
    EXPECT_EQ(w_->Pc1->isTabEnabled(TfVisitas::pgAler), c.enabled);
    w_->reject();
  }
}

TEST_F(PuertasVisita, RegisteredButtonRunsWithTheVisitShown) {
  Abre();
  w_->Pc1->setCurrentIndex(TfVisitas::pgVisita);
  ASSERT_TRUE(w_->Visita->BbVerSms->isEnabled());
  EXPECT_TRUE(w_->Visita->BbVerSms->toolTip().isEmpty());
  w_->Visita->BbVerSms->click();
  EXPECT_EQ(estado_.smsPulsados, 1);
  EXPECT_EQ(estado_.smsHistoria, 50);
}

TEST_F(PuertasVisita, WithoutTheFolderThePlaceholdersStay) {
  UnregisterPruebasFeature(VisitRegistry::Instance(), false);
  Abre();
  EXPECT_EQ(Pagina()->objectName(), "TSAler");
  EXPECT_FALSE(w_->Pc1->isTabEnabled(TfVisitas::pgAler));
  EXPECT_EQ(w_->Pc1->tabToolTip(TfVisitas::pgAler), kProximaVersion);
  EXPECT_FALSE(w_->Visita->BbVerSms->isEnabled());
  EXPECT_EQ(estado_.entradas, 0);
}

}  // namespace
