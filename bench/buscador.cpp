// The paragraph search over 1,000,000 rich-text report paragraphs, one per visit of the visit data,
// one in a thousand holding the phrase searched. Prints the time to the first match and the total of
// a search of every paragraph, next to a bare query reading the same blobs, and what the plain text
// of one paragraph costs (the reader's plain text against a whole document). The paragraphs are
// added once to a copy of the visit data under the cache folder (first argument) and reused.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>
#include <atomic>
#include <cstdio>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "patients/tdmbuscador.h"

namespace {

constexpr int kVersion = 1;
const char* const kComplete = "completo";

bool CopyFolder(const QString& from, const QString& to) {
  if (!QDir().mkpath(to)) return false;
  for (const QString& f : QDir(from).entryList(QDir::Files))
    if (!QFile::copy(from + f, to + f)) return false;
  return true;
}

void Exec(const QString& sql) {
  db::Query q(Tdm->Ibt, sql);
  q.Execute();
  Tdm->Ibt.Commit();
}

// One paragraph per visit (ID 3000 + the visit's), the visit's doctor and date; every thousandth
// (visit id ending in 500) holds "dolor torácico".
void FillParagraphs() {
  Exec(QStringLiteral(
      R"(insert into resultados (id, visita, medico, parrafo, fecha, activo, memo)
         select 3000 + v.id, v.id, v.medico, mod(v.id, 5) + 1, v.fecha, 'S',
           '{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}}\f0\fs20 {\b Exploraci\''f3n:} paciente ' ||
           v.historia || ' que acude a revisi\''f3n' ||
           iif(mod(v.id, 1000) = 500, ' por dolor tor\''e1cico de dos d\''edas.', ' sin cambios.') ||
           '\par Auscultaci\''f3n normal, tensi\''f3n arterial ' || (110 + mod(v.id, 40)) || '/70.\par}'
         from visitas v)"));
  Exec(QStringLiteral("set generator idresultados to %1").arg(3000 + visitdata::kVisits));
  // As the structure upgrade leaves a database.
  Exec(QStringLiteral("create index resultados_fecha on resultados (fecha)"));
  Exec(QStringLiteral("set statistics index resultados_fecha"));
}

QString MakeSearchData(const QString& cache, QString* error) {
  const QString visitas = visitdata::MakeVisitData(cache, error);
  if (visitas.isEmpty()) return {};
  const QString folder = QDir(cache).absoluteFilePath(QStringLiteral("buscador-%1").arg(kVersion)) + u'/';
  if (QFile::exists(folder + kComplete)) {
    SetProgramFolder(folder);
    return folder;
  }
  const QString work = QDir(cache).absoluteFilePath(QStringLiteral("buscador-%1.tmp").arg(kVersion)) + u'/';
  QDir(work).removeRecursively();
  if (!CopyFolder(visitas, work)) {
    *error = QStringLiteral("No se puede copiar %1").arg(visitas);
    return {};
  }
  QFile::remove(work + kComplete);
  SetProgramFolder(work);
  QElapsedTimer t;
  t.start();
  if (!visitdata::ConnectProgram(-1, error)) return {};
  try {
    FillParagraphs();
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    visitdata::DisconnectProgram();
    return {};
  }
  visitdata::DisconnectProgram();
  std::printf("1,000,000 paragraphs added in %.1f s\n", t.nsecsElapsed() / 1e9);
  QFile marker(work + kComplete);
  if (!marker.open(QIODevice::WriteOnly) || (marker.close(), !QDir().rename(work, folder))) {
    *error = QStringLiteral("No se puede completar %1").arg(folder);
    return {};
  }
  SetProgramFolder(folder);
  return folder;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath() + "/kalvendra-bench";
  QString error;
  if (MakeSearchData(cache, &error).isEmpty() || !visitdata::ConnectProgram(1, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  CriteriosBusqueda c;
  c.texto = QStringLiteral("dolor torácico");
  c.modo = ModoBusqueda::FraseExacta;
  c.desde = visitdata::kFirstDay;
  c.hasta = visitdata::kLastDay;

  // The search as the window runs it, on its own attachments.
  std::atomic<bool> cancelar{false};
  QElapsedTimer t;
  double primera = -1;
  int encontrados = 0, total = -1;
  TdmBuscador::Avisos avisos;
  avisos.total = [&](int n) { total = n; };
  avisos.encontrado = [&](const ParrafoEncontrado&) {
    if (!encontrados++) primera = t.nsecsElapsed() / 1e6;
  };
  bool cancelado = false;
  t.start();
  if (!TdmBuscador::Busca(ConexionBusqueda::Principal(), c, cancelar, avisos, &cancelado, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  const double busqueda = t.nsecsElapsed() / 1e6;
  std::printf("search of %d paragraphs: %d found\n", total, encontrados);
  ReportUnder("time to the first match", primera, 1000, "ms");
  std::printf("whole search: %.1f s (%.1f us a paragraph)\n", busqueda / 1000, busqueda * 1000 / std::max(1, total));

  // The same blobs read by a bare query, nothing done with them.
  t.restart();
  double primeraFila = -1;
  qint64 bytes = 0;
  {
    db::Database d;
    d.Open(Tdm->Ibdb.Path(), Tdm->Ibdb.User(), Tdm->Ibdb.Password());
    db::Transaction tr(d, db::TxMode::ReadOnly);
    db::Query q(tr, QStringLiteral("select re.id,re.visita,re.medico,re.parrafo,re.fecha,re.memo from resultados re "
                                   "where re.fecha between ? and ? order by re.fecha"));
    q.Bind(0, QDateTime(c.desde, QTime(0, 0)));
    q.Bind(1, QDateTime(c.hasta, QTime(23, 59, 59, 999)));
    for (q.Open(); !q.Eof(); q.Next()) {
      if (primeraFila < 0) primeraFila = t.nsecsElapsed() / 1e6;
      bytes += q.Fields(5).AsBytes().size();
    }
  }
  const double bare = t.nsecsElapsed() / 1e6;
  std::printf("bare query reading the same blobs: first row %.1f ms, all %.1f s (%lld bytes)\n", primeraFila,
              bare / 1000, bytes);
  std::printf("search / bare query: %.2f\n", busqueda / bare);

  // The plain text of one paragraph: the reader's plain text against loading a document.
  db::Query m(Tdm->Ibt, QStringLiteral("select memo from resultados where id=3500"));
  m.Open();
  const QByteArray rtf = m.Fields(0).AsBytes();
  m.Close();
  constexpr int kVeces = 20000;
  t.restart();
  int n = 0;
  for (int i = 0; i < kVeces; ++i) n += RtfPlainText(rtf).size();
  const double plano = t.nsecsElapsed() / 1e3 / kVeces;
  t.restart();
  for (int i = 0; i < kVeces / 10; ++i) {
    QTextDocument doc;
    ReadRtf(rtf, doc);
    n += doc.toPlainText().size();
  }
  const double documento = t.nsecsElapsed() / 1e3 / (kVeces / 10);
  std::printf("plain text of a paragraph: %.2f us; through a document: %.2f us (%d)\n", plano, documento, n > 0);
  visitdata::DisconnectProgram();
  return 0;
}
