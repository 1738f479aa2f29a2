#pragma once
// File, path and folder helpers.
#include <QFileDevice>
#include <QString>

namespace db {
class DsField;
}

// Writes the whole file: the old content is replaced only once the new one is complete, so a full
// disk or a killed program never leaves it half written. Where the folder allows no new file but
// the file itself may be written, it is written in place. *error gets FileErrorText's sentence.
bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Why a file could not be opened, read or written, as a sentence for the user that names the path
// ("La carpeta … no existe.", "No tiene permiso para escribir en …", "No queda espacio en el disco
// …"): from the device's error and what the path and its folders are now.
enum class FileAccess { Read, Write };
QString FileErrorText(const QFileDevice& f, FileAccess access);
QString FileErrorText(const QString& path, QFileDevice::FileError error, FileAccess access);

// fsync of a file or folder, so that a rename that follows never names data still in the cache.
bool SyncToDisk(const QString& path);

// The path without the slashes or backslashes it ends in (a lone "/" stays).
QString WithoutTrailingSlash(QString path);

// Not empty and free of the characters " * / : < > ? \ |.
bool IsValidFileName(const QString& name);

// The current user's layout file and browser history in the program folder: "forms<id>.ini" and
// "historial<id>.dat", or "forms.ini" and "historial.dat" before anyone has logged in.
QString FormsIniPath();
QString BrowserHistoryPath();

// Replaces the blob's content with the whole file (the dataset must be in edit or insert state).
// Throws std::runtime_error when the file cannot be read.
bool LoadFileToBlob(const QString& fileName, db::DsField field);

// The program's private temporary folder: "kalvendra-<uid>" under TEMP, else TMP, else HOMEDRIVE,
// else the system's temporary folder; created with mode 0700 and refused when it is a link or
// belongs to someone else. "" and *error = "No se ha encontrado un directorio temporal." otherwise.
QString PrivateTempFolder(QString* error = nullptr);
// This process's folder in it for the copies of documents opened: "<pid>", mode 0700, made when
// first asked for. The program removes it when it ends, and at its start the folders of processes
// that no longer run (a program killed); those of programs still running stay.
QString ProcessTempFolder(QString* error = nullptr);
void RemoveProcessTempFolder();
void RemoveDeadProcessTempFolders();
// A stored file name made safe to write in a folder: no folder parts, "..", control characters or
// characters that paths reserve; never empty ("documento").
QString CleanFileName(const QString& name);
