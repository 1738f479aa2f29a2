#include "recetas/botones.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "core/controlhelpers.h"

QHBoxLayout* BotonesGuardarSalir(QDialog* d, QPushButton** guardar, QPushButton** salir) {
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  *guardar = MakePushButton(d, "BbGuardar", "Guardar");
  *salir = MakePushButton(d, "BbSalir", "Salir");
  botones->addWidget(*guardar);
  botones->addWidget(*salir);
  QObject::connect(*salir, &QPushButton::clicked, d, &QDialog::reject);
  return botones;
}
