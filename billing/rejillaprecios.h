#pragma once
// The editable price grid of "Baremos" and "Servicios por seguro": one row per price row of a
// schedule, the insurer's name and code, the price and the covered percentage typed in the cells,
// each row stored by the store rule as it is left. A click on a title sorts by that column (its
// title red); cells that hold a value are painted in the window's colour for them.
#include <QColor>
#include <QTableWidget>
#include <functional>
#include <vector>

#include "billing/tdmservicios.h"
#include "core/report/reportdata.h"

class TklReport;

class RejillaPrecios : public QTableWidget {
  Q_OBJECT
 public:
  enum class Dato { Fijo, Titulo, NomCom, CodigoExt, Precio, Porcentaje };
  struct Columna {
    QString titulo;
    Dato dato = Dato::Fijo;
    // Text of a read-only column (Fijo, Titulo).
    std::function<QString(const TdmServicios::Fila&)> texto = {};
  };
  RejillaPrecios(std::vector<Columna> columnas, const QColor& conDato, QWidget* parent);

  std::vector<TdmServicios::Fila> filas;

  // Shows the rows, sorted by the sort column.
  void Carga(std::vector<TdmServicios::Fila> f);
  void OrdenaPor(int columna);
  int ColumnaOrden() const { return orden_; }
  int ColumnaDe(Dato d) const;
  // A cell still being typed writes its value (and so its row) now.
  void GuardaPendiente();
  // The cells of the row into its price row (the store rule); the row painted again.
  void GuardaFila(int row);

  // The rows as shown, laid out by the template ("Baremo" or "ServicioSeguros") with the report's
  // "texto" and, for "Baremo", "swcopago" ('S' shows the percentage).
  bool PreparaInforme(TklReport& r, const QString& plantilla, const QString& texto, bool copago, QString* error);
  // The preview of that report, its PDF titled pdfTitulo.
  void Imprime(const QString& plantilla, const QString& texto, const QString& pdfTitulo, bool copago);

 protected:
  void leaveEvent(QEvent* e) override;

 private:
  QString Texto(const TdmServicios::Fila& f, int c) const;
  void Pinta(int row);
  std::vector<Columna> cols_;
  QColor conDato_;
  int orden_ = 0;
  bool cargando_ = false;
  report::MemTable tabla_;  // what the report lists
};
