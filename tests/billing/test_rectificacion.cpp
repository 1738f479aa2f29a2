/*
 * Tests for correcting and deleting issued invoices and for editing an invoice's observations and
 * alternative addressee, each run against a test database seeded with one invoiced visit. The
 * Facturada fixture advances the series counter and issues that invoice through Tdmf::Emitir, so
 * every test starts from invoice A-7 of visit 100. TdmFacturas's Rectificar, EliminaUltima,
 * UltimaFactura and the addressee methods then act on it. Assertions read fracab, fralin,
 * datosfactura, the log and both series generators directly, so each test checks what the calls
 * return and also what was or was not written.
 */
#include <gtest/gtest.h>

#include "billing/tdmfacturas.h"
#include "core/db/cp1252.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "visitafixture.h"

namespace {

// Visit 100 with one service of 100,00 at 21 % VAT invoiced to the patient as A-7.
struct Facturada : Visita {
  Tdmf dm;
  TdmFacturas ops{dm};
  Tdmf::Emitida f;
  // Co-payment mode is a global setting, so it is set before issuing and reset by the destructor;
  // otherwise every later test would run with it.
  explicit Facturada(bool copago = false) {
    klConfig->Consulta.swCopago = copago;
    // Advances the series generator by 6, so the invoice issued below takes number 7, as the first
    // test asserts.
    TestApp::Text("select gen_id(FRA000001A,6) from rdb$database");
    Linea("S1", "100.00");
    Tdmf::Emision e = Normal("P");
    // The issuing mode follows the fixture's flag; in this mode issuing leaves a pending copy of
    // the line, as the co-payment tests show.
    if (copago) e.modo = Tdmf::Modo::ModoCopago;
    QString error;
    EXPECT_TRUE(dm.Emitir(e, &f, &error)) << error.toStdString();
  }
  ~Facturada() { klConfig->Consulta.swCopago = false; }
  // Increment 0 reads the corrective series generator without moving it, so tests can tell whether
  // a corrective number was taken.
  static qint64 ContadorR() { return TestApp::Text("select gen_id(FRA000001AR,0) from rdb$database").toLongLong(); }
  static QString Lineas() {
    // Each line as idfra:quantity:price in id order; idfra 0 marks a line that is still pending
    // invoicing.
    return TestApp::Text("select list(idfra||':'||cant||':'||pvp, ' ') from (select * from fralin order by id)");
  }
};

TEST(Rectificacion, TheCorrectiveInvoiceNegatesTheInvoiceAndGivesTheServicesBack) {
  Facturada v;
  ASSERT_EQ(v.f.factura, 7);
  v.app.Exec("insert into datosfactura (idfra,nombre,direccion,cp,poblacion,provincia,nif) values (?,'ACME','C/ MAYOR 1',"
             "'28001','MADRID','MADRID','B1')",
             {v.f.id});
  const QString obs = TdmFacturas::ObsRectificacion("A", 7, QDate(2025, 3, 1));
  EXPECT_EQ(obs, "Rectificación de la factura A-7 de fecha 01/03/2025");
  Tdmf::Emitida r;
  QString error;
  // The observations go in converted to the database's single-byte encoding, and they are read
  // back equal to the original text below.
  ASSERT_TRUE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), db::ToCp1252(obs), &r, &error)) << error.toStdString();
  // The correction goes to its own series AR and takes that series' first number, whatever number
  // the corrected invoice had.
  EXPECT_EQ(r.serie, "AR");
  EXPECT_EQ(r.factura, 1);
  // Every amount negates the original: base -100,00 plus VAT -21,00 at 21 gives importe -121,00.
  // The header is marked R, points back to A-7 through serier/facturar, and keeps the visit and
  // insurer.
  EXPECT_EQ(TestApp::Text("select serie||' '||factura||' '||fecha||' '||importe||' '||bimp1||' '||impiva1||' '||iva1||' '||"
                          "baseimp1||' '||rect||' '||serier||' '||facturar||' '||idvisita||' '||idseguro from fracab where id=?",
                          {r.id}),
            "AR 1 2025-03-10 -121.00 -100.00 -21.00 21 -100.00 R A 7 100 1");
  EXPECT_EQ(TestApp::Text("select obs from fracab where id=?", {r.id}), obs);
  // The corrected invoice is marked S and points forward to AR-1; this mark is what makes the
  // second correction below refuse.
  EXPECT_EQ(TestApp::Text("select rect||' '||serier||' '||facturar from fracab where id=?", {v.f.id}), "S AR 1");
  // The corrective line negates the quantity; a pending copy gives the service back.
  EXPECT_EQ(Facturada::Lineas(), QStringLiteral("%1:1:100.00 %2:-1:100.00 0:1:100.00").arg(v.f.id).arg(r.id));
  // The corrective line keeps the VAT class and rate of the line it negates.
  EXPECT_EQ(TestApp::Text("select ivacod||'/'||ivapor from fralin where idfra=?", {r.id}), "1/21");
  // The alternative addressee of the corrected invoice is copied to the corrective one.
  EXPECT_EQ(TestApp::Text("select nombre||' '||nif from datosfactura where idfra=?", {r.id}), "ACME B1");
  EXPECT_EQ(TestApp::LogCount("accion=13 and comentario=?", {"VISITA=100 FRA=AR-1"}), 1);

  // Neither invoice can be corrected again.
  EXPECT_FALSE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), {}, &r, &error));
  EXPECT_EQ(error, "Esta factura ya está rectificada.");
  // Correcting a corrective invoice is refused as well; the count and the counter show that
  // nothing was written and no further number was used.
  EXPECT_FALSE(v.ops.Rectificar(r.id, QDate(2025, 3, 10), {}, &r, &error));
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 2);
  EXPECT_EQ(Facturada::ContadorR(), 1);
}

