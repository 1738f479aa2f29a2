#pragma once
// The forms catalogue as a tree, for the forms window and the visit window's forms tab.
#include <Qt>
#include <vector>

#include "core/tdmformularios.h"

class QTreeWidget;
class QTreeWidgetItem;

// Role of a node's form id; 0 on a group.
inline constexpr int kIdFormularioRole = Qt::UserRole;

// Fills a tree with the groups (blue, bold and underlined) and their forms, fully expanded; returns
// the node of form `id`, if any.
QTreeWidgetItem* LlenaArbolFormularios(QTreeWidget* tv, const std::vector<TdmFormularios::Grupo>& grupos, int id = 0);
