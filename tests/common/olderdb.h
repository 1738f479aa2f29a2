#pragma once
// Databases of earlier releases, made from the upgrade's own list of changes: a current database
// with changes undone, latest first.
#include <QString>
#include <functional>
#include <vector>

#include "core/upgrade.h"

namespace db {
class Database;
}

// Undoes, latest first, the changes of `steps` for which `which` is true (all without it): what a
// change's statements create is dropped where present, latest first, then its "before" statements run.
void UndoUpgradeSteps(db::Database& d, const std::vector<UpgradeStep>& steps,
                      const std::function<bool(const QString& id)>& which = {});
// Runs the upgrade start after start until it asks for no restart; returns the number of starts.
int UpgradeUntilCurrent(db::Database& d, bool documents);
// A new database of the current structure at `path` (main or documents), upgraded.
void CreateCurrentDatabase(const QString& path, bool documents);
// A database of the first release at `path`: the current structure with every change undone.
void CreateFirstReleaseDatabase(const QString& path, bool documents);
