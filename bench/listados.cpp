// The lists and statistics over the visit data (200,000 patients, 1,000,000 visits) with 3,000,000
// service lines and 1,000,000 coded diagnoses added: each figure next to one bare query of the same
// rows, the median of 5 runs. Goals: each under 1 s and within 1.5 times its bare query; the chart
// drawn within 100 ms of the data. The data is made once under a cache folder (the first argument,
// else "kalvendra-bench" in the temporary folder) and reused by later runs.
// --smoke: a new program folder with a few rows instead.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/klapplication.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/tdm.h"
#include "lists/graficos.h"
#include "lists/informeestadisticas.h"
#include "lists/tdmestadisticas.h"
#include "lists/tdmlistpac.h"
#include "lists/tdmlistvis.h"

namespace {

// The folder name carries this number, so a different value makes MakeData look for and build a
// new "listados-<n>" folder. The folder for the old number is left on disk.
constexpr int kVersion = 1;
// Name of the empty marker file written once Fill has finished. Only its presence lets a later run
// reuse the folder. CopyFiles skips any file with this name, so a copied base folder never brings
// one along.
constexpr const char* kComplete = "completo";
constexpr int kLinesPerVisit = 3;
// Number of rows put into both ciedia and servicios. It is also the modulus that picks a visit's
// service and diagnosis codes in Fill. The codes cast the row number to varchar(3), so they stay
// valid only while this is at most 999.
constexpr int kCodes = 400;

// Postcodes, phones, towns and insurers for the patients; insurers; 400 codes; three service lines
// and one diagnosis per visit.
void Fill(int visits) {
  // The update below gives each patient an insurer from 1 to 13; this inserts the ones numbered 2
  // to 13.
  for (int s = 2; s <= 13; ++s)
    visitdata::RunSql(QStringLiteral("insert into seguros (id,nombre) values (%1,'SEGURO %1')").arg(s));
  // Each value is derived from the history number. For historia 7: cp '28007', telefono
  // '910000007' (the phone is left empty when historia is a multiple of 3), town 'SAN MARTIN
  // (MADRID)' (7 mod 6 = 1), insurer 8. The town rule makes about a third of the towns contain
  // MADRID.
  visitdata::RunSql(QStringLiteral(R"(update pacientes set
      cp = cast(28000 + mod(historia, 60) as varchar(5)),
      telefono = iif(mod(historia, 3) = 0, '', '91' || lpad(cast(historia as varchar(7)), 7, '0')),
      poblacion = decode(mod(historia, 6), 0, 'MADRID', 1, 'SAN MARTIN (MADRID)', 2, 'TOLEDO', 3, 'ALCALA',
                         4, 'GETAFE', 'MOSTOLES'),
      seguro = mod(historia, 13) + 1)"));
  // Row i of ciedia gets the code letter 65 + i mod 20 followed by i padded to three digits. For
  // example, i = 1 gives 'B001' and i = 20 gives 'A020'. Row i of servicios gets 'S' followed by
  // i.
  visitdata::RunSql(QStringLiteral(R"(execute block as
    declare i integer = 1;
  begin
    while (i <= %1) do begin
      insert into ciedia (id, codigo, capitulo, seccion, "DESC")
      values (:i, ascii_char(65 + mod(:i, 20)) || lpad(cast(:i as varchar(3)), 3, '0'), 1, 1, 'Diagnostico ' || :i);
      insert into servicios (id, codigo, nombre) values (:i, 'S' || :i, 'Servicio ' || :i);
      i = i + 1;
    end
  end)")
          .arg(kCodes));
  // Visit ids are filled in blocks of this size, each its own execute block. With std::min below,
  // 120,000 visits give the ranges 1–50000, 50001–100000 and 100001–120000.
  const int batch = 50000;
  for (int from = 1; from <= visits; from += batch) {
    // Visit i gets service-line ids 3i-2, 3i-1 and 3i, so ids never collide between visits. Their
    // codes are i, 7i and 13i mod 400, plus one; for i = 1 that gives S2, S8 and S14. Its
    // diagnosis uses k = 11i mod 400 + 1, for i = 1 k = 12, with the same formula as ciedia, so it
    // is 'M012', the code of ciedia row 12. The patient and date are read from visitas, which
    // assumes visit ids run from 1 up to visits.
    visitdata::RunSql(QStringLiteral(R"(execute block as
      declare i integer = %1;
      declare h integer;
      declare f date;
    begin
      while (i <= %2) do begin
        select historia, cast(fecha as date) from visitas where id = :i into :h, :f;
        insert into fralin (id, idfra, idvisita, codser, cant, pvp, idmedico, idempresa, fecha)
        values (:i * 3 - 2, 0, :i, 'S' || (mod(:i, %3) + 1), 1, 30, mod(:i, 10) + 1, 1, :f);
        insert into fralin (id, idfra, idvisita, codser, cant, pvp, idmedico, idempresa, fecha)
        values (:i * 3 - 1, 0, :i, 'S' || (mod(:i * 7, %3) + 1), 1, 20, mod(:i, 10) + 1, 1, :f);
        insert into fralin (id, idfra, idvisita, codser, cant, pvp, idmedico, idempresa, fecha)
        values (:i * 3, 0, :i, 'S' || (mod(:i * 13, %3) + 1), 2, 10, mod(:i, 10) + 1, 1, :f);
        insert into ciepax (id, historia, idvis, fecha, usuario, coddiag)
        values (:i, :h, :i, :f, 1, ascii_char(65 + mod(mod(:i * 11, %3) + 1, 20)) || lpad(cast(mod(:i * 11, %3) + 1 as varchar(3)), 3, '0'));
        i = i + 1;
      end
    end)")
            .arg(from)
            .arg(std::min(from + batch - 1, visits))
            .arg(kCodes));
  }
}

// Copies only plain files, not subfolders. It stops at the first copy that fails, and QFile::copy
// fails if the target already exists.
bool CopyFiles(const QString& from, const QString& to) {
  for (const QFileInfo& f : QDir(from).entryInfoList(QDir::Files))
    if (f.fileName() != QLatin1String(kComplete) && !QFile::copy(f.filePath(), QDir(to).filePath(f.fileName())))
      return false;
  return true;
}

// "<cache>/listados-<version>/": the visit data with the rows above, made once.
QString MakeData(const QString& cache, QString* error, double* msMade) {
  *msMade = 0;
  // Builds or reuses the underlying visit data. An empty path means failure, with error already
  // set.
  const QString base = visitdata::MakeVisitData(cache, error);
  if (base.isEmpty()) return {};
  const QString folder = QDir(cache).absoluteFilePath(QStringLiteral("listados-%1").arg(kVersion)) + u'/';
  // A complete folder is reused without timing, so msMade stays 0 and main prints no build time.
  if (QFile::exists(folder + kComplete)) {
    SetProgramFolder(folder);
    return folder;
  }
  // The data is built under a ".tmp" name and renamed only once the marker is in it. An
  // interrupted build therefore never leaves a folder that looks complete. Leftovers from an
  // earlier attempt are removed first.
  const QString work = QDir(cache).absoluteFilePath(QStringLiteral("listados-%1.tmp").arg(kVersion)) + u'/';
  QDir(work).removeRecursively();
  QDir(folder).removeRecursively();
  if (!QDir().mkpath(work) || !CopyFiles(base, work)) {
    *error = QStringLiteral("No se puede crear la carpeta %1").arg(work);
    return {};
  }
  QElapsedTimer t;
  t.start();
  std::printf("making the lists data in %s\n", qPrintable(folder));
  // The program folder must point at the work copy before connecting, so that Fill writes into the
  // copies and not into the base data.
  SetProgramFolder(work);
  if (!visitdata::ConnectProgram(-1, error)) return {};
  try {
    Fill(visitdata::kVisits);
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return {};
  }
  // The connection is closed before the rename, so the database files are no longer held open by
  // this process.
  visitdata::DisconnectProgram();
  // The marker is created inside the work folder so it moves with the rename.
  QFile marker(work + kComplete);
  if (!marker.open(QIODevice::WriteOnly) || !QDir().rename(work, folder)) {
    *error = QStringLiteral("No se puede completar la carpeta %1").arg(folder);
    return {};
  }
  *msMade = t.nsecsElapsed() / 1e6;
  // From here on the program folder is the final path, which main's ConnectProgram then opens.
  SetProgramFolder(folder);
  return folder;
}

// The smoke data: one doctor, one patient and three visits dated 1 to 3 March 2024. Fill(3) then
// adds 9 service lines and 3 diagnoses. RunSql runs straight after MakeEmptyProgram, and main
// skips ConnectProgram in smoke runs.
bool SmokeData(const QString& folder, QString* error) {
  if (!visitdata::MakeEmptyProgram(folder, -1, error)) return false;
  visitdata::RunSql("insert into medicos (id,nombre,tipo,activo) values (1,'DR. UNO','M','S')");
  visitdata::RunSql("insert into pacientes (historia,nombre,app1,appnom) values (1,'ANA','RUIZ','RUIZ, ANA')");
  for (int id = 1; id <= 3; ++id)
    visitdata::RunSql(QStringLiteral("insert into visitas (id,historia,fecha,medico) values (%1,1,'2024-03-0%1 10:00',1)").arg(id));
  Fill(3);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  KlApplication app(argc, argv);  // as the programs run: local time read once
  // The default cache folder is fixed, so separate runs share and reuse the same built data.
  const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  double made = 0;
  QTemporaryDir smokeDir;
  if (smoke && !SmokeData(smokeDir.path(), &error)) {
    std::fprintf(stderr, "cannot make the smoke data: %s\n", qPrintable(error));
    return 2;
  }
  // The lists data is built or opened only when not a smoke run.
  const QString folder = smoke ? smokeDir.path() : MakeData(cache, &error, &made);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "cannot make the lists data: %s\n", qPrintable(error));
    return 2;
  }
  if (made > 0) std::printf("lists data made in %.1f s\n", made / 1000);
  // Smoke runs skip this; their data was written through the connection made by SmokeData.
  if (!smoke && !visitdata::ConnectProgram(-1, &error)) {
    std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
    return 2;
  }
  {
    // Every MedianRows call overwrites rows. fila.rows is copied right after the program's run, so
    // the figure reported is the program's own row count.
    int rows = 0;
    // The patient list with five filters: women, with a phone, of ten postcodes, of three insurers,
    // living in a town holding MADRID.
    TFiltroListpac f;
    f.sexo = 2;
    f.telefono = 1;
    f.cp = 1;
    f.cpTexto = "28000;28001;28002;28003;28004;28005;28006;28007;28008;28009";
    f.seguro = 1;
    f.seguros = {1, 2, 3};
    f.poblacion = 1;
    f.poblacionTexto = "MADRID";
    TdmListpac dmp(Tdm->Ibt);
    BesideBare fila{"patient list with five filters"};
    fila.ms = visitdata::MedianRows(
        [&] {
          // The no-op callback ignores progress. Cerrar runs after the count is read, so each run
          // starts from a closed list.
          dmp.Buscar(f, true, [](int, int) {});
          const int n = dmp.TotalRegistros;
          dmp.Cerrar();
          return n;
        },
        &rows);
    fila.rows = rows;
    // The bare query uses conditions built from the same filter, so both read the same rows. The
    // where 1=1 keeps the clause valid even when c.sql is empty.
    const TSqlCondiciones c = CondicionesListpac(f, true);
    fila.bare = visitdata::MedianRows(
        [&] {
          return visitdata::ReadAll("select p.historia,p.nombre,p.app1,p.app2,p.apellidos,p.appnom,p.fnaci,p.sexo,p.direccion,"
                         "p.direccion2,p.cp,p.poblacion,p.provincia,p.dni,p.telefono,p.movil,p.email,p.profesion,"
                         "p.poliza,p.seguro,s.nombre,p.desactivado,p.gs1,p.gs2,p.lopd,p.lopdno from pacientes p left "
                         "outer join seguros s on s.id=p.seguro where 1=1" +
                             c.sql + " order by p.historia",
                         c.params);
        },
        &rows);
    ReportBesideBare(fila, 1000);
  }
  {
    int rows = 0;
    TdmEstadisticas dm(Tdm->Ibt);
    const TFiltroEst f{QDate(2015, 1, 1), QDate(2024, 12, 31)};
    TResultadoEst r;
    BesideBare fila{"visits-by-doctor statistic over ten years"};
    fila.ms = visitdata::MedianRows(
        [&] {
          // r keeps the last run's result, and the chart below is drawn from it.
          r = dm.Calcular(TEstadistica::PacientesMedico, f);
          return int(r.total);
        },
        &rows);
    fila.rows = rows;
    fila.bare = visitdata::MedianRows(
        [&] {
          // The bare range runs to 23:59:59 of the last day, so it covers the whole of 31
          // December.
          return visitdata::ReadAll("select medico, count(*) from visitas where fecha between ? and ? group by medico",
                         {QDateTime(f.desde, QTime(0, 0)), QDateTime(f.hasta, QTime(23, 59, 59))});
        },
        &rows);
    ReportBesideBare(fila, 1000);
    // The chart data is built once, outside the timing, so only the drawing is measured.
    const TDatosGrafico datos = DatosGrafico(TEstadistica::PacientesMedico, r, 10);
    const double chart = visitdata::MedianRows(
        [&] {
          QImage img(1200, 800, QImage::Format_ARGB32);
          QPainter p(&img);
          DibujaGrafico(p, QRectF(0, 0, 1200, 800), TTipoGrafico::Barras, datos, QStringLiteral("Visitas"));
          return int(datos.size());
        },
        &rows);
    ReportUnder("its bar chart drawn after the data (ms)", chart, 100, "ms");
  }
  {
    int rows = 0;
    TdmEstadisticas dm(Tdm->Ibt);
    const QDate desde(2024, 1, 1), hasta(2024, 12, 31);
    BesideBare fila{"diagnoses statistic of one year, with its summary"};
    fila.ms = visitdata::MedianRows(
        [&] {
          // The row count is read before Resumen, and Close runs after it, so the next run opens
          // the query afresh.
          dm.AbrirDiagnosticos(QString(), 0, desde, hasta);
          const int n = dm.IbqDiag.RecordCount();
          (void)dm.Resumen();
          dm.IbqDiag.Close();
          return n;
        },
        &rows);
    fila.rows = rows;
    fila.bare = visitdata::MedianRows(
        [&] {
          // The date range runs from midnight on 1 January to midnight on 1 January of the next
          // year.
          return visitdata::ReadAll("select v.id,v.fecha,v.historia,c.coddiag,c.num,p.appnom,cie.\"DESC\",v.seguro,s.nombre from "
                         "visitas v join ciepax c on c.idvis=v.id join pacientes p on p.historia=v.historia join "
                         "ciedia cie on cie.codigo=c.coddiag left outer join seguros s on s.id=v.seguro where v.fecha "
                         "between ? and ? order by v.id, c.coddiag",
                         {QDateTime(desde, QTime(0, 0)), QDateTime(hasta.addDays(1), QTime(0, 0))});
        },
        &rows);
    ReportBesideBare(fila, 1000);
  }
  {
    int rows = 0;
    TdmListVis dm(Tdm->Ibt);
    const TFiltroVisitas f{QDate(2024, 1, 1), QDate(2024, 12, 31)};
    BesideBare fila{"visit list of one year, its printed rows"};
    fila.ms = visitdata::MedianRows(
        [&] {
          // TablaVisitas builds the printed rows from the opened visits. Clearing Visitas leaves
          // the next run to start empty.
          dm.AbrirVisitas(f, true);
          const report::MemTable t = dm.TablaVisitas(false, false);
          dm.Visitas.clear();
          return t.RecordCount();
        },
        &rows);
    fila.rows = rows;
    fila.bare = visitdata::MedianRows(
        [&] {
          // The upper bound 23:59:59.999 includes the last day's visits down to the millisecond.
          return visitdata::ReadAll("select v.id,v.historia,v.fecha,v.motivoc,s.nombre,m.nombre,p.appnom from visitas v left "
                         "outer join seguros s on v.seguro=s.id left outer join medicos m on v.medico=m.id left outer "
                         "join pacientes p on v.historia=p.historia where v.fecha between ? and ? order by v.id",
                         {QDateTime(f.desde, QTime(0, 0)), QDateTime(f.hasta, QTime(23, 59, 59, 999))});
        },
        &rows);
    ReportBesideBare(fila, 1000);
  }
  visitdata::DisconnectProgram();
  return 0;
}
