#pragma once
// "Copia de seguridad": backs the three databases up into a folder named by the minute, keeps the
// configured number of backup folders and writes the run's transcript "Copias.log" into the folder. A failed
// run removes the folder it created and leaves its transcript beside it.
#include <QString>

#include "admin/tftranscripcion.h"

class Tfcopiaseg : public TfTranscripcion {
  Q_OBJECT
 public:
  explicit Tfcopiaseg(QWidget* parent = nullptr);
  ~Tfcopiaseg() override;

  bool swAutomatico = false;  // set by the main window: runs on show and closes itself when done
  int NumCopias = 10;
  QString Carpeta;           // the backup folder
  QString DirectorioBorrar;  // the folder this run deletes, or empty
  QString CarpetaCopia;      // the folder this run wrote, or empty
  QString FicheroLog;        // the run's transcript: Copias.log in its folder, or "<folder>-error.log" when it failed
  bool swCopiaOk = false;    // the three backups of the last run succeeded

  void FormShow() override;
  void BbGoClick() override;
  void AnotaLog(const QString& texto, bool marco = false);

 protected:
  void Mostrada() override;
};
