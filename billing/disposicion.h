#pragma once
// How the billing windows look between runs and while filled in: the place, size and grid columns
// kept in the user's layout file (Restaura when the window is built, Guarda when it closes), and
// lookups that must not stay empty.
#include <initializer_list>

class QTableView;
class QWidget;
class TklComboBox;

namespace Disposicion {

void Restaura(QWidget* ventana, std::initializer_list<QTableView*> rejillas = {});
void Guarda(QWidget* ventana, std::initializer_list<QTableView*> rejillas = {});

// After each fill: the first time the grid has rows its columns take the width of what they
// show, unless the user's layout gave them; after that they keep the widths the user left.
void AjustaColumnas(QTableView* rejilla);

// The lookup turns red when its list closes with nothing chosen, and back to the window colour
// when its list opens or an item is chosen.
void RojoSiVacio(TklComboBox* lookup);

}  // namespace Disposicion
