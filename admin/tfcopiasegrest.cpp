/*
 * Runs the restore dialog in two stages. FormShow warns about other connections to the two
 * databases, checks the backup folder and picks the last folder that copias::CarpetasDeCopia
 * returns. It enables the Go button only when every .gbk file exists there. BbGoClick closes the
 * log and both connections and prepares each database from its file, then either discards all of
 * them or replaces all of them. It then reopens the log and sets swRestaurado. After that flag is
 * set, closing the dialog ends the program through TerminaPrograma.
 */
#include "admin/tfcopiasegrest.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "admin/tdmcopias.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/tkllog.h"

namespace {
// Formats the file's modification time day first; for a missing file QFileInfo gives an invalid
// time, which formats as an empty string.
QString FechaFichero(const QString& path) {
  return QFileInfo(path).lastModified().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}
}  // namespace

// Hands out a reference to a single static function object, so assigning through it changes what
// done() calls from then on; the default asks the event loop to exit with code 0.
std::function<void()>& Tfcopiasegrest::TerminaPrograma() {
  static std::function<void()> f = [] { QCoreApplication::exit(0); };
  return f;
}

Tfcopiasegrest::Tfcopiasegrest(QWidget* parent)
    : TfTranscripcion("Tfcopiasegrest", QStringLiteral("Restaurar copia de seguridad"),
                      QStringLiteral("Iniciar restauración de copia de seguridad"), parent) {}

Tfcopiasegrest::~Tfcopiasegrest() = default;

void Tfcopiasegrest::Linea(const QString& s) { Memo1->appendPlainText(s); }

void Tfcopiasegrest::Anota(const QString& texto) { Escribe(texto, true, 90); }

// Only ever sets *hay to true, never back to false, so the caller can collect the result of both
// calls (main database, then documents) in one flag.
void Tfcopiasegrest::OtrasConexiones(bool documentos, bool* hay) {
  const QStringList otras = copias::OtrasConexiones(documentos);
  if (otras.isEmpty()) return;
  Linea(QStringLiteral("Hay otros usuarios conectados a la base de datos %1 :")
            .arg(documentos ? QStringLiteral("clinoradoc.db") : QStringLiteral("clinora.db")));
  for (const QString& o : otras) Linea(QStringLiteral("Desde ") + o);
  Linea(QString());
  *hay = true;
}

// Clears every result of a previous showing, so reopening the dialog starts with Go disabled and
// no folder chosen.
void Tfcopiasegrest::FormShow() {
  DirectorioRestaurar.clear();
  swRestaurado = false;
  BbGo->setEnabled(false);
  NombresGbk.clear();
  const QStringList bases = copias::BasesDeDatos();
  // NombresGbk is built in the same order as bases; BbGoClick pairs NombresGbk[i] with bases[i] by
  // index.
  for (const QString& b : bases) NombresGbk << copias::NombreConExtension(b, "gbk");
  bool hay = false;
  Guarded([&] {
    OtrasConexiones(false, &hay);
    OtrasConexiones(true, &hay);
  });
  if (hay) {
    Linea(QStringLiteral("No conviene restaurar la copia de seguridad mientras esos procesos estén conectados a las bases de datos."));
    Linea(QString());
  }
  Linea(QStringLiteral("Bases de datos que se van a restaurar:"));
  Linea(QString());
  for (const QString& b : bases) Linea(b);
  Linea(QString());
  const QString carpeta = copias::CarpetaCopias();
  Linea(QStringLiteral("Comprobando carpeta donde deberían estar las copias de seguridad : ") + carpeta);
  // Each early return below leaves Go disabled, so a restore can only start when the whole check
  // reached its end.
  if (!QDir(carpeta).exists()) {
    Linea(QString());
    Linea(QStringLiteral("*** ERROR *** La carpeta ") + carpeta + QStringLiteral(" no existe."));
    Linea(QString());
    Linea(QStringLiteral("Si ha hecho copias de seguridad en otra carpeta, introduzca dicha carpeta en :"));
    Linea(QStringLiteral("Configuración -> Copias de seguridad -> Directorio para copias de seguridad"));
    BbSalir->setFocus();
    return;
  }
  Linea(QStringLiteral("Carpeta ") + carpeta + QStringLiteral(" Ok."));
  Linea(QString());
  const QStringList existentes = copias::CarpetasDeCopia(carpeta);
  Linea(QStringLiteral("Copias de seguridad existentes:"));
  for (const QString& s : copias::ListadoCopias(carpeta, existentes, QDate::currentDate())) Linea(s);
  if (!existentes.isEmpty()) Linea(QString());
  for (const QString& s : copias::ListadoIncompletas(carpeta)) Linea(s);
  if (existentes.isEmpty()) {
    Linea(QStringLiteral("*** ERROR *** No hay directorio de copias de seguridad para restaurar."));
    Linea(QString());
    BbSalir->setFocus();
    return;
  }
  // Uses the last entry of the list of existing backup folders.
  DirectorioRestaurar = carpeta + QLatin1Char('/') + existentes.last();
  Linea(QStringLiteral("Copias de seguridad que se van a restaurar :"));
  bool falta = false;
  // Every file is checked before deciding, so the transcript names all missing files, not just the
  // first.
  for (const QString& n : NombresGbk) {
    const QString p = DirectorioRestaurar + QLatin1Char('/') + n;
    if (QFileInfo::exists(p)) {
      Linea(p + QStringLiteral(" : Ok  Fecha ") + FechaFichero(p));
    } else {
      Linea(QStringLiteral("*** ERROR *** ") + p + QStringLiteral("  No existe"));
      falta = true;
    }
  }
  if (falta) {
    Linea(QString());
    Linea(QStringLiteral("No dispone de copias de seguridad en la carpeta ") + DirectorioRestaurar);
    BbSalir->setFocus();
    return;
  }
  Linea(QString());
  Linea(QStringLiteral("Preparado para restaurar copia de seguridad."));
  BbGo->setEnabled(true);
  BbGo->setFocus();
}

