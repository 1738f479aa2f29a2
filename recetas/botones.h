#pragma once
// What the prescription windows share: the row of "Guardar" and "Salir" at the foot of their
// dialogs ("Salir" closes), and keeping their layout.
class QDialog;
class QHBoxLayout;
class QPushButton;
class QString;
class QTableView;
class QWidget;

QHBoxLayout* BotonesGuardarSalir(QDialog* d, QPushButton** guardar, QPushButton** salir);

// A window's position (and its grid's columns) restored from the layout file `ini` when it is
// created, and kept there when it closes; "" is the shared "forms.ini".
void RestauraDisposicion(QWidget* w, QTableView* grid, const QString& ini);
void GuardaDisposicion(QWidget* w, QTableView* grid, const QString& ini);
