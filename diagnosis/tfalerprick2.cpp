/*
 * Extends the shared test editor with a group chooser, inserted as the form's second row and
 * placed between the name and the type in tab order; on save, the chosen group replaces the one in
 * the item.
 */
#include "diagnosis/tfalerprick2.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>

#include "core/controlhelpers.h"

TfAlerPrick2::TfAlerPrick2(Tdmaler& dm, const aler::Item& p, const std::vector<aler::Item>& grupos, QWidget* parent)
    : TfAlerItem2(dm, p, "fAlerPrick2", parent) {
  CbGrupo = Named(new QComboBox(this), "CbGrupo");
  for (const aler::Item& g : grupos) CbGrupo->addItem(g.nombre, g.id);
  // If p.grupo is not among the groups, findData returns -1 and the combo shows no selection.
  CbGrupo->setCurrentIndex(CbGrupo->findData(p.grupo));
  form_->insertRow(1, QStringLiteral("Grupo"), CbGrupo);
  setTabOrder(EdNombre, CbGrupo);
  setTabOrder(CbGrupo, CbTipo);
}

aler::Resultado TfAlerPrick2::Guarda(const aler::Item& p) {
  aler::Item conGrupo = p;
  conGrupo.grupo = CbGrupo->currentData().toInt();
  return dm_.GuardaPrueba(conGrupo);
}
