/*
 * Makes a backup of the program's databases in a dialog built on TfTranscripcion. FormShow checks
 * the configuration and the backup folder, lists the plan and the old folder that will be deleted,
 * and only then enables BbGo. BbGoClick copies each database into a new time-named folder through
 * copias::CopiaEnCarpeta and writes a transcript to Memo1 and then to a log file. Old and
 * incomplete backups are deleted only after a complete run. With swAutomatico set, Mostrada starts
 * the run itself, and a complete run outside a client install closes the dialog.
 */
#include "admin/tfcopiaseg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "admin/tdmcopias.h"
#include "core/db/cp1252.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklfecha.h"
#include "core/tkllog.h"
#include "core/tklsettings.h"

Tfcopiaseg::Tfcopiaseg(QWidget* parent)
    : TfTranscripcion("Tfcopiaseg", QStringLiteral("Copia de seguridad"), QStringLiteral("Iniciar copia de seguridad"),
                      parent) {
  HourGlass wait;
  // On a failed read the count falls back to 10; a stored value that is not a number gives 0
  // instead, since toInt does not throw.
  if (!Try(nullptr, [this] { NumCopias = ReadUnkeptSetting("NumCopiasSeguridad").toInt(); })) NumCopias = 10;
}

Tfcopiaseg::~Tfcopiaseg() = default;

void Tfcopiaseg::Mostrada() {
  // The run is queued so it starts after showing has finished, and only when FormShow's checks
  // enabled BbGo.
  if (swAutomatico && BbGo->isEnabled()) QTimer::singleShot(0, this, [this] { Iniciar(); });
}

void Tfcopiaseg::AnotaLog(const QString& texto, bool marco) { Escribe(texto, marco, 100); }

void Tfcopiaseg::FormShow() {
  Memo1->clear();
  DirectorioBorrar.clear();
  // BbGo stays disabled on every early return below, so a run cannot start from a failed check.
  BbGo->setEnabled(false);
  // A client install cannot back up without a configured database bin path.
  if (klIni.ClientInstall && klConfig->Rutas.FbBin.isEmpty()) {
    Memo1->appendPlainText(QStringLiteral("No está configurado el path a Firebird/bin para la copia de seguridad en clientes."));
    Memo1->appendPlainText(QStringLiteral("Vaya a \"Configuración\" -> \"Configuración\" -> \"Local\" -> \"Copias de seguridad\" "
                                          "y seleccione el path a la carpeta Firebird/bin."));
    return;
  }
  Carpeta = copias::CarpetaCopias();
  if (!QDir(Carpeta).exists()) {
    MsgAtencion(QStringLiteral("No existe la carpeta para copias de seguridad\n\n") + Carpeta +
                QStringLiteral("\n\nRevise su configuración de copias de seguridad."));
    return;
  }
  QStringList l;
  l << QStringLiteral("Nº de copias de seguridad a conservar según su configuración : %1").arg(NumCopias) << QString()
    << QStringLiteral("Carpeta de las copias de seguridad :") << Carpeta << QString()
    << QStringLiteral("Bases de datos que se van a copiar:") << QString() << copias::BasesDeDatos() << QString()
    << QStringLiteral("Copias de seguridad existentes:");
  const QStringList existentes = copias::CarpetasDeCopia(Carpeta);
  l << copias::ListadoCopias(Carpeta, existentes, QDate::currentDate()) << QString()
    << copias::ListadoIncompletas(Carpeta);
  // The folder to delete is chosen from the existing folders, the number to keep, and the name
  // this run is about to use; an empty result means nothing is deleted.
  const QString borrar = copias::CarpetaABorrar(existentes, NumCopias, copias::NombreCarpeta(QDateTime::currentDateTime()));
  if (!borrar.isEmpty()) {
    DirectorioBorrar = Carpeta + QLatin1Char('/') + borrar;
    l << QStringLiteral("Directorio que se va a borrar:") << DirectorioBorrar << QString();
  }
  for (const QString& s : l) Memo1->appendPlainText(s);
  BbGo->setEnabled(true);
  BbGo->setFocus();
}

