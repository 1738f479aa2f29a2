#pragma once
// The controls both visit lists share: insurer and doctor choices, each with "Todos", and the
// visit dates.
#include <QFrame>
#include <utility>
#include <vector>

class QPushButton;
class TfrFechas;
class TklComboBox;
class TdmListVis;

class TfrFiltroVisitas : public QFrame {
  Q_OBJECT
 public:
  // Loads the insurers and doctors from dm when first shown.
  TfrFiltroVisitas(TdmListVis& dm, QWidget* parent);
  TklComboBox *CbSeguro, *CbMedico;
  QPushButton *BtSeguroTodos, *BtMedicoTodos;
  TfrFechas* FrFechas;

  void Cargar(const std::vector<std::pair<int, QString>>& seguros, const std::vector<std::pair<int, QString>>& medicos);
  // The key of a choice that shows a text; 0 otherwise.
  int Seguro() const;
  int Medico() const;
  QString TextoFechas(const char* union_) const;  // "del " + first + union_ + second

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TdmListVis& dm_;
  bool cargado_ = false;
};
