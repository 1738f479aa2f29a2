#pragma once
// The invoice repair: rebuilds the amounts of invoices stored with IMPORTE 0 from their service lines.
#include <QDate>
#include <QString>
#include <functional>

namespace fixfacturas {

// Whole cents of a VAT amount: base (in 1/10000) x percentage / 100, halves away from zero.
qint64 CentimosIva(qint64 base4, int porcentaje);

// Rebuilds one invoice in a transaction of its own: bases per VAT class from PVP x CANT of its lines
// (the class of each line's service), the VAT of classes 1 to 3 at the rates valid on its date, BIMP1
// and IMPORTE. Nothing else of the invoice changes. A failure rolls back and sets *error.
bool ReconstruyeFactura(int id, QString* error);

// Every invoice with IMPORTE 0 dated within the range, by ID: "Procesando factura SERIE-FACTURA" for
// each, the error text of a failed one, then "Terminado.".
void CorregirFacturas(const QDate& desde, const QDate& hasta, const std::function<void(const QString&)>& linea);

}  // namespace fixfacturas
