/*
 * Searches the documents database for the documents that match TCriterioDocs and fills one row per
 * document with its label, owner description, permission and lock. Buscar builds a where clause
 * and its parameters once and runs them twice on Tdm->IbtDoc: first for the documents, then joined
 * to PERMISOS. The owner ids gathered on the way are resolved in batches against the main database
 * by Nombres. A last pass over the rows then sets each owner name and permission.
 */
#include "patients/tdmdocumentos.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

namespace {

// The names of the owners by id from the main database (Tdm's transaction); missing ones are left out.
// The ids go in order, 500 at a time: a close-packed batch is read as a range of the key (one index
// range, no list to test each row against), a scattered one through a list of "?".
QHash<int, QString> Nombres(const QString& tabla, const QString& clave, const QString& nombre, const QSet<int>& ids) {
  // Example: ids {10,11,12,13} form one batch of 4, and 13-10=3 is below 4*4, so a single between
  // 10 and 13 is used. For {5,900} the span 895 is not below 8, so an in list with two marks is
  // used.
  constexpr int kLote = 500;
  QHash<int, QString> r;
  if (ids.isEmpty()) return r;
  QList<int> orden(ids.begin(), ids.end());
  std::sort(orden.begin(), orden.end());
  const QString select = QStringLiteral("select %1, %2 from %3 where %1 ").arg(clave, nombre, tabla);
  // The first batch fixes the batch size, and with it the number of marks in the in statement;
  // both statements are prepared once and rebound for each batch. With 501 ids, the second batch
  // has one id and all 500 of its marks take orden[500].
  const int n = int(std::min<qsizetype>(kLote, orden.size()));
  QStringList marcas;
  for (int k = 0; k < n; ++k) marcas << QStringLiteral("?");
  db::Query rango(Tdm->Ibt, select + QStringLiteral("between ? and ?"));
  db::Query lista(Tdm->Ibt, select + QStringLiteral("in (%1)").arg(marcas.join(QLatin1Char(','))));
  for (qsizetype i = 0; i < orden.size(); i += n) {
    const qsizetype fin = std::min(i + n, orden.size());
    const qint64 desde = orden[i], hasta = orden[fin - 1];
    db::Query* q = &lista;
    // A range is chosen when the span is under four ids per id wanted; the subtraction is done in
    // qint64.
    if (hasta - desde < 4 * (fin - i)) {
      q = &rango;
      q->Bind(0, int(desde));
      q->Bind(1, int(hasta));
    } else {
      // The last batch repeats its last id to fill the list.
      for (int k = 0; k < n; ++k) q->Bind(k, orden[std::min(i + k, fin - 1)]);
    }
    // A range can return ids that were not asked for, so only the ids in the set are kept.
    for (q->Open(); !q->Eof(); q->Next()) {
      const int id = q->Fields(0).AsInt();
      if (ids.contains(id)) r.insert(id, q->Fields(1).AsString());
    }
    q->Close();
  }
  return r;
}

// The known value equal to s (static text, no copy kept per row) or s itself.
QString Compartido(const QString& s, std::initializer_list<QString> conocidos) {
  for (const QString& c : conocidos)
    if (c == s) return c;
  return s;
}

// Upper-cases a to z only; accented letters keep their case.
QString MayusculasAscii(const QString& s) {
  QString r = s;
  for (QChar& ch : r)
    if (ch >= QLatin1Char('a') && ch <= QLatin1Char('z')) ch = QChar(ch.unicode() - 'a' + 'A');
  return r;
}

QStringList Palabras(const QString& descripcion) {
  QStringList r;
  // The description is split at blanks and each word is upper-cased the same way as Archivo; each
  // word becomes one position() test.
  for (const QString& p : descripcion.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts)) r << MayusculasAscii(p);
  return r;
}

}  // namespace

