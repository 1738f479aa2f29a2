// The billing reports on the billing data (200,000 patients, 1,000,000 visits over five years and ten
// doctors, 3,000,000 service lines, 500,000 invoices, a fiftieth of them corrected) with doctors'
// fees at the three levels: the invoice journal of a year, the visits pending invoicing of a year and
// the fees listing of a year and the services-performed report of a year, each the median of 5 runs
// next to one bare query of the same rows; and the data export of the year's 200,000 visits with their
// patients and 10 custom fields. Goals: each within 1.5 times its bare query; the export at least
// 50 MB/s. The data is made once under a cache folder (the first argument, else "kalvendra-bench" in
// the temporary folder) and reused by later runs; the export is written to the folder in KL_BENCH_OUT,
// else the temporary folder.
// --smoke: a new program folder with a few rows instead.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "billing/tdmhonorarios.h"
#include "billing/tdmexportar.h"
#include "billing/tdminformes.h"
#include "billing/tdmrelser.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/tdm.h"

namespace {

using visitdata::MedianRows;
using visitdata::ReadAll;
using visitdata::RunSql;

// Number of services, codes S1 to S400; insurers run from 1 to kSeguros, of which only 2 to 13 are
// inserted here.
constexpr int kServicios = 400;
constexpr int kSeguros = 13;
const QDate kDesde(2024, 1, 1), kHasta(2024, 12, 31);

// Insurers, services and the fees at three levels; the last year's visits spread over the insurers;
// three lines a visit, every second visit invoiced with its lines.
void Fill(int visits) {
  RunSql("update or insert into empresas (id,nombre,serie,predeterminada,irpfsw,irpfpor) values (1,'CLINICA','A','S','N',0) "
      "matching (id)");
  // Insurer ids 2 to kSeguros, so with id 1 every seguro value the visits get below names an
  // insurer.
  for (int s = 2; s <= kSeguros; ++s) RunSql(QStringLiteral("insert into seguros (id,nombre) values (%1,'SEGURO %1')").arg(s));
  // Each service gets a general fee of 10% (idmed 0, idseg 0), a doctor's fee of 20% when (i + m)
  // mod 4 = 0 and a doctor-and-insurer fee of 30% for insurers 2 to 4 when (i + m + s) mod 8 = 0.
  // Service 3 with doctor 1 has both a 20% fee and a 30% one for insurer 4 (3 + 1 + 4 = 8).
  RunSql(QStringLiteral(R"(execute block as
    declare i integer = 1;
    declare m integer;
    declare s integer;
  begin
    while (i <= %1) do begin
      insert into servicios (id, codigo, nombre, iva) values (:i, 'S' || :i, 'Servicio ' || :i, 0);
      insert into honorarios (id, idmed, idseg, codigo, porcen) values (gen_id(idhonorarios, 1), 0, 0, 'S' || :i, 10);
      m = 1;
      while (m <= %2) do begin
        if (mod(:i + :m, 4) = 0) then
          insert into honorarios (id, idmed, idseg, codigo, porcen) values (gen_id(idhonorarios, 1), :m, 0, 'S' || :i, 20);
        s = 2;
        while (s <= 4) do begin
          if (mod(:i + :m + :s, 8) = 0) then
            insert into honorarios (id, idmed, idseg, codigo, porcen) values (gen_id(idhonorarios, 1), :m, :s, 'S' || :i, 30);
          s = s + 1;
        end
        m = m + 1;
      end
      i = i + 1;
    end
  end)")
          .arg(kServicios)
          .arg(visitdata::kDoctors));
  // The year's visits get insurer mod(id, 13) + 1, from 1 to 13.
  RunSql(QStringLiteral("update visitas set seguro=mod(id,%1)+1 where fecha>='%2'").arg(kSeguros).arg(kDesde.toString(Qt::ISODate)));
  // Visits are filled 50,000 to a block; the last block stops at visits.
  const int batch = 50000;
  for (int from = 1; from <= visits; from += batch) {
    RunSql(QStringLiteral(R"(execute block as
      declare i integer = %1;
      declare f date;
      declare m integer;
      declare fra integer;
    begin
      while (i <= %2) do begin
        select cast(fecha as date), medico from visitas where id = :i into :f, :m;
        fra = 0;
        if (mod(:i, 2) = 0) then begin
          fra = :i / 2;
          insert into fracab (id, idempresa, idseguro, idvisita, serie, factura, fecha, bimp1, importe, rect)
          values (:fra, 1, mod(:i, %4) + 1, :i, 'A', :fra, :f, 60, 60, iif(mod(:fra, 50) = 0, 'S', 'N'));
        end
        insert into fralin (id, idfra, idvisita, codser, cant, pvp, idmedico, idempresa, facturara, fecha, formap)
        values (:i * 3 - 2, :fra, :i, 'S' || (mod(:i, %3) + 1), 1, 30, :m, 1, 'S', :f, 1);
        insert into fralin (id, idfra, idvisita, codser, cant, pvp, idmedico, idempresa, facturara, fecha, formap)
        values (:i * 3 - 1, :fra, :i, 'S' || (mod(:i * 7, %3) + 1), 1, 20, :m, 1, 'S', :f, 1);
        insert into fralin (id, idfra, idvisita, codser, cant, pvp, idmedico, idempresa, facturara, fecha, formap)
        values (:i * 3, :fra, :i, 'S' || (mod(:i * 13, %3) + 1), 2, 10, :m, 1, iif(mod(:i, 5) = 0, 'P', 'S'), :f, 1);
        i = i + 1;
      end
    end)")
            .arg(from)
            .arg(std::min(from + batch - 1, visits))
            .arg(kServicios)
            .arg(kSeguros));
    std::printf("  lines of %d visits\n", std::min(from + batch - 1, visits));
  }
}

// Ten visit custom fields, valued for every visit of the last year; added once.
void CamposPersonales() {
  // Data reused from the cache already has the fields, so altering the table again is skipped.
  if (ReadAll("select id from cpm1 where tabla='PAX'") >= 10) return;
  for (int i = 1; i <= 10; ++i) {
    // Column names are padded to two digits, CPV01 to CPV10.
    RunSql(QStringLiteral("alter table cpdatos add CPV%1 varchar(255)").arg(i, 2, 10, QChar('0')));
    RunSql(QStringLiteral("insert into cpm1 (id,tabla,nombre,tipo,campo) values (gen_id(idcpm1,1),'PAX','Campo %1',0,'CPV%2')")
               .arg(i)
               .arg(i, 2, 10, QChar('0')));
  }
  QStringList valores;
  for (int i = 1; i <= 10; ++i) valores << QStringLiteral("'Valor %1 de la visita ' || id").arg(i);
  // One row of custom data for each visit from kDesde on, with ten values that include the visit
  // id.
  RunSql(QStringLiteral("insert into cpdatos (id,tabla,id1,id2,id3,CPV01,CPV02,CPV03,CPV04,CPV05,CPV06,CPV07,CPV08,CPV09,"
                        "CPV10) select gen_id(idcpdatos,1),'PAX',id,0,0,%1 from visitas where fecha>='%2'")
             .arg(valores.join(u','), kDesde.toString(Qt::ISODate)));
}

bool SmokeData(const QString& folder, QString* error) {
  // A new program folder with an empty database; the visit data of a full run is not used.
  if (!visitdata::MakeEmptyProgram(folder, -1, error)) return false;
  for (int m = 1; m <= visitdata::kDoctors; ++m)
    RunSql(QStringLiteral("update or insert into medicos (id,nombre,tipo,activo) values (%1,'DR. %1','M','S') matching (id)").arg(m));
  RunSql("insert into pacientes (historia,nombre,app1,appnom) values (1,'ANA','RUIZ','RUIZ, ANA')");
  // Six visits on 2024-03-01 to 2024-03-06, each with the doctor whose id is the visit's; Fill
  // then invoices visits 2, 4 and 6 as invoices 1 to 3.
  for (int id = 1; id <= 6; ++id)
    RunSql(QStringLiteral("insert into visitas (id,historia,fecha,medico) values (%1,1,'2024-03-0%1 10:00',%1)").arg(id));
  Fill(6);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  QTemporaryDir smokeDir;
  // The full data is made on the visit data under the cache folder, filled by Fill once under the
  // key "honorarios-1"; an empty result means it failed and set error.
  const QString folder = smoke ? (SmokeData(smokeDir.path() + "/", &error) ? smokeDir.path() : QString())
                               : visitdata::MakeOnVisitData(cache, QStringLiteral("honorarios-1"), -1,
                                                            [] { Fill(visitdata::kVisits); }, &error);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "cannot make the billing data: %s\n", qPrintable(error));
    return 2;
  }
  // Takes the row count of each MedianRows call; each block copies it out before the next call
  // overwrites it.
  int rows = 0;
  {
    // The journal as the window shows it: read, sorted by series and number, and totalled.
    BesideBare fila{"invoice journal of a year"};
    const Informes::FiltroDiario f{kDesde, kHasta};
    // Times the reading, the sort by series and the totals; the totals are discarded.
    fila.ms = MedianRows(
        [&] {
          auto filas = Informes::Diario(Tdm->Ibt, f);
          Informes::Ordena(filas, Informes::Orden::Serie, false);
          (void)Informes::Totales(filas, true);
          return int(filas.size());
        },
        &rows);
    fila.rows = rows;
    fila.bare = MedianRows(
        [&] {
          // The bare query returns the same rows already in series and number order, so the sort
          // is not part of its time.
          return ReadAll("select f.id,f.idempresa,f.idseguro,f.idvisita,f.serie,f.factura,f.fecha,f.bimp1,f.irpfimp,f.totiva,"
                         "f.importe,f.rect,f.serier,f.facturar,e.nombre,s.nombre from fracab f left join empresas e on "
                         "e.id=f.idempresa left join seguros s on s.id=f.idseguro where f.fecha between ? and ? "
                         "order by f.serie,f.factura",
                         {kDesde, kHasta});
        },
        &rows);
    ReportBesideBare(fila);
  }
  {
    BesideBare fila{"visits pending invoicing of a year"};
    Informes::FiltroPendientes f;
    f.desde = kDesde;
    f.hasta = kHasta;
    // The bare query's range ends at midnight after kHasta, as visit dates are timestamps.
    fila.ms = MedianRows([&] { return int(Informes::VisitasPendientes(Tdm->Ibt, f).size()); }, &rows);
    fila.rows = rows;
    fila.bare = MedianRows(
        [&] {
          // A visit is pending when none of its lines is invoiced or none is on a non-corrected
          // invoice.
          return ReadAll("select v.id,v.fecha,m.nombre,s.nombre,p.appnom from visitas v left join medicos m on "
                         "m.id=v.medico left join seguros s on s.id=v.seguro left join pacientes p on "
                         "p.historia=v.historia where v.fecha>=? and v.fecha<? and (not exists (select 1 from fralin l "
                         "where l.idvisita=v.id and l.idfra<>0) or not exists (select 1 from fralin l join fracab c on "
                         "c.id=l.idfra where l.idvisita=v.id and c.rect='N')) order by m.nombre,v.id",
                         {QDateTime(kDesde, QTime(0, 0)), QDateTime(kHasta.addDays(1), QTime(0, 0))});
        },
        &rows);
    ReportBesideBare(fila);
  }
  {
    BesideBare fila{"fees listing of a year"};
    TdmHonorarios dm;
    TdmHonorarios::FiltroListado f;
    f.desde = kDesde;
    f.hasta = kHasta;
    fila.ms = MedianRows(
        [&] {
          const auto filas = dm.Listado(f);
          (void)TdmHonorarios::Total(filas);
          // Commits after each run so every run starts a fresh transaction.
          dm.Ibt.Commit();
          return int(filas.size());
        },
        &rows);
    fila.rows = rows;
    fila.bare = MedianRows(
        [&] {
          // "fra.rect is null" keeps lines with no invoice, which the left join gives no invoice
          // row.
          return ReadAll("select l.idvisita,l.codser,l.cant,l.pvp,l.idmedico,l.fecha,l.facturara,l.formap,m.nombre,"
                         "m.especialidad,e.nombre,v.historia,v.seguro,v.poliza,s.nombre,sv.nombre,p.appnom,fra.serie,"
                         "fra.factura,l.idfra,fra.fecha,fra.rect,l.obs,l.idempresa from fralin l left join fracab fra on "
                         "fra.id=l.idfra left join medicos m on m.id=l.idmedico left join empresas e on e.id=l.idempresa "
                         "left join visitas v on v.id=l.idvisita left join seguros s on s.id=v.seguro left join "
                         "servicios sv on sv.codigo=l.codser left join pacientes p on p.historia=v.historia where "
                         "(fra.rect='N' or fra.rect is null) and l.fecha between ? and ? "
                         "order by l.idvisita,l.fecha,fra.serie,fra.factura,l.id",
                         {kDesde, kHasta});
        },
        &rows);
    ReportBesideBare(fila);
  }
  {
    BesideBare fila{"services-performed report of a year, with its subtotals"};
    Relser::Filtro f;
    f.desde = kDesde;
    f.hasta = kHasta;
    fila.ms = MedianRows(
        [&] {
          const auto filas = Relser::Lineas(Tdm->Ibt, f);
          (void)Relser::Subtotales(filas, Relser::PorEmpresa | Relser::PorSeguro | Relser::PorMedico |
                                              Relser::PorEspecialidad | Relser::PorFormaPago | Relser::PorServicio);
          return int(filas.size());
        },
        &rows);
    fila.rows = rows;
    std::vector<QVariant> params;
    // The bare query is the very SQL and parameters the report builds, so the difference is the
    // report's own handling of the rows and its subtotals.
    const QString sql = Relser::Sql(f, &params);
    fila.bare = MedianRows([&] { return ReadAll(sql, params); }, &rows);
    ReportBesideBare(fila);
  }
  {
    // Added before the export, once only, as the export includes the 10 custom fields.
    CamposPersonales();
    BesideBare fila{"data export of a year's visits with 10 custom fields"};
    // The folder in KL_BENCH_OUT, else the temporary folder.
    const QString fichero =
        QDir(qEnvironmentVariable("KL_BENCH_OUT", QDir::tempPath())).absoluteFilePath(QStringLiteral("bench_honorarios.csv"));
    qint64 bytes = 0;
    int kb = 0;
    fila.ms = MedianRows(
        [&] {
          QString err;
          if (!Exportar::Escribe(Tdm->Ibt, Exportar::Pestana::Visitas, kDesde, kHasta, std::nullopt, fichero,
                                 TTipoExportacion::Csv, &err))
            std::fprintf(stderr, "export failed: %s\n", qPrintable(err));
          // The file size of each run is kept, so the rate below uses the size of the last run's
          // file.
          bytes = QFileInfo(fichero).size();
          return int(bytes / 1024);
        },
        &kb);
    // The exported file is removed once the runs are timed.
    QFile::remove(fichero);
    std::vector<QVariant> params;
    const QString sql = Exportar::Sql(Tdm->Ibt, Exportar::Pestana::Visitas, kDesde, kHasta, &params);
    // fila.rows here is the bare query's row count.
    fila.bare = MedianRows([&] { return ReadAll(sql, params); }, &fila.rows);
    // Megabytes divided by seconds, with the time kept above zero: 100 MB in 1,500 ms gives 66.7
    // MB/s.
    const double mbs = bytes / 1e6 / std::max(fila.ms / 1000, 1e-9);
    std::printf("%s: %.1f ms for %.1f MB (%d rows), %.1f MB/s; bare query %.1f ms\n", fila.what, fila.ms, bytes / 1e6,
                fila.rows, mbs, fila.bare);
    ReportGoal(mbs >= 50, "data export at least 50 MB/s to disk");
  }
  visitdata::DisconnectProgram();
  return 0;
}
