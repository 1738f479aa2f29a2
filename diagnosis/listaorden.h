#pragma once
// The "Subir" / "Bajar" of the ordered lists of the test masters.
#include <vector>

class QListWidget;

// Moves the selected item one place (subir: up), keeping it selected. False at the ends or without
// a selection. *desde: the upper of the two positions; *ids: the items' keys (Qt::UserRole) in the
// list's new order.
bool MueveItem(QListWidget* lista, bool subir, int* desde, std::vector<int>* ids);
