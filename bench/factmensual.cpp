// Invoicing insurers and collections: a monthly insurer invoice over 10,000 lines, period invoicing
// of 1,000 visits, a collection of 500 invoices and a 2-page invoice to PDF, each beside the bare
// statements it runs (for the PDF: reading the invoice and writing its laid-out pages), on the
// billing database (200,000 patients, 1,000,000 visits, 3,000,000 service lines, 500,000 invoices;
// made once under the cache folder). Each run adds its own pending lines and invoices first, and
// takes away what the run before wrote.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "bench/billingdata.h"
#include "bench/goal.h"
#include "bench/visitdata.h"
#include "billing/tdmcobros.h"
#include "billing/tdmf.h"
#include "billing/tdmmensual.h"
#include "billing/imprimefra.h"
#include "core/report/tklreport.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

namespace {

billingdata::Size size;
// References into size, so setting the counts below (for a smoke run or a smaller database)
// changes the Size that billingdata::Make and billingdata::Restore receive.
int& nPatients = size.patients;
int& nVisits = size.visits;
int& nInvoices = size.invoices;
// Sizes of the timed operations, as opposed to the database: lines of the monthly invoice, visits
// of the period and invoices of the collection.
int nLineas = 10000, nPeriodo = 1000, nCobro = 500;
const QDate kMes(2026, 2, 1);      // the monthly invoice's lines, all in this month
const QDate kPeriodo(2026, 3, 1);  // the period's visits, one a day from here on

using visitdata::RunSql;

// Reads the first column of the first row as an int, then commits Tdm->Ibt so the read transaction
// ends with each call.
int Int(const QString& sql) {
  db::Query q(Tdm->Ibt);
  OpenQuery(q, sql);
  const int v = q.Fields(0).AsInt();
  Tdm->Ibt.Commit();
  return v;
}

// Takes away what an earlier run wrote, and adds this run's data: nLineas pending SANITAS lines in
// kMes on visits of their own (four a visit), nPeriodo SANITAS visits from kPeriodo with two
// pending lines each, and nCobro SANITAS invoices of 121,00 pending collection.
void Prepara() {
  // Puts the billing data back as it was made, which removes the lines, visits and invoices an
  // earlier run or benchmark added.
  billingdata::Restore(size);
  // New visit ids start just past the billing data's visits: nLineas / 4 for the month (four lines
  // share a visit), then the period's. With 1,000,000 visits and 10,000 lines, vMes is 1,000,001
  // and vPer 1,002,501.
  const int vMes = nVisits + 1, vPer = nVisits + 1 + nLineas / 4;
  // Line i goes on visit vMes + i / 4, so the first of each four inserts the visit and "update or
  // insert ... matching (id)" makes the next three rewrite it. Dates cycle over mod(i, 28) days,
  // all inside February 2026's 28 days; codes alternate S1 and S0; idfra 0 leaves each line
  // pending.
  RunSql(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                     "update or insert into visitas (id,historia,fecha,medico,seguro,tarifa) values (%2 + :i / 4, 1 + :i / 4, "
                     "date '%3', 1, 5, 0) matching (id); "
                     "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                     "values (gen_id(idfralin,1),0,%2 + :i / 4,iif(mod(:i,2)=0,'S1','S0'),1,12.5,1,1,'S',"
                     "dateadd(mod(:i, 28) day to date '%3'),1,1); i = i + 1; end end")
          .arg(nLineas)
          .arg(vMes)
          .arg(kMes.toString(Qt::ISODate)));
  // Visit i is dated i days after kPeriodo at 10:00, with two pending lines on that date: S1 for 1
  // x 30 and S2 for 2 x 15.
  RunSql(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                     "insert into visitas (id,historia,fecha,medico,seguro,tarifa) values (%2 + :i, 1 + :i, "
                     "dateadd(:i day to timestamp '%3 10:00'), 1, 5, 0); "
                     "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                     "values (gen_id(idfralin,1),0,%2 + :i,'S1',1,30,1,1,'S',dateadd(:i day to date '%3'),1,1); "
                     "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                     "values (gen_id(idfralin,1),0,%2 + :i,'S2',2,15,1,1,'S',dateadd(:i day to date '%3'),1,1); "
                     "i = i + 1; end end")
          .arg(nPeriodo)
          .arg(vPer)
          .arg(kPeriodo.toString(Qt::ISODate)));
  // Invoices numbered 1 to nCobro in series B, each of 121 with no collection yet, and idvisita -1
  // ties them to no visit.
  RunSql(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                     "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect,facturar) "
                     "values (gen_id(idfracab,1),1,5,-1,'B',:i + 1,date '2026-01-31',121,'N',0); i = i + 1; end end")
          .arg(nCobro));
}

