// Billing: issuing one visit invoice, opening the services tab of a visit with 50 lines and the VAT
// rates of a date, each beside the bare statements it runs, on 200,000 patients, 1,000,000 visits,
// 3,000,000 service lines and 500,000 invoices (the billing data, made once under the cache folder and
// put back as made on each run).
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/billingdata.h"
#include "bench/goal.h"
#include "bench/visitdata.h"
#include "billing/tdmf.h"
#include "billing/tfrservicios.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

namespace {

billingdata::Size size;

// Runs f runs times and returns the middle of the sorted times in milliseconds; with 15 runs, the
// 8th fastest.
double Median(const std::function<void()>& f, int runs = 15) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  if (smoke) {
    size.patients = 200;
    size.visits = 1000;
    size.invoices = 500;
  }
  QTemporaryDir smokeDir;
  const QString cache = smoke ? smokeDir.path() : argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  if (billingdata::Make(cache, size, &error).isEmpty()) {
    std::fprintf(stderr, "cannot make the billing data: %s\n", qPrintable(error));
    return 2;
  }

  // Issuing: the three pending patient lines of a visit not invoiced yet (the odd visits are not
  // SANITAS's), one visit a run.
  Tdmf dm;
  // Starts at the invoice count, so the first visit issued is the one after it.
  int visita = size.invoices;
  double issue = Median([&] {
    // An even number moves one up and an odd one two, so only odd visits are taken: 500,000 gives
    // 500,001, then 500,003. The bare runs go on from the same counter and never take a visit the
    // program issued.
    visita += visita % 2 ? 2 : 1;
    Tdmf::Emision e;
    e.idVisita = visita;
    e.idEmpresa = 1;
    e.letra = "P";
    e.fecha = QDate::currentDate();
    QString err;
    // A failed issue is printed and the timing still counts.
    if (!dm.Emitir(e, nullptr, &err)) std::fprintf(stderr, "issue failed: %s\n", qPrintable(err));
  });
  billingdata::BareLog log;
  double bare = Median([&] {
    visita += visita % 2 ? 2 : 1;
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::Query q(tr);
    // The same pending lines the program would pick up: not invoiced, company 1, billed to the
    // patient ('P'), on this visit.
    OpenQuery(q, "select l.id,l.codser,l.cant,l.pvp,coalesce(s.iva,0) from fralin l left join servicios s on s.codigo=l.codser "
                 "where l.idfra+0=0 and l.idempresa=1 and l.facturara='P' and l.idvisita=?", {visita});
    std::vector<int> ids;
    for (; !q.Eof(); q.Next()) ids.push_back(q.Fields(0).AsInt());
    const qint64 id = db::GenId(tr, "IDFRACAB");
    // Each line is updated on its own, with "and idfra=0" leaving a line already invoiced as it
    // is.
    for (int l : ids) ExecSql(q, "update fralin set idfra=?,ivacod=1,ivapor=21 where id=? and idfra=0", {id, l});
    // The number is taken inside the transaction, so it is kept only if the commit succeeds.
    const qint64 n = db::GenId(tr, "FRA000001A");
    ExecSql(q, "insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,rect,importe) values (?,1,1,?,'A',?,current_date,'N',0)",
            {id, visita, n});
    ExecSql(q, "update fracab set bimp1=33,importe=36.3 where id=?", {id});
    tr.Commit();
    log.Write(12, QStringLiteral("VISITA=%1 FRA=A-%2").arg(visita).arg(n));
  });
  ReportUnder("issuing one visit invoice", issue, 20, "ms");
  std::printf("  bare statements: %.1f ms\n", bare);
  ReportGoal(issue < 2 * bare + 1, "issuing within 2x the bare statements");

