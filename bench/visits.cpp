// The visit window's data over 1,000,000 visits: the bare query times of the visit list of a
// patient with 700 visits, of the report paragraphs of one of its visits, and of one doctor's
// journal over a year, and the time to the first painted screen of the journal tab, each the
// median of 5 runs; and the visit window opened and painted, again with 2,000,000 patients. The
// data is made once under a cache folder (the first argument, else "kalvendra-bench" in the
// temporary folder) and reused by later runs.
// --smoke: a new program folder with a few visits of that patient instead.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/shellregistry.h"
#include "core/tdm.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/patientsfeature.h"
#include "visit/tdmv.h"
#include "visit/tfrdiario.h"
#include "visit/tfvisitas.h"

namespace {

// The median of five runs of f, in ms; *rows: the rows the last run read.
double Median(const std::function<int()>& f, int* rows) {
  std::vector<double> ms;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    *rows = f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[2];
}

qint64 blobBytes = 0;  // read by the last run

// Tells when a widget got its first paint event (the paint itself runs right after).
class PaintSeen : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) seen = true;
    return false;
  }
};

void Report(const char* what, double ms, int rows, double goalMs) {
  std::printf("%s: %.1f ms (%d rows)\n", what, ms, rows);
  ReportGoal(ms < goalMs, QStringLiteral("%1 under %2 ms").arg(QString::fromUtf8(what)).arg(goalMs).toUtf8().constData());
}

constexpr int kPatientsMany = 2000000;

// The visit window opened on the latest visit of the patient with 700 visits until it is painted,
// the median of 5 openings.
void VentanaVisitas(const char* what) {
  ShellRegistry features;  // the window's documents tab comes through the patient door
  RegisterPatientsFeature(features);
  db::Query ultima(Tdm->Ibt, "select max(id) from visitas where historia=?");
  ultima.Bind(0, visitdata::kBigPatient);
  ultima.Open();
  const int id = ultima.Fields(0).AsInt();
  ultima.Close();
  Tdm->Ibt.Commit();
  MessageRecorder silencio;  // the hints after showing are answered, not shown
  std::vector<double> tiempos;
  int rows = 0;
  for (int i = 0; i < 5; ++i) {
    QElapsedTimer t;
    t.start();
    TfVisitas w;
    w.pubIdVisita = id;
    w.show();
    w.grab();
    tiempos.push_back(t.nsecsElapsed() / 1e6);
    rows = w.dm->IbqVisitas.RecordCount();
    w.reject();
  }
  std::sort(tiempos.begin(), tiempos.end());
  std::printf("visit window painted on visit %d (%d visits in its list)\n", id, rows);
  Report(what, tiempos[2], rows, 300);
}

