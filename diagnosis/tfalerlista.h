#pragma once
// The catalogue lists of the allergy tests: a read-only grid over a row of buttons with "Salir" at
// the right; Insert, Delete and Enter act as the buttons given for them.
#include <QDialog>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/controlhelpers.h"
#include "diagnosis/tdmaler.h"

class QPushButton;
class QTableWidget;

class TfAlerLista : public QDialog {
  Q_OBJECT
 public:
  virtual void Carga(int posicionar = 0) = 0;
  int IdActual() const;

  Tdmaler dm;
  QTableWidget* DBGrid1;
  QPushButton* BbSalir = nullptr;

 protected:
  TfAlerLista(QWidget* parent, const char* name, const QString& caption, const QStringList& columnas);
  struct Boton {
    QPushButton** boton;
    const char* name;
    QString texto;
    std::function<void()> accion;
  };
  // Makes the buttons in this order, then "Salir", and lays them under the grid. Every action runs
  // guarded; a double click on the grid runs `dobleClic`.
  void Monta(std::initializer_list<Boton> botones, const std::function<void()>& dobleClic, QSize size, ListKeys teclas);
  // One row a list of texts, the first column keyed by the id; the row of `posicionar` (else the one
  // that was current, else the first) becomes current.
  void Llena(const std::vector<std::pair<int, QStringList>>& filas, int posicionar);
  // Deletes the current row through `borra` once "¿ Seguro que quiere eliminar <que> <name> ?" is
  // answered yes, then reloads.
  void Elimina(const QString& que, const std::function<aler::Resultado(int id, const Tdmaler::Confirma&)>& borra);

  void keyPressEvent(QKeyEvent* e) override;
  void done(int r) override;

 private:
  ListKeys teclas_;
};
