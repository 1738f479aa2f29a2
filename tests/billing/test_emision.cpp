/*
 * Tests of invoice issuing and of pending service lines, run against a test database prepared by
 * the visit fixture. Each test adds service lines to visit 100 through `Visita::Linea`, then
 * issues one with a `Tdmf` object through `Emitir`, and checks the stored header, the lines and
 * the log. Other tests check the invoice counter, read through `Visita::Contador`. `OtroPuesto`
 * stands for a second workstation. It holds rows in its own open transaction until `Suelta` or
 * `Confirma`, so each refusal can be checked while that transaction is still open. The last group
 * saves, changes and deletes pending lines, and formats the totals text.
 */
#include <gtest/gtest.h>

#include "billing/tdmempresas.h"
#include "billing/tdmf.h"
#include "core/tdm.h"
#include "testenv.h"
#include "visitafixture.h"

namespace {

// The expected numbers: 10.00 of class 1 at the invoice's 21 % gives 2.10, and 20.00 of class 2 at
// 10 % gives 2.00. The total is 30.00 + 4.10 = 34.10. The 5.00 line billed to the insurer ("S") is
// not part of this invoice.
TEST(Emision, APatientInvoiceHasItsBasesAndVatPerClassAndIsLogged) {
  Visita v;
  v.Linea("S1", "10.00");
  v.Linea("S2", "20.00");
  v.Linea("S1", "5.00", "S");  // the insurer's: stays pending
  Tdmf dm;
  Tdmf::Emitida f;
  QString error;
  // `Normal("P")` asks for the patient's invoice. The error text is streamed so that a failure
  // shows the reason `Emitir` gave.
  ASSERT_TRUE(dm.Emitir(Visita::Normal("P"), &f, &error)) << error.toStdString();
  EXPECT_EQ(f.serie, "A");
  EXPECT_EQ(f.factura, 1);
  EXPECT_EQ(Visita::Cabecera(f.id), "1 N A-1 B30.00 B0:0.00 B1:10.00 B2:20.00 IVA1:2.10 IVA2:2.00 IRPF:0.00 0.00 T:34.10");
  // The rates in force on the invoice date are copied into the header as iva1/iva2/iva3, so the
  // invoice keeps them if the rate table changes later.
  EXPECT_EQ(TestApp::Text("select iva1||'/'||iva2||'/'||iva3 from fracab where id=?", {f.id}), "21/10/4");
  EXPECT_EQ(TestApp::Text("select list(id||':'||idfra||':'||coalesce(ivacod,'-')||':'||coalesce(ivapor,'-'), ' ') from "
                          "(select * from fralin order by id)"),
            QStringLiteral("1:%1:1:21 2:%1:2:10 3:0:-:-").arg(f.id));
  // One log row per issue, whose comment names the visit and the invoice as series-number.
  EXPECT_EQ(TestApp::LogCount("accion=12 and comentario=?", {"VISITA=100 FRA=A-1"}), 1);

  // The insurer's line, to the insurer with the company's IRPF of 15 %.
  v.Linea("S2", "25.00", "S");
  ASSERT_TRUE(dm.Emitir(Visita::Normal("S"), &f, &error)) << error.toStdString();
  // Worked: bases 5.00 + 25.00 = 30.00, VAT 1.05 + 2.50 = 3.55, and IRPF of 15 % of 30.00 = 4.50.
  // The total is 30.00 + 3.55 − 4.50 = 29.05. The number A-2 follows on from the patient's A-1 in
  // the same series.
  EXPECT_EQ(Visita::Cabecera(f.id), "5 N A-2 B30.00 B0:0.00 B1:5.00 B2:25.00 IVA1:1.05 IVA2:2.50 IRPF:4.50 15.00 T:29.05");
}

// The insurer's invoice has the same VAT as the patient case, 2.10 + 2.00, and withholds 4.50. So
// 30.00 + 4.10 − 4.50 = 29.60.
TEST(Emision, TheCheckedInvoiceOfTenAndTwentyToAnInsurerWithholdsFifteenPercent) {
  Visita v;
  v.Linea("S1", "10.00", "S");
  v.Linea("S2", "20.00", "S");
  Tdmf dm;
  Tdmf::Emitida f;
  QString error;
  ASSERT_TRUE(dm.Emitir(Visita::Normal("S"), &f, &error)) << error.toStdString();
  EXPECT_EQ(Visita::Cabecera(f.id), "5 N A-1 B30.00 B0:0.00 B1:10.00 B2:20.00 IVA1:2.10 IVA2:2.00 IRPF:4.50 15.00 T:29.60");
}

// Normal invoices keep the binary halves; co-payment sums are exact.
TEST(Emision, RoundingOfNormalAndCoPaymentInvoices) {
  // Each case issues a single line on a fresh visit and compares the whole header. The header's
  // first field is 1 for the patient's letter and 5 for the insurer's.
  const struct {
    const char* cod;
    const char* pvp;
    const char* letra;
    Tdmf::Modo modo;
    const char* cabecera;
  } cases[] = {
      {"S2", "0.05", "P", Tdmf::Modo::Normal, "1 N A-1 B0.05 B0:0.00 B1:0.00 B2:0.05 IVA1:0.00 IVA2:0.01 IRPF:0.00 0.00 T:0.06"},
      {"S1", "12.50", "P", Tdmf::Modo::Normal, "1 N A-1 B12.50 B0:0.00 B1:12.50 B2:0.00 IVA1:2.63 IVA2:0.00 IRPF:0.00 0.00 T:15.13"},
      {"S2", "0.15", "P", Tdmf::Modo::Normal, "1 N A-1 B0.15 B0:0.00 B1:0.00 B2:0.15 IVA1:0.00 IVA2:0.01 IRPF:0.00 0.00 T:0.16"},
      {"S2", "0.35", "P", Tdmf::Modo::Normal, "1 N A-1 B0.35 B0:0.00 B1:0.00 B2:0.35 IVA1:0.00 IVA2:0.03 IRPF:0.00 0.00 T:0.38"},
      {"S0", "0.30", "S", Tdmf::Modo::Normal, "5 N A-1 B0.30 B0:0.30 B1:0.00 B2:0.00 IVA1:0.00 IVA2:0.00 IRPF:0.04 15.00 T:0.26"},
      {"S0", "0.30", "S", Tdmf::Modo::ModoCopago, "5 N A-1 B0.30 B0:0.00 B1:- B2:- IVA1:0.00 IVA2:0.00 IRPF:0.05 15.00 T:0.25"},
  };
  // Traced: 0.05 at 10 % is 0.005 and becomes 0.01, while 0.015 and 0.035 come out as 0.01 and
  // 0.03. 12.50 at 21 % is 2.625 and becomes 2.63. For S0 the withholding of 15 % of 0.30 (0.045)
  // is 0.04 in Normal mode and 0.05 in ModoCopago, giving totals 0.26 and 0.25.
  for (const auto& c : cases) {
    Visita v;
    v.Linea(c.cod, c.pvp, c.letra);
    Tdmf dm;
    Tdmf::Emision e = Visita::Normal(c.letra);
    // The mode is set after `Normal` builds the request, so each case differs only in the fields
    // of its own row.
    e.modo = c.modo;
    Tdmf::Emitida f;
    QString error;
    ASSERT_TRUE(dm.Emitir(e, &f, &error)) << error.toStdString();
    EXPECT_EQ(Visita::Cabecera(f.id).toStdString(), c.cabecera) << c.pvp;
  }
}

// Traced for the insurer's part: 70 % of 33.33 is 23.331 and becomes 23.33. 15 % withheld of that
// is 3.4995 and becomes 3.50, so the total is 19.83.
TEST(Emision, CoPaymentSplitsALineBetweenTheInsurerAndThePatient) {
  Visita v;
  v.Linea("S1", "33.33", "S");
  v.Linea("S2", "10.00", "P");
  Tdmf dm;
  Tdmf::Emision e = Visita::Normal("S");
  e.modo = Tdmf::Modo::Copago;
  // The insurer of the visit, the co-payment percentage, the second insurer and which share to
  // issue (`tipo`) are all set on the same request. The later issues change only some of these
  // fields.
  e.idSeguroVisita = 5;
  e.porCopago = 70;
  e.idSeguro2 = 1;
  e.tipo = 1;  // the insurer's 70 %
  Tdmf::Emitida f;
  QString error;
  ASSERT_TRUE(dm.Emitir(e, &f, &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select bimp1||' '||importe from fracab where id=?", {f.id}), "23.33 19.83");
  // The line keeps both prices: the invoiced share (pvp) and the full price with its percentage
  // (copagopvp, copagopor).
  EXPECT_EQ(TestApp::Text("select pvp||' '||copagopvp||' '||copagopor from fralin where idfra=?", {f.id}), "23.33 33.33 70");
  // The patient pays the rest of the insurer's line and all of his own.
  e.tipo = 2;
  e.letra = "T";
  e.idSeguro = 1;
  e.irpf = false;
  ASSERT_TRUE(dm.Emitir(e, &f, &error)) << error.toStdString();
  EXPECT_EQ(TestApp::Text("select bimp1||' '||importe||' '||idseguro from fracab where id=?", {f.id}), "20.00 20.00 1");
  EXPECT_EQ(TestApp::Text("select list(pvp||'/'||copagopor, ' ') from (select * from fralin where idfra=? order by id)", {f.id}),
            "10.00/30 10.00/100");
  EXPECT_EQ(v.app.Count("select count(*) from fralin where idfra=0"), 2);  // the pending lines stay
  // A service's own percentage replaces the schedule's.
  v.app.Exec("insert into serviciocia (id,cia,tarifa,codigo,precio,porcentaje) values (1,5,0,'S1',33.33,50)");
  // The co-payment issues above leave the visit's lines pending, which is why the insurer's share
  // can be issued a second time here.
  e.tipo = 1;
  e.letra = "S";
  e.idSeguro = 5;
  ASSERT_TRUE(dm.Emitir(e, &f, &error));
  // The 50 % comes from `serviciocia`, the row just inserted for insurer 5 and code S1, instead of
  // the 70 % requested.
  EXPECT_EQ(TestApp::Text("select bimp1 from fracab where id=?", {f.id}), "16,67");  // 16.665 exactly, up
}

// A failed issue must leave no header, no claimed line and no used number behind. Otherwise the
// next invoice would skip a number.
TEST(Emision, LinesTakenByAnotherWorkstationStopTheIssueWithoutAGap) {
  Visita v;
  v.Linea("S1", "10.00");
  v.Linea("S2", "20.00");
  Tdmf dm;
  QString error;
  Tdmf::Emitida f;
  {
    OtroPuesto otro;  // the other workstation is issuing the same visit: it holds line 2
    otro.Retiene("update fralin set idfra=999 where id=2");
    EXPECT_FALSE(dm.Emitir(Visita::Normal(), &f, &error));
    EXPECT_TRUE(error.startsWith("Los servicios de esta factura han sido facturados o modificados desde otro puesto"))
        << error.toStdString();
    // Both lines are still pending and the counter was never advanced, so the refusal happened
    // before the number was taken.
    EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
    EXPECT_EQ(v.app.Count("select count(*) from fralin where idfra=0"), 2);
    EXPECT_EQ(Visita::Contador(), 0);
    otro.Suelta();
  }
  // Two windows listed the same lines: the second issue finds them gone and writes nothing.
  Tdmf otra;
  // `otra` is a second `Tdmf`, like another window open on the same visit. `dm` issues first and
  // claims both lines.
  ASSERT_TRUE(dm.Emitir(Visita::Normal(), &f, &error)) << error.toStdString();
  // Both lines already belong to the first invoice, so the second object finds nothing to issue
  // and writes no header.
  EXPECT_FALSE(otra.Emitir(Visita::Normal(), &f, &error));
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1);
  EXPECT_EQ(Visita::Contador(), 1);
  // A new pending line lets `otra` issue. It gets number 2, which shows that its earlier failed
  // attempt took no number.
  v.Linea("S1", "1.00");
  ASSERT_TRUE(otra.Emitir(Visita::Normal(), &f, &error));
  EXPECT_EQ(f.factura, 2);  // no gap
}

// Both workstations issue the visit's invoice at once: the other one has claimed the lines and
// taken its number when this one starts.
TEST(Emision, TwoWorkstationsIssuingAtOnceLeaveOneInvoiceAndNoGap) {
  Visita v;
  v.Linea("S1", "10.00");
  v.Linea("S2", "20.00");
  OtroPuesto otro;
  // The other workstation claims every pending line of visit 100 and inserts its header with a
  // number from the generator. Both statements stay uncommitted while `dm` tries to issue.
  otro.Retiene("update fralin set idfra=900 where idvisita=100 and idfra=0");
  otro.Retiene("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) "
               "values (900,1,1,100,'A',gen_id(FRA000001A,1),'2025-03-01','N',34.10)");
  Tdmf dm;
  QString error;
  Tdmf::Emitida f;
  EXPECT_FALSE(dm.Emitir(Visita::Normal(), &f, &error));
  EXPECT_TRUE(error.startsWith("Los servicios de esta factura han sido facturados o modificados desde otro puesto"))
      << error.toStdString();
  // After the commit only the other workstation's A-1 exists, and the counter shows one number
  // used in total.
  otro.Confirma();
  EXPECT_EQ(TestApp::Text("select list(serie||'-'||factura) from fracab"), "A-1");
  EXPECT_EQ(Visita::Contador(), 1);
  EXPECT_FALSE(dm.Emitir(Visita::Normal(), &f, &error));  // nothing left to issue
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1);
  // A fresh pending line is the only thing left to invoice, and it gets the next number, 2.
  v.Linea("S1", "5.00");
  ASSERT_TRUE(dm.Emitir(Visita::Normal(), &f, &error)) << error.toStdString();
  EXPECT_EQ(f.factura, 2);
}

// Every refusal here is checked with the counter still at 0, or with no header and the line still
// pending, so it must come before any write or number.
TEST(Emision, RefusalsBeforeAnythingIsWritten) {
  Visita v;
  v.Linea("S1", "10.00");
  Tdmf dm;
  QString error;
  Tdmf::Emitida f;
  // The next number is already stored (by any company): the counters need repairing.
  v.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura) values (50,2,1,1,'A',1)");
  // A header already holds series A number 1 under company 2. Taking the next number of series A
  // would repeat it, so the issue stops with the counter-repair text for the issuing company.
  EXPECT_FALSE(dm.Emitir(Visita::Normal(), &f, &error));
  EXPECT_EQ(error, Tdmf::TextoContadores("CLINICA SUR"));
  EXPECT_TRUE(error.endsWith("     clique sobre Cambiar Contadores,\n     y finalmente clique sobre Arreglar contadores.\n"));
  EXPECT_EQ(Visita::Contador(), 0);
  // The blocking header is removed so that the next check starts clean.
  v.app.Exec("delete from fracab");
  // No rate for class 1 on the invoice date.
  v.app.Exec("update iva2 set fin='2024-12-31' where codigo=1 and fin='1899-12-30'");
  // Before this call, the open-ended class-1 rate was closed on 2024-12-31. With no rate for class
  // 1 on 01/03/2025, the message names the class and the date.
  EXPECT_FALSE(dm.Emitir(Visita::Normal(), &f, &error));
  EXPECT_EQ(error, "El tipo de IVA 1 no tiene porcentaje definido el 01/03/2025.\n\nNo se ha emitido la factura.");
  // The rate row is reopened so that only the missing series causes the next refusal.
  v.app.Exec("update iva2 set fin='1899-12-30' where codigo=1 and fin='2024-12-31'");
  // A company without a series.
  v.app.Exec("update empresas set serie=null");
  EXPECT_FALSE(dm.Emitir(Visita::Normal(), &f, &error));
  EXPECT_TRUE(error.startsWith("La empresa CLINICA SUR no tiene definida su serie de facturación.")) << error.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
  EXPECT_EQ(v.app.Count("select count(*) from fralin where idfra=0"), 1);
}