// The smoke run's data: the patient with many visits has three, one with a report paragraph.
bool SmokeData(const QString& folder, QString* error) {
  if (!visitdata::MakeEmptyProgram(folder, 1, error)) return false;
  ExecMain("insert into medicos (id,nombre,tipo,activo) values (1,'DR. UNO','M','S')");
  ExecMain(QStringLiteral("insert into pacientes (historia,nombre,app1,appnom) values (%1,'ANA','RUIZ','RUIZ, ANA')")
               .arg(visitdata::kBigPatient));
  for (int id = 1; id <= 3; ++id)
    ExecMain(QStringLiteral("insert into visitas (id,historia,fecha,medico,seguro) values (%1,%2,?,1,1)")
                 .arg(id)
                 .arg(visitdata::kBigPatient),
             {QDateTime(visitdata::kLastDay, QTime(9 + id, 0))});
  ExecMain("insert into resultados (id,visita,medico,parrafo,activo,memo) values (1,2,1,1,'S','{\\rtf1 Texto.\\par}')");
  Tdm->Ibt.Commit();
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
  double made = 0;
  QTemporaryDir smokeDir;
  if (smoke && !SmokeData(smokeDir.path(), &error)) {
    std::fprintf(stderr, "cannot make the smoke data: %s\n", qPrintable(error));
    return 2;
  }
  const QString folder = smoke ? smokeDir.path() : visitdata::MakeVisitData(cache, &error, &made);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "cannot make the visit data: %s\n", qPrintable(error));
    return 2;
  }
  if (made > 0)
    std::printf("visit data made in %.1f s\n", made / 1000);
  else
    std::printf("visit data reused from %s\n", qPrintable(folder));
  if (!smoke && !visitdata::ConnectProgram(1, &error)) {
    std::fprintf(stderr, "cannot connect: %s\n", qPrintable(error));
    return 2;
  }
  using namespace visitdata;

  int rows = 0;
  double ms = Median(
      [] { return ReadAll("select * from visitas where historia=? order by fecha+0 desc", {kBigPatient}); }, &rows);
  Report("visit list of the patient with 700 visits", ms, rows, 50);

  // The paragraphs of the visit in the middle of its list, with their rich text.
  db::Query mid(Tdm->Ibt, "select id from visitas where historia=? order by fecha desc rows 350 to 350");
  mid.Bind(0, kBigPatient);
  mid.Open();
  const int visita = mid.Fields(0).AsInt();
  mid.Close();
  db::Query total(Tdm->Ibt, "select count(*) from resultados r join visitas v on v.id=r.visita where v.historia=?");
  total.Bind(0, kBigPatient);
  total.Open();
  std::printf("the patient's report paragraphs: %d\n", total.Fields(0).AsInt());
  total.Close();
  ms = Median([visita] { return ReadAll("select * from resultados where visita=? order by id", {visita}, "MEMO", &blobBytes); },
              &rows);
  Report("report paragraphs of one of its visits, memos read", ms, rows, 20);
  std::printf("  (visit %d, %lld bytes of rich text)\n", visita, blobBytes);

  // The journal as the visit window builds it for one doctor, over the last year of the data.
  const QDateTime desde(QDate(kLastDay.year(), 1, 1), QTime(0, 0));
  const QDateTime hasta(kLastDay, QTime(23, 59, 59, 999));
  ms = Median(
      [&] {
        return ReadAll(
            "select v.id,v.historia,v.fecha,v.medico,v.seguro,v.obs,v.visto,v.situacion,p.appnom,p.obs as obsp,"
            "p.lopdno from visitas v left outer join pacientes p on v.historia=p.historia where 1=1 and v.fecha "
            "between ? and ? and v.medico=? order by v.id desc",
            {desde, hasta, 1});
      },
      &rows);
  Report("journal of one doctor over a year, read to the end", ms, rows, 1000);

  // The visit window opened on the latest visit of that patient, until it is painted.
  VentanaVisitas("visit window opened on the patient with 700 visits, painted");

  // The journal tab as the user sees it: one doctor's visits (all of them, newest first, by number
  // and by time) until its first screen is painted, next to the bare query of the rows that screen reads.
  for (const bool porHora : {false, true}) {
    Tdmv dm;
    const int medico = 1;
    ms = Median(
        [&] {
          TfrDiario w(dm);
          w.resize(1280, 720);
          PaintSeen painted;
          w.DBGridDiario->viewport()->installEventFilter(&painted);
          w.Prepara();
          w.CbDiarioMed->SetKeyInt(medico);
          w.SetInterruptores(false, porHora);
          w.CargaDiario();
          w.show();
          QElapsedTimer limit;
          limit.start();
          while (!painted.seen && limit.elapsed() < 10000) QApplication::processEvents(QEventLoop::AllEvents, 5);
          return painted.seen ? w.DBGridDiario->model()->rowCount() : -1;
        },
        &rows);
    Tdm->Ibt.Commit();
    Report(porHora ? "journal tab of one doctor by time, first screen painted"
                   : "journal tab of one doctor, first screen painted",
           ms, rows, 300);
    std::vector<QVariant> params;
    const QString sql = Tdmv::SqlDiario(medico, 0, false, porHora, QDate(), &params);
    ms = Median(
        [&] {
          db::Query q(Tdm->Ibt, sql);
          q.BindAll(params);
          q.Open();
          int n = 0;
          for (; !q.Eof() && n < TfrDiario::kPaquete; q.Next()) ++n;
          q.Close();
          Tdm->Ibt.Commit();
          return n;
        },
        &rows);
    Report("  bare query of the rows of that screen", ms, rows, 300);
  }

  // The same window when the practice has ten times as many patients: its opening does not grow with them.
  visitdata::DisconnectProgram();
  if (smoke) return 0;
  const QString mayor = visitdata::MakeVisitData(cache, &error, &made, kPatientsMany);
  if (mayor.isEmpty() || !visitdata::ConnectProgram(1, &error)) {
    std::fprintf(stderr, "cannot make the visit data with %d patients: %s\n", kPatientsMany, qPrintable(error));
    return 2;
  }
  if (made > 0) std::printf("visit data with %d patients made in %.1f s\n", kPatientsMany, made / 1000);
  VentanaVisitas("visit window with 2,000,000 patients, painted");

  visitdata::DisconnectProgram();
  return 0;
}
