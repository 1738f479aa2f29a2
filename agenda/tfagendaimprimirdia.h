#pragma once
// "Imprimir agenda diaria": what the day sheet prints and in which order.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

class TfAgendaImprimirDia : public QDialog {
  Q_OBJECT
 public:
  explicit TfAgendaImprimirDia(QWidget* parent = nullptr);
  bool swImprimir = false;
  QCheckBox* CbMotivoc = nullptr;
  QCheckBox* CbObs = nullptr;
  QCheckBox* CbObsPac = nullptr;
  QComboBox* CbOrden = nullptr;  // 0 "Hora de visita", 1 "Nombre del paciente"
  QPushButton* BbImprimir = nullptr;
  QPushButton* BbCancelar = nullptr;
};
