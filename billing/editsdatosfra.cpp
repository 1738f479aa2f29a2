/*
 * Builds, fills and reads the seven invoice-addressee line edits. CreaEdits must run first,
 * because the pointers start out null.
 */
#include "billing/editsdatosfra.h"

#include <QFormLayout>
#include <QLineEdit>

#include "core/controlhelpers.h"

void EditsDatosFra::CreaEdits(QWidget* parent, QFormLayout* form) {
  // Each edit gets its object name and a length cap, and the name and NIF are forced to upper
  // case. An empty label (the second address line) leaves that row unlabelled.
  const auto campo = [&](const char* name, const QString& label, int len, bool upper) {
    auto* e = Named(new QLineEdit(parent), name);
    e->setMaxLength(len);
    if (upper) ForceEditCase(e, true);
    form->addRow(label, e);
    return e;
  };
  EdNombre = campo("EdNombre", QStringLiteral("Nombre"), 50, true);
  EdDireccion = campo("EdDireccion", QStringLiteral("Dirección"), 50, false);
  EdDireccion2 = campo("EdDireccion2", QString(), 50, false);
  EdCp = campo("EdCp", QStringLiteral("CP"), 5, false);
  EdPoblacion = campo("EdPoblacion", QStringLiteral("Población"), 50, false);
  EdProvincia = campo("EdProvincia", QStringLiteral("Provincia"), 30, false);
  EdNif = campo("EdNif", QStringLiteral("NIF"), 20, true);
}

Tdmf::DatosFactura EditsDatosFra::LeeEdits() const {
  // Brace initialization fills DatosFactura's fields by position, so this order must match the
  // struct's member order.
  return {EdNombre->text().trimmed(),    EdDireccion->text().trimmed(), EdDireccion2->text().trimmed(), EdCp->text().trimmed(),
          EdPoblacion->text().trimmed(), EdProvincia->text().trimmed(), EdNif->text().trimmed()};
}

// Values are shown exactly as given, without trimming.
void EditsDatosFra::PonEdits(const Tdmf::DatosFactura& d) {
  EdNombre->setText(d.nombre);
  EdDireccion->setText(d.direccion);
  EdDireccion2->setText(d.direccion2);
  EdCp->setText(d.cp);
  EdPoblacion->setText(d.poblacion);
  EdProvincia->setText(d.provincia);
  EdNif->setText(d.nif);
}