// The number is handed back only while no one else has taken a later one. When another number has
// been taken, the error names the number that is lost instead.
TEST(Emision, AFailureAfterTheNumberGivesItBack) {
  Visita v;
  v.Linea("S1", "10.00");
  Tdmf dm;
  Tdmf::Emision e = Visita::Normal();
  // A 60-character name makes the write fail after the invoice number has been taken.
  e.datos = Tdmf::DatosFactura{QString(60, QLatin1Char('N')), "C/ MAYOR 1", "", "28001", "MADRID", "MADRID", "X1"};
  QString error;
  Tdmf::Emitida f;
  EXPECT_FALSE(dm.Emitir(e, &f, &error));
  EXPECT_TRUE(error.startsWith("Ha ocurrido un error al emitir la factura.\n\n")) << error.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
  EXPECT_EQ(v.app.Count("select count(*) from fralin where idfra=0"), 1);
  // The counter is back at 0, so the number taken before the failure was returned.
  EXPECT_EQ(Visita::Contador(), 0);
  // `datos` is an optional, so it is changed in place and the same request is sent again.
  e.datos->nombre = "ANA RUIZ";
  ASSERT_TRUE(dm.Emitir(e, &f, &error)) << error.toStdString();
  EXPECT_EQ(f.factura, 1);
  EXPECT_EQ(TestApp::Text("select nombre||'/'||nif from datosfactura where idfra=?", {f.id}), "ANA RUIZ/X1");

  // Another number was taken after this one before the failure: the failure names the lost number.
  v.Linea("S1", "10.00");
  OtroPuesto otro;
  // This trigger runs inside `dm`'s own insert and advances the generator once more. The number
  // after ours is then gone before the failure happens.
  otro.Exec("create trigger fracab_otro for fracab after insert as declare n bigint; begin n = gen_id(FRA000001A,1); end");
  e.datos->nombre = QString(60, QLatin1Char('N'));
  EXPECT_FALSE(dm.Emitir(e, &f, &error));
  EXPECT_TRUE(error.endsWith("\n\nSe ha perdido el número de factura A-2.")) << error.toStdString();
  // Counter 3: the previous invoice used 1, this attempt took 2 and the trigger took 3. Number 2
  // cannot be handed back, so A-2 is reported lost, and only the first header remains.
  EXPECT_EQ(Visita::Contador(), 3);
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1);
}

}  // namespace

