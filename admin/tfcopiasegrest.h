#pragma once
// "Restaurar copia de seguridad": replaces the three databases with the newest backup folder's files,
// then the program ends.
#include <QDialog>
#include <QStringList>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class Tfcopiasegrest : public QDialog {
  Q_OBJECT
 public:
  explicit Tfcopiasegrest(QWidget* parent = nullptr);
  ~Tfcopiasegrest() override;

  QString DirectorioRestaurar;  // the newest backup folder, or empty
  QStringList NombresGbk;       // clinora.gbk, clinoradoc.gbk, logs.gbk
  bool swError = false;
  bool swRestaurado = false;

  QPlainTextEdit* Memo1;
  QLabel* StatusBar1;
  QPushButton* BbGo;
  QPushButton* BbSalir;
  QProgressBar* ProgressBar1;

  void FormShow();
  void BbGoClick();
  void Anota(const QString& texto);

  // Ends the program after a restore; tests replace it.
  static std::function<void()>& TerminaPrograma();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void Linea(const QString& s);
  void OtrasConexiones(bool documentos, bool* hay);
  bool shown_ = false;
};
