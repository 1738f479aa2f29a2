#pragma once
// "Limpieza de datos antiguos": manual purges of old appointments, web-agenda history, e-mails and SMS,
// and the automatic purge settings the start-up follows.
#include <QDialog>
#include <array>

#include "admin/tdmlimpieza.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTreeWidget;

class TfLimpieza : public QDialog {
  Q_OBJECT
 public:
  explicit TfLimpieza(QWidget* parent = nullptr);

  struct TPagina {
    QComboBox* CbManual;
    QPushButton* BtBorrar;
    QCheckBox* ChkAuto;
    QComboBox* CbAuto;
    QLabel* LbEstado;
    QPushButton* BtGuardar;
    QLabel* LbResumen;  // its line on the summary page
  };
  std::array<TPagina, 4> Paginas;
  QTreeWidget* TreeView1;
  QStackedWidget* PageControl1;
  QLabel* StatusBar1;

  void MuestraEstado(limpieza::Tipo t);
  void BorrarAhora(limpieza::Tipo t);
  void GuardarConfiguracion(limpieza::Tipo t);
  void SeleccionaNodo(int indice);  // 0..3 the kinds, 4 "Resumen"

 private:
  QWidget* CreaPagina(limpieza::Tipo t, const QString& info, const QString& activar);
};
