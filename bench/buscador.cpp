// The searches. The paragraph search over 1,000,000 rich-text report paragraphs, one per visit of
// the visit data, one in a thousand holding the phrase searched: the time to the first match and the
// total of a search of every paragraph, next to a bare query reading the same blobs, and what the
// plain text of one paragraph costs (the reader's plain text against a whole document). The
// paragraphs are added once to a copy of the visit data under the cache folder (the argument) and
// reused. Then the documents search over 100,000 documents of 100,000 patients, companies and
// insurers, against a bare read of the rows it finds; the goal is 1.5 times.
// --smoke: 2,000 visits and 1,000 documents in temporary folders, no goals; non-zero on any error.
#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextDocument>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/progfolder.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "patients/tdmbuscador.h"
#include "patients/tfdocumentos.h"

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
  // The structure upgrade made the index on dates; its statistics as a database in use has them.
  Exec(QStringLiteral("set statistics index resultados_fecha"));
}

// The smoke run's visits: 2,000 over the visit data's days, of 200 patients.
void FillSmokeVisits() {
  const int days = int(visitdata::kFirstDay.daysTo(visitdata::kLastDay)) + 1;
  Exec(QStringLiteral(R"(execute block as declare i integer = 1; begin
      while (i <= 2000) do begin
        if (i <= 200) then update or insert into pacientes (historia, nombre, app1) values (:i, 'ANA', 'RUIZ') matching (historia);
        insert into visitas (id, historia, fecha, medico, seguro, visto, situacion)
        values (:i, mod(:i - 1, 200) + 1, dateadd(mod(:i * 7, %1) day to timestamp '%2 09:00'), 1, 0, 'S', 0);
        i = i + 1;
      end
    end)")
           .arg(days)
           .arg(visitdata::kFirstDay.toString(QStringLiteral("yyyy-MM-dd"))));
}

QString MakeSmokeData(const QString& folder, QString* error) {
  if (!visitdata::MakeEmptyProgram(folder, -1, error)) return {};
  try {
    FillSmokeVisits();
    FillParagraphs();
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    visitdata::DisconnectProgram();
    return {};
  }
  visitdata::DisconnectProgram();
  return folder;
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

// n documents, by turns of a patient, a visit, a company or an insurer (100 of each of the last two),
// a twentieth for doctors only and a fiftieth for one user; n patients own them.
void FillDocuments(int n) {
  ExecMain(QStringLiteral(R"(execute block as declare i integer = 1; begin
      while (i <= %1) do begin
        insert into pacientes (historia, nombre, app1, appnom) values (:i, 'NOMBRE', 'APELLIDO', 'APELLIDO, NOMBRE ' || :i);
        if (i <= 100) then begin
          update or insert into empresas (id, nombre) values (:i, 'EMPRESA ' || :i) matching (id);
          update or insert into seguros (id, nombre) values (:i, 'SEGURO ' || :i) matching (id);
        end
        i = i + 1;
      end
    end)")
               .arg(n));
  Tdm->Ibt.Commit();
  ExecDocs(QStringLiteral(R"(execute block as declare i integer = 1; declare t varchar(5); begin
      while (i <= %1) do begin
        t = decode(mod(:i, 10), 8, 'EMP', 9, 'SEG', 6, 'VIS', 7, 'VIS', 'PAX');
        insert into documentos (id, origen, archivo, descripcion, fecha, indice, tipo, idtipo1, idtipo2, idtipo3, idetiqueta)
        values (:i, iif(mod(:i, 3) = 0, 'Escaner', 'Archivo'), 'documento ' || :i || '.pdf', 'Analitica ' || :i,
                dateadd(mod(:i, 1800) day to timestamp '2020-01-01 10:00'), 0, :t,
                iif(:t in ('EMP', 'SEG'), mod(:i, 100) + 1, mod(:i * 7919, %1) + 1), iif(:t = 'VIS', :i, 0), 0, 0);
        if (mod(:i, 20) = 0) then insert into permisos (iddoc, idusu) values (:i, -1);
        if (mod(:i, 50) = 1) then insert into permisos (iddoc, idusu) values (:i, 3);
        i = i + 1;
      end
    end)")
               .arg(n));
  ExecDocs(QStringLiteral("set generator iddocumentos to %1").arg(n));
  Tdm->IbtDoc.Commit();
}

// The documents search of every kind against the bare read of its rows; false on an error.
bool DocumentsSearch(int n, bool smoke, QString* error) {
  QTemporaryDir dir;
  if (!visitdata::MakeEmptyProgram(dir.path(), 1, error)) return false;
  try {
    QElapsedTimer t;
    t.start();
    FillDocuments(n);
    std::printf("%d documents added in %.1f s\n", n, t.nsecsElapsed() / 1e9);
    // Alternated, bare read first, the median of three each: the first read of the pages does not
    // fall on one side.
    auto bareRead = [&] {
      int leidas = 0;
      db::Query q(Tdm->IbtDoc);
      OpenQuery(q,
                QStringLiteral("select documentos.ID,ORIGEN,ARCHIVO,DESCRIPCION,FECHA,TIPO,IDTIPO1,IDTIPO2,idetiqueta,"
                               "nombre,color from documentos left outer join etiquetas on "
                               "documentos.idetiqueta=etiquetas.id where tipo in (?,?,?,?) order by fecha"),
                {QStringLiteral("PAX"), QStringLiteral("VIS"), QStringLiteral("EMP"), QStringLiteral("SEG")});
      for (; !q.Eof(); q.Next()) {
        for (int c = 0; c < q.FieldCount(); ++c) (void)q.Fields(c).AsVariant();
        ++leidas;
      }
      return leidas;
    };
    std::vector<double> busquedas, bares;
    int leidas = 0;
    for (int vez = 0; vez < 3; ++vez) {
      t.restart();
      leidas = bareRead();
      bares.push_back(t.nsecsElapsed() / 1e6);
      QList<TDocBuscado> filas;
      t.restart();
      if (!TdmDocumentos::Buscar({}, &filas, error)) {
        visitdata::DisconnectProgram();
        return false;
      }
      busquedas.push_back(t.nsecsElapsed() / 1e6);
      if (filas.size() != n) throw std::runtime_error("the search did not find every document");
    }
    std::sort(busquedas.begin(), busquedas.end());
    std::sort(bares.begin(), bares.end());
    const double busqueda = busquedas[1], bare = bares[1];
    std::printf("documents search of %d rows: %.0f ms; bare read of the rows: %.0f ms (%d)\n", n, busqueda, bare, leidas);
    if (!smoke) ReportUnder("documents search / bare read", busqueda / bare, 1.5, "times");
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    visitdata::DisconnectProgram();
    return false;
  }
  visitdata::DisconnectProgram();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  bool smoke = false;
  QString cache = QDir::tempPath() + "/kalvendra-bench";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0)
      smoke = true;
    else
      cache = QString::fromLocal8Bit(argv[i]);
  }
  QString error;
  if (!DocumentsSearch(smoke ? 1000 : 100000, smoke, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  QTemporaryDir smokeDir;
  const QString datos = smoke ? MakeSmokeData(smokeDir.path(), &error) : MakeSearchData(cache, &error);
  if (datos.isEmpty() || !visitdata::ConnectProgram(1, &error)) {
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
  if (encontrados == 0) {
    std::fprintf(stderr, "the search found nothing\n");
    return 2;
  }
  if (!smoke) ReportUnder("time to the first match", primera, 1000, "ms");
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
