/*
 * Returns false when Abre cannot open the template; otherwise runs the designer modally and
 * returns true.
 */
#include "core/report/designer/disenador.h"

#include "core/report/designer/tfdisenador.h"

bool DisenaPlantilla(QWidget* parent, const QString& fichero, TklReport* informeDePrueba, QString* error) {
  TfDisenador d(informeDePrueba, parent);
  if (!d.Abre(fichero, error)) return false;
  d.exec();
  return true;
}
