/*
 * Tests the invoice repair that recomputes the base, VAT and total amounts of invoices whose
 * amount is zero. The Facturas fixture seeds three services and five invoices with their lines,
 * and its static Importes reads back the stored header amounts so each test can compare them as
 * text. The tests cover the VAT rounding on its own, a full run over a date range through the
 * TfFixFacturas window, a run that meets an invoice locked by another connection, and a direct
 * call on an invoice whose amount is already set.
 */
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QPlainTextEdit>

#include "admin/tdmfixfacturas.h"
#include "admin/tffixfacturas.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfrfechas.h"
#include "testenv.h"

namespace {

struct Facturas {
  TestApp app;
  Facturas() {
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'S21','General',1)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'S0','Exento',0)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (3,'S10','Reducido',2)");
    // id, date, amount; lines as (service, quantity, price)
    Cab(1, QDate(2025, 1, 10), 0);
    Lin(1, 1, "S21", 1, "10.05");
    Cab(2, QDate(2011, 6, 1), 0);  // class 1 was 18 % then
    Lin(2, 2, "S21", 2, "100.00");
    Lin(3, 2, "S0", 1, "50.00");
    Cab(3, QDate(2025, 1, 11), 99);  // not zero: untouched
    Lin(4, 3, "S21", 1, "10.00");
    Cab(4, QDate(2025, 1, 12), 0);  // no lines
    Cab(5, QDate(2026, 1, 1), 0);   // out of the range
    Lin(5, 5, "S21", 1, "10.00");
  }
  // Each header is series 'A' with the invoice number equal to the id, so invoice n appears as A-n
  // in the window's log; company, insurer and visit are all 1.
  void Cab(int id, const QDate& fecha, int importe) {
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe) values (?,1,1,1,'A',?,?,?)",
             {id, id, fecha, importe});
  }
  // Quantity and price go in as separate values, and the price is passed as text so the decimal
  // value is stored exactly.
  void Lin(int id, int idfra, const char* cod, int cant, const char* pvp) {
    app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa) values (?,?,1,?,?,?,1,1)",
             {id, idfra, QString(cod), cant, QString(pvp)});
  }
  // BIMP1, BASEIMP0..3, IMPIVA1..3, IMPORTE as text.
  static QStringList Importes(int id) {
    QStringList out;
    for (const char* c : {"bimp1", "baseimp0", "baseimp1", "baseimp2", "baseimp3", "impiva1", "impiva2", "impiva3", "importe"})
      out << TestApp::Text(QStringLiteral("select coalesce(cast(%1 as varchar(20)), 'null') from fracab where id=?").arg(c), {id});
    return out;
  }
};

}  // namespace

TEST(FixFacturas, VatRoundsHalvesAwayFromZero) {
  const struct {
    qint64 base4;
    int pct;
    qint64 cents;
  } cases[] = {{100500, 21, 211}, {5000, 21, 11}, {-5000, 21, -11}, {4900, 21, 10}, {1000000, 0, 0}, {2000000, 18, 3600}};
  for (const auto& c : cases) EXPECT_EQ(fixfacturas::CentimosIva(c.base4, c.pct), c.cents) << c.base4 << " " << c.pct;
}

TEST(TfFixFacturas, RebuildsZeroInvoicesOfTheRangeAtTheRatesOfTheirDate) {
  Facturas f;
  TfFixFacturas w;
  w.frFechas->Dtp1->setDate(QDate(2010, 1, 1));
  w.frFechas->Dtp2->setDate(QDate(2025, 12, 31));
  // The range holds invoices 1 to 4 but not 5; invoice 3 is skipped because its amount is not
  // zero, so only A-1, A-2 and A-4 are logged.
  w.BtCorregirClick();
  EXPECT_EQ(w.Memo1->toPlainText().toStdString(),
            "Procesando factura A-1\nProcesando factura A-2\nProcesando factura A-4\nTerminado.");
  EXPECT_EQ(Facturas::Importes(1),
            QStringList({"10.05", "0.00", "10.05", "0.00", "0.00", "2.11", "0.00", "0.00", "12.16"}));
  EXPECT_EQ(Facturas::Importes(2),
            QStringList({"250.00", "50.00", "200.00", "0.00", "0.00", "36.00", "0.00", "0.00", "286.00"}));
  EXPECT_EQ(Facturas::Importes(3),
            QStringList({"null", "0.00", "null", "null", "null", "0.00", "0.00", "0.00", "99.00"}));
  EXPECT_EQ(Facturas::Importes(4), QStringList({"0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"}));
  EXPECT_EQ(Facturas::Importes(5).last(), "0.00");
  // Invoice 5 is outside the range, so its columns keep the values they had when it was inserted.
  EXPECT_EQ(Facturas::Importes(5).first(), "null");
}

TEST(TfFixFacturas, AnInvoiceHeldElsewhereIsReportedAndTheRunGoesOn) {
  Facturas f;
  db::Database other;
  other.Open(klIni.MainDbPath());
  db::Transaction tr(other, db::TxMode::ReadCommitted);
  // The uncommitted update keeps invoice 1 locked by this second connection until the rollback
  // below.
  db::Query(tr, "update fracab set obs = null where id = 1").Execute();  // held, not committed
  TfFixFacturas w;
  w.frFechas->Dtp1->setDate(QDate(2025, 1, 1));
  w.frFechas->Dtp2->setDate(QDate(2025, 1, 31));
  w.BtCorregirClick();
  const QString memo = w.Memo1->toPlainText();
  // The lock makes invoice 1 fail with a logged message, and the run still goes on to invoice 4.
  EXPECT_TRUE(memo.contains("Procesando factura A-1\nHa ocurrido un error al emitir la factura : ")) << memo.toStdString();
  EXPECT_TRUE(memo.endsWith("Procesando factura A-4\nTerminado."));
  tr.Rollback();
  // Once the other transaction rolls back, invoice 1 still has the zero amount, so the failed
  // attempt did not store anything.
  EXPECT_EQ(Facturas::Importes(1).last(), "0.00");
}

// The list is read first; an invoice another workstation gave an amount meanwhile keeps it.
TEST(TfFixFacturas, AnInvoiceGivenAnAmountElsewhereSinceTheListWasReadIsLeftAlone) {
  Facturas f;
  QString error;
  // A nonzero amount makes the call return false with the concurrent-change message and leave the
  // stored amounts as they were.
  EXPECT_FALSE(fixfacturas::ReconstruyeFactura(3, &error));
  EXPECT_EQ(error, "El registro ha sido modificado o borrado por otro usuario.");
  EXPECT_EQ(Facturas::Importes(3),
            QStringList({"null", "0.00", "null", "null", "null", "0.00", "0.00", "0.00", "99.00"}));
  EXPECT_TRUE(fixfacturas::ReconstruyeFactura(1, &error)) << error.toStdString();
  EXPECT_EQ(Facturas::Importes(1).last(), "12.16");
}
