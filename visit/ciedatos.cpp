/*
 * Reads and writes the coded-diagnosis tables: the catalogue of chapters (ciecap), sections
 * (ciesec) and codes (ciedia), and the patient's coded rows (ciepax). Loading and searching the
 * tree fill the dm.IbqCap, IbqSec and IbqDia datasets and turn their rows into nested Nodo values.
 * The visit's coding works on the current row of dm.IbdCiepax, so AbreDiagnosticosPaciente must
 * open it before GuardaDiagnostico edits a row or BorraDiagnostico deletes one. The maintenance
 * functions query Tdm->Ibt directly, and each write sits in a db::UnitOfWork that is committed
 * only after every check has passed. The functions that load, store or delete catch std::exception
 * and report it as false with an error text, or as a Resultado.
 */
#include "visit/ciedatos.h"

#include <climits>
#include <map>
#include <stdexcept>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "visit/tdmv.h"

namespace cie {

namespace {

// Copies the exception text into *error when a pointer is given and always returns false, so a
// catch block can return its result directly.
bool Falla(QString* error, const std::exception& e) {
  if (error) *error = QString::fromUtf8(e.what());
  return false;
}

// Aviso carries a refusal meant for the user and Error carries the database message; both leave ok
// false.
Resultado Aviso(const QString& texto) { return {false, texto, {}}; }
Resultado Error(const std::exception& e) { return {false, {}, QString::fromUtf8(e.what())}; }

// Both read by field name on the given row, so they work on any of the three catalogue datasets.
QString Desc(db::DataSet& ds, int row) { return ds.RowValue(row, ds.FieldIndex(QStringLiteral("DESC"))).toString().trimmed(); }
int Entero(db::DataSet& ds, int row, const char* campo) {
  return ds.RowValue(row, ds.FieldIndex(QString::fromLatin1(campo))).toInt();
}

// Builds a code leaf whose dato is the ciedia ID. NUM "1" marks a code that carries a value and
// picks kCodigoValor. A full load always indents the text; a search indents only rows of TIPO "C".
Nodo NodoCodigo(db::DataSet& dia, int row, bool busqueda) {
  const QString codigo = dia.RowValue(row, dia.FieldIndex(QStringLiteral("CODIGO"))).toString().trimmed();
  const QString tipo = dia.RowValue(row, dia.FieldIndex(QStringLiteral("TIPO"))).toString().trimmed();
  const bool valor = dia.RowValue(row, dia.FieldIndex(QStringLiteral("NUM"))).toString().trimmed() == QLatin1String("1");
  Nodo n;
  n.estado = valor ? kCodigoValor : kCodigo;
  n.dato = Entero(dia, row, "ID");
  n.texto = TextoCodigo(codigo, Desc(dia, row), !busqueda || tipo == QLatin1String("C"));
  return n;
}

// Reads the row matched by the where clause and its one parameter. When ExecSql returns false, the
// result keeps existe false and its fields zero or empty.
Diagnostico LeeDiagnostico(const QString& where, const QVariant& valor) {
  Diagnostico d;
  db::Query q(Tdm->Ibt);
  if (!ExecSql(q, QStringLiteral("select id,codigo,\"DESC\",num,nummin,nummax from ciedia where ") + where, {valor}))
    return d;
  d.existe = true;
  d.id = q.Fields(0).AsInt();
  d.codigo = q.Fields(1).AsString().trimmed();
  d.desc = q.Fields(2).AsString().trimmed();
  d.conValor = q.Fields(3).AsString().trimmed() == QLatin1String("1");
  d.minimo = q.Fields(4).AsInt();
  d.maximo = q.Fields(5).AsInt();
  return d;
}

// Returns the first field of the query, or 0 when ExecSql returns false.
int Cuenta(const QString& sql, const SqlParams& params) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, sql, params) ? q.Fields(0).AsInt() : 0;
}

}  // namespace

QString TextoCapitulo(int capitulo, const QString& desc) { return RomanNumeral(capitulo) + QLatin1Char(' ') + desc; }

