/*
 * The file is an empty path when comun and FormsIniPath() otherwise, so a window must be restored
 * with the same flag it was saved with.
 */
#include "diagnosis/posicion.h"

#include "core/filehelpers.h"
#include "core/widgets/tklformutils.h"

void RestauraPosicion(QWidget* ventana, bool comun) {
  TklFormUtils(comun ? QString() : FormsIniPath()).LoadFormPosition(ventana, 0);
}

void GuardaPosicion(QWidget* ventana, bool comun) {
  TklFormUtils(comun ? QString() : FormsIniPath()).SaveFormPosition(ventana, 0);
}
