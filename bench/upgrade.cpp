// The start-up's structure upgrade on databases that are already current: nothing but probes run.
// Times connecting to the main and documents databases with and without the upgrade of both and
// prints the medians of 15 runs (--smoke: 2); the goal: the probes of a whole upgrade take under 300 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/goal.h"
#include "core/basedll.h"
#include "core/db/database.h"
#include "core/dbcreate.h"
#include "core/msgbox.h"
#include "core/upgrade.h"

namespace {

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const int runs = SmokeRun(argc, argv) ? 2 : 15;
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!db::SetupFirebirdRoot(dir.filePath("firebird"))) return 2;
  const QString main = dir.filePath("clinora.db"), docs = dir.filePath("clinoradoc.db");
  QString error;
  if (!CreateDatabaseFromDdl(main, MemoGdb(), &error) || !CreateDatabaseFromDdl(docs, MemoGdbDoc(), &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  {  // the first start brings a new database up to date; its restart message is not the measure
    MessageRecorder quiet;
    db::Database m, d;
    m.Open(main);
    d.Open(docs);
    UpgradeMainDatabase(m);
    UpgradeDocumentsDatabase(d);
  }
  auto start = [&](bool upgrade) {
    QElapsedTimer t;
    t.start();
    db::Database m, d;
    m.Open(main);
    d.Open(docs);
    if (upgrade) {
      UpgradeMainDatabase(m);
      if (swReiniciar) std::exit(3);
      UpgradeDocumentsDatabase(d);
      if (swReiniciar) std::exit(3);
    }
    m.Close();
    d.Close();
    return t.nsecsElapsed() / 1e6;
  };
  std::vector<double> bare, upgraded;
  for (int i = 0; i < runs; ++i) {
    bare.push_back(start(false));
    upgraded.push_back(start(true));
  }
  const double b = Median(bare), u = Median(upgraded);
  std::printf("connecting both databases: %.1f ms; with the upgrade of both: %.1f ms (%.2fx)\n", b, u, u / b);
  ReportUnder("probes of a whole upgrade", u - b, 300, "ms");
  return 0;
}
