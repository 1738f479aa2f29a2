/*
 * Reads, searches, edits and deletes the diagnosis catalogue in CIECAP, CIESEC and CIEDIA, where
 * tipo 'C' rows come from an imported file and tipo 'P' rows are personal, and keeps the coded
 * diagnoses in CIEPAX in step. The loaders turn query rows into Nodo trees of chapter, section and
 * diagnosis, using the label functions at the top for each node's text. Busca reads a process-wide
 * copy of CIEDIA, guarded by a mutex and reloaded when the database path, the connection or the
 * CIEDIA_CAMBIOS count changes, and falls back to SQL built by CondicionBusqueda. Saves validate
 * first, then run in a unit through EnUnidad, and Actualiza refuses a column another workstation
 * changed. Deletes and the import also run in units, all on the object's own transaction Ibt.
 */
#include "diagnosis/tdmcie.h"

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/db/value.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/texthelpers.h"

namespace diag {

// CIE chapters are labelled with RomanNumeral's form of the number and personal chapters with the
// plain number; both are followed by a blank and the description.
QString TextoCapituloCie(int capitulo, const QString& desc) { return RomanNumeral(capitulo) + QLatin1Char(' ') + desc; }
QString TextoCapituloPersonal(int capitulo, const QString& desc) { return QString::number(capitulo) + QLatin1Char(' ') + desc; }
QString TextoSeccion(int seccion, const QString& desc) { return QString::number(seccion) + QStringLiteral(". ") + desc; }

// Codes shorter than 4 characters get two leading blanks and longer ones get four, so "J45" gives
// "  J45   ASMA" while a 5-character code sits two columns further right.
QString TextoDiagnosticoCie(const QString& codigo, const QString& desc) {
  return (codigo.size() < 4 ? QStringLiteral("  ") : QStringLiteral("    ")) + codigo + QStringLiteral("   ") + desc;
}

// The range is appended only when conRango is set and the diagnosis takes a value. CargaPersonales
// passes true and Busca passes false.
QString TextoDiagnosticoPersonal(const Diagnostico& d, bool conRango) {
  QString t = d.codigo + QStringLiteral("   ") + d.desc;
  if (conRango && d.conValor) t += QStringLiteral(" (%1 - %2)").arg(d.minimo).arg(d.maximo);
  return t;
}

namespace {
// Raises only the ASCII letters a-z, by subtracting 32 from each. Accented and other non-ASCII
// characters are left as they are, unlike QString::toUpper.
QString MayusculasAscii(const QString& s) {
  QString t = s;
  for (QChar& c : t)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  return t;
}
}  // namespace

// Each blank-separated word adds one AND clause with two placeholders, so "asma j4" yields two
// clauses and the parameters [FoldAccents("asma"), "ASMA", FoldAccents("j4"), "J4"]. Blank text
// adds nothing. The caller must already have pushed any parameters for placeholders that come
// before this text in the statement.
QString CondicionBusqueda(const QString& texto, std::vector<QVariant>* params) {
  QString sql;
  for (const QString& p : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // The patterns may be longer than the columns.
    // CONTAINING takes the text as it is: no wildcards. The words may be longer than the columns.
    sql += QStringLiteral(" and (desclimpio containing cast(? as varchar(1000)) or codigo containing cast(? as varchar(1000)))");
    // The push order follows the placeholders: the desclimpio value first, then the codigo value.
    params->push_back(FoldAccents(p));
    params->push_back(MayusculasAscii(p));
  }
  return sql;
}

}  // namespace diag

using namespace diag;

