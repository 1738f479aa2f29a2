#pragma once
// The ordered lists of the test masters: filled from their items, read back, "Subir" / "Bajar".
#include <vector>

#include "diagnosis/tdmaler.h"

class QListWidget;
class QListWidgetItem;

// One line per item (" (opcional)" after optional ones); the item with id `seleccionar` selected,
// else the first.
void LlenaLista(QListWidget* lista, const std::vector<aler::Item>& items, int seleccionar);
// The item a line of such a list holds (its group: 0).
aler::Item ItemDe(const QListWidgetItem* linea);

// Moves the selected item one place (subir: up), keeping it selected. False at the ends or without
// a selection. *desde: the upper of the two positions; *ids: the items' keys (Qt::UserRole) in the
// list's new order.
bool MueveItem(QListWidget* lista, bool subir, int* desde, std::vector<int>* ids);