namespace {

// A line is pending while its idfra is 0. Changes and deletes are refused once another workstation
// has set idfra or holds the row.
TEST(LineasServicio, APendingLineIsSavedChangedAndDeletedOnlyWhileStillPending) {
  Visita v;
  Tdmf dm;
  Tdmf::LineaServicio l;
  l.idVisita = 100;
  l.fecha = QDate(2025, 3, 1);
  l.cant = 0;
  QString error;
  // With no code, no quantity, no doctor, no company and no payment method set, every missing item
  // is reported at once, one per line.
  EXPECT_FALSE(dm.GuardaLinea(l, &error));
  EXPECT_EQ(error,
            "Introduzca un servicio.\nIntroduzca las unidades.\nSeleccione el médico que realiza el servicio.\n"
            "Seleccione la empresa que factura el servicio.\nSeleccione la forma de pago del servicio.\n");
  // The lower-case code is stored upper-case ("S1"), and the price parsed from "12,50" is stored
  // as 12.50 with idfra 0.
  l.codser = "s1";
  l.cant = 2;
  l.pvp = *Money::Parse("12,50");
  l.idMedico = 1;
  l.idEmpresa = 1;
  l.formap = 1;
  l.baremo = 1;
  ASSERT_TRUE(dm.GuardaLinea(l, &error)) << error.toStdString();
  ASSERT_NE(l.id, 0);
  EXPECT_EQ(TestApp::Text("select codser||' '||cant||' '||pvp||' '||idfra from fralin where id=?", {l.id}), "S1 2 12.50 0");
  l.cant = 3;
  ASSERT_TRUE(dm.GuardaLinea(l, &error));
  // A second save with the id now set updates the same row instead of inserting a new one.
  EXPECT_EQ(dm.LeeLinea(l.id).cant, 3);
  // The pending-letter query for visit 100 returns "P", the billing letter of the single pending
  // line.
  EXPECT_EQ(dm.LetrasPendientes(100, 0), "P");
  EXPECT_EQ(dm.EmpresasPendientes(100).size(), 1u);

  // Invoiced from another workstation meanwhile: neither changed nor deleted.
  v.app.Exec("update fralin set idfra=77 where id=?", {l.id});
  // Another workstation has invoiced the line (idfra 77). Both the save and the delete report a
  // concurrent change, and the stored quantity stays 3.
  l.cant = 4;
  EXPECT_FALSE(dm.GuardaLinea(l, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_FALSE(dm.BorraLinea(l.id, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(TestApp::Text("select cant from fralin where id=?", {l.id}), "3");
  v.app.Exec("update fralin set idfra=0 where id=?", {l.id});
  {
    OtroPuesto otro;  // holds the line while it issues it
    // The held update locks the row, so the delete is refused even though idfra is still 0 when
    // seen from this transaction.
    otro.Retiene(QStringLiteral("update fralin set idfra=88 where id=%1").arg(l.id));
    EXPECT_FALSE(dm.BorraLinea(l.id, &error));
    EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
    otro.Suelta();
  }
  // Once the hold is released the line is pending and unlocked, and the delete goes through.
  ASSERT_TRUE(dm.BorraLinea(l.id, &error)) << error.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from fralin"), 0);
}

// A single group gives the short text, with VAT and total lines only when VAT is non-zero.
TEST(LineasServicio, TheTotalsTextFollowsTheGroups) {
  const Money diez = *Money::Parse("10"), iva = *Money::Parse("2,10");
  EXPECT_EQ(Tdmf::TextoTotal({{"CLINICA", "P", diez, Money()}}), "Importe total de servicios : 10,00");
  EXPECT_EQ(Tdmf::TextoTotal({{"CLINICA", "P", diez, iva}}),
            "Importe total de servicios : 10,00\nImporte total IVA : 2,10\n\nImporte total : 12,10");
  // Two letters of the same company split the text into the patient's and the insurer's amounts
  // before the totals: 10 + 10 = 20, plus 2.10 VAT, gives 22.10.
  EXPECT_EQ(Tdmf::TextoTotal({{"CLINICA", "P", diez, iva}, {"CLINICA", "S", diez, Money()}}),
            "Importe a facturar al paciente : 10,00\nIVA a facturar al paciente : 2,10\nTotal a facturar al paciente : 12,10\n\n"
            "Importe a facturar al seguro : 10,00\n\n"
            "Importe total de servicios : 20,00\nImporte total IVA : 2,10\nImporte total : 22,10");
  // With different companies each amount is headed by the company's name, and the total of
  // services is still the sum, 20,00.
  EXPECT_EQ(Tdmf::TextoTotal({{"CLINICA", "P", diez, Money()}, {"DR. PEREZ", "S", diez, Money()}}),
            "Importe al paciente por\nCLINICA : 10,00\n\nImporte al seguro por\nDR. PEREZ : 10,00\n\n"
            "Importe total de servicios : 20,00");
}

}  // namespace