// The median of three runs, each after prepara (untimed): the large runs take long enough.
double MedianOf3(const std::function<void()>& prepara, const std::function<void()>& f) {
  // Prepara runs before every timed call, so each of the three runs starts from the same data.
  return visitdata::MedianOf(3, prepara, f);
}

// Collects the first column of every row in result order, then commits so no read transaction
// stays open.
std::vector<int> Ids(const QString& sql) {
  std::vector<int> ids;
  db::Query q(Tdm->Ibt);
  for (OpenQuery(q, sql); !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsInt());
  Tdm->Ibt.Commit();
  return ids;
}

}  // namespace

int main(int argc, char** argv) {
  // Offscreen unless a platform is already chosen, so the QApplication and the report layout work
  // without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  // Called before QApplication and before argv is read, so once "--smoke" is taken out, argv[1] is
  // the cache folder and argv[2] the database size.
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  // The smoke sizes keep the whole run short; its figures are not comparable with a full run.
  if (smoke) {
    nPatients = 200;
    nVisits = 1000;
    nInvoices = 500;
    nLineas = 100;
    nPeriodo = 20;
    nCobro = 10;
  }
  // A second argument makes the database smaller: that many visits (a fifth as many patients, half
  // as many invoices); the operations timed keep their sizes.
  if (!smoke && argc > 2 && std::atoi(argv[2]) > 0) {
    // With 100,000, the data has 100,000 visits, max(2,500 + 1,000, 20,000) = 20,000 patients and
    // 50,000 invoices. The lower bound keeps at least as many patients as the histories Prepara's
    // visits point at (up to nLineas / 4).
    nVisits = std::atoi(argv[2]);
    nPatients = std::max(nLineas / 4 + nPeriodo, nVisits / 5);
    nInvoices = nVisits / 2;
  }
  QTemporaryDir smokeDir;
  // A smoke run uses a temporary folder that is removed on exit; otherwise the first argument,
  // else "kalvendra-bench" in the temporary folder, where the data made once is reused.
  const QString cache = smoke ? smokeDir.path() : argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  // An empty folder means Make failed and set error; the benchmark then ends with code 2.
  const QString folder = billingdata::Make(cache, size, &error);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "cannot make the billing data: %s\n", qPrintable(error));
    return 2;
  }

  // The monthly invoice: the wizard's list of the month, then issuing every line of it.
  TdmMensual::Filtro filtro{1, 5, 0, 0, {}, kMes, kMes.addMonths(1).addDays(-1)};
  int facturadas = 0;
  // The timed part includes building the data modules, listing the month's lines through Servicios
  // and issuing them; facturadas counts the lines sent less those the issue reports as omitted.
  const double mensual = MedianOf3(Prepara, [&] {
    Tdmf dm;
    TdmMensual ops(dm);
    TdmMensual::Emision e{1, 5, kMes.addMonths(1).addDays(-1), QByteArray("Visitas del mes"), {}};
    for (const auto& s : ops.Servicios(filtro)) e.lineas.push_back(s.id);
    TdmMensual::Emitida h;
    QString err;
    if (!ops.EmitirMensual(e, &h, &err)) std::fprintf(stderr, "monthly invoice failed: %s\n", qPrintable(err));
    facturadas = int(e.lineas.size()) - h.omitidas;
  });
  // Shared by the bare runs, which write the same log entries the program's operations write, so
  // both sides pay for the log.
  billingdata::BareLog log;  // the monthly invoice and the collection log their action
  const double mensualBare = MedianOf3(Prepara, [&] {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    // The line update is prepared once and run for each line; "and idfra=0" leaves any line
    // already invoiced untouched, and "returning cant,pvp" fetches what a total needs.
    db::Query q(tr), u(tr, "update fralin set idfra=?,ivacod=1,ivapor=21 where id=? and idfra=0 returning cant,pvp");
    std::vector<int> ids;
    // The same selection as the monthly filter: pending, insurer 5, company 1, billed to 'S',
    // within the month, in visit, date and id order.
    for (OpenQuery(q, "select l.id from fralin l join visitas v on v.id=l.idvisita where l.fecha between ? and ? and v.seguro=5 "
                      "and l.idfra=0 and l.facturara='S' and l.idempresa=1 order by l.idvisita,l.fecha,l.id",
                   {filtro.desde, filtro.hasta});
         !q.Eof(); q.Next())
      ids.push_back(q.Fields(0).AsInt());
    // The header is inserted with importe 0 before the lines point at it, and gets its number and
    // totals only after all its lines are set.
    const qint64 id = db::GenId(tr, "IDFRACAB");
    ExecSql(q, "insert into fracab (id,idempresa,idseguro,idvisita,serie,fecha,rect,importe) values (?,1,5,-1,'A',current_date,'N',0)",
            {id});
    for (int l : ids) {
      u.BindAll({id, l});
      u.Execute();
    }
    ExecSql(q, "update fracab set factura=gen_id(FRA000001A,1),bimp1=1,importe=1 where id=?", {id});
    tr.Commit();
    log.Write(12, QStringLiteral("FRAMENS=A-%1").arg(id));
  });
  std::printf("monthly invoice of %d lines (%d invoiced)\n", nLineas, facturadas);
  ReportUnder("  the monthly insurer invoice", mensual, 3000, "ms");
  std::printf("  bare statements: %.1f ms\n", mensualBare);
  // The goal allows twice the bare time plus 1 ms, so very short figures are not judged on noise.
  ReportGoal(mensual < 2 * mensualBare + 1, "the monthly invoice within 2x the bare statements");

  // Period invoicing: the inventory of the visits, then one invoice each, as the window issues them.
  TdmMensual::FiltroPeriodo fp;
  fp.desde = kPeriodo;
  // hasta is the last of the nPeriodo days Prepara gave one visit each; with the smoke run's 20,
  // 2026-03-01 to 2026-03-20.
  fp.hasta = kPeriodo.addDays(nPeriodo - 1);
  fp.idSeguro = 5;
  int emitidas = 0;
  const double periodo = MedianOf3(Prepara, [&] {
    Tdmf dm;
    TdmMensual ops(dm);
    emitidas = 0;
    // The callback is called once for each invoice issued and adds 1 to emitidas only when ok is
    // true.
    ops.EmitirPeriodo(ops.InventarioPeriodo(fp), 0, [&](size_t, const QString&, bool ok) { emitidas += ok; });
  });
  // As the program issues them: several to a transaction, each in a savepoint, the header without
  // series and number until the transaction's numbers are taken together, the statements prepared once.
  const double periodoBare = MedianOf3(Prepara, [&] {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    // Every statement is prepared once for the whole run and rebound for each visit. Writing
    // "idfra+0" makes the condition an expression, which Firebird does not match to an index on
    // idfra.
    db::Query q(tr), g(tr, "select first 1 f.idempresa,e.nombre,count(*) from fralin f join empresas e on e.id=f.idempresa where "
                           "f.idvisita=? and f.idfra+0=0 and f.facturara='S' group by f.idempresa,e.nombre order by f.idempresa"),
        l(tr, "select id from fralin where idvisita=? and idfra+0=0 and idempresa=1 and facturara='S'"),
        usado(tr, "select first 1 1 from fracab where serie='A' and factura between ? and ?"),
        id(tr, "select gen_id(IDFRACAB,1) from rdb$database"),
        c(tr, "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) values (?,1,5,?,null,null,?,'N',0)"),
        u(tr, "update fralin set idfra=?,ivacod=1,ivapor=21 where id=? and idfra=0 returning cant,pvp"),
        t(tr, "update fracab set bimp1=1,importe=1 where id=?"), n(tr, "update fracab set serie='A',factura=? where id=?"),
        sp(tr, "savepoint F"), rel(tr, "release savepoint F");
    std::vector<std::pair<int, QDate>> visitas;
    // fecha is a timestamp, so the range runs from midnight of the first day to 23:59:59 of the
    // last to take in every visit of those days.
    for (OpenQuery(q, "select id,fecha from visitas where fecha between ? and ? and seguro=5",
                   {QDateTime(fp.desde, QTime(0, 0)), QDateTime(fp.hasta, QTime(23, 59, 59))});
         !q.Eof(); q.Next())
      visitas.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsDate());
    // Pairs sort by visit id first, so invoices are issued in visit id order.
    std::sort(visitas.begin(), visitas.end());
    // The inventory's per-visit query is only opened and closed, as its rows count just for the
    // timing.
    for (auto& v : visitas) {
      g.BindAll({v.first});
      g.Open();
      g.Close();
    }
    const size_t lote = TdmMensual::kFacturasPorTransaccion;
    for (size_t i = 0; i < visitas.size(); i += lote) {
      // The last batch takes what is left: with 20 visits and batches of 8, batches of 8, 8 and 4.
      const size_t k = std::min(lote, visitas.size() - i);
      // gen_id with a step of 0 reads the series counter without advancing it.
      ExecSql(q, "select gen_id(FRA000001A,0) from rdb$database");
      const qint64 valor = q.Fields(0).AsInt64();
      // Checks that none of the k numbers this batch will take is already used in series A.
      usado.BindAll({valor + 1, valor + qint64(k)});
      usado.Open();
      usado.Close();
      std::vector<qint64> hechas;
      for (size_t j = i; j < i + k; ++j) {
        std::vector<int> ids;
        l.BindAll({visitas[j].first});
        for (l.Open(); !l.Eof(); l.Next()) ids.push_back(l.Fields(0).AsInt());
        l.Close();
        // Sorting the ids updates each visit's lines in id order.
        std::sort(ids.begin(), ids.end());
        // Each invoice runs inside savepoint F, released when it is done, so one invoice's
        // statements can be undone without undoing the batch.
        sp.Execute();
        id.Open();
        const qint64 idFra = id.Fields(0).AsInt64();
        id.Close();
        // The header goes in with series and number null; they are set only after the batch's
        // invoices are all written.
        c.BindAll({idFra, visitas[j].first, visitas[j].second});
        c.Execute();
        for (int x : ids) {
          u.BindAll({idFra, x});
          u.Execute();
        }
        t.BindAll({idFra});
        t.Execute();
        rel.Execute();
        hechas.push_back(idFra);
      }
      // One call advances the counter by the batch's count. If it stood at 100 and 8 invoices were
      // written, it returns 108, numero starts at 100 and the invoices get 101 to 108 in the order
      // they were written.
      ExecSql(q, QStringLiteral("select gen_id(FRA000001A,%1) from rdb$database").arg(hechas.size()));
      qint64 numero = q.Fields(0).AsInt64() - qint64(hechas.size());
      for (qint64 h : hechas) {
        n.BindAll({++numero, h});
        n.Execute();
      }
      // One commit per batch, so the numbers taken and their invoices become visible together.
      tr.Commit();
    }
  });
  std::printf("period invoicing of %d visits (%d invoices)\n", nPeriodo, emitidas);
  ReportUnder("  period invoicing", periodo, 10000, "ms");
  std::printf("  bare statements: %.1f ms\n", periodoBare);
  ReportGoal(periodo < 2 * periodoBare + 1, "period invoicing within 2x the bare statements");

  // A collection of every pending invoice of series B, each collected whole.
  const auto idsCobro = [] { return Ids("select id from fracab where serie='B' order by id"); };
  const double cobro = MedianOf3(Prepara, [&] {
    TdmCobros dm;
    TdmCobros::Cobro c{0, 1, 5, QDate(2026, 4, 1), QStringLiteral("TRANSFERENCIA"), {}};
    QString err;
    for (int id : idsCobro()) {
      TdmCobros::Linea l;
      // An invoice whose line cannot be built is left out of the collection rather than stopping
      // it.
      if (dm.LineaDeFactura(id, &l, &err)) c.lineas.push_back(l);
    }
    if (!dm.Guarda(c, &err)) std::fprintf(stderr, "collection failed: %s\n", qPrintable(err));
  });
  const double cobroBare = MedianOf3(Prepara, [&] {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    // Each line carries a running number n from 1 and the 121 Prepara gave every series B invoice.
    db::Query q(tr), l(tr, "insert into coblin (id,idcab,idfra,serie,factura,importe,importeinc) values (gen_id(idcoblin,1),?,?,'B',?,121,0)"),
        f(tr, "update fracab set impcobrado=121,impcobradoinc=0,numcobro=? where id=?");
    const qint64 id = db::GenId(tr, "IDCOBCAB");
    ExecSql(q, "insert into cobcab (id,idemp,idseg,fecha,importe,importeinc) values (?,1,5,current_date,0,0)", {id});
    int n = 0;
    for (int fra : idsCobro()) {
      // Reads each invoice's amount first, one statement per invoice.
      ExecSql(q, "select importe from fracab where id=?", {fra});
      l.BindAll({id, fra, ++n});
      l.Execute();
      f.BindAll({id, fra});
      f.Execute();
    }
    // The header's total is set last, as the sum of its lines.
    ExecSql(q, "update cobcab set importe=(select sum(importe) from coblin where idcab=?) where id=?", {id, id});
    tr.Commit();
    log.Write(21, QStringLiteral("COBRO=%1").arg(id));
  });
  // Counts every collection line in the database after the last run, not only this benchmark's.
  std::printf("collection of %d invoices (%d collected)\n", nCobro, Int("select count(*) from coblin"));
  ReportUnder("  the collection", cobro, 2000, "ms");
  std::printf("  bare statements: %.1f ms\n", cobroBare);
  ReportGoal(cobro < 2 * cobroBare + 1, "the collection within 2x the bare statements");

  // A patient invoice of two pages to PDF: lines added until it takes two.
  const int idPdf = nInvoices + 900000;
  // Prepending "update or " makes the insert "update or insert ... matching (id)", so a later run
  // rewrites this invoice instead of failing on its id.
  RunSql(QStringLiteral("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,bimp1,rect,facturar) "
                     "values (%1,1,1,1,'C',1,date '2026-04-01',1000,1000,'N',0) matching (id)")
          .arg(idPdf)
          .prepend(QStringLiteral("update or ")));
  // Removes the invoice's lines so the loop below starts from none on every run.
  RunSql(QStringLiteral("delete from fralin where idfra=%1").arg(idPdf));
  QTemporaryDir pdfDir;
  const QString pdf = pdfDir.filePath(QStringLiteral("Factura C-1.pdf"));
  int lineas = 0, paginas = 0;
  // Adds lines five at a time and lays the invoice out again after each addition until it takes
  // two pages; the 400-line bound ends the loop if two pages are never reached.
  while (paginas < 2 && lineas < 400) {
    RunSql(QStringLiteral("execute block as declare i integer = 0; begin while (i < 5) do begin "
                       "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                       "values (gen_id(idfralin,1),%1,1,'S1',1,10,1,1,'P',date '2026-04-01',1,1); i = i + 1; end end")
            .arg(idPdf));
    lineas += 5;
    ImprimeFra imp;
    QString err;
    // A failure to load or lay out ends the loop, and the page count stays where it last stood.
    if (!imp.Carga(idPdf, &err) || !imp.Prepara(&err)) {
      std::fprintf(stderr, "invoice not laid out: %s\n", qPrintable(err));
      break;
    }
    paginas = imp.Informe().Prepared().PageCount();
  }
  // Nothing to prepare, as the PDF writes no data; five runs, each writing the same file.
  const double pdfMs = visitdata::MedianOf5([] {}, [&] {
    QString err;
    if (!FacturaPdf(idPdf, pdf, &err)) std::fprintf(stderr, "PDF failed: %s\n", qPrintable(err));
  });
  // Loaded and laid out once, untimed, so the bare runs time only the reads and writing the
  // already laid-out pages.
  ImprimeFra preparada;
  preparada.Carga(idPdf);
  preparada.Prepara();
  const double pdfBare = visitdata::MedianOf5([] {}, [&] {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::Query q(tr);
    OpenQuery(q, "select * from fracab where id=?", {idPdf});
    // The rows are only fetched; the loop body is empty.
    for (OpenQuery(q, "select l.*,s.nombre from fralin l left join servicios s on s.codigo=l.codser where l.idfra=? order by l.id",
                   {idPdf});
         !q.Eof(); q.Next()) {
    }
    tr.Commit();
    preparada.Informe().ExportPdfTo(pdf);
  });
  std::printf("an invoice of %d lines on %d pages to PDF\n", lineas, paginas);
  ReportUnder("  the invoice to PDF", pdfMs, 100, "ms");
  std::printf("  bare statements and writing its pages: %.1f ms\n", pdfBare);
  ReportGoal(pdfMs < 2 * pdfBare + 1, "the PDF within 2x the bare statements");
  // Disconnects from the program's database before the benchmark ends.
  visitdata::DisconnectProgram();
  return 0;
}