  // The services tab of a visit with 50 pending lines.
  const int v50 = size.visits;
  visitdata::RunSql(QStringLiteral("execute block as declare i integer = 1; begin while (i <= 47) do begin "
                     "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                     "values (gen_id(idfralin,1),0,%1,'S1',1,10,1,1,'P',current_date,1,1); i = i + 1; end end")
          .arg(v50));
  // Built once and shared with every TfrServicios below.
  VisitaAbierta abierta{nullptr, [v50] { return v50; }, [] { return 1; }, [] { return 1; }};
  TfrServicios t(abierta);  // built once with the visit window; entering the tab loads the visit
  double tab = Median([&] {
    // Cleared before each call, so every run loads the visit's lines again.
    t.idVisitaLoadedSer = 0;
    t.CargaPestanaServicios();
    // The count check only prints; the timing still counts.
    if (t.IbdFralin.RecordCount() != 50) std::fprintf(stderr, "tab shows %d lines\n", t.IbdFralin.RecordCount());
  });
  double tabBare = Median([&] {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::DataSet lineas(tr), facturas(tr);
    db::Query q(tr);
    OpenQuery(q, "select historia,medico,seguro,tarifa,copagocia,fecha from visitas where id=?", {v50});
    // The visit's invoices are those pointing at it, together with those any of its lines belong
    // to; union removes ids found both ways.
    facturas.Open("select c.*,e.nombre,s.nombre,iif(exists(select 1 from datosfactura d where d.idfra=c.id),1,0) from (select id from fracab where idvisita=? union select idfra from fralin "
                  "where idvisita=? and idfra<>0) x join fracab c on c.id=x.id left join empresas e on e.id=c.idempresa "
                  "left join seguros s on s.id=c.idseguro order by c.id desc", {v50, v50});
    lineas.Open("select l.*,s.nombre,m.nombre,e.nombre,f.nombre,coalesce(s.iva,0),sg.nombre,t.nombre from fralin l "
                "left join servicios s on s.codigo=l.codser left join medicos m on m.id=l.idmedico "
                "left join empresas e on e.id=l.idempresa left join formaspago f on f.id=l.formap "
                "left join seguros sg on sg.id=l.baremo left join tarifas t on t.id=l.tarifa where l.idfra+0=0 "
                "and l.idvisita=? order by l.fecha,l.id", {v50});
  });
  // Builds the tab again on every run, so this figure includes its construction as well as the
  // loading.
  double tabNueva = Median([&] {
    TfrServicios t2(abierta);
    t2.CargaPestanaServicios();
  });
  ReportUnder("opening the services tab of a visit with 50 lines", tab, 50, "ms");
  std::printf("  the tab built as well (first visit of a window): %.1f ms\n", tabNueva);
  std::printf("  bare statements: %.1f ms\n", tabBare);
  ReportGoal(tab < 2 * tabBare + 1, "the tab within 2x the bare statements");

  Tdmf ro;
  // A short lookup, so 101 runs give a steadier median, the 51st fastest.
  double iva = Median([&] { Tdmf::IvaEnFecha(ro.IbtFactRo, QDate(2024, 5, 1)); }, 101);
  double ivaBare = Median([&] {
    // A period matches when its start is before or on the date or equal to 1899-12-30, and
    // likewise for its end; the query is prepared again each run.
    db::Query q(ro.IbtFactRo, "select codigo,iva from iva2 where (ini=? or ini<=?) and (fin=? or fin>=?)");
    q.BindAll({QDate(1899, 12, 30), QDate(2024, 5, 1), QDate(1899, 12, 30), QDate(2024, 5, 1)});
    for (q.Open(); !q.Eof(); q.Next()) {
    }
  }, 101);
  std::printf("VAT-period lookup: %.3f ms (bare statement %.3f ms)\n", iva, ivaBare);
  // A margin of 0.5 ms in place of 1, as this figure is well under a millisecond.
  ReportGoal(iva < 2 * ivaBare + 0.5, "VAT-period lookup within 2x the bare statement");
  visitdata::DisconnectProgram();
  return 0;
}