TEST(Rectificacion, InCoPaymentModeNoPendingCopyIsMade) {
  Facturada v(true);
  // Co-payment issuing copied the line and left the service pending.
  EXPECT_EQ(Facturada::Lineas(), QStringLiteral("0:1:100.00 %1:1:100.00").arg(v.f.id));
  Tdmf::Emitida r;
  QString error;
  ASSERT_TRUE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), {}, &r, &error)) << error.toStdString();
  // No new pending copy is made because issuing already left one. The corrective importe equals
  // its base, so no VAT is added in this mode.
  EXPECT_EQ(Facturada::Lineas(), QStringLiteral("0:1:100.00 %1:1:100.00 %2:-1:100.00").arg(v.f.id).arg(r.id));
  EXPECT_EQ(TestApp::Text("select importe||' '||bimp1 from fracab where id=?", {r.id}), "-100.00 -100.00");
}

TEST(Rectificacion, ATakenCorrectiveNumberRefusesAndWritesNothing) {
  Facturada v;
  // Takes AR-1 beforehand, so the number the generator would hand out already exists.
  v.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) "
             "values (900,1,1,100,'AR',1,'2025-03-01','R',-5)");
  Tdmf::Emitida r;
  QString error;
  // The check comes before the generator moves: the counter stays 0, the original keeps rect N and
  // no line is added.
  EXPECT_FALSE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), {}, &r, &error));
  EXPECT_EQ(error, Tdmf::TextoContadores("CLINICA SUR"));
  EXPECT_EQ(Facturada::ContadorR(), 0);
  EXPECT_EQ(TestApp::Text("select rect from fracab where id=?", {v.f.id}), "N");
  EXPECT_EQ(v.app.Count("select count(*) from fralin"), 1);
}

TEST(Rectificacion, AFailedCorrectionWritesNothingAndKeepsItsNumberUsed) {
  Facturada v;
  // Holds an uncommitted update on the invoice header, so Rectificar's own update of it conflicts.
  OtroPuesto otro;  // another workstation holds the invoice
  otro.Retiene(QStringLiteral("update fracab set obs='x' where id=%1").arg(v.f.id));
  Tdmf::Emitida r;
  QString error;
  // The corrective number is drawn before the conflict shows. The writes are rolled back, but the
  // generator works outside the transaction and stays advanced.
  EXPECT_FALSE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), {}, &r, &error));
  EXPECT_TRUE(error.startsWith("Ha ocurrido un error al rectificar la factura.\n\nEl registro ha sido modificado"))
      << error.toStdString();
  otro.Suelta();
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1);
  EXPECT_EQ(v.app.Count("select count(*) from fralin"), 1);
  EXPECT_EQ(Facturada::ContadorR(), 1);  // a gap in the corrective series
  EXPECT_EQ(TestApp::LogCount("accion=13"), 0);
}

