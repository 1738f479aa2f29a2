/*
 * Rebuilds a tree widget from the forms catalogue. Each group becomes a top-level node with form
 * id 0 under kIdFormularioRole, and each of its forms becomes a child with its own id, so readers
 * tell groups from forms by that role.
 */
#include "core/widgets/arbolformularios.h"

#include <QStyle>
#include <QTreeWidget>

QTreeWidgetItem* LlenaArbolFormularios(QTreeWidget* tv, const std::vector<TdmFormularios::Grupo>& grupos, int id) {
  QFont fGrupo = tv->font();
  fGrupo.setBold(true);
  fGrupo.setUnderline(true);
  const QIcon iGrupo = tv->style()->standardIcon(QStyle::SP_DirIcon);
  const QIcon iForm = tv->style()->standardIcon(QStyle::SP_FileIcon);
  QTreeWidgetItem* actual = nullptr;
  // clear() deletes the earlier items, so nodes returned by an earlier call no longer exist.
  tv->clear();
  for (const TdmFormularios::Grupo& g : grupos) {
    auto* nodo = new QTreeWidgetItem(tv, {g.tipo});
    nodo->setData(0, kIdFormularioRole, 0);
    nodo->setFont(0, fGrupo);
    nodo->setForeground(0, QBrush(Qt::blue));
    nodo->setIcon(0, iGrupo);
    nodo->setToolTip(0, g.tipo);
    for (const auto& [fid, nombre] : g.formularios) {
      auto* hijo = new QTreeWidgetItem(nodo, {nombre});
      hijo->setData(0, kIdFormularioRole, fid);
      hijo->setForeground(0, QBrush(Qt::black));
      hijo->setIcon(0, iForm);
      hijo->setToolTip(0, nombre);
      // An id of 0 never matches, so the default returns nullptr; if an id appears twice, the last
      // node wins.
      if (id && fid == id) actual = hijo;
    }
  }
  tv->expandAll();
  return actual;
}
