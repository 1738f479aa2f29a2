#pragma once
// The row of "Guardar" and "Salir" at the foot of the prescription dialogs; "Salir" closes.
class QDialog;
class QHBoxLayout;
class QPushButton;

QHBoxLayout* BotonesGuardarSalir(QDialog* d, QPushButton** guardar, QPushButton** salir);