QString TextoSeccion(int seccion, const QString& desc) { return QString::number(seccion) + QStringLiteral(". ") + desc; }

QString TextoCodigo(const QString& codigo, const QString& desc, bool sangria) {
  // Without sangria the text starts at the code itself. With it, a three-character code such as
  // "J45" gets two blanks and "J450" gets four.
  const QString blancos = !sangria ? QString() : codigo.size() < 4 ? QStringLiteral("  ") : QStringLiteral("    ");
  return blancos + codigo + QStringLiteral("   ") + desc;
}

// Sums the row counts of the three tables over the read-only connection; a table whose count query
// returns false adds nothing.
int TotalCatalogo(Tdmv& dm) {
  int total = 0;
  for (const char* t : {"ciecap", "ciesec", "ciedia"}) {
    db::Query q(dm.IbtRo);
    if (ExecSql(q, QStringLiteral("select count(*) as numreg from ") + QString::fromLatin1(t))) total += q.Fields(0).AsInt();
  }
  return total;
}

bool CargaArbol(Tdmv& dm, std::vector<Nodo>* arbol, QString* error) {
  // The tree is cleared at the start and again on failure, so the caller never sees a half-built
  // tree.
  arbol->clear();
  try {
    OpenDataSet(dm.IbqCap, QStringLiteral("select * from ciecap order by capitulo"));
    OpenDataSet(dm.IbqSec, QStringLiteral("select * from ciesec order by capitulo,seccion"));
    OpenDataSet(dm.IbqDia, QStringLiteral("select * from ciedia order by capitulo,seccion,codigo"));
    // Codes by chapter and section, in code order.
    std::map<std::pair<int, int>, std::vector<int>> codigos;
    // Indexes the code rows by (chapter, section) so each section finds its codes without
    // rescanning; each list keeps the query's code order.
    for (int r = 0; r < dm.IbqDia.RecordCount(); ++r)
      codigos[{Entero(dm.IbqDia, r, "CAPITULO"), Entero(dm.IbqDia, r, "SECCION")}].push_back(r);
    std::map<int, std::vector<int>> secciones;
    // Indexes the section rows by chapter number in the same way.
    for (int r = 0; r < dm.IbqSec.RecordCount(); ++r) secciones[Entero(dm.IbqSec, r, "CAPITULO")].push_back(r);
    // The chapter rows drive the tree: a section without a ciecap chapter, or a code without a
    // ciesec section, is never reached and so is left out. Chapter and section nodes keep dato 0
    // here.
    for (int c = 0; c < dm.IbqCap.RecordCount(); ++c) {
      const int capitulo = Entero(dm.IbqCap, c, "CAPITULO");
      Nodo cap{kCapitulo, 0, TextoCapitulo(capitulo, Desc(dm.IbqCap, c)), {}};
      for (int s : secciones[capitulo]) {
        const int seccion = Entero(dm.IbqSec, s, "SECCION");
        Nodo sec{kSeccion, 0, TextoSeccion(seccion, Desc(dm.IbqSec, s)), {}};
        for (int d : codigos[{capitulo, seccion}]) sec.hijos.push_back(NodoCodigo(dm.IbqDia, d, false));
        cap.hijos.push_back(std::move(sec));
      }
      arbol->push_back(std::move(cap));
    }
    dm.IbqDia.Close();  // tens of thousands of rows: the tree holds what it needs
    return true;
  } catch (const std::exception& e) {
    arbol->clear();
    return Falla(error, e);
  }
}

int CuentaNodos(const std::vector<Nodo>& arbol) {
  int n = 0;
  // Counts every node at every depth: one chapter holding one section of two codes counts 4.
  for (const Nodo& x : arbol) n += 1 + CuentaNodos(x.hijos);
  return n;
}

