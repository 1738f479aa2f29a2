#include <gtest/gtest.h>

#include "billing/tdmmensual.h"
#include "core/db/query.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "visitafixture.h"

namespace {

// SANITAS's lines of visits 100 and 101 in March, company 1 withholding 15 %.
struct Mensual : Visita {
  Tdmf dm;
  TdmMensual ops{dm};
  int a = 0, b = 0, c = 0;
  Mensual() {
    app.Exec("insert into visitas (id,historia,fecha,seguro,medico) values (101,10,'2025-03-20 18:30',5,1)");
    app.Exec("insert into visitas (id,historia,fecha,seguro,medico) values (102,10,'2025-03-21',1,1)");
    app.Exec("update visitas set fecha='2025-03-01 10:00' where id=100");
    a = Linea("S1", "10.00", "S");
    b = Linea("S2", "20.00", "S", 1, 101);
    c = Linea("S0", "5.00", "S", 2, 101);
  }
  TdmMensual::Emision Todas() const {
    TdmMensual::Emision e;
    e.idEmpresa = 1;
    e.idSeguro = 5;
    e.fecha = QDate(2025, 3, 31);
    e.obs = "Visitas del 01/03/2025 al 31/03/2025";
    e.lineas = {a, b, c};
    return e;
  }
  // The invoice's totals and the sum of its lines, as the database has them.
  static QString Totales(int id) {
    return TestApp::Text(
        "select c.idvisita||' '||c.serie||'-'||c.factura||' B'||c.bimp1||' IVA'||c.impiva1||'/'||c.impiva2||' IRPF'||c.irpfimp||"
        "' T'||c.importe||' L'||(select sum(cant*pvp) from fralin where idfra=c.id) from fracab c where c.id=?",
        {id});
  }
};

TEST(FacturaMensual, TheChosenLinesOfManyVisitsInOneInvoice) {
  Mensual v;
  const auto lista = v.ops.Servicios({1, 5, 0, 0, {}, QDate(2025, 3, 1), QDate(2025, 3, 31)});
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0].idVisita, 100);
  EXPECT_EQ(lista[2].cant, 2);
  TdmMensual::Emision e = v.Todas();
  e.lineas = {v.a, v.b};
  TdmMensual::Emitida f;
  QString error;
  ASSERT_TRUE(v.ops.EmitirMensual(e, &f, &error)) << error.toStdString();
  EXPECT_EQ(f.omitidas, 0);
  EXPECT_EQ(Mensual::Totales(f.id), "-1 A-1 B30.00 IVA2.10/2.00 IRPF4.50 T29.60 L30.00");
  EXPECT_EQ(TestApp::Text("select idseguro||' '||fecha||' '||rect from fracab where id=?", {f.id}), "5 2025-03-31 N");
  EXPECT_EQ(TestApp::Text("select list(idfra||':'||coalesce(ivacod,'-')||':'||coalesce(ivapor,'-'),' ') from (select * from fralin order by id)"),
            QStringLiteral("%1:1:21 %1:2:10 0:-:-").arg(f.id));
  EXPECT_EQ(TestApp::LogCount("accion=12 and comentario='FRAMENS=A-1'"), 1);
  EXPECT_EQ(v.ops.Servicios({1, 5, 0, 0, {}, QDate(2025, 3, 1), QDate(2025, 3, 31)}).size(), 1u);

  e.lineas.clear();
  EXPECT_FALSE(v.ops.EmitirMensual(e, &f, &error));
  EXPECT_EQ(error, "No ha seleccionado ningún servicio");
}

