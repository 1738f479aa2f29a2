// A 50 MB document added and opened through the documents data module. The add is set against a
// durable copy of the file (copied and synced to disk), with the goal of 3 times it; the open
// against a bare blob read of the same bytes into a file on the same connection, with the goal of
// 1.3 times. Each is the median of 3 runs, in a temporary program folder.
// --smoke: a 1 MB document, one run each, no goals; exits non-zero on any error.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <vector>

#include <unistd.h>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "patients/tdmarchivos.h"

namespace {

int runs = 3;

// The median of the runs; the first failure ends the benchmark with its message.
double Median(const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

void Check(bool ok, const QString& what) {
  if (!ok) throw std::runtime_error(what.toStdString());
}

// What a careful copy costs: the bytes written to a new file and synced before it counts as made.
void DurableCopy(const QString& from, const QString& to) {
  QFile in(from), out(to);
  Check(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly | QIODevice::Truncate),
        QStringLiteral("No se puede copiar %1").arg(from));
  std::vector<char> buf(1024 * 1024);
  for (qint64 n; (n = in.read(buf.data(), qint64(buf.size()))) > 0;)
    Check(out.write(buf.data(), n) == n, out.errorString());
  Check(out.flush() && ::fsync(out.handle()) == 0, QStringLiteral("fsync: %1").arg(to));
}

int Run(qint64 size, bool smoke, const QString& folder) {
  const QString file = QDir(folder).filePath(QStringLiteral("documento.bin"));
  {
    QFile f(file);
    Check(f.open(QIODevice::WriteOnly), f.errorString());
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < size / block.size(); ++i) {
      block.fill(char(i * 7));
      Check(f.write(block) == block.size(), f.errorString());
    }
  }
  // The documents belong to a patient that exists: filing checks the owner.
  ExecMain(QStringLiteral("insert into pacientes (historia,nombre,app1) values (1,'ANA','RUIZ')"));
  Tdm->Ibt.Commit();

  int copia = 0;
  const double bareWrite = Median([&] { DurableCopy(file, QDir(folder).filePath(QStringLiteral("copia%1").arg(++copia))); });

  TdmArchivos dm;
  dm.pubTipo = QStringLiteral("PAX");
  dm.pubIdtipo1 = 1;
  QString error;
  int id = 0;
  const double dmWrite = Median([&] {
    QList<int> ids;
    Check(dm.AnadirArchivos({file}, QStringLiteral("Bench"), 0, {}, &error, [](qint64, qint64) {}, &ids), error);
    id = ids.value(0);
  });
  const double bareRead = Median([&] {
    db::Query q(Tdm->IbtDoc);
    Check(ExecSql(q, QStringLiteral("select documento from documentos where id=?"), {id}), QStringLiteral("sin fila"));
    QFile out(QDir(folder).filePath(QStringLiteral("bare.out")));
    Check(out.open(QIODevice::WriteOnly), out.errorString());
    Check(db::ReadBlob(Tdm->IbtDoc, q.Fields(0).AsBlobRef(), out) == size, QStringLiteral("blob incompleto"));
    q.Close();
    Tdm->IbtDoc.Commit();
  });
  QString ruta;
  const double dmRead = Median([&] {
    ruta = dm.AbreDocumento(id, &error, [](qint64, qint64) {});
    Check(!ruta.isEmpty(), error);
  });
  Check(QFile(ruta).size() == size, QStringLiteral("copia abierta incompleta"));

  const int pagina = db::PageSize(Tdm->IbtDoc);
  const double mb = size / 1048576.0;
  std::printf("documents database page size: %d\n", pagina);
  std::printf("durable copy of %.0f MB: %.0f ms (%.0f MB/s)\n", mb, bareWrite, mb / bareWrite * 1000);
  std::printf("data module add:        %.0f ms (%.0f MB/s)\n", dmWrite, mb / dmWrite * 1000);
  std::printf("bare blob read:         %.0f ms (%.0f MB/s)\n", bareRead, mb / bareRead * 1000);
  std::printf("data module open:       %.0f ms (%.0f MB/s)\n", dmRead, mb / dmRead * 1000);
  if (!smoke) {
    ReportUnder("add / durable copy", dmWrite / bareWrite, 3, "times");
    ReportUnder("open / bare read", dmRead / bareRead, 1.3, "times");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  if (smoke) runs = 1;
  QTemporaryDir dir;
  QString error;
  if (!visitdata::MakeEmptyProgram(dir.path(), -1, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  qputenv("TEMP", QFile::encodeName(dir.path()));
  int rc;
  try {
    rc = Run(smoke ? 1024 * 1024 : 50LL * 1024 * 1024, smoke, dir.path());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    rc = 2;
  }
  visitdata::DisconnectProgram();
  return rc;
}