void Tfcopiasegrest::BbGoClick() {
  // The confirmation shows the path and date of the first file in NombresGbk; the default answer
  // is No.
  const QString principal = DirectorioRestaurar + QLatin1Char('/') + NombresGbk.value(0);
  if (ShowMessage(QStringLiteral("Va a reemplazar sus datos actuales con la copia de seguridad en \n\n") + principal +
                      QStringLiteral("\n\nde fecha ") + FechaFichero(principal) +
                      QStringLiteral("\n\n¡¡¡  NO DEBE HABER NADIE UTILIZANDO EL PROGRAMA !!!\n\n¿ Seguro que quiere continuar ?"),
                  QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  HourGlass wait;
  ProgressBar1->show();
  StatusBar1->setText(QStringLiteral("Procesando ... (esto puede tardar muchos minutos)"));
  BbGo->setEnabled(false);
  BbSalir->setEnabled(false);
  // The log object is destroyed before the databases are touched and created again from
  // klIni.LogDbPath() near the end, once the files may have been replaced.
  delete klLog;
  klLog = nullptr;
  // Any exception from releasing is swallowed so both connections are still closed below.
  try {
    ReleaseMain();
    ReleaseDocs();
  } catch (const std::exception&) {
  }
  Tdm->Ibdb.Close();
  Tdm->IbdbDoc.Close();
  swError = false;
  // Every database is restored and checked first; they replace the live ones together or not at all.
  const QStringList bases = copias::BasesDeDatos();
  // Records one failure: sets swError, writes it to the transcript and shows it; the loop does not
  // stop, so every database is still attempted and every error reported.
  auto error = [this](const QString& e) {
    swError = true;
    Anota(QStringLiteral(">>>> Error <<<< ") + e);
    ShowMessage(QStringLiteral("Ha ocurrido un error :\n\nTipo : Restauración\nError : ") + e, QStringLiteral("Error"),
                MsgIcon::Error);
  };
  for (int i = 0; i < bases.size(); ++i) {
    Anota(NombresGbk[i]);
    Linea(QString());
    QString e;
    if (!copias::PreparaRestauracion(DirectorioRestaurar + QLatin1Char('/') + NombresGbk[i], bases[i],
                                     copias::TablasMinimas(bases[i]), [this](const QString& l) { Linea(l); }, &e))
      error(e);
  }
  QString e;
  // If any preparation failed, all prepared copies are discarded. Otherwise SustituyeBases swaps
  // them all in, and a failure there also sets swError through error().
  if (swError)
    copias::DescartaRestauracion(bases);
  else if (!copias::SustituyeBases(bases, &e))
    error(e);
  if (swError) {
    Linea(QStringLiteral("Se conservan las bases de datos actuales:"));
    for (const QString& b : bases) Linea(b);
  }
  // Set even when an error occurred, so closing the dialog ends the program once any restore has
  // been attempted.
  swRestaurado = true;
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  Linea(QString());
  Linea(QStringLiteral("Terminada la restauración de copias de seguridad."));
  if (swError) {
    // A line of 28 "+ " pairs, 56 characters, framing the error notice.
    const QString plus = QStringLiteral("+ ").repeated(28);
    Linea(plus);
    Linea(QStringLiteral("Ha ocurrido algún error al restaurar las bases de datos."));
    Linea(plus);
  }
  StatusBar1->setText(QStringLiteral("Terminado"));
  ProgressBar1->hide();
  BbSalir->setEnabled(true);
  BbSalir->setFocus();
  QApplication::beep();
}

// Ignores every close request while Trabajando() reports work in progress. After a closing that
// follows a restore attempt, it tells the user and calls TerminaPrograma.
void Tfcopiasegrest::done(int r) {
  if (Trabajando()) return;
  TfTranscripcion::done(r);
  if (swRestaurado) {
    ShowMessage(QStringLiteral("El programa se va a cerrar."), QStringLiteral("Info"), MsgIcon::Information);
    TerminaPrograma()();
  }
}
