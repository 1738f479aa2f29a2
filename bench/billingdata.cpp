/*
 * Builds and resets the billing benchmark database. Make names a cached program folder after the
 * size, and visitdata::MakeCachedProgram builds it through Build inside visitdata::InFillMode.
 * Build makes one company with series A, an insurer, three services, and then patients, visits,
 * invoices and their lines, each in one execute block. Restore deletes what a benchmark added
 * above those counts and rewinds the sequences; it ends every build and runs again on each folder
 * Make returns. BareLog writes log rows straight into the log database.
 */
#include "bench/billingdata.h"

#include <QElapsedTimer>
#include <cstdio>
#include <stdexcept>

#include "bench/visitdata.h"
#include "billing/tdmempresas.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

namespace billingdata {

namespace {

using visitdata::RunSql;

// The ids are fixed: company 1, insurer 5, and services 1 to 3 with codes S1, S2 and S0 and iva 1,
// 2 and 0.
void Build(const Size& n) {
  RunSql("insert into empresas (id,nombre,serie,predeterminada,irpfsw,irpfpor) values (1,'CLINICA','','S','N',0)");
  QString error;
  TdmEmpresas dm;
  // A failure throws std::runtime_error carrying the error text, which ends the build.
  if (!dm.PonerSerie(1, "A", &error)) throw std::runtime_error(error.toStdString());
  RunSql("insert into seguros (id,nombre) values (5,'SANITAS')");
  RunSql("insert into servicios (id,codigo,nombre,iva) values (1,'S1','CONSULTA',1)");
  RunSql("insert into servicios (id,codigo,nombre,iva) values (2,'S2','CURA',2)");
  RunSql("insert into servicios (id,codigo,nombre,iva) values (3,'S0','INFORME',0)");
  RunSql(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                        "insert into pacientes (historia,nombre,app1,seguro) values (:i,'ANA','RUIZ',1); i = i + 1; end end")
             .arg(n.patients));
  std::printf("  %d patients\n", n.patients);
  std::fflush(stdout);
  // Visit i belongs to patient mod(i, patients) + 1. It falls on one of 1800 days from 2020-01-01,
  // so visit 1801 lands on 2020-01-02 again. It gets insurer 5 when i is even and 1 when i is odd.
  RunSql(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                        "insert into visitas (id,historia,fecha,medico,seguro,tarifa) values (:i, mod(:i, %2) + 1, "
                        "dateadd(mod(:i, 1800) day to date '2020-01-01'), 1, iif(mod(:i, 2) = 0, 5, 1), 0); i = i + 1; end end")
             .arg(n.visits)
             .arg(n.patients));
  std::printf("  %d visits\n", n.visits);
  std::fflush(stdout);
  RunSql(QStringLiteral("execute block as declare i integer = 1; declare f integer; declare s integer; begin while (i <= %1) do begin "
                        "f = iif(:i <= %2, :i, 0); s = iif(mod(:i, 2) = 0, 5, 1); "
                        "if (f > 0) then insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect,facturar) "
                        "values (:i,1,:s,:i,'A',:i,dateadd(mod(:i, 1800) day to date '2020-01-01'),36.3,'N',0); "
                        "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                        "values (3*:i-2,:f,:i,'S1',1,10,1,1,iif(:s = 5, 'S', 'P'),dateadd(mod(:i, 1800) day to date '2020-01-01'),1,1); "
                        "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                        "values (3*:i-1,:f,:i,'S2',1,20,1,1,iif(:s = 5, 'S', 'P'),dateadd(mod(:i, 1800) day to date '2020-01-01'),1,1); "
                        "insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap,baremo) "
                        "values (3*:i,:f,:i,'S0',1,3,1,1,iif(:s = 5, 'S', 'P'),dateadd(mod(:i, 1800) day to date '2020-01-01'),1,1); "
                        "i = i + 1; end end")
             .arg(n.visits)
             .arg(n.invoices));
  std::printf("  %d service lines, %d invoices\n", 3 * n.visits, n.invoices);
  // Statistics are recomputed for the four bulk-loaded tables.
  visitdata::RecomputeStatistics({"PACIENTES", "VISITAS", "FRACAB", "FRALIN"});
  Restore(n);
}

}  // namespace

// Brings the data back to its built state. Every coblin and cobcab row goes, along with lines,
// invoices and visits whose ids are past the built counts. The sequences are then put back to the
// last built ids.
void Restore(const Size& n) {
  RunSql("delete from coblin");
  RunSql("delete from cobcab");
  RunSql(QStringLiteral("delete from fralin where id > %1").arg(3 * n.visits));
  // Built lines that point at an invoice past n.invoices are unlinked before those invoices are
  // deleted. This matches how lines of uninvoiced visits were built, with idfra 0.
  RunSql(QStringLiteral("update fralin set idfra = 0 where idfra > %1").arg(n.invoices));
  RunSql(QStringLiteral("delete from fracab where id > %1").arg(n.invoices));
  RunSql(QStringLiteral("delete from visitas where id > %1").arg(n.visits));
  RunSql(QStringLiteral("alter sequence idfralin restart with %1").arg(3 * n.visits));
  RunSql(QStringLiteral("alter sequence idfracab restart with %1").arg(n.invoices));
  RunSql(QStringLiteral("alter sequence FRA000001A restart with %1").arg(n.invoices));
}

// logs_ is opened only when klLog is set; otherwise Write returns at once on its Connected check.
BareLog::BareLog() {
  if (klLog) logs_.Open(klIni.LogDbPath(), klIni.FbUser, klIni.FbPassword);
}

// Each call inserts one row in its own read-committed transaction and commits it, with empty ip4
// and pc and user 0.
void BareLog::Write(int accion, const QString& comentario) {
  if (!logs_.Connected()) return;
  db::Transaction tl(logs_, db::TxMode::ReadCommitted);
  db::Query ql(tl);
  ExecSql(ql, "insert into tabla (fecha,ip4,usuario,accion,pc,comentario) values (current_timestamp,'',0,?,'',?)",
          {accion, comentario});
  tl.Commit();
}

// Only a Size equal in all three counts to a default-constructed one maps to facturacion-1. Every
// other size maps by visit count alone, so sizes that differ only in patients or invoices share a
// folder.
QString Make(const QString& cacheFolder, const Size& size, QString* error) {
  const Size full;
  const QString name = size.visits == full.visits && size.patients == full.patients && size.invoices == full.invoices
                           ? QStringLiteral("facturacion-1")
                           : QStringLiteral("facturacion-1-%1").arg(size.visits);
  const QString folder = visitdata::MakeCachedProgram(cacheFolder, name, -1, [&](const QString&) { visitdata::InFillMode([&] { Build(size); }); }, error);
  // Restore runs on every folder returned, new or reused, so a reused cache starts from the built
  // state.
  if (!folder.isEmpty()) Restore(size);
  return folder;
}

}  // namespace billingdata