void Tfcopiaseg::BbGoClick() {
  HourGlass wait;
  StatusBar1->setText(QStringLiteral("Procesando ..."));
  BbGo->setEnabled(false);
  BbSalir->setEnabled(false);
  swCopiaOk = false;
  // The name comes from the time again, so it can equal the one FormShow used. This is why
  // deletion later skips a DirectorioBorrar equal to CarpetaCopia.
  const QString nombre = copias::NombreCarpeta(QDateTime::currentDateTime());
  CarpetaCopia = Carpeta + QLatin1Char('/') + nombre;
  // A run that breaks off removes what it wrote, and its folder when it created it.
  copias::CopiaEnCarpeta copia(CarpetaCopia);
  const auto inicio = copia.Inicia();
  // Ocupada means another backup holds the folder; any other outcome means the folder could not be
  // created.
  if (inicio != copias::CopiaEnCarpeta::Inicio::Iniciada) {
    if (inicio == copias::CopiaEnCarpeta::Inicio::Ocupada)
      MsgAtencion(QStringLiteral("Hay otra copia de seguridad en curso en el directorio\n\n") + CarpetaCopia);
    else
      MsgAtencion(QStringLiteral("No se ha podido crear el directorio\n\n") + CarpetaCopia +
                  QStringLiteral("\n\nCompruebe que tiene permisos de escritura."));
    // A failed start leaves no folder recorded and enables both buttons again.
    CarpetaCopia.clear();
    BbGo->setEnabled(true);
    BbSalir->setEnabled(true);
    return;
  }
  ProgressBar1->show();
  PostLog(11, QStringLiteral("CARPETA=") + Carpeta);
  // What this program has written is committed so that the backup holds it.
  try {
    // Errors while releasing are swallowed so the backup still goes ahead.
    ReleaseMain();
    ReleaseDocs();
  } catch (const std::exception&) {
  }
  const bool cliente = klIni.ClientInstall;
  QStringList fallos;
  for (const QString& base : copias::BasesDeDatos()) {
    if (cliente) Memo1->appendPlainText(QString());
    AnotaLog(base, true);
    Memo1->appendPlainText(QString());
    QString error;
    // Each database is copied on its own; a failure is recorded and the loop moves on to the next
    // one.
    if (!copia.Copia(base, cliente, [this](const QString& linea) { AnotaLog(linea); }, &error)) {
      fallos << base;
      AnotaLog(QStringLiteral("*** ERROR *** ") + error);
      MsgAtencion(QStringLiteral("Ha ocurrido el siguiente error al iniciar la copia de seguridad :\n\n") + error +
                      QStringLiteral("\n\nPor motivos de seguridad, este error es normal si está intentando hacer una copia "
                                     "de seguridad desde un ordenador que no es el servidor.\nSi desea realizar copias de "
                                     "seguridad desde ordenadores que no son el servidor, póngase en contacto con su "
                                     "distribuidor"),
                  MsgIcon::Warning);
    }
  }
  QString errorFinal;
  // Completa is called only when every copy succeeded.
  swCopiaOk = fallos.isEmpty() && copia.Completa(&errorFinal);
  // This branch is the case where every copy worked but completing the backup failed.
  if (fallos.isEmpty() && !swCopiaOk) {
    AnotaLog(QStringLiteral("*** ERROR *** ") + errorFinal);
    MsgAtencion(errorFinal);
  }
  // A failed run's own folder is no backup: it goes, and its transcript stays next to the backups.
  const bool quitada = !swCopiaOk && copia.Deshaz();
  // A removed folder gets its log beside it as "<folder>-error.log"; otherwise the log goes inside
  // the folder as Copias.log, even after a failed run.
  FicheroLog = quitada ? CarpetaCopia + QStringLiteral("-error.log") : CarpetaCopia + QStringLiteral("/Copias.log");
  if (swCopiaOk)
    AnotaLog(QStringLiteral("Copia de seguridad terminada."), true);
  else
    AnotaLog(fallos.isEmpty() ? QStringLiteral("*** ERROR *** No se ha completado la copia de seguridad.")
                              : QStringLiteral("*** ERROR *** No se han podido copiar: ") + fallos.join(QStringLiteral(", ")),
             true);
  AnotaLog(QStringLiteral("Se ha generado el fichero ") + FicheroLog, true);
  // Old backups go only when every backup of this run succeeded.
  if (!DirectorioBorrar.isEmpty() && DirectorioBorrar != CarpetaCopia) {
    if (!swCopiaOk) {
      AnotaLog(QStringLiteral("No se elimina el directorio ") + DirectorioBorrar +
                   QStringLiteral(" porque la copia de seguridad no se ha completado."),
               true);
    } else if (QDir(DirectorioBorrar).removeRecursively()) {
      AnotaLog(QStringLiteral("Eliminado el directorio ") + DirectorioBorrar, true);
    } else {
      AnotaLog(QStringLiteral("No se ha podido eliminar el directorio ") + DirectorioBorrar, true);
    }
  }
  // Reports whether the failed run's own folder went; a folder this run created but could not
  // remove is named as left.
  if (quitada)
    AnotaLog(QStringLiteral("Eliminado el directorio ") + CarpetaCopia +
                 QStringLiteral(" porque la copia de seguridad no se ha completado."),
             true);
  else if (!swCopiaOk && copia.Creada())
    AnotaLog(QStringLiteral("No se ha podido eliminar el directorio ") + CarpetaCopia, true);
  // What cut runs left goes once this one is complete.
  if (swCopiaOk)
    for (const QString& resto : copias::QuitaCopiasIncompletas(Carpeta, CarpetaCopia))
      AnotaLog(QStringLiteral("Eliminado el directorio ") + resto + QStringLiteral(", de una copia de seguridad incompleta."),
               true);
  // The whole transcript is written in cp1252 with CRLF line ends, so "a\nb" becomes "a\r\nb"; a
  // write error is then added to the memo only.
  QString error;
  if (!WriteWholeFile(FicheroLog,
                      db::ToCp1252(Memo1->toPlainText().replace(QLatin1Char(0x0a), QStringLiteral("\r\n"))), &error)) {
    AnotaLog(QStringLiteral("*** ERROR *** No se ha podido escribir el fichero ") + FicheroLog, true);
    MsgAtencion(QStringLiteral("No se ha podido escribir el fichero ") + FicheroLog + QStringLiteral("\n\n") + error);
  }
  ProgressBar1->hide();
  BbSalir->setEnabled(true);
  StatusBar1->setText(swCopiaOk ? QStringLiteral("Terminado") : QStringLiteral("Terminado con errores"));
  QApplication::beep();
  raise();
  activateWindow();
  // Only a complete automatic run outside a client install closes itself; failures keep the
  // transcript on screen.
  if (swAutomatico && swCopiaOk && !cliente) reject();
}
