#pragma once
// The choices that narrow service lines — dates, company, insurer, doctor, speciality, payment method
// and invoicing state — with the notes and buttons of the windows that list them.
#include <QDialog>
#include <initializer_list>

#include "billing/tdmrelser.h"

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class TfrFechas;
class TklComboBox;

namespace db {
class Transaction;
}

class TfFiltroServicios : public QDialog {
  Q_OBJECT
 public:
  TfrFechas* Fechas;
  TklComboBox *CbEmp, *CbSeg, *CbMed, *CbFp;
  QComboBox* CbEspe;
  QGroupBox* GbEstado;
  QRadioButton *RbTodos, *RbSinFacturar, *RbFacturados;
  QPushButton *BbVer, *BbImprimir, *BbExportar, *BbSalir;

 protected:
  // estado: the state group's title as the window writes it. In co-payment mode the group is hidden
  // and fixed to "Sin facturar".
  TfFiltroServicios(QWidget* parent, const QString& estado);
  // Every choice from its list, each with its "all" item first; the dates the current year.
  void CargaFiltros(db::Transaction& tr);
  // The two notes; privado is insurer 1's name as they write it ("Privado" or "Privados").
  QLabel* Notas(const QString& privado);
  // "Ver", "Imprimir", "Exportar" and "Salir" on the right.
  QHBoxLayout* Botones();
  // Tab moves through the controls in this order.
  static void OrdenTab(std::initializer_list<QWidget*> controles);
  // The common choices into f; the others are left as they are.
  void LeeFiltro(Relser::Filtro* f) const;
  // "De " + dates, then " / " + each choice set (company, insurer, doctor, speciality, payment method,
  // then the window's own), and the state outside co-payment mode.
  QString Texto(std::initializer_list<TklComboBox*> propios = {}) const;
};
