/*
 * Reads a Firebird database's RDB$ system tables into one text line per table, column, key, index,
 * check, trigger and generator. The lines are sorted, so SchemaDiff can compare two databases line
 * by line. FillEveryTable writes generated rows into every user table, parents before children and
 * with table triggers switched off. TableRows dumps each table's rows as canonical strings in a
 * repeatable order. ReadRelations and ReadIndexes feed all three.
 */
#include "dbschema.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <algorithm>

#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/query.h"

namespace {

// RDB$FIELDS.RDB$FIELD_TYPE
enum : int {
  kSmallInt = 7,
  kInteger = 8,
  kFloat = 10,
  kDate = 12,
  kTime = 13,
  kChar = 14,
  kBigInt = 16,
  kBoolean = 23,
  kDouble = 27,
  kTimestamp = 35,
  kVarChar = 37,
  kBlob = 261,
};

// One column from rdb$relation_fields joined with its field source.
struct Column {
  QString table, name;
  int type = 0, subType = 0, length = 0, charLength = 0, precision = 0, scale = 0;
  bool notNull = false, identity = false;
  QString defaultSource, computedSource, charSet;
  // The integer storage types, which also carry scaled NUMERIC and DECIMAL values.
  bool IsInteger() const { return type == kSmallInt || type == kInteger || type == kBigInt; }
  // Length in characters when the engine gives one, otherwise in bytes.
  int TextLength() const { return charLength > 0 ? charLength : length; }
};

struct Relation {
  bool view = false;
  int relationType = 0;
  std::vector<Column> columns;  // in the table's order
};

// Names with these engine prefixes are treated as the engine's own and skipped.
bool IsSystemName(const QString& name) {
  return name.startsWith("RDB$") || name.startsWith("MON$") || name.startsWith("SEC$");
}

// Inner quotes are doubled: a"b becomes "a""b".
QString Quoted(const QString& name) { return '"' + QString(name).replace('"', "\"\"") + '"'; }

// A name as it is written in the text: quoted only when it is not a plain upper-case identifier.
QString Shown(const QString& name) {
  // ORDERS stays as it is; Orders or "MY TABLE" come out quoted.
  static const QRegularExpression plain("^[A-Z][A-Z0-9_$]*$");
  return plain.match(name).hasMatch() ? name : Quoted(name);
}

QString ShownList(const QStringList& names) {
  QStringList shown;
  for (const QString& n : names) shown << Shown(n);
  return '(' + shown.join(", ") + ')';
}

// Blanks outside quoted literals collapsed to one space, the text trimmed.
QString CollapseBlanks(const QString& source) {
  QString out;
  // Holds the opening quote while inside a literal, and null outside one.
  QChar quote;
  bool blank = false;
  for (const QChar c : source.trimmed()) {
    if (quote.isNull() && c.isSpace()) {
      blank = true;
      continue;
    }
    // A space is written only before the next non-blank, so "a   'x  y'  b" becomes "a 'x  y' b".
    if (blank) out += ' ';
    blank = false;
    out += c;
    // A doubled quote closes and reopens the literal, so the state after it is unchanged.
    if (quote.isNull() && (c == '\'' || c == '"'))
      quote = c;
    else if (c == quote)
      quote = QChar();
  }
  return out;
}

// Upper-cases only the leading keyword, so "default 0" and "DEFAULT 0" give one line.
QString NormalDefault(const QString& source) {
  QString s = CollapseBlanks(source);
  if (s.startsWith("default", Qt::CaseInsensitive)) s = "DEFAULT" + s.mid(7);
  return s;
}

QString TypeName(const Column& c) {
  if (c.IsInteger() || c.type == kDouble) {
    // A scaled integer or double, or sub-type 1 or 2, is written as NUMERIC or DECIMAL. A missing
    // precision falls back to 4, 9, 18 or 15 by storage type: an INTEGER with scale -2, sub-type 1
    // and precision 9 gives NUMERIC(9,2).
    if (c.scale < 0 || c.subType == 1 || c.subType == 2) {
      int p = c.precision;
      if (p <= 0) p = c.type == kSmallInt ? 4 : c.type == kInteger ? 9 : c.type == kBigInt ? 18 : 15;
      return QStringLiteral("%1(%2,%3)").arg(c.subType == 2 ? "DECIMAL" : "NUMERIC").arg(p).arg(-c.scale);
    }
  }
  switch (c.type) {
    case kSmallInt: return "SMALLINT";
    case kInteger: return "INTEGER";
    case kBigInt: return "BIGINT";
    case kFloat: return "FLOAT";
    case kDouble: return "DOUBLE PRECISION";
    case kDate: return "DATE";
    case kTime: return "TIME";
    case kTimestamp: return "TIMESTAMP";
    case kBoolean: return "BOOLEAN";
    case kChar: return QStringLiteral("CHAR(%1)").arg(c.TextLength());
    case kVarChar: return QStringLiteral("VARCHAR(%1)").arg(c.TextLength());
    case kBlob: return QStringLiteral("BLOB SUB_TYPE %1").arg(c.subType);
    // Unknown types keep their code, so they still show in a diff.
    default: return QStringLiteral("TYPE %1").arg(c.type);
  }
}

QString ColumnLine(const Column& c) {
  QString line = QStringLiteral("TABLE %1 COLUMN %2 %3").arg(Shown(c.table), Shown(c.name), TypeName(c));
  // The character set is written only for text and blob columns, and never when it is NONE.
  if (!c.charSet.isEmpty() && c.charSet != "NONE" && (c.type == kChar || c.type == kVarChar || c.type == kBlob))
    line += " CHARACTER SET " + c.charSet;
  if (!c.computedSource.isEmpty()) line += " COMPUTED BY " + CollapseBlanks(c.computedSource);
  if (!c.defaultSource.isEmpty()) line += ' ' + NormalDefault(c.defaultSource);
  if (c.identity) line += " IDENTITY";
  if (c.notNull) line += " NOT NULL";
  return line;
}

// The user's tables and views with their columns, in one query.
std::map<QString, Relation> ReadRelations(db::Transaction& tr) {
  db::Query q(tr,
              "select rf.rdb$relation_name, rf.rdb$field_name, rf.rdb$field_position, f.rdb$field_type, "
              "f.rdb$field_sub_type, f.rdb$field_length, f.rdb$character_length, f.rdb$field_precision, "
              "f.rdb$field_scale, coalesce(rf.rdb$null_flag, f.rdb$null_flag, 0), "
              "coalesce(rf.rdb$default_source, f.rdb$default_source), f.rdb$computed_source, "
              "iif(rf.rdb$identity_type is null, 0, 1), cs.rdb$character_set_name, "
              "iif(r.rdb$view_blr is null, 0, 1), coalesce(r.rdb$relation_type, 0) "
              "from rdb$relation_fields rf "
              "join rdb$relations r on r.rdb$relation_name = rf.rdb$relation_name "
              "join rdb$fields f on f.rdb$field_name = rf.rdb$field_source "
              "left join rdb$character_sets cs on cs.rdb$character_set_id = f.rdb$character_set_id "
              "where coalesce(r.rdb$system_flag, 0) = 0 "
              "order by rf.rdb$relation_name, rf.rdb$field_position");
  std::map<QString, Relation> out;
  for (q.Open(); !q.Eof(); q.Next()) {
    Column c;
    c.table = q.Fields(0).AsString();
    // The query drops only system-flagged tables; name prefixes catch the rest.
    if (IsSystemName(c.table)) continue;
    c.name = q.Fields(1).AsString();
    c.type = q.Fields(3).AsInt();
    c.subType = q.Fields(4).AsInt();
    c.length = q.Fields(5).AsInt();
    c.charLength = q.Fields(6).AsInt();
    c.precision = q.Fields(7).AsInt();
    c.scale = q.Fields(8).AsInt();
    c.notNull = q.Fields(9).AsInt() != 0;
    c.defaultSource = q.Fields(10).AsString().trimmed();
    c.computedSource = q.Fields(11).AsString().trimmed();
    c.identity = q.Fields(12).AsInt() != 0;
    c.charSet = q.Fields(13).AsString().trimmed();
    // Creates the relation on its first column; the view and type fields are the same on every
    // row.
    Relation& r = out[c.table];
    r.view = q.Fields(14).AsInt() != 0;
    r.relationType = q.Fields(15).AsInt();
    r.columns.push_back(c);
  }
  return out;
}

struct Index {
  QString name, table, constraintType, constraintName, foreignKey, expression;
  bool unique = false, descending = false, inactive = false;
  QStringList segments;
};

// Every user index with its segments and the constraint it serves, in one query.
std::map<QString, Index> ReadIndexes(db::Transaction& tr) {
  db::Query q(tr,
              "select i.rdb$index_name, i.rdb$relation_name, coalesce(i.rdb$unique_flag, 0), "
              "coalesce(i.rdb$index_type, 0), coalesce(i.rdb$index_inactive, 0), i.rdb$foreign_key, "
              "i.rdb$expression_source, s.rdb$field_name, rc.rdb$constraint_type, rc.rdb$constraint_name "
              "from rdb$indices i "
              "left join rdb$index_segments s on s.rdb$index_name = i.rdb$index_name "
              "left join rdb$relation_constraints rc on rc.rdb$index_name = i.rdb$index_name "
              "where coalesce(i.rdb$system_flag, 0) = 0 "
              "order by i.rdb$index_name, s.rdb$field_position");
  // One row per segment, so an index appears once per column.
  std::map<QString, Index> out;
  for (q.Open(); !q.Eof(); q.Next()) {
    const QString name = q.Fields(0).AsString();
    Index& x = out[name];
    // The first row of an index fills its scalar fields; later rows only add segments.
    if (x.name.isEmpty()) {
      x.name = name;
      x.table = q.Fields(1).AsString();
      x.unique = q.Fields(2).AsInt() != 0;
      x.descending = q.Fields(3).AsInt() != 0;
      x.inactive = q.Fields(4).AsInt() != 0;
      x.foreignKey = q.Fields(5).AsString();
      x.expression = q.Fields(6).AsString().trimmed();
      x.constraintType = q.Fields(8).AsString();
      x.constraintName = q.Fields(9).AsString();
    }
    // An expression index has no segments, so its left-joined field is null.
    if (!q.Fields(7).IsNull()) x.segments << q.Fields(7).AsString();
  }
  // Indexes on system-named tables are dropped after the read, since the query filters only on the
  // index's own system flag.
  for (auto it = out.begin(); it != out.end();)
    it = IsSystemName(it->second.table) ? out.erase(it) : std::next(it);
  return out;
}

// Names the engine made up for unnamed constraints.
bool GeneratedConstraintName(const QString& name) { return name.startsWith("INTEG_"); }

// DML trigger types 1 to 127 are decoded from type + 1. Bit 0 selects AFTER, and bits 1-2, 3-4 and
// 5-6 each hold an action 1 to 3. Type 25 gives t = 26 (binary 11010): bit 0 is clear, bits 1-2
// are 1 and bits 3-4 are 3, so the result is "BEFORE INSERT OR DELETE".
QString TriggerKind(int type) {
  if (type < 1 || type > 127) return QStringLiteral("TYPE %1").arg(type);  // database and DDL triggers
  static const char* const kActions[] = {nullptr, "INSERT", "UPDATE", "DELETE"};
  const int t = type + 1;
  QStringList actions;
  for (int shift = 1; shift <= 5; shift += 2)
    if (const int a = (t >> shift) & 3) actions << kActions[a];
  return QString(t & 1 ? "AFTER " : "BEFORE ") + actions.join(" OR ");
}

QString Pad(QString s, int width) { return s.rightJustified(width, '0'); }

// value x 10^-scale with "." and without trailing zeros.
QString CanonicalScaled(qint64 value, int scale) {
  if (scale <= 0) return QString::number(value);
  const bool negative = value < 0;
  // Zero-padded to scale + 1 digits, so at least one whole digit remains: 5 at scale 2 gives
  // "005", then "0.05".
  const QString digits = Pad(QString::number(negative ? -value : value), scale + 1);
  QString whole = digits.left(digits.size() - scale), frac = digits.right(scale);
  while (frac.endsWith('0')) frac.chop(1);
  return (negative ? "-" : "") + whole + (frac.isEmpty() ? QString() : '.' + frac);
}

QString CanonicalValue(const db::Field& f) {
  // The marker "<null>" keeps a null apart from an empty string.
  if (f.IsNull()) return "<null>";
  const db::FieldInfo& info = f.Info();
  switch (info.type) {
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt:
      // Scaled integers go through CanonicalScaled, so 12.50 and 12.5 come out the same.
      return info.scale < 0 ? CanonicalScaled(f.AsScaled(-info.scale), -info.scale) : QString::number(f.AsInt64());
    case db::FieldType::Float:
    // The shortest text that reads back as the same double.
    case db::FieldType::Double: return QString::number(f.AsDouble(), 'g', QLocale::FloatingPointShortest);
    case db::FieldType::Date: return f.AsDate().toString("yyyy-MM-dd");
    case db::FieldType::Time: return f.AsTime().toString("HH:mm:ss.zzz");
    case db::FieldType::Timestamp: return f.AsDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz");
    // Blobs are decoded from CP1252 into text.
    case db::FieldType::Blob: return db::FromCp1252(f.AsBytes());
    case db::FieldType::Boolean: return f.AsVariant().toBool() ? "true" : "false";
    default: return f.AsString();
  }
}

// The primary key's columns of every table that has one.
std::map<QString, QStringList> PrimaryKeys(const std::map<QString, Index>& indexes) {
  std::map<QString, QStringList> out;
  for (const auto& [name, x] : indexes)
    if (x.constraintType == "PRIMARY KEY") out[x.table] = x.segments;
  return out;
}

// Tables with the tables their foreign keys point at before them; tables in a cycle by name at the end.
QStringList ParentsFirst(const std::map<QString, Relation>& relations, const std::map<QString, Index>& indexes) {
  std::map<QString, QSet<QString>> parents;
  for (const auto& [name, r] : relations)
    if (!r.view) parents[name];
  for (const auto& [name, x] : indexes) {
    if (x.constraintType != "FOREIGN KEY") continue;
    const auto ref = indexes.find(x.foreignKey);
    // Self-references and references to tables outside the map are ignored; otherwise such a table
    // could never be placed.
    if (ref != indexes.end() && ref->second.table != x.table && parents.count(ref->second.table))
      parents[x.table].insert(ref->second.table);
  }
  QStringList order;
  QSet<QString> placed;
  // Passes repeat until one places nothing. Within a pass, tables go by name, so if A references
  // B, pass 1 skips A, places B, and pass 2 places A.
  for (bool progress = true; progress;) {
    progress = false;
    for (const auto& [table, needs] : parents) {
      if (placed.contains(table)) continue;
      if (std::all_of(needs.begin(), needs.end(), [&](const QString& p) { return placed.contains(p); })) {
        order << table;
        placed.insert(table);
        progress = true;
      }
    }
  }
  // Whatever is left in a cycle goes last, by name.
  for (const auto& [table, needs] : parents)
    if (!placed.contains(table)) order << table;
  return order;
}

qint64 Pow10(int n) {
  qint64 r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

// The value of row i for a column; null for kinds nothing is made for.
QVariant RowValue(const Column& c, int i) {
  // A scaled integer gets i + 0.25 in its own units, rounded to the scale: scale 2 and i = 3 give
  // 300 + 25 = 325 (3.25); scale 1 gives 33 (3.3); scale 0 gives 3.
  if (c.IsInteger() && (c.scale < 0 || c.subType != 0)) {
    const int s = -c.scale;
    const int p = c.precision > 0 ? c.precision : 18;
    qint64 v = i * Pow10(s) + (25 * Pow10(s) + 50) / 100;
    // When the value does not fit the precision, i is stored raw. NUMERIC(3,2) with i = 10 would
    // be 1025 >= 1000, so it stores 10, that is 0.10.
    if (p < 18 && v >= Pow10(p)) v = i;  // too little room for the whole part
    return QVariant::fromValue(db::Scaled{v, s});
  }
  switch (c.type) {
    case kSmallInt:
    case kInteger:
    case kBigInt: return QVariant(qint64(i));
    case kFloat:
    case kDouble: return QVariant(i + 0.5);
    case kBoolean: return QVariant(i % 2 == 1);
    // Rows get consecutive dates from 2020-01-01 and times a minute apart from 08:00.
    case kDate: return QDate(2020, 1, 1).addDays(i - 1);
    case kTime: return QTime(8, 0).addSecs(60 * (i - 1));
    case kTimestamp: return QDateTime(QDate(2020, 1, 1).addDays(i - 1), QTime(10, 30));
    case kChar:
    case kVarChar: {
      const int room = c.TextLength();
      const QString text = 'T' + QString::number(i);
      // A one-character column cycles through A to Z.
      if (room <= 1) return QString(QChar('A' + (i - 1) % 26));
      if (text.size() <= room) return text;
      // Text too long for the column keeps the last digits of i: room 2 and i = 123 give "23".
      return QString::number(i).right(room);
    }
    case kBlob:
      if (c.subType == 1) return QStringLiteral("Texto %1").arg(i);
      return QByteArray("B") + QByteArray::number(i);
    default: return {};
  }
}

void InsertRows(db::Database& d, const std::map<QString, Relation>& relations,
                const std::map<QString, Index>& indexes, int rows) {
  // All tables are filled in one snapshot transaction, committed only after the last row.
  db::Transaction tr(d, db::TxMode::Snapshot);
  for (const QString& table : ParentsFirst(relations, indexes)) {
    std::vector<const Column*> cols;
    QStringList names, marks;
    for (const Column& c : relations.at(table).columns) {
      // Computed columns take no value in an insert.
      if (!c.computedSource.isEmpty()) continue;
      cols.push_back(&c);
      names << Quoted(c.name);
      marks << "?";
    }
    if (cols.empty()) continue;
    // One insert per table, prepared once and rebound for each row.
    db::Query q(tr, "insert into " + Quoted(table) + " (" + names.join(", ") + ") values (" + marks.join(", ") + ")");
    for (int i = 1; i <= rows; ++i) {
      for (size_t k = 0; k < cols.size(); ++k) q.Bind(int(k), RowValue(*cols[k], i));
      try {
        q.Execute();
      } catch (const db::Error& e) {
        throw db::Error(QStringLiteral("%1, fila %2: %3").arg(table).arg(i).arg(e.Message()), e.ClassName(),
                        e.GdsCode(), e.SqlCode());
      }
    }
  }
  tr.Commit();
}

}  // namespace

QString SchemaText(db::Database& d) {
  // Every catalogue read below runs in one read-only transaction.
  db::Transaction tr(d, db::TxMode::ReadOnly);
  QStringList lines;

  const std::map<QString, Relation> relations = ReadRelations(tr);
  for (const auto& [name, r] : relations) {
    if (r.view) {
      QStringList cols;
      for (const Column& c : r.columns) cols << c.name;
      lines << "VIEW " + Shown(name) + ' ' + ShownList(cols);
      continue;
    }
    // Relation types 4, 5 and 3 add their own suffixes; other types add none.
    lines << "TABLE " + Shown(name) + (r.relationType == 4   ? " GLOBAL TEMPORARY PRESERVE ROWS"
                                       : r.relationType == 5 ? " GLOBAL TEMPORARY DELETE ROWS"
                                       : r.relationType == 3 ? " EXTERNAL"
                                                             : "");
    for (const Column& c : r.columns) lines << ColumnLine(c);
  }

  const std::map<QString, Index> indexes = ReadIndexes(tr);
  std::map<QString, QString> rules;  // foreign key -> " ON UPDATE ... ON DELETE ..."
  {
    db::Query q(tr, "select rdb$constraint_name, rdb$update_rule, rdb$delete_rule from rdb$ref_constraints");
    for (q.Open(); !q.Eof(); q.Next())
      rules[q.Fields(0).AsString()] =
          " ON UPDATE " + q.Fields(1).AsString().trimmed() + " ON DELETE " + q.Fields(2).AsString().trimmed();
  }
  for (const auto& [name, x] : indexes) {
    const QString table = "TABLE " + Shown(x.table) + ' ';
    // A name starting with INTEG_ is left out, so the line does not depend on which name the
    // engine picked.
    const QString named = GeneratedConstraintName(x.constraintName) ? QString() : Shown(x.constraintName) + ' ';
    if (x.constraintType == "PRIMARY KEY") {
      lines << table + "PRIMARY KEY " + ShownList(x.segments);
    } else if (x.constraintType == "UNIQUE") {
      lines << table + "UNIQUE " + ShownList(x.segments);
    } else if (x.constraintType == "FOREIGN KEY") {
      const auto ref = indexes.find(x.foreignKey);
      // The referenced table and columns come from the index the key points at; the raw index name
      // is used when that index is not found.
      const QString target = ref == indexes.end() ? x.foreignKey
                                                  : Shown(ref->second.table) + ' ' + ShownList(ref->second.segments);
      // A foreign key with no row in rdb$ref_constraints gets an empty suffix from operator[].
      lines << table + "FOREIGN KEY " + named + ShownList(x.segments) + " REFERENCES " + target +
                   rules[x.constraintName];
    } else {
      // Every other index, including one with no constraint, is written with its flags and either
      // its columns or its expression.
      lines << table + "INDEX " + Shown(x.name) + (x.unique ? " UNIQUE" : "") + (x.descending ? " DESC" : "") +
                   (x.expression.isEmpty() ? ' ' + ShownList(x.segments)
                                           : " COMPUTED BY " + CollapseBlanks(x.expression)) +
                   (x.inactive ? " INACTIVE" : "");
    }
  }

  {
    db::Query q(tr,
                "select rc.rdb$relation_name, rc.rdb$constraint_name, t.rdb$trigger_source "
                "from rdb$relation_constraints rc "
                "join rdb$check_constraints cc on cc.rdb$constraint_name = rc.rdb$constraint_name "
                "join rdb$triggers t on t.rdb$trigger_name = cc.rdb$trigger_name "
                "where rc.rdb$constraint_type = 'CHECK' and t.rdb$trigger_type = 1");
    for (q.Open(); !q.Eof(); q.Next()) {
      const QString name = q.Fields(1).AsString();
      lines << "TABLE " + Shown(q.Fields(0).AsString()) + " CHECK " +
                   (GeneratedConstraintName(name) ? QString() : Shown(name) + ' ') +
                   CollapseBlanks(q.Fields(2).AsString());
    }
  }
  {
    db::Query q(tr,
                "select rdb$trigger_name, rdb$relation_name, rdb$trigger_type, rdb$trigger_sequence, "
                "coalesce(rdb$trigger_inactive, 0) from rdb$triggers where coalesce(rdb$system_flag, 0) = 0");
    for (q.Open(); !q.Eof(); q.Next()) {
      const QString name = q.Fields(0).AsString(), table = q.Fields(1).AsString();
      if (IsSystemName(name) || IsSystemName(table)) continue;
      // A trigger with no table is written under DATABASE.
      lines << (table.isEmpty() ? QString("DATABASE") : "TABLE " + Shown(table)) + " TRIGGER " + Shown(name) + ' ' +
                   TriggerKind(q.Fields(2).AsInt()) + " POSITION " + QString::number(q.Fields(3).AsInt()) +
                   (q.Fields(4).AsInt() ? " INACTIVE" : " ACTIVE");
    }
  }
  {
    db::Query q(tr, "select rdb$generator_name from rdb$generators where coalesce(rdb$system_flag, 0) = 0");
    for (q.Open(); !q.Eof(); q.Next())
      if (!IsSystemName(q.Fields(0).AsString())) lines << "GENERATOR " + Shown(q.Fields(0).AsString());
  }

  // Sorting makes the text independent of read order, so the same schema always gives the same
  // text.
  lines.sort();
  // An empty schema gives an empty string; otherwise the text ends with a newline.
  return lines.join('\n') + (lines.isEmpty() ? "" : "\n");
}

// Returns the lines of a missing from b as "- " and the lines of b missing from a as "+ ", each in
// its text's order. Repeated lines count once, and empty lines are ignored.
QString SchemaDiff(const QString& a, const QString& b) {
  const QStringList la = a.split('\n', Qt::SkipEmptyParts), lb = b.split('\n', Qt::SkipEmptyParts);
  const QSet<QString> sa(la.begin(), la.end()), sb(lb.begin(), lb.end());
  QStringList out;
  for (const QString& l : la)
    if (!sb.contains(l)) out << "- " + l;
  for (const QString& l : lb)
    if (!sa.contains(l)) out << "+ " + l;
  return out.join('\n');
}

// Finds the active table triggers, switches them off in their own committed transaction, inserts
// the rows and switches them on again. When the insert fails, they are switched on before the
// error is thrown again, and an error from that step is swallowed so the insert's error is the one
// that propagates.
void FillEveryTable(db::Database& d, int rows) {
  std::map<QString, Relation> relations;
  std::map<QString, Index> indexes;
  QStringList triggers;  // active ones on tables
  {
    db::Transaction tr(d, db::TxMode::ReadOnly);
    relations = ReadRelations(tr);
    indexes = ReadIndexes(tr);
    db::Query q(tr,
                "select rdb$trigger_name from rdb$triggers where coalesce(rdb$system_flag, 0) = 0 "
                "and rdb$relation_name is not null and coalesce(rdb$trigger_inactive, 0) = 0");
    for (q.Open(); !q.Eof(); q.Next()) triggers << q.Fields(0).AsString();
  }
  const auto setTriggers = [&](const char* state) {
    // With no triggers, no transaction is opened.
    if (triggers.isEmpty()) return;
    db::Transaction tr(d, db::TxMode::Snapshot);
    for (const QString& t : triggers) db::Query(tr, "alter trigger " + Quoted(t) + ' ' + state).Execute();
    tr.Commit();
  };
  setTriggers("inactive");
  try {
    InsertRows(d, relations, indexes, rows);
  } catch (...) {
    try {
      setTriggers("active");
    } catch (const db::Error&) {
    }
    throw;
  }
  setTriggers("active");
}

Rows TableRows(db::Database& d) {
  db::Transaction tr(d, db::TxMode::ReadOnly);
  const std::map<QString, Relation> relations = ReadRelations(tr);
  const std::map<QString, QStringList> keys = PrimaryKeys(ReadIndexes(tr));
  Rows out;
  for (const auto& [table, r] : relations) {
    if (r.view) continue;
    QStringList order;
    // Rows are ordered by the primary key, or else by every non-blob column, so their order is
    // repeatable.
    if (const auto k = keys.find(table); k != keys.end()) {
      for (const QString& c : k->second) order << Quoted(c);
    } else {
      for (const Column& c : r.columns)
        if (c.type != kBlob) order << Quoted(c.name);
    }
    db::Query q(tr, "select * from " + Quoted(table) + (order.isEmpty() ? QString() : " order by " + order.join(", ")));
    auto& list = out[table];
    for (q.Open(); !q.Eof(); q.Next()) {
      std::map<QString, QString> row;
      // Each row maps field names to canonical values.
      for (int k = 0; k < q.FieldCount(); ++k) row[q.Fields(k).Name()] = CanonicalValue(q.Fields(k));
      list.push_back(std::move(row));
    }
  }
  return out;
}
