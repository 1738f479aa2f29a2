#pragma once
// "Opciones del escáner": what SANE offers in place of a scanner's own dialog before a scan —
// mode, resolution and scan area, as far as the device has them.
#include <QDialog>
#include <QVariant>
#include <utility>
#include <vector>

#include "patients/tsane.h"

class QPushButton;

class TfScannerOpciones : public QDialog {
  Q_OBJECT
 public:
  // The options to offer, in the order they are applied (mode first: it may change the others).
  static const QStringList kOpciones;

  explicit TfScannerOpciones(const std::vector<TSaneOption>& opciones, QWidget* parent = nullptr);

  // The edit of an option (by its SANE name), nullptr when the device has none.
  QWidget* Editor(const QString& name) const;
  // The settable options with the values chosen, in kOpciones order.
  std::vector<std::pair<QString, QVariant>> Valores() const;

  QPushButton* BbEscanear;
  QPushButton* BbCancelar;

 private:
  std::vector<std::pair<TSaneOption, QWidget*>> editores_;
};
