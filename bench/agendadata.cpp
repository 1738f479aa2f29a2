/*
 * Builds the appointment-book benchmark database and forwards the timing helpers to visitdata and
 * the goal reports. MakeData asks visitdata::MakeCachedProgram for a folder named after the
 * appointment count. The lambda it passes fills a new folder by running FillAgendas and then
 * FillCitas. Every statement goes through Run on Tdm's main transaction.
 */
#include "bench/agendadata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/tdm.h"

namespace agendadata {

namespace {

// Rows per execute block: 1,000,000 appointments make ten blocks, the last running from 900001 to
// 1000000.
constexpr int kBatch = 100000;

// Each statement is committed at once, so every batch is committed before the next one begins.
void Run(const QString& sql) {
  db::Query q(Tdm->Ibt, sql);
  q.Execute();
  Tdm->Ibt.Commit();
}

// Agendas 1 to 20 consult Monday to Friday, 08:00-13:00 every 5 minutes (60 slots).
void FillAgendas() {
  // Each agenda id also gets a doctor row with the same id.
  for (int id = 1; id <= kAgendas; ++id) {
    Run(QStringLiteral("insert into medicos (id,nombre,tipo,activo) values (%1,'MEDICO %1','M','S')").arg(id));
    QString cols = "id", vals = QString::number(id);
    // All seven day columns are written, and only days 1 to 5 get 1. The 1899-12-30 date only
    // carries the time of day.
    for (int d = 1; d <= 7; ++d) {
      cols += QString(",dia%1,d%1mi,d%1mf,d%1mint,d%1tint").arg(d);
      vals += QString(",%1,timestamp '1899-12-30 08:00',timestamp '1899-12-30 13:00','5','30'").arg(d <= 5 ? 1 : 0);
    }
    Run("insert into agendas (" + cols + ") values (" + vals + ")");
  }
}

// Appointment i goes to agenda i mod 20 + 1, on day (i - 1) * days / appointments, in slot i mod 60.
void FillCitas(int total) {
  // The day count includes both ends, which gives 3651 days. (i - 1) * 3651 reaches about 3.65e9
  // for the millionth row, which is past a 32-bit integer, hence the bigint cast. Row 1000000
  // lands on day 3650, which is kUltimoDia, and about 274 appointments fall on each day.
  const int days = int(kPrimerDia.daysTo(kUltimoDia)) + 1;
  // from takes the values 1, 100001, and so on. Each block's upper bound is clamped to total, so
  // the last block may be shorter.
  for (int from = 1; from <= total; from += kBatch) {
    Run(QStringLiteral(R"(execute block as
      declare i integer = %1;
      declare m integer;
    begin
      while (i <= %2) do begin
        m = 480 + 5 * mod(i, 60);
        insert into apuntes (id, idagenda, fecha, horaini, minini, historia, nombre, app1, app2, movil, primera,
                             seguro, tiempo, usrins, fecins)
        values (:i, mod(:i, %3) + 1, dateadd(((:i - 1) * cast(%4 as bigint)) / %5 day to timestamp '%6'),
                lpad(:m / 60, 2, '0'), lpad(mod(:m, 60), 2, '0'), mod(:i, 50000) + 1, 'ANA', 'RUIZ', 'PEREZ',
                '600123456', iif(mod(:i, 7) = 0, 'S', '.'), 1, 5, 1, current_timestamp);
        i = i + 1;
      end
    end)")
            .arg(from)
            .arg(std::min(from + kBatch - 1, total))
            .arg(kAgendas)
            .arg(days)
            .arg(total)
            .arg(kPrimerDia.toString("yyyy-MM-dd")));
  }
  // The busy day: agenda 1's rows of that day replaced by 45 in its first 45 slots.
  Run(QStringLiteral("delete from apuntes where idagenda = 1 and fecha = '%1'").arg(kDiaLleno.toString("yyyy-MM-dd")));
  // The ids continue after total, so they never meet the generated rows. k = 0 to 44 gives 480 to
  // 700 minutes, which is 08:00 to 11:40.
  Run(QStringLiteral(R"(execute block as
      declare k integer = 0;
      declare m integer;
    begin
      while (k < 45) do begin
        m = 480 + 5 * k;
        insert into apuntes (id, idagenda, fecha, horaini, minini, historia, nombre, app1, movil, seguro, tiempo)
        values (%1 + :k, 1, '%2', lpad(:m / 60, 2, '0'), lpad(mod(:m, 60), 2, '0'), :k + 1, 'LUIS', 'GARCIA',
                '600123456', 1, 5);
        k = k + 1;
      end
    end)")
          .arg(total + 1)
          .arg(kDiaLleno.toString("yyyy-MM-dd")));
  // The generator is set 55 past the last inserted id (total + 45), so ids taken later by the
  // program start above every benchmark row.
  Run(QStringLiteral("set generator idapuntes to %1").arg(total + 100));
  // Recomputes the index selectivity after the bulk load, so query plans see the new row counts.
  Run("set statistics index apuntes_idagfec");
}

}  // namespace

// The count is part of the folder name, so a smoke run's 2000 rows and the full million are cached
// apart.
QString MakeData(const QString& cache, int total, QString* error) {
  return visitdata::MakeCachedProgram(cache, QStringLiteral("agenda-%1").arg(total), -1, [total](const QString& folder) {
    std::printf("making %d appointments in %s\n", total, qPrintable(folder));
    std::fflush(stdout);
    FillAgendas();
    FillCitas(total);
  }, error);
}

// A smoke run always uses smokeDir and 2000 appointments. Otherwise the folder is argv[1] when
// given, else kalvendra-bench under the temporary folder, with kCitas rows.
QString AbreDatos(int argc, char** argv, bool smoke, const QString& smokeDir) {
  const QString cache = smoke ? smokeDir : argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  const QString folder = MakeData(cache, smoke ? 2000 : kCitas, &error);
  if (folder.isEmpty()) std::fprintf(stderr, "cannot make the data: %s\n", qPrintable(error));
  return folder;
}

// prepara runs before each timed run of f, outside the figure.
double Median(const std::function<void()>& prepara, const std::function<void()>& f) {
  return visitdata::MedianOf5(prepara, f);
}

int ReadAll(const QString& sql, const std::vector<QVariant>& params) { return visitdata::ReadAll(sql, params); }

// Both goals are printed separately. The result is true only when the absolute goal against goalMs
// holds and the relative one holds as well.
bool Compare(const char* what, double ms, double bare, double goalMs) {
  std::printf("%s, its bare query: %.1f ms\n", what, bare);
  const bool under = ReportUnder(what, ms, goalMs, "ms");
  char goal[256];
  std::snprintf(goal, sizeof goal, "%s within 2x its bare query (%.1f ms)", what, 2 * bare);
  // A bare query under a millisecond leaves the painting alone to compare: 2x of 1 ms at least.
  const bool within = ms <= 2 * std::max(bare, 1.0);
  // For example, a 0.4 ms bare query allows 2 ms, and a 3 ms one allows 6 ms.
  ReportGoal(within, goal);
  return under && within;
}

}  // namespace agendadata
