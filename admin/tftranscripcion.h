#pragma once
// The shape the backup and restore windows share: a read-only transcript, a start button, "Salir", a
// marquee bar shown while working, and a status line.
#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class TfTranscripcion : public QDialog {
  Q_OBJECT
 public:
  TfTranscripcion(const char* name, const QString& caption, const QString& textoIniciar, QWidget* parent);
  ~TfTranscripcion() override;

  QPlainTextEdit* Memo1;
  QLabel* StatusBar1;
  QPushButton* BbGo;
  QPushButton* BbSalir;
  QProgressBar* ProgressBar1;

  virtual void FormShow() = 0;
  virtual void BbGoClick() = 0;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  // The start button's run, as the user or the window itself starts it.
  void Iniciar();
  // Runs once, after the first FormShow.
  virtual void Mostrada() {}
  // A run is going on ("Salir" is disabled meanwhile): the window does not close.
  bool Trabajando() const;
  // A transcript line stamped with the time; framed, it stands between two lines of `ancho` dashes.
  void Escribe(const QString& texto, bool marco, int ancho);

 private:
  bool shown_ = false;
};
