// A 50 MB document added and read back through the documents data module, next to a bare blob
// write and read of the same bytes on the same connection; the goal is the module within 1.3 times
// the bare figures. Each is the median of 3 runs, in a temporary program folder.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "patients/tdmarchivos.h"

namespace {

constexpr qint64 kSize = 50LL * 1024 * 1024;

double Median(const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < 3; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[1];
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  QTemporaryDir dir;
  QString error;
  if (!visitdata::MakeEmptyProgram(dir.path(), -1, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  qputenv("TEMP", QFile::encodeName(dir.path()));

  const QString file = dir.filePath("documento.bin");
  {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly)) return 2;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < kSize / block.size(); ++i) {
      block.fill(char(i * 7));
      f.write(block);
    }
  }

  // Bare: the file's bytes into a blob of a new row, committed, and the blob back into a file.
  int bareId = 1000000;
  const double bareWrite = Median([&] {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    Tdm->IbtDoc.StartIfNeeded();
    const db::BlobRef ref = db::WriteBlob(Tdm->IbtDoc, f);
    db::Query q(Tdm->IbtDoc, "insert into documentos (id, documento) values (?, ?)");
    q.Bind(0, ++bareId);
    q.Bind(1, QVariant::fromValue(ref));
    q.Execute();
    Tdm->IbtDoc.Commit();
  });
  const double bareRead = Median([&] {
    db::Query q(Tdm->IbtDoc);
    ExecSql(q, "select documento from documentos where id=?", {bareId});
    QFile out(dir.filePath("bare.out"));
    out.open(QIODevice::WriteOnly);
    db::ReadBlob(Tdm->IbtDoc, q.Fields(0).AsBlobRef(), out);
    q.Close();
    Tdm->IbtDoc.Commit();
  });

  TdmArchivos dm;
  dm.pubTipo = "PAX";
  dm.pubIdtipo1 = 1;
  int id = 0;
  bool ok = true;
  const double dmWrite = Median([&] {
    QList<int> ids;
    ok &= dm.AnadirArchivos({file}, "Bench", 0, {}, &error, [](qint64, qint64) {}, &ids);
    id = ids.value(0);
  });
  const double dmRead = Median([&] { ok &= !dm.AbreDocumento(id, &error, [](qint64, qint64) {}).isEmpty(); });
  if (!ok) {
    std::fprintf(stderr, "data module failed: %s\n", qPrintable(error));
    return 2;
  }

  const double mb = kSize / 1048576.0;
  std::printf("bare blob write of %.0f MB: %.0f ms (%.0f MB/s)\n", mb, bareWrite, mb / bareWrite * 1000);
  std::printf("data module add:           %.0f ms (%.0f MB/s)\n", dmWrite, mb / dmWrite * 1000);
  std::printf("bare blob read:            %.0f ms (%.0f MB/s)\n", bareRead, mb / bareRead * 1000);
  std::printf("data module open:          %.0f ms (%.0f MB/s)\n", dmRead, mb / dmRead * 1000);
  bool met = ReportUnder("add / bare write", dmWrite / bareWrite, 1.3, "times");
  met &= ReportUnder("open / bare read", dmRead / bareRead, 1.3, "times");

  delete klLog;
  klLog = nullptr;
  CommitDocs();
  delete Tdm;
  Tdm = nullptr;
  delete klConfig;
  klConfig = nullptr;
  return 0;
}