// Another workstation's wizard over the same lines, holding them or done before this one.
TEST(FacturaMensual, LinesAnotherWorkstationTookAreLeftOutAndTheTotalsFollowTheLines) {
  Mensual v;
  OtroPuesto otro;
  otro.Retiene(QStringLiteral("update fralin set idfra=900 where id=%1").arg(v.b));
  v.app.Exec("update fralin set idfra=901 where id=?", {v.c});  // invoiced and committed meanwhile
  TdmMensual::Emitida f;
  QString error;
  ASSERT_TRUE(v.ops.EmitirMensual(v.Todas(), &f, &error)) << error.toStdString();
  EXPECT_EQ(f.omitidas, 2);
  EXPECT_EQ(Mensual::Totales(f.id), "-1 A-1 B10.00 IVA2.10/0.00 IRPF1.50 T10.60 L10.00");
  otro.Confirma();
  // Every line in exactly one invoice.
  EXPECT_EQ(TestApp::Text("select list(idfra,' ') from (select * from fralin order by id)"), QStringLiteral("%1 900 901").arg(f.id));

  // Nothing left: nothing written and no number used.
  EXPECT_FALSE(v.ops.EmitirMensual(v.Todas(), &f, &error));
  EXPECT_TRUE(error.startsWith("Los servicios seleccionados se han facturado desde otro puesto")) << error.toStdString();
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1);
  EXPECT_EQ(Visita::Contador(), 1);
}

TEST(FacturaMensual, RefusalsBeforeAnythingIsWritten) {
  Mensual v;
  QString error;
  TdmMensual::Emitida f;
  v.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) values (50,2,5,-1,'A',1,'2025-01-01','N',1)");
  EXPECT_FALSE(v.ops.EmitirMensual(v.Todas(), &f, &error));
  EXPECT_EQ(error, Tdmf::TextoContadores("CLINICA SUR"));
  v.app.Exec("delete from fracab");
  v.app.Exec("update empresas set serie='' where id=1");
  EXPECT_FALSE(v.ops.EmitirMensual(v.Todas(), &f, &error));
  EXPECT_TRUE(error.startsWith("La empresa CLINICA SUR no tiene definida su serie de facturación.")) << error.toStdString();
  v.app.Exec("update empresas set serie='A' where id=1");
  klConfig->Consulta.swCopago = true;  // co-payment: no invoice, never an empty one
  EXPECT_FALSE(v.ops.EmitirMensual(v.Todas(), &f, &error));
  klConfig->Consulta.swCopago = false;
  EXPECT_EQ(error, TdmMensual::TextoCopago());
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 0);
  EXPECT_EQ(v.app.Count("select count(*) from fralin where idfra<>0"), 0);
}

// Another workstation is issuing an invoice of series A: its header is written, not numbered yet.
TEST(FacturaMensual, AnotherWorkstationsHeaderNotYetNumberedStopsNeither) {
  Mensual v;
  db::Transaction otra(Tdm->Ibdb, db::TxMode::ReadCommitted);
  db::Query q(otra, "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) "
                    "values (9000,1,5,-1,'A',null,'2025-03-31','N',0)");
  q.Execute();
  TdmMensual::Emision e = v.Todas();
  e.lineas = {v.a};
  TdmMensual::Emitida f;
  QString error;
  EXPECT_TRUE(v.ops.EmitirMensual(e, &f, &error)) << error.toStdString();
  TdmMensual::FiltroPeriodo fp;
  fp.desde = QDate(2025, 3, 20);
  fp.hasta = fp.desde;
  const auto inv = v.ops.InventarioPeriodo(fp);
  ASSERT_EQ(inv.size(), 1u);
  EXPECT_EQ(v.ops.EmitirVisita(inv[0], 0), "Visita 101 Empresa CLINICA SUR Emitido factura A-2");
  otra.Rollback();
  EXPECT_EQ(TestApp::Text("select list(idvisita||':'||serie||'-'||factura,' ') from (select * from fracab order by id)"), "-1:A-1 101:A-2");
}

