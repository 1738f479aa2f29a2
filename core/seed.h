#pragma once
#include <QByteArray>

// Writes the settings row and the master data of a new database (Tdm.IbdConfig open on the empty
// result of CONFIG row 1). Each group runs in its own guard; a failing group is shown.
void SeedNewDatabase();

// The built-in default practice logo, as a bitmap file.
QByteArray DefaultLogoBitmap();