QStringList PalabrasBusqueda(const QString& texto) {
  QStringList palabras;
  // Splits on spaces only, drops empty pieces and trims each word again: "  asma  j45 " gives
  // "asma" and "j45".
  for (const QString& p : texto.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (!p.trimmed().isEmpty()) palabras << p.trimmed();
  return palabras;
}

QString CondicionPalabras(const QString& texto, std::vector<QVariant>* params) {
  QString sql;
  // Each word adds one AND clause and two parameters in placeholder order: the accent-folded word
  // for desclimpio and the upper-cased word for codigo. So "asma j45" yields two clauses and four
  // parameters, and every word must match. Empty text gives "" and no parameters.
  for (const QString& p : PalabrasBusqueda(texto)) {
    // The patterns may be longer than the columns.
    sql += QStringLiteral(" and (desclimpio like cast(? as varchar(400)) or codigo like cast(? as varchar(400)))");
    params->push_back(QStringLiteral("%") + FoldAccents(p) + QStringLiteral("%"));
    params->push_back(QStringLiteral("%") + p.toUpper() + QStringLiteral("%"));
  }
  return sql;
}

bool Busca(Tdmv& dm, const QString& texto, std::vector<Nodo>* arbol, int* encontrados, QString* error) {
  arbol->clear();
  *encontrados = 0;
  const QStringList palabras = PalabrasBusqueda(texto);
  // A text without words returns true with an empty tree and zero found, and no query is run.
  if (palabras.isEmpty()) return true;
  SqlParams params;
  // "where 1=1" lets each word's clause start with " and ".
  const QString sql = QStringLiteral("select * from ciedia where 1=1") + CondicionPalabras(texto, &params) +
                      QStringLiteral(" order by capitulo,seccion,codigo");
  try {
    OpenDataSet(dm.IbqDia, sql, params);
    OpenDataSet(dm.IbqCap, QStringLiteral("select * from ciecap order by capitulo"));
    OpenDataSet(dm.IbqSec, QStringLiteral("select * from ciesec order by capitulo,seccion"));
    // Chapters and sections are mapped by number to their row, so each code found can look up its
    // parents' ID and description.
    std::map<int, int> caps;
    for (int r = 0; r < dm.IbqCap.RecordCount(); ++r) caps.emplace(Entero(dm.IbqCap, r, "CAPITULO"), r);
    std::map<std::pair<int, int>, int> secs;
    for (int r = 0; r < dm.IbqSec.RecordCount(); ++r)
      secs.emplace(std::pair(Entero(dm.IbqSec, r, "CAPITULO"), Entero(dm.IbqSec, r, "SECCION")), r);
    int capitulo = 0, seccion = 0;
    // The codes arrive sorted by chapter, section and code, so a new parent node opens only when
    // the number changes from the previous row.
    for (int r = 0; r < dm.IbqDia.RecordCount(); ++r) {
      const int c = Entero(dm.IbqDia, r, "CAPITULO"), s = Entero(dm.IbqDia, r, "SECCION");
      // The empty test opens the first chapter even when its number equals the initial 0.
      if (arbol->empty() || c != capitulo) {
        capitulo = c;
        // INT_MIN forces a new section node under each new chapter, even when its first section
        // number equals the previous chapter's last one.
        seccion = INT_MIN;
        const auto i = caps.find(c);
        // A parent with no catalogue row still gets a node, with dato 0 and a "NO encontrado"
        // text, so its codes are still shown. Found parents carry their row's ID.
        arbol->push_back(i == caps.end() ? Nodo{kCapitulo, 0, RomanNumeral(c) + QStringLiteral(" NO encontrado"), {}}
                                         : Nodo{kCapitulo, Entero(dm.IbqCap, i->second, "ID"),
                                                TextoCapitulo(c, Desc(dm.IbqCap, i->second)), {}});
      }
      Nodo& cap = arbol->back();
      if (s != seccion) {
        seccion = s;
        const auto i = secs.find({c, s});
        cap.hijos.push_back(i == secs.end() ? Nodo{kSeccion, 0, QString::number(s) + QStringLiteral(". NO encontrado"), {}}
                                            : Nodo{kSeccion, Entero(dm.IbqSec, i->second, "ID"),
                                                   TextoSeccion(s, Desc(dm.IbqSec, i->second)), {}});
      }
      // A code always goes into the section node added last, which the sort order makes its own
      // section.
      cap.hijos.back().hijos.push_back(NodoCodigo(dm.IbqDia, r, true));
      ++*encontrados;
    }
    return true;
  } catch (const std::exception& e) {
    arbol->clear();
    *encontrados = 0;
    return Falla(error, e);
  }
}

Diagnostico DiagnosticoPorId(Tdmv&, int id) { return LeeDiagnostico(QStringLiteral("id=?"), id); }

Diagnostico DiagnosticoPorCodigo(Tdmv&, const QString& codigo) {
  // The code is trimmed and upper-cased before the lookup, so " j45" finds "J45".
  return LeeDiagnostico(QStringLiteral("codigo=?"), codigo.trimmed().toUpper());
}

bool AbreDiagnosticosPaciente(Tdmv& dm, int visita, int historia, bool todas, QString* error) {
  try {
    // With todas, the rows are ordered by visit and then row ID, newest first; otherwise only this
    // visit's rows are read. First then makes the newest row current, the one an edit or a delete
    // acts on.
    if (todas)
      OpenDataSet(dm.IbdCiepax, QStringLiteral("select * from ciepax where historia=? order by idvis desc,id desc"),
                  {historia});
    else
      OpenDataSet(dm.IbdCiepax, QStringLiteral("select * from ciepax where idvis=? order by id desc"), {visita});
    dm.IbdCiepax.First();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

namespace {

// Appends or edits the row, sets code and value, posts and commits.
void EscribeFila(Tdmv& dm, bool alta, const QString& codigo, int num, int visita, int historia) {
  db::DataSet& ds = dm.IbdCiepax;
  // The unit ties the write to Tdm->Ibt; Commit is reached only after Post has succeeded.
  db::UnitOfWork unit(Tdm->Ibt);
  if (alta) {
    // No foreign key ties a diagnosis to its visit: one deleted elsewhere would leave it orphaned.
    if (!dm.ExisteVisita(visita)) throw db::ConflictError();
    // When IbdCiepax is closed, it is opened on the id=0 query only to have ciepax's columns to
    // append to.
    if (!ds.Active()) ds.Open(QStringLiteral("select * from ciepax where id=0"));
    ds.Append();
    // A new row takes the current time, the visit, the patient and the logged-in user; an edit
    // leaves these columns as they are.
    ds.FieldByName("FECHA").SetDateTime(dm.Ahora());
    ds.FieldByName("IDVIS").SetInt(visita);
    ds.FieldByName("HISTORIA").SetInt(historia);
    ds.FieldByName("USUARIO").SetInt(Tdmv::UsuarioId());
  } else {
    ds.Edit();
  }
  try {
    ds.FieldByName("CODDIAG").SetString(codigo);
    ds.FieldByName("NUM").SetInt(num);
    ds.Post();
  } catch (...) {
    // A failed Post cancels the pending append or edit before rethrowing, so IbdCiepax is not left
    // in insert or edit state, and the commit is skipped.
    ds.Cancel();
    throw;
  }
  unit.Commit();
}

}  // namespace

bool CodificaDesdeArbol(Tdmv& dm, int id, int visita, int historia, Diagnostico* diag, QString* error) {
  try {
    *diag = DiagnosticoPorId(dm, id);
    // A missing entry, or one that needs a value, writes nothing and still returns true; the
    // caller reads diag to tell which happened. A plain code is appended with NUM 0.
    if (!diag->existe || diag->conValor) return true;
    EscribeFila(dm, true, diag->codigo, 0, visita, historia);
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

QString CompruebaValor(const Diagnostico& d, const QString& valor) {
  bool ok = false;
  // With minimo 1 and maximo 10, " 5 " passes and gives "", while "", "abc" or "11" give the
  // message.
  const int v = valor.trimmed().toInt(&ok);
  if (ok && v >= d.minimo && v <= d.maximo) return {};
  return QStringLiteral("El valor debe estar entre %1 y %2").arg(d.minimo).arg(d.maximo);
}

Resultado GuardaDiagnostico(Tdmv& dm, bool alta, const QString& codigo, const QString& valor, int visita,
                            int historia) {
  try {
    // The checks run in this order: empty code, unknown code, bad value (only for codes that carry
    // one), then, for an edit, a current row in IbdCiepax. The first check that fails is returned
    // as the notice.
    if (codigo.trimmed().isEmpty()) return Aviso(QStringLiteral("Introduzca el código del diagnóstico"));
    const Diagnostico d = DiagnosticoPorCodigo(dm, codigo);
    if (!d.existe) return Aviso(QStringLiteral("Diagnóstico no encontrado"));
    if (d.conValor)
      if (const QString aviso = CompruebaValor(d, valor); !aviso.isEmpty()) return Aviso(aviso);
    if (!alta && (!dm.IbdCiepax.Active() || dm.IbdCiepax.IsEmpty())) return Aviso(QStringLiteral("Diagnóstico no encontrado"));
    // The stored code is the catalogue's trimmed spelling, not the typed text.
    EscribeFila(dm, alta, d.codigo, d.conValor ? valor.trimmed().toInt() : 0, visita, historia);
    return {true, {}, {}};
  } catch (const std::exception& e) {
    return Error(e);
  }
}

bool BorraDiagnostico(Tdmv& dm, QString* error) {
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    // A closed dataset or one with no current row counts as success, with nothing deleted.
    if (!dm.IbdCiepax.Active() || dm.IbdCiepax.IsEmpty()) return true;
    dm.IbdCiepax.Delete();
    unit.Commit();
    return true;
  } catch (const std::exception& e) {
    return Falla(error, e);
  }
}

// ---------------------------------------------------------------------------------------------
// Maintenance

bool AccesoMantenimiento(int usuario) {
  // User -1 always has access. Any other user has it only while menusu holds no row for that user
  // and option; a count query that returns false also gives 0 and so grants access.
  if (usuario == -1) return true;
  return Cuenta(QStringLiteral("select count(*) from menusu where idusu=? and opcion=?"),
                {usuario, QStringLiteral("miDiagnsticoscodificados")}) == 0;
}

namespace {

// A catalogue code's columns as they are written, from what the list or the form holds.
SqlParams Columnas(const Codigo& c) {
  // Returns the nine values in kColumnasCodigo order, normalised so that a stored row and a form
  // compare equal. tipo is its first trimmed character, the code is upper-cased, desclimpio is the
  // folded description, num is "1" or "0", and both limits are null for a code without a value.
  const QString desc = c.desc.trimmed();
  return {c.tipo.trimmed().left(1),
          c.codigo.trimmed().toUpper(),
          c.capitulo,
          c.seccion,
          desc,
          FoldAccents(desc),
          c.conValor ? QStringLiteral("1") : QStringLiteral("0"),
          c.conValor ? QVariant(c.minimo) : QVariant(),
          c.conValor ? QVariant(c.maximo) : QVariant()};
}

// Must keep the order of Columnas, because ActualizaCodigo pairs their positions.
const char* const kColumnasCodigo[] = {"tipo", "codigo", "capitulo", "seccion", "\"DESC\"",
                                       "desclimpio", "num", "nummin", "nummax"};

// A code from the columns of kColumnasCodigo, the first at `c`; texts trimmed.
Codigo LeeCodigo(db::Query& q, int c) {
  // Offset c+5 (desclimpio) is not read, since Columnas derives it from the description. The
  // limits read as 0 when the code carries no value.
  Codigo g;
  g.tipo = q.Fields(c).AsString().trimmed();
  g.codigo = q.Fields(c + 1).AsString().trimmed();
  g.capitulo = q.Fields(c + 2).AsInt();
  g.seccion = q.Fields(c + 3).AsInt();
  g.desc = q.Fields(c + 4).AsString().trimmed();
  g.conValor = q.Fields(c + 6).AsString().trimmed() == QLatin1String("1");
  g.minimo = g.conValor ? q.Fields(c + 7).AsInt() : 0;
  g.maximo = g.conValor ? q.Fields(c + 8).AsInt() : 0;
  return g;
}

// Writes the columns the user changed from `leido`, while each still holds what was read; a row
// changed that way or deleted by another workstation is refused.
void ActualizaCodigo(const Codigo& c, const Codigo* leido) {
  db::Query q(Tdm->Ibt);
  // Reads the row's stored columns inside the caller's unit; a row that is no longer there throws
  // ConflictError.
  if (!ExecSql(q, QStringLiteral("select tipo,codigo,capitulo,seccion,\"DESC\",desclimpio,num,nummin,nummax "
                                 "from ciedia where id=?"),
               {c.id}))
    throw db::ConflictError();
  SqlParams crudos;
  // The raw stored values are kept for the where clause; the normalised copies only decide what
  // changed.
  for (int i = 0; i < 9; ++i) crudos.push_back(q.Fields(i).AsVariant());
  const Codigo g = LeeCodigo(q, 0);
  // Without leido, what the database holds stands for what was shown, so every difference is
  // written with no conflict test.
  const SqlParams nuevos = Columnas(c), guardados = Columnas(g), antes = leido ? Columnas(*leido) : guardados;
  QStringList sets, where{QStringLiteral("id=?")};
  SqlParams valores, condiciones{c.id};
  // A column is written only when its new value differs from the shown one, and only while the
  // stored value still equals the shown one. Editing only the description changes both "DESC" and
  // desclimpio, so both are set and both stored values guard the update.
  for (size_t i = 0; i < nuevos.size(); ++i) {
    if (nuevos[i] == antes[i]) continue;
    if (guardados[i] != antes[i]) throw db::ConflictError();
    sets << QString::fromLatin1(kColumnasCodigo[i]) + QStringLiteral("=?");
    valores.push_back(nuevos[i]);
    where << QString::fromLatin1(kColumnasCodigo[i]) + QStringLiteral(" is not distinct from ?");
    condiciones.push_back(crudos[i]);
  }
  // When nothing changed, no update is run.
  if (sets.isEmpty()) return;
  // The parameters bind in text order: first the new values of the set list, then the id and the
  // guard values.
  valores.insert(valores.end(), condiciones.begin(), condiciones.end());
  db::Query u(Tdm->Ibt, QStringLiteral("update ciedia set ") + sets.join(QLatin1Char(',')) + QStringLiteral(" where ") +
                            where.join(QStringLiteral(" and ")));
  u.BindAll(valores);
  db::ExecuteOnRow(u);
}

}  // namespace

std::vector<Codigo> BuscaCodigos(const QString& texto, int maximo) {
  std::vector<Codigo> v;
  std::vector<QVariant> params;
  const QString sql = QStringLiteral("select first %1 id,tipo,codigo,capitulo,seccion,\"DESC\",desclimpio,num,nummin,"
                                     "nummax from ciedia where 1=1")
                          .arg(maximo) +
                      CondicionPalabras(texto, &params) + QStringLiteral(" order by codigo");
  db::Query q(Tdm->Ibt);
  // The column list starts with id, so the code's columns begin at field 1. Empty text lists the
  // first `maximo` codes by code.
  for (ExecSql(q, sql, params); !q.Eof(); q.Next()) {
    v.push_back(LeeCodigo(q, 1));
    v.back().id = q.Fields(0).AsInt();
  }
  return v;
}

std::vector<Grupo> Capitulos() {
  std::vector<Grupo> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select id,capitulo,\"DESC\" from ciecap order by capitulo")); !q.Eof(); q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsInt(), 0, q.Fields(2).AsString().trimmed()});
  return v;
}