TEST(FacturarPeriodo, OneInvoicePerVisitOfTheFirstCompanyNeverThePatients) {
  Mensual v;
  v.app.Exec("insert into empresas (id,nombre,serie,predeterminada,irpfsw,irpfpor) values (2,'DR LOPEZ','','N','N',0)");
  v.Linea("S1", "7.00", "S", 1, 102);  // a PRIVADO visit
  const int otra = v.Linea("S1", "8.00", "S", 1, 101);
  v.app.Exec("update fralin set idempresa=2 where id=?", {otra});
  TdmMensual::FiltroPeriodo fp;
  fp.desde = QDate(2025, 3, 1);
  fp.hasta = QDate(2025, 3, 20);  // visit 101 at 18:30 of the last day counts
  const auto inv = v.ops.InventarioPeriodo(fp);
  ASSERT_EQ(inv.size(), 2u);
  EXPECT_EQ(inv[0].idVisita, 100);
  EXPECT_EQ(inv[1].idVisita, 101);
  EXPECT_EQ(inv[1].idEmpresa, 1);
  EXPECT_EQ(inv[1].servicios, 2);
  EXPECT_EQ(inv[1].fecha, QDate(2025, 3, 20));
  bool ok = false;
  EXPECT_EQ(v.ops.EmitirVisita(inv[0], 0, &ok), "Visita 100 Empresa CLINICA SUR Emitido factura A-1");
  EXPECT_TRUE(ok);
  // The visit's lines were invoiced elsewhere meanwhile: nothing written, no number used.
  v.app.Exec("update fralin set idfra=900 where idvisita=101 and idempresa=1");
  EXPECT_EQ(v.ops.EmitirVisita(inv[1], 0, &ok), "Visita 101 Empresa CLINICA SUR Sin servicios pendientes: facturados desde otro puesto.");
  EXPECT_FALSE(ok);
  EXPECT_EQ(v.app.Count("select count(*) from fracab"), 1);
  EXPECT_EQ(Visita::Contador(), 1);
  EXPECT_EQ(TestApp::Text("select idvisita||' '||idseguro||' '||fecha||' '||importe from fracab"), "100 5 2025-03-01 10.60");
  // A second run finds the other company's line; its empty series is one line of the memo.
  const auto inv2 = v.ops.InventarioPeriodo(fp);
  ASSERT_EQ(inv2.size(), 1u);
  EXPECT_EQ(inv2[0].idEmpresa, 2);
  EXPECT_EQ(v.ops.EmitirVisita(inv2[0], 0, &ok), "Visita 101 Error : La empresa DR LOPEZ no tiene definida su serie de facturación.");
}

// n SANITAS visits from 1000 on 10/03/2025, one pending line of 10,00 each, and the memo lines of
// issuing them all.
struct Periodo : Visita {
  Tdmf dm;
  TdmMensual ops{dm};
  std::vector<QString> memo;
  explicit Periodo(int n) {
    app.Exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                            "insert into visitas (id,historia,fecha,seguro,medico) values (1000 + :i,10,'2025-03-10 10:00',5,1); "
                            "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo,tarifa) "
                            "values (gen_id(idfralin,1),0,1000 + :i,'S1',1,10,1,1,'S','2025-03-10',1,1,0); i = i + 1; end end")
                 .arg(n));
  }
  void Emite() {
    TdmMensual::FiltroPeriodo fp;
    fp.desde = fp.hasta = QDate(2025, 3, 10);
    const auto inv = ops.InventarioPeriodo(fp);
    ops.EmitirPeriodo(inv, 0, [&](size_t fila, const QString& linea, bool) {
      EXPECT_EQ(fila, memo.size());
      memo.push_back(linea);
    });
    EXPECT_EQ(memo.size(), inv.size());
  }
  static QString Emitida(int visita, int numero) {
    return QStringLiteral("Visita %1 Empresa CLINICA SUR Emitido factura A-%2").arg(visita).arg(numero);
  }
};

