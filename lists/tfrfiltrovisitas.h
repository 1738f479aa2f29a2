#pragma once
// The controls both visit lists share: insurer and doctor choices, each with "Todos", and the
// visit dates.
#include <QFrame>
#include <utility>
#include <vector>

class QPushButton;
class TfrFechas;
class TklComboBox;

class TfrFiltroVisitas : public QFrame {
  Q_OBJECT
 public:
  explicit TfrFiltroVisitas(QWidget* parent = nullptr);
  TklComboBox *CbSeguro, *CbMedico;
  QPushButton *BtSeguroTodos, *BtMedicoTodos;
  TfrFechas* FrFechas;

  void Cargar(const std::vector<std::pair<int, QString>>& seguros, const std::vector<std::pair<int, QString>>& medicos);
  // The key of a choice that shows a text; 0 otherwise.
  int Seguro() const;
  int Medico() const;
  QString TextoFechas(const char* union_) const;  // "del " + first + union_ + second
};
