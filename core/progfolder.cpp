/*
 * Keeps the program folder and file name in globals that tests set or that are found lazily from
 * the executable, through Qt when an application exists and through /proc/self/exe otherwise.
 */
#include "core/progfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {
QString gFolder, gFile;

QString ExePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}
}  // namespace

QString ProgramFolder() {
  if (gFolder.isEmpty()) SetProgramFolder(QFileInfo(ExePath()).absolutePath());
  return gFolder;
}

void SetProgramFolder(const QString& folder) {
  gFolder = QDir::cleanPath(folder);
  // cleanPath drops any trailing slash, so one is added back.
  if (!gFolder.endsWith(QLatin1Char('/'))) gFolder += QLatin1Char('/');
}

QString ProgramFileName() { return gFile.isEmpty() ? QFileInfo(ExePath()).fileName() : gFile; }
void SetProgramFileName(const QString& name) { gFile = name; }
