// A window in a file not named tf*: checked as well.
#include <QDialog>

void Ventana::Guardar() { dm.IbdVentana.Post(); }