TEST(Rectificacion, ObservationsAndTheAlternativeAddressee) {
  Facturada v;
  QString error;
  ASSERT_TRUE(v.ops.GuardaObs(v.f.id, "Pagada en efectivo", &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select cast(obs as varchar(100)) from fracab where id=?", {v.f.id}), "Pagada en efectivo");

  Tdmf::DatosFactura d;
  d.direccion2 = "PISO 2";
  // With only the second address line filled, every required field is reported, each on its own
  // line, and nothing is saved.
  EXPECT_FALSE(v.ops.GuardaDatosFra(v.f.id, d, &error));
  EXPECT_EQ(error,
            "Debe introducir el nombre.\nDebe introducir la dirección.\nDebe introducir el código postal.\n"
            "Debe introducir la población.\nDebe introducir la provincia.\nDebe introducir el NIF.\n");
  EXPECT_FALSE(v.ops.LeeDatosFra(v.f.id));
  // Name and NIF given in lower case are stored upper-cased, as the read below shows.
  d = {"acme sl", "C/ MAYOR 1", "", "28001", "MADRID", "MADRID", "b12345678"};
  ASSERT_TRUE(v.ops.GuardaDatosFra(v.f.id, d, &error)) << error.toStdString();
  d.poblacion = "GETAFE";
  // Saving again for the same invoice updates its row instead of adding one; the count below stays
  // 1.
  ASSERT_TRUE(v.ops.GuardaDatosFra(v.f.id, d, &error)) << error.toStdString();
  const auto leidos = v.ops.LeeDatosFra(v.f.id);
  ASSERT_TRUE(leidos);
  EXPECT_EQ(leidos->nombre, "ACME SL");
  EXPECT_EQ(leidos->nif, "B12345678");
  EXPECT_EQ(leidos->poblacion, "GETAFE");
  EXPECT_EQ(v.app.Count("select count(*) from datosfactura"), 1);
  ASSERT_TRUE(v.ops.BorraDatosFra(v.f.id, &error));
  EXPECT_FALSE(v.ops.LeeDatosFra(v.f.id));
}

TEST(EliminarFactura, TheLastInvoiceGoesItsServicesTurnPendingAndItsNumberIsFreeAgain) {
  Facturada v;
  // The last invoice of company 1, with the text shown before deleting it and whether it may be
  // deleted.
  const TdmFacturas::Ultima u = v.ops.UltimaFactura(1);
  EXPECT_EQ(u.id, v.f.id);
  EXPECT_TRUE(u.eliminable);
  EXPECT_TRUE(u.texto.startsWith("Factura : A-7\nFecha : 01/03/2025\nImporte : 121,00\n\nDatos de la visita:\n\nNº : 100\n"))
      << u.texto.toStdString();
  EXPECT_TRUE(u.texto.endsWith("Factura emitida a : PRIVADO")) << u.texto.toStdString();
  QString error;
  // Deleting the last invoice removes its header and returns its line to pending without a VAT
  // class. It also steps the generator back from 7 to 6, so A-7 will be issued again.
  ASSERT_TRUE(v.ops.EliminaUltima(1, v.f.id, &error)) << error.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
  EXPECT_EQ(TestApp::Text("select idfra||':'||coalesce(ivacod,'-') from fralin"), "0:-");
  EXPECT_EQ(Visita::Contador(), 6);
  EXPECT_EQ(TestApp::LogCount("accion=52 and comentario=?", {" VISITA=100 FRA=A-7 FECHAFRA=01/03/2025 EMP=CLINICA SUR"}), 1);
  EXPECT_EQ(v.ops.UltimaFactura(1).texto, "No hay ninguna factura emitida en esta empresa / profesional.");
  EXPECT_FALSE(v.ops.UltimaFactura(1).eliminable);
}

TEST(EliminarFactura, InCoPaymentModeTheCopiesGoAndTheServiceIsNotDuplicated) {
  Facturada v(true);
  QString error;
  // In co-payment mode the invoiced copy is deleted rather than returned, so only the pending line
  // left by issuing remains.
  ASSERT_TRUE(v.ops.EliminaUltima(1, v.f.id, &error)) << error.toStdString();
  EXPECT_EQ(Facturada::Lineas(), "0:1:100.00");
}

TEST(EliminarFactura, DeletingTheCorrectiveInvoiceMakesTheCorrectedOneOrdinaryAgain) {
  Facturada v;
  Tdmf::Emitida r;
  QString error;
  ASSERT_TRUE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), {}, &r, &error)) << error.toStdString();
  const TdmFacturas::Ultima u = v.ops.UltimaFactura(1);
  EXPECT_EQ(u.id, r.id);
  // For a corrective invoice, idFraPositiva names the invoice it corrected.
  EXPECT_EQ(u.idFraPositiva, v.f.id);
  EXPECT_TRUE(u.texto.contains("Tipo de factura : Rectificativa\nIMPORTANTE : al eliminar una factura rectificativa"));
  ASSERT_TRUE(v.ops.EliminaUltima(1, r.id, &error)) << error.toStdString();
  // Deleting the corrective invoice clears the corrected one's marks: rect back to N, serier null
  // and facturar 0.
  EXPECT_EQ(TestApp::Text("select rect||' '||coalesce(serier,'null')||' '||facturar from fracab"), "N null 0");
  // The corrective lines go; the pending copy stays.
  EXPECT_EQ(Facturada::Lineas(), QStringLiteral("%1:1:100.00 0:1:100.00").arg(v.f.id));
  // The corrective counter steps back to 0, while the ordinary counter stays at 7 because A-7
  // still exists.
  EXPECT_EQ(Facturada::ContadorR(), 0);
  EXPECT_EQ(Visita::Contador(), 7);

  // A corrective invoice whose corrected one is gone cannot be deleted.
  ASSERT_TRUE(v.ops.Rectificar(v.f.id, QDate(2025, 3, 10), {}, &r, &error)) << error.toStdString();
  // Renumbering the corrected invoice leaves no invoice matching the corrective one's
  // serier/facturar, so the lookup fails.
  v.app.Exec("update fracab set factura=70 where id=?", {v.f.id});
  EXPECT_FALSE(v.ops.UltimaFactura(1).eliminable);
  EXPECT_FALSE(v.ops.EliminaUltima(1, r.id, &error));
  EXPECT_EQ(error, "No se encuentra la factura correspondiente a esta rectificativa.");
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 2);
}

