#include "core/filehelpers.h"

#include <QApplication>
#include <QFile>
#include <QScreen>
#include <stdexcept>

#include "core/db/dataset.h"
#include "core/progfolder.h"
#include "core/tklconfig.h"

namespace {

QString PerUserFile(const QString& stem, const QString& ext) {
  const int id = klConfig ? klConfig->Usuario.Id : 0;
  return ProgramFolder() + stem + (id ? QString::number(id) : QString()) + ext;
}

}  // namespace

bool IsValidFileName(const QString& name) {
  if (name.isEmpty()) return false;
  for (QChar c : name)
    if (QStringView(u"\"*/:<>?\\|").contains(c)) return false;
  return true;
}

QString FormsIniPath() { return PerUserFile(QStringLiteral("forms"), QStringLiteral(".ini")); }

QString BrowserHistoryPath() { return PerUserFile(QStringLiteral("historial"), QStringLiteral(".dat")); }

bool LoadFileToBlob(const QString& fileName, db::DsField field) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw std::runtime_error(
        QStringLiteral("No se puede abrir el archivo \"%1\". %2").arg(fileName, f.errorString()).toStdString());
  const QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError)
    throw std::runtime_error(
        QStringLiteral("No se puede leer el archivo \"%1\". %2").arg(fileName, f.errorString()).toStdString());
  field.SetBytes(data);
  return true;
}

QString SelectFolderDialog(const QString& title, QFileDialog::Options options) {
  QFileDialog dlg(QApplication::activeWindow(), title);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOptions(options | QFileDialog::ShowDirsOnly);
  if (QScreen* screen = dlg.screen()) {
    dlg.adjustSize();
    dlg.move(screen->availableGeometry().center() - dlg.rect().center());
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().constFirst();
}