bool TdmDocumentos::Buscar(const TCriterioDocs& c, QList<TDocBuscado>* filas, QString* error) {
  // The list is emptied first, so a search with no kind chosen returns true and no rows without
  // reaching the database.
  filas->clear();
  QStringList tipos;
  SqlParams params;
  // Each chosen kind adds a ? and its code. Parameters are pushed in the order of the marks built
  // below: kinds, origin, dates, file name, then words.
  const std::pair<bool, const char*> kinds[] = {
      {c.Pacientes, "PAX"}, {c.Visitas, "VIS"}, {c.Empresas, "EMP"}, {c.Seguros, "SEG"}};
  for (const auto& [on, tipo] : kinds)
    if (on) {
      tipos << QStringLiteral("?");
      params.push_back(QString::fromLatin1(tipo));
    }
  if (tipos.isEmpty()) return true;
  QString sql = QStringLiteral(" where tipo in (%1)").arg(tipos.join(QLatin1Char(',')));
  if (!c.Origen.isEmpty()) {
    sql += QStringLiteral(" and origen=?");
    params.push_back(c.Origen);
  }
  if (c.PorFecha) {
    sql += QStringLiteral(" and fecha between ? and ?");
    // Whole days: Desde from 00:00, Hasta up to 23:59:59.999.
    params.push_back(QDateTime(c.Desde, QTime(0, 0)));
    params.push_back(QDateTime(c.Hasta, QTime(23, 59, 59, 999)));
  }
  // Plain substring tests on the upper-cased text; position() has no wildcards.
  if (!c.Archivo.isEmpty()) {
    sql += QStringLiteral(" and position(? in upper(archivo))>0");
    params.push_back(MayusculasAscii(c.Archivo));
  }
  const QStringList palabras = Palabras(c.Descripcion);
  // TodasPalabras joins the word tests with and, otherwise with or. Example: "RX torax" gives two
  // tests, and then both are needed or either one is enough.
  if (!palabras.isEmpty()) {
    QStringList conds;
    for (const QString& p : palabras) {
      conds << QStringLiteral("position(? in upper(descripcion))>0");
      params.push_back(p);
    }
    sql += QStringLiteral(" and (%1)").arg(conds.join(c.TodasPalabras ? QStringLiteral(" and ") : QStringLiteral(" or ")));
  }
  // The where clause alone is kept, together with params, so that the permission query below can
  // repeat the same criteria.
  const QString donde = sql;
  sql = QStringLiteral("select documentos.ID,ORIGEN,ARCHIVO,DESCRIPCION,FECHA,TIPO,IDTIPO1,IDTIPO2,idetiqueta,nombre,color "
                       "from documentos left outer join etiquetas on documentos.idetiqueta=etiquetas.id") +
        donde + QStringLiteral(" order by fecha");
  return Try(error, [&] {
    db::Query q(Tdm->IbtDoc);
    OpenQuery(q, sql, params);
    // Without klConfig the user is 0, not a doctor, and the limit is 0, so no row is marked as
    // locked.
    const int usuario = klConfig ? klConfig->Usuario.Id : 0;
    const bool medico = klConfig && klConfig->Usuario.MedicoSw;
    const int limite = klConfig ? klConfig->Seguridad.DocBorrar : 0;
    const QDate hoy = QDate::currentDate();
    // Column positions are looked up once by name rather than for each row.
    const int cId = q.FieldIndex("ID"), cOrigen = q.FieldIndex("ORIGEN"), cArchivo = q.FieldIndex("ARCHIVO"),
              cDescripcion = q.FieldIndex("DESCRIPCION"), cFecha = q.FieldIndex("FECHA"), cTipo = q.FieldIndex("TIPO"),
              cIdTipo1 = q.FieldIndex("IDTIPO1"), cIdTipo2 = q.FieldIndex("IDTIPO2"),
              cIdEtiqueta = q.FieldIndex("IDETIQUETA"), cNombre = q.FieldIndex("NOMBRE"), cColor = q.FieldIndex("COLOR");
    QSet<int> pacientes, empresas, seguros;
    for (; !q.Eof(); q.Next()) {
      TDocBuscado& f = filas->emplace_back();
      TDocumento& d = f.Doc;
      d.id = q.Fields(cId).AsInt();
      f.Origen = Compartido(q.Fields(cOrigen).AsString(), {QStringLiteral("Archivo"), QStringLiteral("Escaner")});
      d.Archivo = q.Fields(cArchivo).AsString();
      d.Descripcion = q.Fields(cDescripcion).AsString();
      d.Fecha = q.Fields(cFecha).AsDateTime();
      // The type is trimmed before it is compared, so a padded code still matches PAX, VIS, EMP or
      // SEG.
      d.Tipo = Compartido(q.Fields(cTipo).AsString().trimmed(), {QStringLiteral("PAX"), QStringLiteral("VIS"),
                                                                 QStringLiteral("EMP"), QStringLiteral("SEG")});
      d.IdTipo1 = q.Fields(cIdTipo1).AsInt();
      d.IdTipo2 = q.Fields(cIdTipo2).AsInt();
      d.IdEtiqueta = q.Fields(cIdEtiqueta).AsInt();
      d.OriDoc = QStringLiteral("ORI=DOC");
      f.NombreEtiqueta = q.Fields(cNombre).AsString();
      f.Color = q.Fields(cColor).AsInt();
      // Rows of any other type keep "?" for both values, and their owner is not looked up.
      f.CalcTipo = f.CalcNombre = QStringLiteral("?");
      if (d.Tipo == QLatin1String("PAX")) {
        f.CalcTipo = QStringLiteral("Paciente.  Historia ") + QString::number(d.IdTipo1);
        // Owner ids are collected per table, each id once, for the name lookups after the loop; a
        // visit's owner is its patient, held in IdTipo1.
        pacientes.insert(d.IdTipo1);
      } else if (d.Tipo == QLatin1String("VIS")) {
        f.CalcTipo = QStringLiteral("Visita ") + QString::number(d.IdTipo2) + QStringLiteral("  Historia ") + QString::number(d.IdTipo1);
        pacientes.insert(d.IdTipo1);
      } else if (d.Tipo == QLatin1String("EMP")) {
        f.CalcTipo = QStringLiteral("Empresa");
        empresas.insert(d.IdTipo1);
      } else if (d.Tipo == QLatin1String("SEG")) {
        f.CalcTipo = QStringLiteral("Seguro");
        seguros.insert(d.IdTipo1);
      }
      // Only patient and visit documents are checked against the deletion limit, and only when the
      // limit is above 0.
      if (limite > 0 && (d.Tipo == QLatin1String("PAX") || d.Tipo == QLatin1String("VIS")))
        f.Bloqueado = TdmArchivos::DocBloqueado(limite, d.Fecha.date(), hoy);
    }
    // The query object is closed so that it can be reused for the second statement.
    q.Close();

    // The permission rows of the documents found, in one statement with the same criteria (they are
    // few next to the documents).
    QHash<int, QList<int>> permisos;
    OpenQuery(q,
              QStringLiteral("select permisos.iddoc, permisos.idusu from permisos join documentos on "
                             "documentos.id=permisos.iddoc") + donde,
              params);
    // Groups user ids by document; a document with no permission rows gets an empty list from
    // value() below.
    for (; !q.Eof(); q.Next()) permisos[q.Fields(0).AsInt()] << q.Fields(1).AsInt();
    q.Close();

    // The owners' names (in the main database).
    const QHash<int, QString> nPacientes = Nombres(QStringLiteral("pacientes"), QStringLiteral("historia"),
                                                   QStringLiteral("appnom"), pacientes);
    const QHash<int, QString> nEmpresas =
        Nombres(QStringLiteral("empresas"), QStringLiteral("id"), QStringLiteral("nombre"), empresas);
    const QHash<int, QString> nSeguros =
        Nombres(QStringLiteral("seguros"), QStringLiteral("id"), QStringLiteral("nombre"), seguros);
    // Second pass, after all lookups are done: each row takes its owner name, or "?" when the id
    // was not found, and its permission from its document's list of users.
    for (TDocBuscado& f : *filas) {
      const TDocumento& d = f.Doc;
      const QHash<int, QString>* nombres = d.Tipo == QLatin1String("PAX") || d.Tipo == QLatin1String("VIS") ? &nPacientes
                                           : d.Tipo == QLatin1String("EMP")                                   ? &nEmpresas
                                           : d.Tipo == QLatin1String("SEG")                                   ? &nSeguros
                                                                                                               : nullptr;
      if (nombres) f.CalcNombre = nombres->value(d.IdTipo1, QStringLiteral("?"));
      TdmArchivos::CalculaPermiso(permisos.value(d.id), usuario, medico, &f.Permitido, &f.DescPermiso);
    }
  });
}
