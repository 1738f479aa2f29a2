#pragma once
// "Enviar SMS": the day's reminders, one per appointment, ticked, checked and sent with progress.
#include <QDialog>

#include "agenda/tdmsms.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TklProgressBar;

class TfSmsVarios : public QDialog {
  Q_OBJECT
 public:
  explicit TfSmsVarios(QWidget* parent = nullptr);
  // The opener appends the rows before showing the window; it reads their ESTADO afterwards.
  TSmsVarios Lista;
  void Activa();   // what each activation does: numbers checked, the count
  void Enviar();   // "Enviar SMS"
  void Alterna(int fila);  // a double click: ticks or unticks the row

  QGroupBox* GbLista = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QLabel* LbRespuesta = nullptr;
  QGroupBox* GbTexto = nullptr;
  QPlainTextEdit* MeTexto = nullptr;
  QPlainTextEdit* MeEditar = nullptr;
  QPushButton* BbEditar = nullptr;
  QPushButton* BbEnviar = nullptr;
  QPushButton* BbSaldo = nullptr;
  QPushButton* BbSalir = nullptr;
  TklProgressBar* ProgressBar1 = nullptr;

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  void Pinta(int fila);
  void Titulo();
  void Muestra();
  void TituloEdicion(bool cambiado);
  int marcados_ = 0;
  bool enviando_ = false;
  bool mostrada_ = false;
};
