#pragma once
// The fields of an invoice's other addressee (DATOSFACTURA) as the invoicing and the readdressing
// windows show them.
#include "billing/tdmf.h"

class QFormLayout;
class QLineEdit;
class QWidget;

struct EditsDatosFra {
  QLineEdit *EdNombre = nullptr, *EdDireccion = nullptr, *EdDireccion2 = nullptr, *EdCp = nullptr,
            *EdPoblacion = nullptr, *EdProvincia = nullptr, *EdNif = nullptr;
  // Adds them to the form, each as long as its column.
  void CreaEdits(QWidget* parent, QFormLayout* form);
  Tdmf::DatosFactura LeeEdits() const;  // trimmed
  void PonEdits(const Tdmf::DatosFactura& d);
};