std::vector<Grupo> Secciones() {
  std::vector<Grupo> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select id,capitulo,seccion,\"DESC\" from ciesec order by capitulo,seccion")); !q.Eof();
       q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsInt(), q.Fields(2).AsInt(), q.Fields(3).AsString().trimmed()});
  return v;
}

Resultado GuardaCodigo(const Codigo& c, const Codigo* leido) {
  const QString codigo = c.codigo.trimmed().toUpper(), desc = c.desc.trimmed();
  if (codigo.isEmpty()) return Aviso(QStringLiteral("Introduzca el código del diagnóstico"));
  if (desc.isEmpty()) return Aviso(QStringLiteral("Introduzca la descripción del diagnóstico"));
  // These checks run before any database access. The duplicate-code and existing-section checks
  // then run inside the unit, so a refused save commits nothing.
  if (c.conValor && c.minimo > c.maximo) return Aviso(QStringLiteral("El valor mínimo no puede ser mayor que el máximo"));
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    // id<>? keeps the row being edited out of the duplicate test.
    if (Cuenta(QStringLiteral("select count(*) from ciedia where codigo=? and id<>?"), {codigo, c.id}) > 0)
      return Aviso(QStringLiteral("Ya existe un diagnóstico con el código ") + codigo);
    if (Cuenta(QStringLiteral("select count(*) from ciesec where capitulo=? and seccion=?"), {c.capitulo, c.seccion}) == 0)
      return Aviso(QStringLiteral("No existe la sección %1 del capítulo %2").arg(c.seccion).arg(RomanNumeral(c.capitulo)));
    if (c.id == 0) {
      SqlParams p = Columnas(c);
      // A new code takes its ID from the IDCIEDIA generator, placed ahead of the nine columns.
      p.insert(p.begin(), db::GenId(Tdm->Ibt, QStringLiteral("IDCIEDIA")));
      db::Query q(Tdm->Ibt);
      ExecSql(q, QStringLiteral("insert into ciedia (id,tipo,codigo,capitulo,seccion,\"DESC\",desclimpio,num,nummin,nummax) "
                                "values (?,?,?,?,?,?,?,?,?,?)"),
              p);
    } else {
      ActualizaCodigo(c, leido);
    }
    unit.Commit();
    return {true, {}, {}};
  } catch (const std::exception& e) {
    return Error(e);
  }
}

