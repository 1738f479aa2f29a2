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
#include "bench/agendadata.h"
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

using namespace agendadata;

namespace {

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
  const QString folder = AbreDatos(argc, argv, smoke, smokeDir.path());
  if (folder.isEmpty()) return 2;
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
