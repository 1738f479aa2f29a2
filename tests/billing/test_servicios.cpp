/*
 * Tests price schedules and the service catalogue through TdmServicios, on a small database that
 * Catalogo builds for each test. The static calls read and write one schedule, list one service
 * across every schedule, and create, rename, delete, copy or raise whole schedules. An instance
 * edits the catalogue itself. Each check reads the stored rows back with SQL, mostly through
 * Catalogo::Precios. The last test holds rows from a second connection and checks that each write
 * gives up at once and changes nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "billing/tdmservicios.h"
#include "core/tdm.h"
#include "testenv.h"

namespace {

// Sets up insurers 5 and 6, schedule 1 ("PLUS") of insurer 5 beside the default schedule 0, and
// services C1, EC and RX. It adds four prices: C1 and EC in 5/0, C1 and RX in 5/1. Insurer 6 has
// no price at all.
struct Catalogo {
  TestApp app;
  Catalogo() {
    app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
    app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
    app.Exec("insert into tarifas (id,cia,nombre) values (1,5,'PLUS')");
    // Each sequence is restarted at the highest explicit id so generated ids follow the seeded
    // ones; after the restart with 3, the service saved in the Servicios test gets id 4.
    app.Exec("alter sequence idtarifas restart with 1");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'C1','CONSULTA',1)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'EC','ECOGRAFIA',2)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (3,'RX','RADIOGRAFIA',0)");
    app.Exec("alter sequence idservicios restart with 3");
    Precio(1, 5, 0, "C1", "30.00", "CONS. SANITAS", "S-1");
    Precio(2, 5, 0, "EC", "12.34");
    Precio(3, 5, 1, "C1", "40.00");
    Precio(4, 5, 1, "RX", "20.00");
    app.Exec("alter sequence idserviciocia restart with 4");
  }
  // A null name or external code is stored as SQL null, so only the first price carries a
  // commercial name and an external code.
  void Precio(int id, int cia, int tarifa, const char* cod, const char* precio, const char* nombre = nullptr,
              const char* ext = nullptr) {
    app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio,nombre,codigoext) values (?,?,?,?,?,?,?)",
             {id, cia, tarifa, QString(cod), QString(precio), nombre ? QVariant(QString(nombre)) : QVariant(),
              ext ? QVariant(QString(ext)) : QVariant()});
  }
  // "code=price" of a schedule's rows, by code.
  static QString Precios(int cia, int tarifa) {
    // Rows are ordered by code and joined by spaces, e.g. "C1=30.00 EC=12.34". Prices come back
    // with a dot and two decimals, unlike Money::Texto's comma. A schedule with no rows reads as
    // "".
    return TestApp::Text(
        "select list(codigo||'='||precio, ' ') from (select codigo,precio from serviciocia where cia=? and tarifa=? order by codigo)",
        {cia, tarifa});
  }
};

// Baremo with false lists every service sorted by name; a service with no price in the schedule
// has id 0. With true, only priced rows are listed. GuardaFila inserts an id-0 row and gives it
// its new id, and updates a priced row. It deletes the row, resetting id to 0, once price,
// commercial name and code are all empty; a name of blanks counts as empty.
TEST(Baremos, TheStoreRuleKeepsAnyValueAndDeletesOnlyAnEmptyRow) {
  Catalogo c;
  auto filas = TdmServicios::Baremo(5, 0, false);
  ASSERT_EQ(filas.size(), 3u);  // every service, by name
  EXPECT_EQ(filas[0].codser, "C1");
  EXPECT_EQ(filas[0].nomcom, "CONS. SANITAS");
  EXPECT_EQ(filas[2].id, 0);  // RADIOGRAFIA is not listed
  EXPECT_EQ(TdmServicios::Baremo(5, 0, true).size(), 2u);

  TdmServicios::Fila rx = filas[2];
  // Money::Parse takes a comma decimal; the new row is stored as 0.30.
  rx.pvp = *Money::Parse("0,30");
  TdmServicios::GuardaFila(rx);
  EXPECT_NE(rx.id, 0);
  EXPECT_EQ(Catalogo::Precios(5, 0), "C1=30.00 EC=12.34 RX=0.30");
  TdmServicios::Fila c1 = filas[0];
  // A zero price alone keeps the row, since its commercial name and code are still set.
  c1.pvp = Money();
  TdmServicios::GuardaFila(c1);  // the name and code still hold
  EXPECT_EQ(Catalogo::Precios(5, 0), "C1=0.00 EC=12.34 RX=0.30");
  c1.nomcom = " ";
  c1.codigo.clear();
  TdmServicios::GuardaFila(c1);
  EXPECT_EQ(c1.id, 0);
  EXPECT_EQ(Catalogo::Precios(5, 0), "EC=12.34 RX=0.30");
  // Re-read after the C1 delete: the list still holds all three services by name, so index 1 is
  // still ECOGRAFIA.
  TdmServicios::Fila ec = TdmServicios::Baremo(5, 0, false)[1];
  ec.porcentaje = 80;
  TdmServicios::GuardaFila(ec);
  EXPECT_EQ(TestApp::Text("select porcentaje from serviciocia where codigo='EC' and cia=5"), "80");
  // The look-up has no fallback between schedules.
  EXPECT_EQ(TdmServicios::Precio(5, 1, "C1")->Texto(), "40,00");
  // EC is priced only in 5/0 and insurer 6 has no rows, so both look-ups give no value; a found
  // price formats with a comma.
  EXPECT_FALSE(TdmServicios::Precio(5, 1, "EC").has_value());
  EXPECT_FALSE(TdmServicios::Precio(6, 0, "C1").has_value());
}

// One service in every schedule: "caption=price" rows, and the store rule writes to the row's own schedule.
TEST(Baremos, OneServiceInEverySchedule) {
  Catalogo c;
  // Makes schedule 1 a co-payment schedule at 80%, which the second listing shows in its caption.
  c.app.Exec("update tarifas set copago='S',porcentaje=80 where id=1");
  // Turns each row into caption=price, with an empty price where nothing is stored (id 0).
  const auto texto = [](const std::vector<TdmServicios::Fila>& filas) {
    QStringList out;
    for (const auto& f : filas) out << f.nomgen + "=" + (f.id ? f.pvp.Texto() : QString());
    return out.join(' ');
  };
  // Insurer 1 comes from the seeded test data, so its name is read rather than written here.
  const QString seguro1 = TestApp::Text("select nombre from seguros where id=1");
  // With the first flag, every insurer and schedule is listed, sorted by caption, priced or not.
  // With it off, only priced ones appear, and the second flag adds the co-payment percentage to a
  // caption. A schedule other than 0 is captioned "insurer - schedule".
  auto todos = TdmServicios::PreciosServicio("C1", true, false);
  EXPECT_EQ(texto(todos), "ADESLAS= " + seguro1 + "= SANITAS=30,00 SANITAS - PLUS=40,00");
  EXPECT_EQ(todos[2].nomcom, "CONS. SANITAS");
  EXPECT_EQ(todos[2].codigo, "S-1");
  EXPECT_EQ(texto(TdmServicios::PreciosServicio("C1", false, true)), "SANITAS=30,00 SANITAS - PLUS (80%)=40,00");
  EXPECT_EQ(texto(TdmServicios::PreciosServicio("EC", false, false)), "SANITAS=12,34");

  // ADESLAS's row has id 0, so saving it inserts into insurer 6, schedule 0, and leaves SANITAS's
  // prices untouched.
  TdmServicios::Fila adeslas = todos[0];
  adeslas.pvp = *Money::Parse("15");
  TdmServicios::GuardaFila(adeslas);
  EXPECT_EQ(Catalogo::Precios(6, 0), "C1=15.00");
  EXPECT_EQ(Catalogo::Precios(5, 0), "C1=30.00 EC=12.34");
}

// CreaTarifa refuses the reserved default name in any letter case, and refuses a blank name. It
// stores the name uppercased and the co-payment flag as S or N with its percentage; EditaTarifa
// does the same on an existing id. A schedule is deleted only when no visit, patient or unbilled
// line (idfra 0) still names it.
TEST(Baremos, ScheduleNamesAndDeletesThatWouldLeaveReferencesBehind) {
  Catalogo c;
  QString error;
  int id = 0;
  EXPECT_FALSE(TdmServicios::CreaTarifa(5, "predeterminado", false, 0, &id, &error));
  EXPECT_EQ(error, "El baremo PREDETERMINADO está reservado. Seleccione otro.");
  EXPECT_FALSE(TdmServicios::CreaTarifa(5, "  ", false, 0, &id, &error));
  EXPECT_EQ(error, "Introduzca el nombre del baremo.");
  ASSERT_TRUE(TdmServicios::CreaTarifa(5, "mutua", true, 70, &id, &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select nombre||copago||porcentaje from tarifas where id=?", {id}), "MUTUAS70");
  ASSERT_TRUE(TdmServicios::EditaTarifa(id, "mutua 2", false, 0, &error));
  EXPECT_EQ(TestApp::Text("select nombre||copago from tarifas where id=?", {id}), "MUTUA 2N");

  // Schedule 0 is the default and is refused outright.
  EXPECT_EQ(TdmServicios::CompruebaBorrarTarifa(0), "El baremo PREDETERMINADO no se puede eliminar.");
  c.app.AddOwner(10, 100);
  c.app.Exec("update visitas set seguro=5, tarifa=1");
  c.app.Exec("update pacientes set seguro=5, tarifa=1");
  // This first line is unbilled (idfra 0) and is counted; the second belongs to invoice 7 and is
  // not.
  c.app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,tarifa) values (1,0,100,'C1',1,40,1,1,1)");
  c.app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,tarifa) values (2,7,100,'C1',1,40,1,1,1)");
  EXPECT_EQ(TdmServicios::CompruebaBorrarTarifa(1),
            "Hay 1 visitas que utilizan este baremo\nHay 1 pacientes que utilizan este baremo\n"
            "Hay 1 servicios sin facturar que utilizan este baremo\nPor lo tanto no se puede eliminar.");
  // BorraTarifa runs the same checks and, when refused, leaves the schedule's prices in place.
  EXPECT_FALSE(TdmServicios::BorraTarifa(5, 1, &error));
  EXPECT_EQ(Catalogo::Precios(5, 1), "C1=40.00 RX=20.00");
  c.app.Exec("update visitas set tarifa=0");
  c.app.Exec("update pacientes set tarifa=0");
  c.app.Exec("delete from fralin where idfra=0");
  ASSERT_TRUE(TdmServicios::BorraTarifa(5, 1, &error)) << error.toStdString();  // an issued line does not hold it
  // A successful delete removes the schedule's prices as well as its tarifas row.
  EXPECT_EQ(Catalogo::Precios(5, 1), "");
  EXPECT_EQ(c.app.Count("select count(*) from tarifas where id=1"), 0);
}

// Copiar writes the prices of schedule 5/0 into each target. When keeping, a target's non-zero
// price stays, a missing code is added with its name and external code, and a zero price counts as
// missing. When replacing with eliminarSobrantes, every origin price overwrites the target's and
// codes the origin lacks are deleted.
TEST(Baremos, CopyKeepsOrReplacesAndRemovesWhatTheOriginLacks) {
  Catalogo c;
  c.Precio(10, 6, 0, "EC", "0");
  c.Precio(11, 6, 0, "RX", "5.00");
  c.app.Exec("update serviciocia set precio=99 where id=3");  // schedule PLUS of SANITAS: C1 99
  QString error;
  TdmServicios::Copia keep;
  keep.reemplazar = false;
  ASSERT_TRUE(TdmServicios::Copiar({5, 0}, {{5, 1}, {6, 0}}, keep, &error)) << error.toStdString();
  EXPECT_EQ(Catalogo::Precios(5, 1), "C1=99.00 EC=12.34 RX=20.00");  // kept 99; EC added
  EXPECT_EQ(Catalogo::Precios(6, 0), "C1=30.00 EC=12.34 RX=5.00");   // the zero price filled
  EXPECT_EQ(TestApp::Text("select nombre||'/'||codigoext from serviciocia where cia=6 and codigo='C1'"), "CONS. SANITAS/S-1");
  TdmServicios::Copia replace;
  replace.reemplazar = true;
  replace.eliminarSobrantes = true;
  replace.nombre = false;
  ASSERT_TRUE(TdmServicios::Copiar({5, 0}, {{5, 1}, {6, 0}}, replace, &error));
  // RX, absent from 5/0, is removed from both targets.
  EXPECT_EQ(Catalogo::Precios(5, 1), "C1=30.00 EC=12.34");
  EXPECT_EQ(Catalogo::Precios(6, 0), "C1=30.00 EC=12.34");
}

// Aumentar raises each price by the given percentage, rounded to cents, and raises a schedule
// listed twice only once. EC's 12.34 × 1.10 = 13.574 is stored as 13.57, and C1 reaches 33.00, not
// 36.30. A negative percentage lowers prices: −50 halves 44.00 to 22.00.
TEST(Baremos, AnIncreaseRaisesEachChosenScheduleOnce) {
  Catalogo c;
  QString error;
  ASSERT_TRUE(TdmServicios::Aumentar({{5, 0}, {5, 0}, {5, 1}}, *Money::Parse("10"), &error)) << error.toStdString();
  EXPECT_EQ(Catalogo::Precios(5, 0), "C1=33.00 EC=13.57");
  EXPECT_EQ(Catalogo::Precios(5, 1), "C1=44.00 RX=22.00");
  ASSERT_TRUE(TdmServicios::Aumentar({{5, 1}}, *Money::Parse("-50"), &error));
  EXPECT_EQ(Catalogo::Precios(5, 1), "C1=22.00 RX=11.00");
}

// Guardar checks, in this order, that there is a code, that no other service has it, and that
// there is a name. The code is compared after uppercasing, and the clash message names the other
// service and sets focus to CODIGO. It stores code and name uppercased, with the integer passed as
// iva. Uso counts invoiced lines and unbilled ones (idfra 0). Eliminar refuses an invoiced service
// and keeps its prices; otherwise it deletes the unbilled lines, the prices and the service.
TEST(Servicios, ACodeIsUniqueAndAnInvoicedServiceIsNotDeleted) {
  Catalogo c;
  TdmServicios dm;
  dm.Cargar();
  // Cargar loads the three catalogue services.
  EXPECT_EQ(dm.Ibds.RecordCount(), 3);
  dm.Nuevo();
  QString error, foco;
  EXPECT_FALSE(dm.Guardar(1, &error, &foco));
  EXPECT_EQ(error, "Debe introducir un código de servicio.");
  dm.Ibds.FieldByName("CODIGO").SetString("ec");
  EXPECT_FALSE(dm.Guardar(1, &error, &foco));
  EXPECT_EQ(error, "Este codigo ya existe en el servicio\n\nECOGRAFIA");
  EXPECT_EQ(foco, "CODIGO");
  dm.Ibds.FieldByName("CODIGO").SetString("an");
  EXPECT_FALSE(dm.Guardar(1, &error, &foco));
  EXPECT_EQ(error, "Debe introducir un nombre.");
  dm.Ibds.FieldByName("NOMBRE").SetString("analitica");
  ASSERT_TRUE(dm.Guardar(2, &error, &foco)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select codigo||nombre||iva from servicios where id=4"), "ANANALITICA2");

  c.app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa) values (1,3,1,'C1',1,30,1,1)");
  c.app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa) values (2,0,1,'EC',1,30,1,1)");
  EXPECT_EQ(TdmServicios::Uso("C1").facturas, 1);
  EXPECT_FALSE(dm.Eliminar("C1", &error));
  EXPECT_EQ(error, "Este servicio aparece en 1 facturas\n\ny por lo tanto no se puede borrar");
  EXPECT_EQ(c.app.Count("select count(*) from serviciocia where codigo='C1'"), 2);
  EXPECT_EQ(TdmServicios::Uso("EC").pendientes, 1);
  ASSERT_TRUE(dm.Eliminar("EC", &error)) << error.toStdString();
  EXPECT_EQ(c.app.Count("select count(*) from fralin where codser='EC'"), 0);
  EXPECT_EQ(c.app.Count("select count(*) from serviciocia where codigo='EC'"), 0);
  EXPECT_EQ(c.app.Count("select count(*) from servicios where codigo='EC'"), 0);
}

}  // namespace

namespace {

// The writes never wait for another workstation: a row it holds ends in the standard message and
// nothing is written.
TEST(Baremos, ARowHeldByAnotherWorkstationGivesTheStandardMessage) {
  // Each case pairs a write with a statement that another workstation leaves uncommitted on a row
  // that write needs. Serviciocia row 2 is EC in 5/0, row 3 is C1 in 5/1 (the copy's target) and
  // row 4 is RX in 5/1. Both SANITAS schedules, the schedule names and the service count must
  // match the snapshot after the refusal.
  Catalogo c;
  const QString estandar = "El registro ha sido modificado o borrado por otro usuario.";
  const struct {
    const char* nombre;
    const char* retenida;
    std::function<bool(QString*)> escribe;
  } casos[] = {
      {"delete schedule", "update tarifas set nombre=nombre where id=1", [](QString* e) { return TdmServicios::BorraTarifa(5, 1, e); }},
      {"rename schedule", "update tarifas set nombre=nombre where id=1",
       [](QString* e) { return TdmServicios::RenombraTarifa(1, "OTRO", e); }},
      {"increase", "update serviciocia set precio=precio where id=2",
       [](QString* e) { return TdmServicios::Aumentar({{5, 0}}, *Money::Parse("10"), e); }},
      {"copy", "update serviciocia set precio=precio where id=3",
       [](QString* e) {
         TdmServicios::Copia k;
         k.reemplazar = true;
         return TdmServicios::Copiar({5, 0}, {{5, 1}}, k, e);
       }},
      {"delete service", "update serviciocia set precio=precio where id=4",
       [](QString* e) { return TdmServicios().Eliminar("RX", e); }},
  };
  for (const auto& k : casos) {
    const QString antes = Catalogo::Precios(5, 0) + "|" + Catalogo::Precios(5, 1) + "|" +
                          TestApp::Text("select list(nombre) from tarifas") + "|" + TestApp::Text("select count(*) from servicios");
    OtroPuesto otro;
    // Retiene keeps the row held until Suelta, so the write meets it while it is held.
    otro.Retiene(k.retenida);
    QString error;
    EXPECT_FALSE(k.escribe(&error)) << k.nombre;
    EXPECT_EQ(error, estandar) << k.nombre;
    // Released before the comparison, so the next case starts with no row held.
    otro.Suelta();
    EXPECT_EQ(Catalogo::Precios(5, 0) + "|" + Catalogo::Precios(5, 1) + "|" + TestApp::Text("select list(nombre) from tarifas") +
                  "|" + TestApp::Text("select count(*) from servicios"),
              antes)
        << k.nombre;
  }
}

}  // namespace
