#pragma once
// The choices and notes the fees listing and the services report share, for their windows' tests.
#include <QComboBox>
#include <QLabel>
#include <QStringList>
#include <initializer_list>

// The window's notes: the labels that begin "Los servicios".
inline QStringList Notas(const QWidget& w) {
  QStringList out;
  for (const QLabel* l : w.findChildren<QLabel*>())
    if (l->text().startsWith("Los servicios")) out << l->text();
  return out;
}

// The first item after "all" chosen in each combo box that has one; the title they make after the
// dates of 2025, in the order given. *puestas: how many were chosen.
inline QString EligeFiltros(std::initializer_list<QComboBox*> combos, int* puestas) {
  QString texto = "De 01/01/2025 a 31/12/2025";
  *puestas = 0;
  for (QComboBox* c : combos) {
    if (c->count() < 2) continue;
    c->setCurrentIndex(1);
    texto += " / " + c->currentText();
    ++*puestas;
  }
  return texto;
}
