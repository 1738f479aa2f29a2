#include "diagnosis/listaorden.h"

#include <QListWidget>

bool MueveItem(QListWidget* lista, bool subir, int* desde, std::vector<int>* ids) {
  const int fila = lista->currentRow();
  if (fila < 0 || (subir && fila == 0) || (!subir && fila == lista->count() - 1)) return false;
  const int otra = subir ? fila - 1 : fila + 1;
  const QSignalBlocker b(lista);
  lista->insertItem(otra, lista->takeItem(fila));
  lista->setCurrentRow(otra);
  *desde = std::min(fila, otra);
  ids->clear();
  for (int i = 0; i < lista->count(); ++i) ids->push_back(lista->item(i)->data(Qt::UserRole).toInt());
  return true;
}
