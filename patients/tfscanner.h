#pragma once
// "Importar desde escáner": acquires one page from a scanner (SANE), shows it with zoom and its
// JPEG size, and hands it to the opener's "Guardar archivo" as many times as the user likes.
#include <QDialog>
#include <QImage>
#include <memory>
#include <vector>

#include "patients/tsane.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QThread;
class QToolButton;

namespace db {
class DsField;
}

class Tfscanner : public QDialog {
  Q_OBJECT
 public:
  explicit Tfscanner(QWidget* parent = nullptr);
  ~Tfscanner() override;

  std::unique_ptr<TSaneDevice> Sane;  // the chosen scanner, opened by the first scan
  bool LibreriaSaneCargada = false;
  int currentsource = -1;
  int vZoom = 0;            // 0 original size, -1 half, -2 a quarter, ...
  QImage Picture;           // the page, as its JPEG decodes
  std::vector<TSaneDeviceInfo> Fuentes;

  QComboBox* CbEscaner;
  QComboBox* CbCalidad;
  QCheckBox* CkPaginaCompleta;
  QPushButton* BbScan;
  QToolButton* SbReducir;
  QToolButton* SbOriginal;
  QToolButton* SbAmpliar;
  QLabel* LbTamano;
  QScrollArea* ScrollBox1;
  QLabel* Image1;
  QLineEdit* EdNombre;
  QLineEdit* EdDescripcion;
  QPushButton* BbGuardar;
  QStatusBar* StatusBar1;

  // Where the window goes on a screen of that size: 10 pixels from each edge on screens up to 800
  // pixels wide, else 50.
  static QRect Posicion(const QRect& pantalla);
  // The picture encoded as JPEG with the encoder's default quality.
  static QByteArray JpgToBlob(const QImage& picture);
  // The same into a blob field (its dataset in edit or insert state).
  static void JpgToBlob(const QImage& picture, db::DsField field);
  // "%8.0f Mb" above 1,048,576 bytes, "%8.0f Kb" above 1,024 (halves to even), trimmed; else "".
  static QString TextoTamano(qint64 bytes);

  // Lists the scanners (done once, when the window is first shown).
  void CargaEscaneres();
  void ScanClick();
  bool Escaneando() const { return worker_ != nullptr; }
  // A page arrived: it becomes the picture, converted to JPEG in place.
  void SaneAcquire(const QImage& page);
  void MuestraTamano();
  void ReducirClick();
  void AmpliarClick();
  void OriginalClick();
  int AnchoImagen() const { return ancho_; }  // the preview's width
  void GuardarClick();

 Q_SIGNALS:
  // "Guardar archivo": the picture, the trimmed file name and the trimmed description.
  void GuardarArchivo(const QImage& picture, const QString& nombre, const QString& descripcion);
  // A scan ended (the picture is in place, or its error was shown).
  void ScanTerminado();

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  void LimpiaImagen();
  void MuestraImagen();
  void Ocupado(bool ocupado);
  bool AbreFuente(QString* error);
  void FinScan();
  void Termina();

  int ancho_ = 0;
  bool mostrada_ = false;
  QThread* worker_ = nullptr;
  struct Lectura;
  std::shared_ptr<Lectura> lectura_;
};
