#pragma once
#include <QString>

// In a child: makes `folder` the program folder of "clinora", with an engine folder of its own (a
// process killed while it holds the lock table's mutex would otherwise stop every other test
// process that shares the table). False when the engine cannot be set up.
bool PrepareChildFolder(const QString& folder);
