#pragma once
// Structure and contents of a database read from its system tables, for the upgrade's tests: two
// databases compare equal when their structure is the same, and a diff says what differs.
#include <QString>
#include <map>
#include <vector>

namespace db {
class Database;
}

// One sorted line per table, column, key, index, foreign key, check, generator, view and trigger
// of the user's metadata. Column order, system-generated constraint names, generator values and
// the source of views and triggers are left out.
QString SchemaText(db::Database& d);
// The lines only in a ("- ...") and only in b ("+ ..."), one per line; empty when equal.
QString SchemaDiff(const QString& a, const QString& b);

// Inserts `rows` rows into every user table, parents before the tables whose foreign keys point at
// them: row i holds i in integer columns (so row i of a child points at row i of its parent),
// i + 0.25 fitted to the scale in NUMERIC/DECIMAL, "T<i>" (a letter where only one fits) in text,
// a date i-1 days after 1/1/2020 in dates and timestamps, a short text in blobs. Computed columns
// are skipped. The user's triggers are inactive meanwhile, so each table ends with exactly `rows`
// rows. Throws db::Error naming the table that refused a row.
void FillEveryTable(db::Database& d, int rows = 3);

// Every row of every user table as column name -> value text, ordered by the primary key (or by
// every column without one). NULL is "<null>"; numbers use "." and no trailing zeros after it; dates
// are yyyy-MM-dd, times HH:mm:ss.zzz, timestamps both; CHAR loses its trailing blanks; blobs read
// as Windows-1252 text.
using Rows = std::map<QString, std::vector<std::map<QString, QString>>>;
Rows TableRows(db::Database& d);
