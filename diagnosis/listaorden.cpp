/*
 * Keeps a master's list rows and its items in step. LlenaLista stores each item's id, name and
 * optional flag in user roles, ItemDe reads them back, and MueveItem swaps two rows and returns
 * the new id order for the caller to write back.
 */
#include "diagnosis/listaorden.h"

#include <QListWidget>

void LlenaLista(QListWidget* lista, const std::vector<aler::Item>& items, int seleccionar) {
  lista->clear();
  int fila = 0;
  for (const aler::Item& p : items) {
    auto* i = new QListWidgetItem(aler::TextoItem(p), lista);
    i->setData(Qt::UserRole, p.id);
    i->setData(Qt::UserRole + 1, p.nombre);
    i->setData(Qt::UserRole + 2, p.opcional);
    // If no item has the id seleccionar, fila stays 0 and the first row is selected.
    if (p.id == seleccionar) fila = lista->count() - 1;
  }
  if (lista->count()) lista->setCurrentRow(fila);
}

aler::Item ItemDe(const QListWidgetItem* linea) {
  return {linea->data(Qt::UserRole).toInt(), linea->data(Qt::UserRole + 1).toString(), linea->data(Qt::UserRole + 2).toBool(), 0,
          0};
}

bool MueveItem(QListWidget* lista, bool subir, int* desde, std::vector<int>* ids) {
  const int fila = lista->currentRow();
  if (fila < 0 || (subir && fila == 0) || (!subir && fila == lista->count() - 1)) return false;
  const int otra = subir ? fila - 1 : fila + 1;
  // Signals are blocked so that the take and insert do not report selection changes for the moment
  // the row is out of the list.
  const QSignalBlocker b(lista);
  lista->insertItem(otra, lista->takeItem(fila));
  lista->setCurrentRow(otra);
  *desde = std::min(fila, otra);
  ids->clear();
  for (int i = 0; i < lista->count(); ++i) ids->push_back(lista->item(i)->data(Qt::UserRole).toInt());
  return true;
}
