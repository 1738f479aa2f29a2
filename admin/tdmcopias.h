#pragma once
// Backup and restore of the three databases with Firebird's gbak tool: the dated backup folders, their
// rotation, and a restore that never writes over a live database.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLockFile;

#include "core/dbcreate.h"

namespace copias {

// Receives each line of a run's transcript as it comes.
using Salida = std::function<void(const QString&)>;

inline bool EsRutaRemota(const QString& path) { return IsServerPath(path); }

// The backup folder: [Config] PathGbk of the ini file, the program folder when empty; no trailing delimiter.
QString CarpetaCopias();
// The three databases in backup order (main, documents, log) and their file names with another extension.
QStringList BasesDeDatos();
QString NombreConExtension(const QString& dbPath, const QString& ext);  // "clinora.gbk"

// A run's marks in its folder: "Copia.en-curso", a lock naming the run's process, while it works, and
// "Copia.completa", written last once the three backups are in place.
inline QString MarcaEnCurso() { return QStringLiteral("Copia.en-curso"); }
inline QString MarcaCompleta() { return QStringLiteral("Copia.completa"); }
// The backup file names of the three databases: "clinora.gbk", "clinoradoc.gbk", "logs.gbk".
QStringList NombresGbk();
// A folder is a backup once complete: it holds the marker. A folder of an earlier release, which wrote
// no marker, is complete when it holds the three backups, no file still being written, and no run of
// this release has been there since.
bool EsCopiaCompleta(const QString& carpeta);
// Subfolders of `carpeta` named like "????-??-??-??-??", oldest first (the names sort by date): the
// complete ones, and the others (what a cut run left, or a run still going on).
QStringList CarpetasDeCopia(const QString& carpeta);
QStringList CarpetasIncompletas(const QString& carpeta);
// Removes the incomplete folders that no live run holds, all but `propia`; their paths.
QStringList QuitaCopiasIncompletas(const QString& carpeta, const QString& propia);
// Whole days from the date in the folder's name to `hoy`; 0 when the name holds no date.
int EdadEnDias(const QString& nombre, const QDate& hoy);
// The listing lines: newest first, "n. carpeta/nombre      d dias".
QStringList ListadoCopias(const QString& carpeta, const QStringList& nombres, const QDate& hoy);
// The incomplete folders under a heading, then an empty line; nothing without any.
QStringList ListadoIncompletas(const QString& carpeta);
// The folder a run named `actual` deletes when the folders there once it has written its own exceed the
// number to keep (below 1 counts as 1): the oldest, never `actual` itself. Empty when nothing is deleted.
QString CarpetaABorrar(const QStringList& existentes, int numCopias, const QString& actual);
QString NombreCarpeta(const QDateTime& momento);  // "yyyy-MM-dd-hh-mm"

// The gbak tool: PathFbBin's in a client installation, else the one installed with the engine.
QString RutaGbak();
// Runs gbak with the arguments (no shell); the server login travels in its environment (ISC_USER,
// ISC_PASSWORD), never on its command line. Its output lines reach `salida` as they come, with events
// processed meanwhile. True only when it ran to its end with exit code 0; else *error says why.
bool EjecutaGbak(const QStringList& args, const Salida& salida, QString* error);

// Backup of one database into the file; `log` (client installations) is gbak's own "-y" log, removed
// first when a stale one is there. gbak writes a new file that replaces `gbk` only when the run succeeded: a
// failed run leaves an earlier backup of that name as it was and no incomplete file.
bool CopiaBase(const QString& dbPath, const QString& gbk, const QString& log, const Salida& salida, QString* error);

// One run's backups into its folder: while it works the folder is held and the new backups stand under
// names of their own; they take the place of the folder's earlier ones (same minute) only once every
// database is backed up, and the marker goes last. A run that does not complete removes what it wrote,
// and the folder when it created it.
class CopiaEnCarpeta {
 public:
  explicit CopiaEnCarpeta(QString carpeta);
  ~CopiaEnCarpeta();
  enum class Inicio { Iniciada, NoSeCrea, Ocupada };
  // Creates the folder when missing and holds it; Ocupada while a live run holds it.
  Inicio Inicia();
  bool Creada() const { return creada_; }
  // gbak of one database; `conLog` (client installations) keeps gbak's own "-y" log in the folder.
  bool Copia(const QString& dbPath, bool conLog, const Salida& salida, QString* error);
  // Once every Copia succeeded: puts the backups in place and writes the marker.
  bool Completa(QString* error);
  // Removes what the run wrote; true when the folder it created is gone.
  bool Deshaz();

 private:
  QString carpeta_;
  bool creada_ = false, terminada_ = false;
  std::unique_ptr<QLockFile> lock_;
  QStringList gbks_, escritos_;
};

// Restore of one database from its backup into a new file next to the live one (dbPath + ".restaurando"),
// checked: it opens and holds every table the live database holds, or `tablasMinimas` when the live one
// does not open. The live file is not touched; a failure removes the new file.
bool PreparaRestauracion(const QString& gbk, const QString& dbPath, const QStringList& tablasMinimas,
                         const Salida& salida, QString* error);
// Swaps the prepared new files in, all or none (see SwapDatabasesIn): a program killed half-way leaves a
// journal with which the next start finishes the swap.
bool SustituyeBases(const QStringList& dbPaths, QString* error);
// Removes the new files of a restore that does not go on.
void DescartaRestauracion(const QStringList& dbPaths);
// Both steps for one database.
bool RestauraBase(const QString& gbk, const QString& dbPath, const QStringList& tablasMinimas, const Salida& salida,
                  QString* error);
// Tables every restored database must hold, by file name (clinora.db, clinoradoc.db, logs.db).
QStringList TablasMinimas(const QString& dbPath);

// User tables of a database, upper-cased; *error set when it does not open.
QStringList TablasDe(const QString& dbPath, QString* error);

// Who else is attached to the open main (or documents) database, each as "address process"; this
// program's own further attachments (the patient list's event listener, say) are nobody else.
QStringList OtrasConexiones(bool documentos);

}  // namespace copias