// Several transactions' worth of visits; one of them fails (its second line's VAT class has no rate
// on the day): it alone is left out, whole, and the numbers of the others follow the visits without a gap.
TEST(FacturarPeriodo, AFailingVisitAmongManyTakesNoNumberAndLeavesTheOthersIssued) {
  const int n = int(TdmMensual::kFacturasPorTransaccion) + 10;
  Periodo p(n);
  p.app.Exec("update iva2 set fin='2025-03-09' where codigo=3 and fin='1899-12-30'");
  p.app.Exec("insert into servicios (id,codigo,nombre,iva) values (4,'S3','PROTESIS',3)");
  p.Linea("S3", "50.00", "S", 1, 1020);
  p.Emite();
  ASSERT_EQ(p.memo.size(), size_t(n));
  int numero = 0;
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(p.memo[size_t(i)], i == 20 ? QStringLiteral("Visita 1020 Empresa CLINICA SUR Ha ocurrido un error al emitir la factura.")
                                         : Periodo::Emitida(1000 + i, ++numero));
  EXPECT_EQ(Visita::Contador(), n - 1);
  EXPECT_EQ(p.app.Count("select count(*) from fracab"), n - 1);
  EXPECT_EQ(p.app.Count("select count(*) from fracab where serie='A' and factura=idvisita-999-iif(idvisita>1020,1,0)"), n - 1);
  EXPECT_EQ(p.app.Count("select count(*) from fralin where idfra=0"), 2);  // both lines of visit 1020
  EXPECT_EQ(p.app.Count("select count(*) from fracab f where importe<>(select sum(cant*pvp) from fralin where idfra=f.id)*1.21-"
                        "(select sum(cant*pvp) from fralin where idfra=f.id)*0.15"),
            0);
}

// The counter is behind the invoices (A-3 exists): the visits before it are issued, then each one
// says so and takes nothing, as when issued one by one.
TEST(FacturarPeriodo, ANumberAlreadyUsedStopsTheVisitsFromThereOn) {
  Periodo p(5);
  p.app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) values (9000,1,5,100,'A',3,'2025-01-01','N',0)");
  p.Emite();
  const QString usado = QStringLiteral("Error El número de factura que esta intentando emitir ya existe.");
  EXPECT_EQ(QStringList(p.memo.begin(), p.memo.end()).join('\n').toStdString(),
            QStringList({Periodo::Emitida(1000, 1), Periodo::Emitida(1001, 2), "Visita 1002" + usado, "Visita 1003" + usado,
                         "Visita 1004" + usado})
                .join('\n')
                .toStdString());
  EXPECT_EQ(Visita::Contador(), 2);
  EXPECT_EQ(p.app.Count("select count(*) from fralin where idfra=0"), 3);
}

// A batch that fails after taking its numbers gives them back when nobody moved the counter since,
// and otherwise names them; the visits are then issued one by one. The trigger stands for what can
// fail at that point (another workstation's number, the connection); in the second case it also
// moves the counter as another workstation would.
TEST(FacturarPeriodo, ABatchFailingAfterItsNumbersGivesThemBackOrNamesThem) {
  const QString falla = QStringLiteral("Visita 1002 Empresa CLINICA SUR Ha ocurrido un error al emitir la factura.");
  struct Caso {
    const char* otroPuesto;
    QStringList memo;
    int contador;
  };
  for (const Caso& c : {Caso{"", {Periodo::Emitida(1000, 1), Periodo::Emitida(1001, 2), falla, Periodo::Emitida(1003, 3),
                                  Periodo::Emitida(1004, 4)},
                             4},
                        Caso{"gen_id(FRA000001A,1)",
                             {"Se han perdido los números de factura A-1 a A-5.\n" + Periodo::Emitida(1000, 7),
                              Periodo::Emitida(1001, 8), falla + "\nSe ha perdido el número de factura A-9.",
                              Periodo::Emitida(1003, 11), Periodo::Emitida(1004, 12)},
                             12}}) {
    SCOPED_TRACE(c.otroPuesto);
    Periodo p(5);
    p.app.Exec("create exception FALLA_NUMERO 'falla'");
    p.app.Exec(QStringLiteral("create trigger FALLA_NUMERO for fracab before update as declare n bigint; begin "
                              "if (new.idvisita = 1002 and new.factura is not null) then begin %1; exception FALLA_NUMERO; "
                              "end end")
                   .arg(*c.otroPuesto ? QStringLiteral("n = ") + c.otroPuesto : QStringLiteral("n = 0")));
    p.Emite();
    EXPECT_EQ(QStringList(p.memo.begin(), p.memo.end()).join('\n').toStdString(), c.memo.join('\n').toStdString());
    EXPECT_EQ(Visita::Contador(), c.contador);
    EXPECT_EQ(p.app.Count("select count(*) from fracab where factura is not null"), 4);
    EXPECT_EQ(p.app.Count("select count(*) from fralin where idfra=0"), 1);
  }
}

}  // namespace
