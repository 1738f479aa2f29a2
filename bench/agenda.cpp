// The appointment book over 20 agendas and 1,000,000 appointments spread over ten years: next to one
// bare query of the same rows, the day view of a busy day (60 slots, 45 appointments) built and
// painted, the change of day with the arrow key on the calendar, and the month calendar with its day
// counts; each the median of 5 runs. The data is made once under a cache folder (the first
// argument, else "kalvendra-bench" in the temporary folder) and reused by later runs.
// Then citaria's start to its login window against clinora's, each a process of its own timed from
// its launch until the login window is on screen (the best of 5).
// --smoke: a new program folder with a few appointments instead.
#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "agenda/tfagenda.h"
#include "agenda/tfagendatabs.h"
#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tklcombobox.h"

// A child: the program's own start up to its login window (agendaarranque.cpp).
int HastaLogin(bool citaria);

namespace {

constexpr int kAgendas = 20;
constexpr int kCitas = 1000000;
constexpr int kBatch = 100000;
const QDate kPrimerDia(2017, 1, 2);
const QDate kUltimoDia(2026, 12, 31);
const QDate kDiaLleno(2026, 3, 11);  // a Wednesday: agenda 1 holds 45 appointments in its 60 slots
const char* const kCompleto = "completo";

void Run(const QString& sql) {
  db::Query q(Tdm->Ibt, sql);
  q.Execute();
  Tdm->Ibt.Commit();
}

// Agendas 1 to 20 consult Monday to Friday, 08:00-13:00 every 5 minutes (60 slots).
void FillAgendas() {
  for (int id = 1; id <= kAgendas; ++id) {
    Run(QStringLiteral("insert into medicos (id,nombre,tipo,activo) values (%1,'MEDICO %1','M','S')").arg(id));
    QString cols = "id", vals = QString::number(id);
    for (int d = 1; d <= 7; ++d) {
      cols += QString(",dia%1,d%1mi,d%1mf,d%1mint,d%1tint").arg(d);
      vals += QString(",%1,timestamp '1899-12-30 08:00',timestamp '1899-12-30 13:00','5','30'").arg(d <= 5 ? 1 : 0);
    }
    Run("insert into agendas (" + cols + ") values (" + vals + ")");
  }
}

// Appointment i goes to agenda i mod 20 + 1, on day (i - 1) * days / appointments, in slot i mod 60.
void FillCitas(int total) {
  const int days = int(kPrimerDia.daysTo(kUltimoDia)) + 1;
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
  Run(QStringLiteral("set generator idapuntes to %1").arg(total + 100));
  Run("set statistics index apuntes_idagfec");
}

QString MakeData(const QString& cache, int total, QString* error) {
  const QString folder = QDir(cache).absoluteFilePath(QStringLiteral("agenda-%1").arg(total)) + u'/';
  if (QFile::exists(folder + kCompleto)) {
    QStandardPaths::setTestModeEnabled(true);
    SetProgramFileName(QStringLiteral("clinora"));
    SetProgramFolder(folder);
    return visitdata::ConnectProgram(-1, error) ? folder : QString();
  }
  const QString work = QDir(cache).absoluteFilePath(QStringLiteral("agenda-%1.tmp").arg(total)) + u'/';
  QDir(work).removeRecursively();
  if (!QDir().mkpath(work) || !visitdata::MakeEmptyProgram(work, -1, error)) return {};
  QElapsedTimer t;
  t.start();
  std::printf("making %d appointments in %s\n", total, qPrintable(folder));
  std::fflush(stdout);
  try {
    FillAgendas();
    FillCitas(total);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return {};
  }
  std::printf("  made in %.1f s\n", t.nsecsElapsed() / 1e9);
  visitdata::DisconnectProgram();
  QFile(work + kCompleto).open(QIODevice::WriteOnly);
  QDir(folder).removeRecursively();
  if (!QDir().rename(work, folder)) {
    if (error) *error = QStringLiteral("No se puede completar la carpeta %1").arg(folder);
    return {};
  }
  SetProgramFolder(folder);
  return visitdata::ConnectProgram(-1, error) ? folder : QString();
}

double Median(const std::function<void()>& prepara, const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    prepara();
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

int ReadAll(const QString& sql, const std::vector<QVariant>& params) {
  db::Query q(Tdm->Ibt, sql);
  q.BindAll(params);
  q.Open();
  int n = 0;
  for (; !q.Eof(); q.Next()) ++n;
  q.Close();
  Tdm->Ibt.Commit();
  return n;
}

bool Compare(const char* what, double ms, double bare, double goalMs) {
  std::printf("%s, its bare query: %.1f ms\n", what, bare);
  const bool under = ReportUnder(what, ms, goalMs, "ms");
  char goal[256];
  std::snprintf(goal, sizeof goal, "%s within 2x its bare query (%.1f ms)", what, 2 * bare);
  // A bare query under a millisecond leaves the painting alone to compare: 2x of 1 ms at least.
  const bool within = ms <= 2 * std::max(bare, 1.0);
  ReportGoal(within, goal);
  return under && within;
}

// Launch to the login window, in ms; -1 when it never showed.
double Arranque(const QString& modo, const QString& folder) {
  QElapsedTimer t;
  QProcess p;
  t.start();
  p.start(QCoreApplication::applicationFilePath(), {modo, folder});
  double ms = -1;
  QByteArray out;
  while (ms < 0 && p.waitForReadyRead(60000)) {
    out += p.readAllStandardOutput();
    if (out.contains("listo\n")) ms = t.nsecsElapsed() / 1e6;
  }
  p.waitForFinished(60000);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && (std::strcmp(argv[1], "citaria") == 0 || std::strcmp(argv[1], "clinora") == 0)) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool citaria = std::strcmp(argv[1], "citaria") == 0;
    QStandardPaths::setTestModeEnabled(true);
    SetProgramFileName(QString::fromLatin1(argv[1]));
    SetProgramFolder(QString::fromLocal8Bit(argv[2]));
    if (!SetupDatabaseEngine()) return 2;
    return HastaLogin(citaria);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  QTemporaryDir smokeDir;
  const QString cache = smoke ? smokeDir.path() : argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                           : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  const QString folder = MakeData(cache, smoke ? 2000 : kCitas, &error);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "cannot make the data: %s\n", qPrintable(error));
    return 2;
  }
  MessageRecorder quiet;
  bool met = true;
  {
    TfAgendaTabs w;
    w.resize(1200, 760);
    w.show();
    QCoreApplication::processEvents();
    TfAgenda* v = w.Diaria(0);
    v->CbMed->SetKeyInt(1);
    v->CbMedSelect(true);
    v->CbNumVisitas->setChecked(true);
    QCoreApplication::processEvents();

    const QString dia = QStringLiteral(
        "select a.*, s.nombre as nomseguro, s.agcolor as colorseguro from apuntes a "
        "left outer join seguros s on a.seguro = s.id where a.idagenda = ? and a.fecha = ?");
    const std::vector<QVariant> pDia = {1, QDateTime(kDiaLleno, QTime(0, 0))};
    int filas = 0;
    const double bareDia = Median([] {}, [&] { filas = ReadAll(dia, pDia); });
    std::printf("busy day: %d appointments\n", filas);
    const double vista = Median([] {}, [&] {
      v->CargaApuntes(1, true, kDiaLleno);
      v->DBGrid1->repaint();
    });
    std::printf("day grid: %d rows\n", int(v->Filas().size()));
    met &= Compare("day view built and painted", vista, bareDia, 30);

    const double cambio = Median([&] { v->CargaApuntes(1, true, kDiaLleno.addDays(-1)); },
                                 [&] {
                                   QTest::keyClick(v->SgCal, Qt::Key_Right);
                                   v->DBGrid1->repaint();
                                   v->SgCal->repaint();
                                 });
    met &= Compare("change of day with the arrow key", cambio, bareDia, 30);

    const QString mes = QStringLiteral(
        "select fecha, count(1) from apuntes where idagenda = ? and (historia <> -1 or historia is null) "
        "and fecha between ? and ? group by fecha");
    const QDate d1(kDiaLleno.year(), kDiaLleno.month(), 1);
    const std::vector<QVariant> pMes = {1, QDateTime(d1, QTime(0, 0)), QDateTime(d1.addMonths(1).addDays(-1), QTime(0, 0))};
    const double bareMes = Median([] {}, [&] { ReadAll(mes, pMes); });
    const double calendario = Median([&] { v->SbMesAnt->click(); },
                                     [&] {
                                       v->SbMesSig->click();
                                       v->SgCal->repaint();
                                     });
    met &= Compare("month calendar with day counts", calendario, bareMes, 50);
    w.close();
  }
  visitdata::DisconnectProgram();
  std::vector<double> citaria, clinora;
  for (int i = 0; i < (smoke ? 1 : 5); ++i) {
    clinora.push_back(Arranque(QStringLiteral("clinora"), folder));
    citaria.push_back(Arranque(QStringLiteral("citaria"), folder));
  }
  const double tCitaria = *std::min_element(citaria.begin(), citaria.end());
  const double tClinora = *std::min_element(clinora.begin(), clinora.end());
  if (tCitaria < 0 || tClinora < 0) {
    std::fprintf(stderr, "a program did not reach its login window\n");
    return 2;
  }
  std::printf("start to the login window: citaria %.1f ms, clinora %.1f ms (best of %d)\n", tCitaria, tClinora,
              int(citaria.size()));
  ReportGoal(tCitaria <= 1.1 * tClinora, "citaria's start within 1.1 times clinora's");
  (void)met;  // a missed goal is printed, not an error
  return 0;
}