Resultado BorraCodigo(int id) {
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    // An ID that is already gone counts as deleted. The usage check matches ciepax rows by the
    // code text, not by the ID.
    const Diagnostico d = LeeDiagnostico(QStringLiteral("id=?"), id);
    if (!d.existe) return {true, {}, {}};
    if (const int n = Cuenta(QStringLiteral("select count(*) from ciepax where coddiag=?"), {d.codigo}); n > 0)
      return Aviso(QStringLiteral("No se puede eliminar: el diagnóstico %1 está codificado en %2 visita(s).").arg(d.codigo).arg(n));
    db::Query q(Tdm->Ibt);
    ExecSql(q, QStringLiteral("delete from ciedia where id=?"), {id});
    unit.Commit();
    return {true, {}, {}};
  } catch (const std::exception& e) {
    return Error(e);
  }
}

Resultado GuardaGrupo(const Grupo& g, const Grupo* leido) {
  // seccion 0 selects the chapter table; a positive section selects the section table.
  const bool capitulo = g.seccion == 0;
  if (g.capitulo <= 0) return Aviso(QStringLiteral("Introduzca el número de capítulo"));
  if (g.seccion < 0) return Aviso(QStringLiteral("Introduzca el número de sección"));
  if (g.desc.trimmed().isEmpty()) return Aviso(QStringLiteral("Introduzca la descripción"));
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    const QString tabla = capitulo ? QStringLiteral("ciecap") : QStringLiteral("ciesec");
    const QString clave = capitulo ? QStringLiteral("capitulo=?") : QStringLiteral("capitulo=? and seccion=?");
    // The parameters follow the key: the chapter, the section for a section, then the id left out
    // of the duplicate test.
    SqlParams p = {g.capitulo};
    if (!capitulo) p.push_back(g.seccion);
    p.push_back(g.id);
    if (Cuenta(QStringLiteral("select count(*) from ") + tabla + QStringLiteral(" where ") + clave + QStringLiteral(" and id<>?"),
               p) > 0)
      return Aviso(capitulo ? QStringLiteral("Ya existe el capítulo ") + RomanNumeral(g.capitulo)
                            : QStringLiteral("Ya existe la sección %1 en el capítulo %2").arg(g.seccion).arg(RomanNumeral(g.capitulo)));
    // A section must belong to an existing chapter.
    if (!capitulo && Cuenta(QStringLiteral("select count(*) from ciecap where capitulo=?"), {g.capitulo}) == 0)
      return Aviso(QStringLiteral("No existe el capítulo ") + RomanNumeral(g.capitulo));
    db::Query q(Tdm->Ibt);
    // New groups are inserted with tipo 'P' and a generator ID. An existing group has only its
    // description updated, so changed chapter or section numbers are not written.
    if (g.id == 0 && capitulo)
      ExecSql(q, QStringLiteral("insert into ciecap (id,tipo,capitulo,\"DESC\") values (?,'P',?,?)"),
              {db::GenId(Tdm->Ibt, QStringLiteral("IDCIECAP")), g.capitulo, g.desc.trimmed()});
    else if (g.id == 0)
      ExecSql(q, QStringLiteral("insert into ciesec (id,tipo,capitulo,seccion,\"DESC\") values (?,'P',?,?,?)"),
              {db::GenId(Tdm->Ibt, QStringLiteral("IDCIESEC")), g.capitulo, g.seccion, g.desc.trimmed()});
    else {
      // The description is written only while it still holds what the list showed.
      if (!ExecSql(q, QStringLiteral("select \"DESC\" from ") + tabla + QStringLiteral(" where id=?"), {g.id}))
        throw db::ConflictError();
      const QVariant guardado = q.Fields(0).AsVariant();
      // As in ActualizaCodigo, without leido the stored description stands for the shown one.
      const QString antes = leido ? leido->desc.trimmed() : guardado.toString().trimmed();
      if (g.desc.trimmed() != antes) {
        if (guardado.toString().trimmed() != antes) throw db::ConflictError();
        db::Query u(Tdm->Ibt, QStringLiteral("update ") + tabla +
                                  QStringLiteral(" set \"DESC\"=? where id=? and \"DESC\" is not distinct from ?"));
        // Binds the new text, the id and the raw stored value that the where clause must still
        // find.
        u.BindAll({g.desc.trimmed(), g.id, guardado});
        db::ExecuteOnRow(u);
      }
    }
    unit.Commit();
    return {true, {}, {}};
  } catch (const std::exception& e) {
    return Error(e);
  }
}

Resultado BorraGrupo(const Grupo& g) {
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    const bool capitulo = g.seccion == 0;
    // A chapter is refused only while ciesec has sections with its number. A section is refused
    // only while ciedia has codes in its chapter and section. Otherwise the row is deleted by
    // g.id.
    if (capitulo && Cuenta(QStringLiteral("select count(*) from ciesec where capitulo=?"), {g.capitulo}) > 0)
      return Aviso(QStringLiteral("No se puede eliminar un capítulo que tiene secciones."));
    if (!capitulo &&
        Cuenta(QStringLiteral("select count(*) from ciedia where capitulo=? and seccion=?"), {g.capitulo, g.seccion}) > 0)
      return Aviso(QStringLiteral("No se puede eliminar una sección que tiene diagnósticos."));
    db::Query q(Tdm->Ibt);
    ExecSql(q, capitulo ? QStringLiteral("delete from ciecap where id=?") : QStringLiteral("delete from ciesec where id=?"),
            {g.id});
    unit.Commit();
    return {true, {}, {}};
  } catch (const std::exception& e) {
    return Error(e);
  }
}

}  // namespace cie
