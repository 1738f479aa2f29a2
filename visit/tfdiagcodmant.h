#pragma once
// "Diagnósticos codificados": maintenance of the diagnosis catalogue. The codes (found by words
// or code) on one page, the chapters with their sections on the other; each is added, changed or
// deleted through a small form.
#include <QDialog>
#include <functional>

#include "visit/ciedatos.h"

class QLineEdit;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class QTabWidget;

class TfDiagcodMant : public QDialog {
  Q_OBJECT
 public:
  explicit TfDiagcodMant(QWidget* parent = nullptr);

  void BuscaCodigos();  // the words or code of EdBuscar; all codes when empty
  void CargaGrupos();
  void NuevoCodigo();
  void EditaCodigo();
  void EliminaCodigo();
  void NuevoCapitulo();
  void NuevaSeccion();
  void EditaGrupo();
  void EliminaGrupo();

  // The forms; tests replace them. True when accepted.
  std::function<bool(cie::Codigo&)> FormCodigo;
  std::function<bool(cie::Grupo&)> FormGrupo;

  QTabWidget* PcMant;
  QLineEdit* EdBuscar;
  QTableWidget* TwCodigos;
  QTreeWidget* TvGrupos;
  QPushButton *BbNuevo, *BbEditar, *BbEliminar, *BbNuevoCap, *BbNuevaSec, *BbEditarGrupo, *BbEliminarGrupo, *BbSalir;

 private:
  bool Muestra(const cie::Resultado& r);
  cie::Codigo CodigoActual() const;
  cie::Grupo GrupoActual() const;
  bool EditaFormCodigo(cie::Codigo& c);
  bool EditaFormGrupo(cie::Grupo& g);
};
