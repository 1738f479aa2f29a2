#pragma once
// The grid model of the lookup dialogs: a dataset's columns, taking title colours (ResaltaColGrid).
#include <QString>
#include <QVariant>
#include <array>
#include <QStringList>
#include <exception>
#include <functional>
#include <map>

#include "core/db/datasetmodel.h"

class QTableView;

class TBrowseModel : public db::DataSetModel {
  Q_OBJECT
 public:
  using db::DataSetModel::DataSetModel;

  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  bool setHeaderData(int section, Qt::Orientation o, const QVariant& value, int role = Qt::EditRole) override;

  // Widths from the fields' sizes and the titles (numbers aligned right); returns their sum.
  int AjustaColumnas(QTableView* grid);

 private:
  std::map<int, QVariant> colores_;
};

// Grid background of the lookup modes: begins with / contains.
inline constexpr unsigned kColorComienza = 0xC0DCC0;  // money green
inline constexpr unsigned kColorContiene = 0xA6CAF0;  // sky blue
void PintaGrid(QTableView* grid, unsigned rgb);
// A lookup's query failed: the error box, and the dialog stays.
void MuestraErrorBusqueda(const std::exception& e);
template <class F>
void ProtegeBusqueda(F f) {
  try {
    f();
  } catch (const std::exception& e) {
    MuestraErrorBusqueda(e);
  }
}
// Names given by the caller (tables, columns) go into the statement, so they must be plain
// identifiers; throws db::Error otherwise.
void CompruebaNombres(const QStringList& nombres);
// The same for a lookup's table and fields: fields 1 and 2 always, 3 to 5 where set.
void CompruebaNombres(const QString& tabla, const std::array<QString, 5>& campos);

// The grid of the lookup dialogs (DBGrid1): whole rows, read only, no tab stops between cells.
QTableView* GridBusqueda(QWidget* parent);
// A model over `ds` shown in `grid`: the row chosen in the grid becomes the dataset's current row,
// and `alMoverse` gets the dataset's new current row.
TBrowseModel* EnlazaGrid(QTableView* grid, db::DataSet* ds, QObject* owner, const std::function<void(int)>& alMoverse);

// The field names among the dialog's five that are set, in order.
QStringList CamposNoVacios(const std::array<QString, 5>& campos);
// Reads the chosen row: the key of the first field (a number when numerica, else text) and the
// values of the five fields (null where a field is not set).
void LeeEleccion(db::DataSet& ds, const std::array<QString, 5>& campos, bool numerica, int& clave,
                 QString& claveTexto, std::array<QVariant, 5>& valores);