namespace {

// Aviso is a refusal carrying a message and no database error; Hecho is success with nothing to
// show.
Resultado Aviso(const QString& texto, bool atencion = false) { return {false, texto, atencion, {}}; }
Resultado Hecho() { return {true, {}, false, {}}; }

// Every text field read through this is trimmed, so labels and code comparisons ignore surrounding
// blanks.
QString Texto(db::Query& q, int i) { return q.Fields(i).AsString().trimmed(); }

// The field positions follow kColsDiagnostico. conValor is true only when NUM reads exactly "1"
// after trimming.
Diagnostico LeeFilaDiagnostico(db::Query& q) {
  Diagnostico d;
  d.id = q.Fields(0).AsInt();
  d.capitulo = q.Fields(1).AsInt();
  d.seccion = q.Fields(2).AsInt();
  d.codigo = Texto(q, 3);
  d.desc = Texto(q, 4);
  d.conValor = Texto(q, 5) == QLatin1String("1");
  d.minimo = q.Fields(6).AsInt();
  d.maximo = q.Fields(7).AsInt();
  return d;
}
// LeeFilaDiagnostico reads these columns by position, and BuscaEnCopia appends tipo and desclimpio
// after them as fields 8 and 9. DESC is quoted because it is an SQL keyword.
const QString kColsDiagnostico = QStringLiteral("id,capitulo,seccion,codigo,\"DESC\",num,nummin,nummax");

// Returns the first column of the row ExecSql produced, or 0 when ExecSql reports false.
int Cuenta(db::Transaction& tr, const QString& sql, const SqlParams& params) {
  db::Query q(tr);
  return ExecSql(q, sql, params) ? q.Fields(0).AsInt() : 0;
}

// ExecSql's result is ignored, so this serves only statements whose rows are not read.
void Ejecuta(db::Transaction& tr, const QString& sql, const SqlParams& params = {}) {
  db::Query q(tr);
  ExecSql(q, sql, params);
}

// Updates the columns whose new value differs from what the editor read, while each still holds
// what is stored now; a column another workstation changed since the read, or a row deleted, is
// refused. Returns the values stored before the update.
SqlParams Actualiza(db::Transaction& tr, const QString& tabla, int id, const QStringList& columnas,
                    const SqlParams& leidos, const SqlParams& nuevos) {
  db::Query q(tr);
  // The values stored now are read first. No row means the row was deleted after the editor read
  // it, which is a conflict.
  if (!ExecSql(q, QStringLiteral("select ") + columnas.join(QLatin1Char(',')) + QStringLiteral(" from ") + tabla +
                      QStringLiteral(" where id=?"),
               {id}))
    throw db::ConflictError();
  SqlParams guardados;
  for (int i = 0; i < columnas.size(); ++i) guardados.push_back(q.Fields(i).AsVariant());
  q.Close();
  // Null equals only null. When either side is a string, both compare as trimmed text, so "ASMA  "
  // equals "ASMA". Otherwise both compare as integers.
  const auto igual = [](const QVariant& a, const QVariant& b) {
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
      return a.toString().trimmed() == b.toString().trimmed();
    return a.toLongLong() == b.toLongLong();
  };
  // The WHERE clause starts with id=?, and each column that changed adds both a SET and a guard.
  QStringList sets, where{QStringLiteral("id=?")};
  SqlParams valores, condiciones{id};
  for (int i = 0; i < columnas.size(); ++i) {
    if (igual(nuevos[i], leidos[i])) continue;  // not changed here: another workstation's change stays
    // Example: the editor read DESC "A" and wants "B". If "A" is still stored, the column is set;
    // if another workstation stored "C", the whole save is refused.
    if (!igual(guardados[i], leidos[i])) throw db::ConflictError();
    sets << columnas[i] + QStringLiteral("=?");
    valores.push_back(nuevos[i]);
    where << columnas[i] + QStringLiteral(" is not distinct from ?");
    // Each guard uses the stored value under "is not distinct from", so nulls match too. A change
    // made between this select and the update leaves no row to update.
    condiciones.push_back(guardados[i]);
  }
  // When nothing changed, no statement runs, but callers still get the stored values to decide
  // their cascades.
  if (sets.isEmpty()) return guardados;
  // The SET values go first and the guard values after them, matching the placeholder order.
  // Changing only the chapter gives [new chapter, id, stored chapter].
  valores.insert(valores.end(), condiciones.begin(), condiciones.end());
  db::Query u(tr, QStringLiteral("update ") + tabla + QStringLiteral(" set ") + sets.join(QLatin1Char(',')) +
                      QStringLiteral(" where ") + where.join(QStringLiteral(" and ")));
  u.BindAll(valores);
  db::ExecuteOnRow(u);
  return guardados;
}

// A delete's failure as its box shows it: the error's kind and its text.
bool Borra(db::Transaction& tr, const std::function<void()>& f, QString* error) {
  try {
    // The unit's errors come back as text instead of propagating. db::Error reports its class
    // name, and any other std::exception is labelled "Exception".
    db::InUnit(tr, f);
    return true;
  } catch (const db::Error& e) {
    if (error) *error = QStringLiteral("Tipo : ") + e.ClassName() + QStringLiteral("\nTexto : ") + e.Message();
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("Tipo : Exception\nTexto : ") + QString::fromUtf8(e.what());
  }
  return false;
}

// Runs f inside a unit. A refusal from f is thrown so that RunUnit treats the unit as failed,
// while the refusal itself stays in r.
template <class F>
Resultado EnUnidad(db::Transaction& tr, F&& f) {
  Resultado r = Hecho();
  QString error;
  // A failure with r.ok still true came from the database, so r takes RunUnit's error text. A
  // refusal keeps its own message, and the "aviso" exception text is never shown.
  if (!db::RunUnit(tr, [&] { r = f(); if (!r.ok) throw std::runtime_error("aviso"); }, &error) && r.ok)
    r = {false, {}, false, error};
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The search's copy of CIEDIA. CONTAINING on these columns (no character set) compares bytes with
// only A-Z and a-z taken as equal, and the search scanned every row of the table for it; the copy
// holds the rows with those bytes folded, in the search's order, and serves while the count of
// changing transactions (CIEDIA_CAMBIOS, read before the rows) and the attachment stay the same.
namespace {

// Lowers only the bytes A-Z. Bytes of 128 and above are left unchanged, which keeps the CONTAINING
// fold described above.
QByteArray MinusculasAscii(QByteArray b) {
  for (char& c : b)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return b;
}

// Stored VARCHARs compare as if the shorter were padded with blanks.
int ComparaRelleno(const QByteArray& a, const QByteArray& b) {
  const qsizetype n = std::max(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

struct FilaCopia {
  // A null or empty TIPO becomes 0 here, so it matches no search kind.
  char tipo = 0;  // 0: null
  QByteArray codigo;       // as stored, for the order
  QByteArray codigoBusca;  // folded
  QByteArray limpio;       // DESCLIMPIO folded
  // A null DESCLIMPIO can match a word only through the code, as CONTAINING on null is never true.
  bool limpioNulo = false;
  Diagnostico d;
};

// m guards every field. An empty ruta marks the copy as invalid, which forces the next search to
// reload it.
struct CopiaCie {
  std::mutex m;
  QString ruta;
  qint64 conexion = -1, cambios = -1;
  std::vector<FilaCopia> filas;
};

// A function-local static, so there is one copy per process, built on first use.
CopiaCie& Copia() {
  static CopiaCie c;
  return c;
}

// The rows of `tipo` holding every word, in the search's order, from the copy (loaded again when
// the catalogue changed). False without CIEDIA_CAMBIOS (a structure not yet upgraded): the search
// then runs as SQL.
bool BuscaEnCopia(db::Transaction& tr, QChar tipo, const QStringList& palabras, std::vector<Diagnostico>* hallados) {
  // One query returns both the connection's id and whether CIEDIA_CAMBIOS exists. If the table is
  // absent, nothing below runs.
  db::Query q(tr);
  ExecSql(q, QStringLiteral("select current_connection, (select count(*) from rdb$relations where "
                            "rdb$relation_name = 'CIEDIA_CAMBIOS') from rdb$database"));
  const qint64 conexion = q.Fields(0).AsInt64();
  if (q.Fields(1).AsInt() == 0) return false;
  // The count is read before the rows. A change committed during the load then leaves the recorded
  // count behind the table, so the next search reloads.
  ExecSql(q, QStringLiteral("select count(*) from ciedia_cambios"));
  const qint64 cambios = q.Fields(0).AsInt64();
  q.Close();
  CopiaCie& c = Copia();
  // The lock is held through both the reload and the scan, so concurrent searches wait for a
  // single load and never see a half-filled copy.
  const std::lock_guard<std::mutex> bloqueo(c.m);
  if (c.ruta != Tdm->Ibdb.Path() || c.conexion != conexion || c.cambios != cambios) {
    // The path is cleared before loading. If the load throws, the copy stays marked invalid and
    // the next call loads it again.
    c.ruta.clear();
    c.filas.clear();
    for (ExecSql(q, QStringLiteral("select ") + kColsDiagnostico + QStringLiteral(",tipo,desclimpio from ciedia"));
         !q.Eof(); q.Next()) {
      FilaCopia f;
      f.d = LeeFilaDiagnostico(q);
      const QByteArray t = q.Fields(8).AsBytes();
      // Only the first byte of TIPO is kept.
      f.tipo = q.Fields(8).IsNull() || t.isEmpty() ? 0 : t[0];
      f.codigo = q.Fields(3).AsBytes();
      // The search form of the code is lowered like the words, so a code and a word match without
      // regard to ASCII case.
      f.codigoBusca = MinusculasAscii(f.codigo);
      f.limpioNulo = q.Fields(9).IsNull();
      f.limpio = MinusculasAscii(q.Fields(9).AsBytes());
      c.filas.push_back(std::move(f));
    }
    // The order matches the SQL path's "order by capitulo,seccion,codigo", with codes compared
    // blank-padded, so both paths group rows identically.
    std::sort(c.filas.begin(), c.filas.end(), [](const FilaCopia& a, const FilaCopia& b) {
      if (a.d.capitulo != b.d.capitulo) return a.d.capitulo < b.d.capitulo;
      if (a.d.seccion != b.d.seccion) return a.d.seccion < b.d.seccion;
      return ComparaRelleno(a.codigo, b.codigo) < 0;
    });
    // The copy is stamped only after it is complete.
    c.ruta = Tdm->Ibdb.Path();
    c.conexion = conexion;
    c.cambios = cambios;
  }
  // Each word as the condition binds it: folded for DESCLIMPIO, in capitals for CODIGO.
  std::vector<std::pair<QByteArray, QByteArray>> buscadas;
  for (const QString& p : palabras)
    buscadas.emplace_back(MinusculasAscii(db::StorableText(FoldAccents(p))), MinusculasAscii(db::StorableText(p)));
  const char t = char(tipo.unicode());
  for (const FilaCopia& f : c.filas) {
    if (f.tipo != t) continue;
    // With no words every row of the kind would match, but Busca returns before calling this on
    // blank text.
    const bool todas = std::all_of(buscadas.begin(), buscadas.end(), [&f](const auto& w) {
      // Each word may match either column independently, as in each AND clause of
      // CondicionBusqueda.
      return (!f.limpioNulo && f.limpio.contains(w.first)) || f.codigoBusca.contains(w.second);
    });
    if (todas) hallados->push_back(f.d);
  }
  return true;
}

}  // namespace

// The transaction runs on Tdm's database in read-committed mode.
Tdmcie::Tdmcie() : Ibt(Tdm->Ibdb, db::TxMode::ReadCommitted) {}

Tdmcie::~Tdmcie() {
  try {
    // Commits only when the transaction is active and no unit is open in it. Exceptions are
    // swallowed because a destructor must not throw.
    if (Ibt.Active() && !db::UnitOfWork::Open(Ibt)) Ibt.Commit();
  } catch (const std::exception&) {
  }
}

// True when ExecSql finds at least one CIE chapter row.
bool Tdmcie::HayCie() {
  db::Query q(Ibt);
  return ExecSql(q, QStringLiteral("select first 1 id from ciecap where tipo='C'"));
}

// Three passes build the tree. caps maps a chapter number to its index in arbol, and secs maps a
// (chapter, section) pair to its chapter index and child index. Indices are used instead of
// pointers because push_back may reallocate the vectors. Sections without a chapter and diagnoses
// without a section are skipped.
bool Tdmcie::CargaPersonales(std::vector<Nodo>* arbol, QString* error) {
  arbol->clear();
  return Try(error, [&] {
    db::Query q(Ibt);
    std::map<int, size_t> caps;
    for (ExecSql(q, QStringLiteral("select id,capitulo,\"DESC\" from ciecap where tipo='P' order by capitulo")); !q.Eof();
         q.Next()) {
      // If two chapters share a number, the later one takes the index, and sections go under it.
      caps[q.Fields(1).AsInt()] = arbol->size();
      arbol->push_back({kCapitulo, q.Fields(0).AsInt(), TextoCapituloPersonal(q.Fields(1).AsInt(), Texto(q, 2)), {}});
    }
    std::map<std::pair<int, int>, std::pair<size_t, size_t>> secs;
    for (ExecSql(q, QStringLiteral("select id,capitulo,seccion,\"DESC\" from ciesec where tipo='P' "
                                   "order by capitulo,seccion"));
         !q.Eof(); q.Next()) {
      const auto c = caps.find(q.Fields(1).AsInt());
      if (c == caps.end()) continue;
      auto& hijos = (*arbol)[c->second].hijos;
      secs[{q.Fields(1).AsInt(), q.Fields(2).AsInt()}] = {c->second, hijos.size()};
      hijos.push_back({kSeccion, q.Fields(0).AsInt(), TextoSeccion(q.Fields(2).AsInt(), Texto(q, 3)), {}});
    }
    for (ExecSql(q, QStringLiteral("select ") + kColsDiagnostico +
                        QStringLiteral(" from ciedia where tipo='P' order by capitulo,seccion,codigo"));
         !q.Eof(); q.Next()) {
      const Diagnostico d = LeeFilaDiagnostico(q);
      const auto s = secs.find({d.capitulo, d.seccion});
      if (s == secs.end()) continue;
      (*arbol)[s->second.first].hijos[s->second.second].hijos.push_back(
          {d.conValor ? kDiagnosticoValor : kDiagnostico, d.id, TextoDiagnosticoPersonal(d, true), {}});
    }
  });
}

// The sum of CIE rows in CIECAP, CIESEC and CIEDIA. For example, 22 chapters, 260 sections and
// 12000 diagnoses give 12282.
int Tdmcie::TotalCie() {
  int n = 0;
  for (const char* t : {"ciecap", "ciesec", "ciedia"})
    n += Cuenta(Ibt, QStringLiteral("select count(*) as numreg from %1 where tipo='C'").arg(QLatin1String(t)), {});
  return n;
}

bool Tdmcie::CargaCie(std::vector<Nodo>* arbol, const std::function<void()>& paso, QString* error) {
  arbol->clear();
  const bool ok = Try(error, [&] {
    // The tree is built bottom-up. Diagnoses are grouped by (chapter, section), each section then
    // moves in its group, and each chapter moves in its sections. operator[] yields an empty list
    // for a section or chapter with no children. Diagnoses whose section has no row are never
    // attached.
    std::map<std::pair<int, int>, std::vector<Nodo>> diagnosticos;
    db::Query q(Ibt);
    for (ExecSql(q, QStringLiteral("select ") + kColsDiagnostico +
                        QStringLiteral(" from ciedia where tipo='C' order by capitulo,seccion,codigo"));
         !q.Eof(); q.Next()) {
      const Diagnostico d = LeeFilaDiagnostico(q);
      diagnosticos[{d.capitulo, d.seccion}].push_back(
          {d.conValor ? kDiagnosticoValor : kDiagnostico, d.id, TextoDiagnosticoCie(d.codigo, d.desc), {}});
    }
    std::map<int, std::vector<Nodo>> secciones;
    for (ExecSql(q, QStringLiteral("select id,capitulo,seccion,\"DESC\" from ciesec where tipo='C' "
                                   "order by capitulo,seccion"));
         !q.Eof(); q.Next())
      secciones[q.Fields(1).AsInt()].push_back({kSeccion, q.Fields(0).AsInt(), TextoSeccion(q.Fields(2).AsInt(), Texto(q, 3)),
                                                std::move(diagnosticos[{q.Fields(1).AsInt(), q.Fields(2).AsInt()}])});
    for (ExecSql(q, QStringLiteral("select id,capitulo,\"DESC\" from ciecap where tipo='C' order by capitulo")); !q.Eof();
         q.Next())
      arbol->push_back({kCapitulo, q.Fields(0).AsInt(), TextoCapituloCie(q.Fields(1).AsInt(), Texto(q, 2)),
                        std::move(secciones[q.Fields(1).AsInt()])});
  });
  // Only after a successful load, paso runs once per node in pre-order: a chapter, then its
  // sections, each followed by its diagnoses.
  if (ok && paso) {
    std::function<void(const std::vector<Nodo>&)> recorre = [&](const std::vector<Nodo>& v) {
      for (const Nodo& n : v) {
        paso();
        recorre(n.hijos);
      }
    };
    recorre(*arbol);
  }
  // A failed load leaves no partial tree.
  if (!ok) arbol->clear();
  return ok;
}

bool Tdmcie::Busca(QChar tipo, const QString& texto, std::vector<Nodo>* arbol, int* encontrados, QString* error) {
  arbol->clear();
  *encontrados = 0;
  // Blank text succeeds with an empty tree and a count of 0.
  if (texto.trimmed().isEmpty()) return true;
  const bool cie = tipo == QLatin1Char('C');
  // 'C' selects CIE rows in SQL, and any other kind selects personal rows.
  const QString t = cie ? QStringLiteral("C") : QStringLiteral("P");
  const bool ok = Try(error, [&] {
    db::Query q(Ibt);
    // The chapters and sections of the kind are only used to label the groups; they do not filter
    // the diagnoses.
    std::map<int, std::pair<int, QString>> caps;
    for (ExecSql(q, QStringLiteral("select id,capitulo,\"DESC\" from ciecap where tipo=?"), {t}); !q.Eof(); q.Next())
      caps[q.Fields(1).AsInt()] = {q.Fields(0).AsInt(), Texto(q, 2)};
    std::map<std::pair<int, int>, std::pair<int, QString>> secs;
    for (ExecSql(q, QStringLiteral("select id,capitulo,seccion,\"DESC\" from ciesec where tipo=?"), {t}); !q.Eof(); q.Next())
      secs[{q.Fields(1).AsInt(), q.Fields(2).AsInt()}] = {q.Fields(0).AsInt(), Texto(q, 3)};
    const QStringList palabras = texto.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A word longer than the column finds nothing; the SQL says how it fails when it is too long even to bind.
    const bool larga = std::any_of(palabras.begin(), palabras.end(), [](const QString& p) { return db::Cp1252Length(p) > 300; });
    std::vector<Diagnostico> hallados;
    // SQL is used when a word is too long or the copy is unavailable; both paths fill hallados in
    // the same order.
    if (larga || !BuscaEnCopia(Ibt, tipo, palabras, &hallados)) {
      SqlParams params{t};
      const QString sql = QStringLiteral("select ") + kColsDiagnostico + QStringLiteral(" from ciedia where tipo=?") +
                          CondicionBusqueda(texto, &params) + QStringLiteral(" order by capitulo,seccion,codigo");
      for (ExecSql(q, sql, params); !q.Eof(); q.Next()) hallados.push_back(LeeFilaDiagnostico(q));
    }
    // INT_MIN opens a chapter on the first row. Because hallados is sorted, a change of number
    // opens a new node. Rows (1,2), (1,2), (1,3), (4,1) give chapter 1 with sections 2 and 3, then
    // chapter 4 with section 1.
    int capitulo = INT_MIN, seccion = INT_MIN;
    for (const Diagnostico& d : hallados) {
      if (d.capitulo != capitulo) {
        capitulo = d.capitulo;
        // Resetting the section makes the same section number under a new chapter open its own
        // node.
        seccion = INT_MIN;
        const auto c = caps.find(capitulo);
        // A chapter number with no row still gets a node, with id 0 and "NO encontrado".
        arbol->push_back(c == caps.end()
                             ? Nodo{kCapitulo, 0, QString::number(capitulo) + QStringLiteral(" NO encontrado"), {}}
                             : Nodo{kCapitulo, c->second.first,
                                    cie ? TextoCapituloCie(capitulo, c->second.second)
                                        : TextoCapituloPersonal(capitulo, c->second.second),
                                    {}});
      }
      if (d.seccion != seccion) {
        seccion = d.seccion;
        const auto s = secs.find({capitulo, seccion});
        arbol->back().hijos.push_back(s == secs.end()
                                          ? Nodo{kSeccion, 0, QString::number(seccion) + QStringLiteral(". NO encontrado"), {}}
                                          : Nodo{kSeccion, s->second.first, TextoSeccion(seccion, s->second.second), {}});
      }
      arbol->back().hijos.back().hijos.push_back({d.conValor ? kDiagnosticoValor : kDiagnostico, d.id,
                                                  cie ? TextoDiagnosticoCie(d.codigo, d.desc)
                                                      : TextoDiagnosticoPersonal(d, false),
                                                  {}});
      // Only diagnoses are counted; chapter and section nodes are not.
      ++*encontrados;
    }
  });
  // On failure the tree and the count are both emptied.
  if (!ok) {
    arbol->clear();
    *encontrados = 0;
  }
  return ok;
}

std::vector<Capitulo> Tdmcie::CapitulosPersonales() {
  std::vector<Capitulo> v;
  db::Query q(Ibt);
  for (ExecSql(q, QStringLiteral("select id,capitulo,\"DESC\" from ciecap where tipo='P' order by capitulo")); !q.Eof();
       q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsInt(), Texto(q, 2)});
  return v;
}

// Returns sections of either tipo whose chapter number matches.
std::vector<Seccion> Tdmcie::SeccionesDe(int capitulo) {
  std::vector<Seccion> v;
  db::Query q(Ibt);
  for (ExecSql(q, QStringLiteral("select id,capitulo,seccion,\"DESC\" from ciesec where capitulo=? order by seccion"),
               {capitulo});
       !q.Eof(); q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsInt(), q.Fields(2).AsInt(), Texto(q, 3)});
  return v;
}

// Returns false when no row has that id, leaving *c untouched; the same holds for the two readers
// that follow.
bool Tdmcie::LeeCapitulo(int id, Capitulo* c) {
  db::Query q(Ibt);
  if (!ExecSql(q, QStringLiteral("select id,capitulo,\"DESC\" from ciecap where id=?"), {id})) return false;
  *c = {q.Fields(0).AsInt(), q.Fields(1).AsInt(), Texto(q, 2)};
  return true;
}

bool Tdmcie::LeeSeccion(int id, Seccion* s) {
  db::Query q(Ibt);
  if (!ExecSql(q, QStringLiteral("select id,capitulo,seccion,\"DESC\" from ciesec where id=?"), {id})) return false;
  *s = {q.Fields(0).AsInt(), q.Fields(1).AsInt(), q.Fields(2).AsInt(), Texto(q, 3)};
  return true;
}

bool Tdmcie::LeeDiagnostico(int id, Diagnostico* d) {
  db::Query q(Ibt);
  if (!ExecSql(q, QStringLiteral("select ") + kColsDiagnostico + QStringLiteral(" from ciedia where id=?"), {id})) return false;
  *d = LeeFilaDiagnostico(q);
  return true;
}

// The description is trimmed and fully upper-cased. The checks that need no database refuse before
// any unit starts.
Resultado Tdmcie::GuardaCapitulo(const Capitulo& c, const Capitulo* leido) {
  const QString desc = c.desc.trimmed().toUpper();
  if (c.capitulo == 0) return Aviso(QStringLiteral("Debe introducir el número del capítulo."));
  if (desc.isEmpty()) return Aviso(QStringLiteral("Debe introducir la descripción del capítulo."));
  return EnUnidad(Ibt, [&] {
    // The number is checked against chapters of both kinds, excluding the row being edited.
    if (Cuenta(Ibt, QStringLiteral("select count(*) from ciecap where capitulo=? and id<>?"), {c.capitulo, c.id}) > 0)
      return Aviso(QStringLiteral("Ya existe un capítulo con ese número."), true);
    if (c.id == 0) {
      Ejecuta(Ibt, QStringLiteral("insert into ciecap (id,tipo,capitulo,\"DESC\") values (gen_id(idciecap,1),'P',?,?)"),
              {c.capitulo, desc});
      return Hecho();
    }
    Capitulo antes;
    // A row deleted since it was read raises ConflictError, which EnUnidad turns into an error
    // result.
    if (!LeeCapitulo(c.id, &antes)) throw db::ConflictError();
    // Without leido, the row just read serves as the read, so only a change made in the moment
    // between the two conflicts.
    const Capitulo& l = leido ? *leido : antes;
    const SqlParams guardados = Actualiza(Ibt, QStringLiteral("ciecap"), c.id, {QStringLiteral("capitulo"), QStringLiteral("\"DESC\"")},
                                          {l.capitulo, l.desc}, {c.capitulo, desc});
    // The chapter number stored before the update. Renumbering 30 to 31 moves every CIEDIA and
    // CIESEC row with chapter 30 to 31, of either tipo.
    const int viejo = guardados[0].toInt();
    if (viejo != c.capitulo) {
      Ejecuta(Ibt, QStringLiteral("update ciedia set capitulo=? where capitulo=?"), {c.capitulo, viejo});
      Ejecuta(Ibt, QStringLiteral("update ciesec set capitulo=? where capitulo=?"), {c.capitulo, viejo});
    }
    return Hecho();
  });
}

// Unlike a chapter's description, a section's is only trimmed.
Resultado Tdmcie::GuardaSeccion(const Seccion& s, const Seccion* leido) {
  const QString desc = s.desc.trimmed();
  if (s.capitulo == 0) return Aviso(QStringLiteral("Debe seleccionar un capítulo."));
  if (s.seccion == 0) return Aviso(QStringLiteral("Debe introducir el número de la sección."));
  if (desc.isEmpty()) return Aviso(QStringLiteral("Debe introducir la descripción de la sección."));
  return EnUnidad(Ibt, [&] {
    // The duplicate check covers the (chapter, section) pair in both kinds.
    if (Cuenta(Ibt, QStringLiteral("select count(*) from ciesec where capitulo=? and seccion=? and id<>?"),
               {s.capitulo, s.seccion, s.id}) > 0)
      return Aviso(QStringLiteral("Ya existe un capítulo/sección con esos números."), true);
    if (s.id == 0) {
      Ejecuta(Ibt,
              QStringLiteral("insert into ciesec (id,tipo,capitulo,seccion,\"DESC\") values (gen_id(idciesec,1),'P',?,?,?)"),
              {s.capitulo, s.seccion, desc});
      return Hecho();
    }
    Seccion antes;
    if (!LeeSeccion(s.id, &antes)) throw db::ConflictError();
    const Seccion& l = leido ? *leido : antes;
    const SqlParams g = Actualiza(Ibt, QStringLiteral("ciesec"), s.id,
                                  {QStringLiteral("capitulo"), QStringLiteral("seccion"), QStringLiteral("\"DESC\"")},
                                  {l.capitulo, l.seccion, l.desc}, {s.capitulo, s.seccion, desc});
    // If either stored number differs, the diagnoses move with the section. Moving section 30/2 to
    // 31/1 rewrites CIEDIA rows with 30 and 2 to 31 and 1.
    if (g[0].toInt() != s.capitulo || g[1].toInt() != s.seccion)
      Ejecuta(Ibt, QStringLiteral("update ciedia set capitulo=?,seccion=? where capitulo=? and seccion=?"),
              {s.capitulo, s.seccion, g[0].toInt(), g[1].toInt()});
    return Hecho();
  });
}

Resultado Tdmcie::GuardaDiagnostico(const Diagnostico& d, const Diagnostico* leido) {
  // The code is stored trimmed and upper-cased.
  const QString codigo = d.codigo.trimmed().toUpper(), desc = d.desc.trimmed();
  if (d.capitulo == 0) return Aviso(QStringLiteral("Debe seleccionar un capítulo."));
  if (d.seccion == 0) return Aviso(QStringLiteral("Debe seleccionar una sección."));
  if (codigo.isEmpty()) return Aviso(QStringLiteral("Debe introducir el código del diagnóstico."));
  if (desc.isEmpty()) return Aviso(QStringLiteral("Debe introducir la descripción del diagnóstico."));
  // A range that no value fits would refuse every visit diagnosis of the code.
  if (d.conValor && d.minimo > d.maximo) return Aviso(QStringLiteral("El valor mínimo no puede ser mayor que el máximo."));
  return EnUnidad(Ibt, [&] {
    // Codes are compared trimmed: "J45 " is J45.
    if (Cuenta(Ibt, QStringLiteral("select count(*) from ciedia where trim(codigo)=? and id<>?"), {codigo, d.id}) > 0)
      return Aviso(QStringLiteral("Ya existe un diagnóstico con ese código."), true);
    // The order matches both the insert's placeholders and Actualiza's column list. desclimpio is
    // derived from the description, so it changes whenever the description does.
    const SqlParams nuevos{d.capitulo, d.seccion, codigo, desc, FoldAccents(desc),
                           d.conValor ? QStringLiteral("1") : QStringLiteral("0"), d.minimo, d.maximo};
    if (d.id == 0) {
      Ejecuta(Ibt,
              QStringLiteral("insert into ciedia (id,tipo,capitulo,seccion,codigo,\"DESC\",desclimpio,num,nummin,nummax) "
                             "values (gen_id(idciedia,1),'P',?,?,?,?,?,?,?,?)"),
              nuevos);
      return Hecho();
    }
    Diagnostico antes;
    if (!LeeDiagnostico(d.id, &antes)) throw db::ConflictError();
    const Diagnostico& l = leido ? *leido : antes;
    // The read values are built the same way, so desclimpio and NUM compare like with like.
    const SqlParams leidos{l.capitulo, l.seccion, l.codigo, l.desc, FoldAccents(l.desc),
                           l.conValor ? QStringLiteral("1") : QStringLiteral("0"), l.minimo, l.maximo};
    const SqlParams g = Actualiza(Ibt, QStringLiteral("ciedia"), d.id,
                                  {QStringLiteral("capitulo"), QStringLiteral("seccion"), QStringLiteral("codigo"),
                                   QStringLiteral("\"DESC\""), QStringLiteral("desclimpio"), QStringLiteral("num"),
                                   QStringLiteral("nummin"), QStringLiteral("nummax")},
                                  leidos, nuevos);
    // The stored code before the update. Renaming J45 to P45 rewrites every CIEPAX row whose
    // trimmed code is J45.
    const QString viejo = g[2].toString().trimmed();
    if (viejo != codigo)
      Ejecuta(Ibt, QStringLiteral("update ciepax set coddiag=? where trim(coddiag)=?"), {codigo, viejo});
    return Hecho();
  });
}

// Uses the same subquery that BorraCapitulo deletes with, so the count shown matches what the
// delete would take at that moment.
int Tdmcie::CuentaPaxCapitulo(int capitulo) {
  return Cuenta(Ibt,
                QStringLiteral("select count(*) as numreg from ciepax where coddiag in (select codigo from ciedia where "
                               "capitulo=?)"),
                {capitulo});
}

int Tdmcie::CuentaPaxSeccion(int capitulo, int seccion) {
  return Cuenta(Ibt,
                QStringLiteral("select count(*) as numreg from ciepax where coddiag in (select codigo from ciedia where "
                               "capitulo=? and seccion=?)"),
                {capitulo, seccion});
}

// The code is trimmed before the exact comparison with coddiag.
int Tdmcie::CuentaPaxCodigo(const QString& codigo) {
  return Cuenta(Ibt, QStringLiteral("select count(*) as numreg from ciepax where coddiag=?"), {codigo.trimmed()});
}

// CIEPAX goes first, while CIEDIA still supplies the codes for its subquery. Removing the
// diagnoses first would leave the subquery empty and keep the visit rows. Rows are matched by
// chapter number, then the chapter row by id.
bool Tdmcie::BorraCapitulo(const Capitulo& c, QString* error) {
  return Borra(Ibt, [&] {
    Ejecuta(Ibt, QStringLiteral("delete from ciepax where coddiag in (select codigo from ciedia where capitulo=?)"),
            {c.capitulo});
    Ejecuta(Ibt, QStringLiteral("delete from ciedia where capitulo=?"), {c.capitulo});
    Ejecuta(Ibt, QStringLiteral("delete from ciesec where capitulo=?"), {c.capitulo});
    Ejecuta(Ibt, QStringLiteral("delete from ciecap where id=?"), {c.id});
  }, error);
}

// Visit diagnoses are deleted before the section's diagnoses for the same reason as in
// BorraCapitulo.
bool Tdmcie::BorraSeccion(const Seccion& s, QString* error) {
  return Borra(Ibt, [&] {
    Ejecuta(Ibt,
            QStringLiteral("delete from ciepax where coddiag in (select codigo from ciedia where capitulo=? and seccion=?)"),
            {s.capitulo, s.seccion});
    Ejecuta(Ibt, QStringLiteral("delete from ciedia where capitulo=? and seccion=?"), {s.capitulo, s.seccion});
    Ejecuta(Ibt, QStringLiteral("delete from ciesec where id=?"), {s.id});
  }, error);
}

// Visit rows are matched by the trimmed code, then the diagnosis row by id.
bool Tdmcie::BorraDiagnostico(const Diagnostico& d, QString* error) {
  return Borra(Ibt, [&] {
    Ejecuta(Ibt, QStringLiteral("delete from ciepax where coddiag=?"), {d.codigo.trimmed()});
    Ejecuta(Ibt, QStringLiteral("delete from ciedia where id=?"), {d.id});
  }, error);
}

// A record with tipo 'C' is a chapter and 'S' is a section; any other record is taken as a
// diagnosis code.
QStringList Tdmcie::Colisiones(const std::vector<cie10::Registro>& registros) {
  std::set<int> caps;
  std::set<std::pair<int, int>> secs;
  std::set<QString> cods;
  for (const cie10::Registro& r : registros) {
    if (r.tipo == QLatin1Char('C')) caps.insert(r.cap);
    else if (r.tipo == QLatin1Char('S')) secs.insert({r.cap, r.sec});
    else cods.insert(r.cod.trimmed());
  }
  QStringList avisos;
  db::Query q(Ibt);
  // Only personal rows are checked. Warnings come in chapter, then section, then code order.
  for (ExecSql(q, QStringLiteral("select capitulo,\"DESC\" from ciecap where tipo='P' order by capitulo")); !q.Eof(); q.Next())
    if (caps.count(q.Fields(0).AsInt()))
      avisos << QStringLiteral("Su capítulo nº %1 (%2) coincide con un capítulo del CIE.").arg(q.Fields(0).AsInt()).arg(Texto(q, 1));
  for (ExecSql(q, QStringLiteral("select capitulo,seccion,\"DESC\" from ciesec where tipo='P' order by capitulo,seccion"));
       !q.Eof(); q.Next())
    if (secs.count({q.Fields(0).AsInt(), q.Fields(1).AsInt()}))
      avisos << QStringLiteral("Su capítulo/sección nº %1/%2 (%3) coincide con un capítulo/sección del CIE.")
                    .arg(q.Fields(0).AsInt())
                    .arg(q.Fields(1).AsInt())
                    .arg(Texto(q, 2));
  for (ExecSql(q, QStringLiteral("select codigo,\"DESC\" from ciedia where tipo='P' order by capitulo,seccion,codigo"));
       !q.Eof(); q.Next())
    if (cods.count(Texto(q, 0)))
      avisos << QStringLiteral("Su diagnóstico %1 (%2) coincide con un diagnóstico del CIE.").arg(Texto(q, 0)).arg(Texto(q, 1));
  return avisos;
}

bool Tdmcie::Importa(const std::vector<cie10::Registro>& registros, const std::function<void(int)>& progreso,
                     QString* error) {
  // Every CIE row is removed, while personal rows and CIEPAX are left as they are. The three
  // inserts are prepared once and rebound for each record.
  return db::RunUnit(Ibt, [&] {
    for (const char* t : {"ciecap", "ciesec", "ciedia"})
      Ejecuta(Ibt, QStringLiteral("delete from %1 where tipo='C'").arg(QLatin1String(t)));
    db::Query cap(Ibt, QStringLiteral("insert into ciecap (id,tipo,capitulo,\"DESC\") values (gen_id(idciecap,1),'C',?,?)"));
    db::Query sec(Ibt, QStringLiteral("insert into ciesec (id,tipo,capitulo,seccion,\"DESC\") "
                                      "values (gen_id(idciesec,1),'C',?,?,?)"));
    db::Query dia(Ibt, QStringLiteral("insert into ciedia (id,tipo,capitulo,seccion,codigo,\"DESC\",desclimpio) "
                                      "values (gen_id(idciedia,1),'C',?,?,?,?,?)"));
    int n = 0;
    for (const cie10::Registro& r : registros) {
      if (r.tipo == QLatin1Char('C')) {
        cap.BindAll({r.cap, r.des});
        cap.Execute();
      } else if (r.tipo == QLatin1Char('S')) {
        sec.BindAll({r.cap, r.sec, r.des});
        sec.Execute();
      } else {
        // desclimpio is folded the same way as in GuardaDiagnostico, so imported and personal
        // diagnoses search alike.
        dia.BindAll({r.cap, r.sec, r.cod, r.des, FoldAccents(r.des)});
        dia.Execute();
      }
      // n counts records from 1 up to their total.
      if (progreso) progreso(++n);
    }
  }, error);
}

// Static, so it commits through CommitMain and not through any object's Ibt.
void Tdmcie::CierraImportacion() { CommitMain(); }

bool Tdmcie::BorraCie(QString* error) {
  return db::RunUnit(Ibt, [&] {
    for (const char* t : {"ciecap", "ciesec", "ciedia"})
      Ejecuta(Ibt, QStringLiteral("delete from %1 where tipo='C'").arg(QLatin1String(t)));
    // Removes the visit diagnoses whose code matches no remaining CIEDIA row exactly; visits coded
    // with personal diagnoses stay.
    Ejecuta(Ibt, QStringLiteral("delete from ciepax p where not exists (select 1 from ciedia d where d.codigo=p.coddiag)"));
  }, error);
}