TEST(EliminarFactura, Refusals) {
  Facturada v;
  QString error;
  // After each refusal, checks that nothing was deleted, returned or logged; the label names the
  // case in a failure message.
  const auto nada = [&](const char* por) {
    EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1) << por;
    EXPECT_EQ(Facturada::Lineas(), QStringLiteral("%1:1:100.00").arg(v.f.id)) << por;
    EXPECT_EQ(TestApp::LogCount("accion=52"), 0) << por;
  };
  // Only the administrator deletes, whatever window asks.
  klConfig->Usuario.Id = 3;
  EXPECT_FALSE(v.ops.EliminaUltima(1, v.f.id, &error));
  EXPECT_EQ(error, "Sólo el Administrador puede acceder a esta opción.");
  klConfig->Usuario.Id = -1;
  nada("usuario");

  // Collected, even in part.
  v.app.Exec("update fracab set impcobrado=10 where id=?", {v.f.id});
  EXPECT_FALSE(v.ops.EliminaUltima(1, v.f.id, &error));
  EXPECT_EQ(error, "Esta factura tiene cobros y no se puede eliminar.");
  v.app.Exec("update fracab set impcobrado=0 where id=?", {v.f.id});
  nada("cobros");

  // Another workstation took the next number meanwhile.
  TestApp::Text("select gen_id(FRA000001A,1) from rdb$database");
  EXPECT_FALSE(v.ops.EliminaUltima(1, v.f.id, &error));
  EXPECT_EQ(error, TdmFacturas::TextoOtroUsuario());
  TestApp::Text("select gen_id(FRA000001A,-1) from rdb$database");
  nada("contador");

  // Another workstation holds its lines: nothing is deleted and the number stays.
  {
    OtroPuesto otro;
    // Holds an uncommitted update on the invoice's lines, so deleting or returning them conflicts.
    otro.Retiene(QStringLiteral("update fralin set obs='x' where idfra=%1").arg(v.f.id));
    EXPECT_FALSE(v.ops.EliminaUltima(1, v.f.id, &error));
    EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
    otro.Suelta();
  }
  nada("bloqueo");
  // All four refusals left the series counter at 7.
  EXPECT_EQ(Visita::Contador(), 7);
}

}  // namespace
