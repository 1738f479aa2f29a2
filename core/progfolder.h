#pragma once
#include <QString>

// The program folder (the executable's folder), always with a trailing "/".
// Tests point it at a temporary folder.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);
// The executable's own file name ("clinora", "citaria"); tests may set it.
QString ProgramFileName();
void SetProgramFileName(const QString& name);
