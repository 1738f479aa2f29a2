#pragma once
// Where the windows of the catalogue and the tests open: the position they had when they were last
// closed, kept in the current user's layout file, or in "forms.ini" for those the whole practice
// shares (comun).
class QWidget;

void RestauraPosicion(QWidget* ventana, bool comun = false);
void GuardaPosicion(QWidget* ventana, bool comun = false);
