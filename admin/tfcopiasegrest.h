#pragma once
// "Restaurar copia de seguridad": replaces the three databases with the newest backup folder's files,
// then the program ends.
#include <QStringList>
#include <functional>

#include "admin/tftranscripcion.h"

class Tfcopiasegrest : public TfTranscripcion {
  Q_OBJECT
 public:
  explicit Tfcopiasegrest(QWidget* parent = nullptr);
  ~Tfcopiasegrest() override;

  QString DirectorioRestaurar;  // the newest backup folder, or empty
  QStringList NombresGbk;       // clinora.gbk, clinoradoc.gbk, logs.gbk
  bool swError = false;
  bool swRestaurado = false;

  void FormShow() override;
  void BbGoClick() override;
  void Anota(const QString& texto);

  // Ends the program after a restore; tests replace it.
  static std::function<void()>& TerminaPrograma();

 protected:
  void done(int r) override;

 private:
  void Linea(const QString& s);
  void OtrasConexiones(bool documentos, bool* hay);
};
