#pragma once
#include <QString>
#include <QStringList>

namespace db {
class Transaction;
}

// "host:/path" and "host/port:/path" name a file on a server: a ':' comes before the first '\' and
// before any '/' but the one between host and port, and what precedes it is not a drive letter.
// "/path", "C:\path" and "C:/path" are local.
bool IsServerPath(const QString& path);

// The statements of a DDL text: lines gather into one statement (line breaks kept) until a line
// whose first ten characters are hyphens; what remains after the last line is the last statement.
QStringList DdlStatements(const char* text);
void RunDdl(db::Transaction& tr, const char* text);

// Creates one database file and runs its DDL, a local file under a temporary name in the same
// folder renamed when complete. On failure the file is removed again and *error holds the
// server's message.
bool CreateDatabaseFromDdl(const QString& path, const char* ddl, QString* error, int pageSize = 4096);

// The page size of a new documents database; older ones keep theirs.
constexpr int kDocumentsPageSize = 16384;

// Creates the database files missing from the program folder in a default installation
// (PathDb empty or exactly program folder + "clinora.db"), after removing the temporary files of
// a killed creation. False after a failure, which has been shown; a file whose creation failed is
// removed again.
bool CreateMissingDatabases();
