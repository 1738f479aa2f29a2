#pragma once
// Replacing a set of local databases by new files prepared next to them, as one set: while the files
// are renamed, a journal beside the first database names the set, so that the next start finishes a
// swap that a killed program left half done instead of opening some new files next to some old ones.
#include <QString>
#include <QStringList>
#include <functional>

QString SwapNewFile(const QString& dbPath);           // "<db>.restaurando": the prepared file
QString SwapKeptFile(const QString& dbPath);          // "<db>.anterior": the live file while the set swaps
QString SwapJournalFile(const QString& firstDbPath);  // "<first db>.sustitucion"

// Swaps the prepared new files in, all or none: each live file keeps its second name until every
// rename has succeeded; when one fails, the ones already swapped get their live file back. Either way
// no new file and no second name is left. The new files must be complete and synced.
bool SwapDatabasesIn(const QStringList& dbPaths, QString* error);

// Called after each rename of a swap, in or back, with its number from 1; tests stop the program there.
std::function<void(int)>& AfterSwapRename();

// At start, before any database is opened: finishes the swap recorded by the journal beside
// `firstDbPath` (every new file still there goes in, or, for a swap that was going back, every live
// file comes back), then removes the second names and the journal. True when there was nothing to
// finish or it is finished; else the journal stays for the next start and *error says why.
bool FinishInterruptedSwap(const QString& firstDbPath, QString* error);
