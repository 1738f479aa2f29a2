#pragma once
// Lookup of one row of a table by typing: the text is matched against the start of the search
// column as it is typed ("Comienza por"), or searched anywhere in it on Enter ("Contiene").
// The caller fills the Browse4 fields, runs the dialog modally and reads the results.
#include <QDialog>
#include <QString>
#include <QVariant>
#include <array>

#include "core/consultabusqueda.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class TBrowseModel;

namespace db {
class DataSet;
}  // namespace db

class TfBrowseb : public QDialog {
  Q_OBJECT
 public:
  explicit TfBrowseb(QWidget* parent = nullptr);
  ~TfBrowseb() override;

  QString Browse4Tab;
  QString Browse4Campo1, Browse4Campo2, Browse4Campo3, Browse4Campo4, Browse4Campo5;
  QString Browse4Titulo1, Browse4Titulo2, Browse4Titulo3, Browse4Titulo4, Browse4Titulo5;
  QString Browse4Filtro;   // an SQL condition written by the program, without "where"
  QString Browse4C1Tipo;   // "N": numeric key; anything else: text key
  int Browse4Len1 = 50, Browse4Len2 = 50;
  bool swBrowse4CS = false;  // contains mode only
  int Browse4orden = 1;      // 1 ascending, else descending
  QString Browse4Indice2;    // further order columns after column 2, comma separated
  db::DataSet* Browse4DS = nullptr;  // null: Tdm->IbqBuscar
  QString Browse4Caption;

  // Results.
  int Browse4Return = 0;
  QString Browse4ReturnChar;
  std::array<QVariant, 5> Browse4Array;

  QTableView* DBGrid1;
  QLineEdit* Edit1;
  QRadioButton* RbComienza;
  QRadioButton* RbContiene;
  QPushButton* BbBuscar;
  QPushButton* BbSalir;

  // The state, for the windows that host it and for tests.
  const QString& TextoBusqueda() const { return texto_; }
  int ColumnaBusqueda() const { return col_; }  // 1 or 2
  bool ModoContiene() const { return contiene_; }

  void done(int r) override;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Inicia();
  bool TeclaGrid(int key, const QString& text);
  void CambiaModo(bool contiene);
  void ConsultaInicial();
  void BusquedaIncremental();
  void Buscar();
  void Elegir();
  void Consulta(const QString& orden, ConsultaBusqueda::Comparacion c = ConsultaBusqueda::Comparacion::Ninguna,
                const QString& campo = {}, const QVariant& valor = {});
  void Deshabilita();
  void MarcaColumna();
  void SincronizaGrid();
  QStringList Campos() const;
  ConsultaBusqueda Tabla() const;
  QString Campo(int n) const;
  void CompruebaNombres() const;
  bool Resultados() const;

  db::DataSet* ds_ = nullptr;
  TBrowseModel* model_ = nullptr;
  QString texto_;
  int col_ = 2;
  bool contiene_ = false;
  bool buscado_ = false;
};
