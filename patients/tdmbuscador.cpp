/*
 * Searches report paragraphs for words or a phrase on an attachment opened from the given
 * connection data, so that it can run on a worker thread. Busca builds one SQL condition and its
 * parameter list with Condicion and Tablas, and starts Cuenta on a second attachment for the
 * total. It then walks the rows oldest first, turns each MEMO into plain text and tests it with
 * Contiene. Matches, progress and the total go out through the Avisos callbacks as they happen,
 * and the cancel flag is read before each row.
 */
#include "patients/tdmbuscador.h"

#include <QDateTime>
#include <future>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/guard.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"

namespace {

QString Motivo(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The condition on RESULTADOS (alias re) and its parameters; with a patient, VISITAS joins as vi.
QString Condicion(const CriteriosBusqueda& c, std::vector<QVariant>* params) {
  // Parameters are pushed in the order of their ? marks, so each clause and its value are added
  // together. Example: with only medico 3 set, the result is "re.fecha between ? and ? and
  // re.medico=?" with desde at 00:00, hasta at 23:59:59.999 and 3; the end time makes the last day
  // whole.
  QString sql = QStringLiteral("re.fecha between ? and ?");
  params->push_back(QDateTime(c.desde, QTime(0, 0)));
  params->push_back(QDateTime(c.hasta, QTime(23, 59, 59, 999)));
  if (c.medico > 0) {
    sql += QStringLiteral(" and re.medico=?");
    params->push_back(c.medico);
  }
  if (c.parrafo > 0) {
    sql += QStringLiteral(" and re.parrafo=?");
    params->push_back(c.parrafo);
  }
  // The patient test needs VISITAS, which Tablas adds to the from list under the same test
  // (historia above 0), so the two tests must stay the same.
  if (c.historia > 0) {
    sql += QStringLiteral(" and re.visita=vi.id and vi.historia=?");
    params->push_back(c.historia);
  }
  return sql;
}

QString Tablas(const CriteriosBusqueda& c) {
  return c.historia > 0 ? QStringLiteral(" from resultados re, visitas vi where ") : QStringLiteral(" from resultados re where ");
}

int Cuenta(const ConexionBusqueda& con, const CriteriosBusqueda& c) {
  // Uses its own Database object, apart from the one Busca opens, so that the count can run on the
  // async thread at the same time.
  db::Database d;
  d.Open(con.path, con.user, con.password);
  db::Transaction tr(d, db::TxMode::ReadOnly);
  std::vector<QVariant> params;
  const QString cond = Condicion(c, &params);
  db::Query q(tr, QStringLiteral("select count(1)") + Tablas(c) + cond);
  q.BindAll(params);
  q.Open();
  return q.Fields(0).AsInt();
}

}  // namespace

ConexionBusqueda ConexionBusqueda::Principal() {
  return {Tdm->Ibdb.Path(), Tdm->Ibdb.User(), Tdm->Ibdb.Password()};
}

QStringList TdmBuscador::Palabras(const QString& texto, ModoBusqueda modo) {
  // Example: "  dolor  agudo " gives ["DOLOR","AGUDO"], or ["DOLOR AGUDO"] for the exact phrase;
  // SkipEmptyParts drops the gaps left by repeated blanks. Blank text gives an empty list, which
  // Contiene treats as no match.
  const QString t = texto.trimmed().toUpper();
  if (t.isEmpty()) return {};
  if (modo == ModoBusqueda::FraseExacta) return {t};
  return t.split(u' ', Qt::SkipEmptyParts);
}

bool TdmBuscador::Contiene(const QString& texto, const QStringList& palabras, ModoBusqueda modo) {
  if (palabras.isEmpty()) return false;
  if (modo == ModoBusqueda::AlgunaPalabra) {
    for (const QString& p : palabras)
      if (texto.contains(p, Qt::CaseInsensitive)) return true;
    return false;
  }
  // Every other mode, the exact phrase included, needs each entry; a phrase is a single entry.
  for (const QString& p : palabras)
    if (!texto.contains(p, Qt::CaseInsensitive)) return false;
  return true;
}

bool TdmBuscador::CargaListas(std::vector<std::pair<int, QString>>* medicos,
                              std::vector<std::pair<int, QString>>* parrafos, QString* error) {
  return Try(error, [&] {
    medicos->clear();
    parrafos->clear();
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
    db::Query m(tr, QStringLiteral("select id,nombre from medicos where tipo=? order by nombre"));
    m.Bind(0, QStringLiteral("M"));
    for (m.Open(); !m.Eof(); m.Next()) medicos->emplace_back(m.Fields(0).AsInt(), m.Fields(1).AsString());
    m.Close();
    db::Query p(tr, QStringLiteral("select id,nombre from parrafos where id>0 order by nombre"));
    for (p.Open(); !p.Eof(); p.Next()) parrafos->emplace_back(p.Fields(0).AsInt(), p.Fields(1).AsString());
  });
}

bool TdmBuscador::Busca(const ConexionBusqueda& con, const CriteriosBusqueda& c, const std::atomic<bool>& cancelar,
                        const Avisos& avisos, bool* cancelado, QString* error) {
  if (cancelado) *cancelado = false;
  const QStringList palabras = Palabras(c.texto, c.modo);
  // The count runs beside the rows on an attachment of its own: the first match need not wait for it.
  auto total = std::async(std::launch::async, [con, c] { return Cuenta(con, c); });
  try {
    db::Database d;
    d.Open(con.path, con.user, con.password);
    db::Transaction tr(d, db::TxMode::ReadOnly);
    std::vector<QVariant> params;
    const QString cond = Condicion(c, &params);
    db::Query q(tr, QStringLiteral("select re.id,re.visita,re.medico,re.parrafo,re.fecha,re.memo") + Tablas(c) + cond +
                        QStringLiteral(" order by re.fecha"));
    q.BindAll(params);
    q.Open();
    bool totalDado = false;
    // Reports the total once. Without esperar it only takes a count that is already ready, so the
    // loop never blocks; with esperar it blocks until the count is there. A count that threw
    // rethrows from get() into the catch below.
    auto daTotal = [&](bool esperar) {
      if (totalDado) return;
      if (!esperar && total.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
      totalDado = true;
      const int n = total.get();
      if (avisos.total) avisos.total(n);
    };
    int examinados = 0;
    for (; !q.Eof(); q.Next()) {
      daTotal(false);
      // Checked after the total and before the row is read, so a cancel stops ahead of that
      // paragraph and the total can still arrive in the closing daTotal(true).
      if (cancelar.load(std::memory_order_relaxed)) {
        if (cancelado) *cancelado = true;
        break;
      }
      const QString texto = RtfPlainText(q.Fields(5).AsBytes());
      if (Contiene(texto, palabras, c.modo) && avisos.encontrado) {
        ParrafoEncontrado p;
        p.idres = q.Fields(0).AsInt();
        p.visita = q.Fields(1).AsInt();
        p.medico = q.Fields(2).AsInt();
        p.parrafo = q.Fields(3).AsInt();
        p.fecha = q.Fields(4).AsDate();
        p.memo = texto.left(100);
        avisos.encontrado(p);
      }
      // Counts each examined row, matched or not, so that avance can be set against the total.
      if (avisos.avance) avisos.avance(++examinados);
    }
    q.Close();
    daTotal(true);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = Motivo(e);
    // Waits for the count task before returning; when get() has already run, valid() is false and
    // there is nothing to wait for.
    if (total.valid()) total.wait();
    return false;
  }
}
