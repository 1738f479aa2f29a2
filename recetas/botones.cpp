/*
 * Builds the Guardar and Salir button row shared by the prescription dialogs. Reads and writes a
 * window's geometry and grid columns through TklFormUtils, using the same index 1 for saving and
 * restoring.
 */
#include "recetas/botones.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "core/controlhelpers.h"
#include "core/widgets/tklformutils.h"

QHBoxLayout* BotonesGuardarSalir(QDialog* d, QPushButton** guardar, QPushButton** salir) {
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  *guardar = MakePushButton(d, "BbGuardar", "Guardar");
  *salir = MakePushButton(d, "BbSalir", "Salir");
  botones->addWidget(*guardar);
  botones->addWidget(*salir);
  // Only Salir is connected, to reject; the caller wires up Guardar.
  QObject::connect(*salir, &QPushButton::clicked, d, &QDialog::reject);
  return botones;
}

void RestauraDisposicion(QWidget* w, QTableView* grid, const QString& ini) {
  TklFormUtils fu(ini);
  fu.LoadFormPosition(w, 1);
  if (grid) fu.LoadGridColumns(w, grid, 1);
}

void GuardaDisposicion(QWidget* w, QTableView* grid, const QString& ini) {
  TklFormUtils fu(ini);
  fu.SaveFormPosition(w, 1);
  if (grid) fu.SaveGridColumns(w, grid, 1);
}
