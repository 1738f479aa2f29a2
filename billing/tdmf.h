#pragma once
// The invoicing data module: invoice-number generators, the VAT rates of a date, and the writes of
// service lines and invoices. Each window that invoices makes its own.
#include <QDate>
#include <QString>
#include <array>

#include "core/db/dataset.h"
#include "core/money.h"


// The VAT rates of classes 0 to 3 on one date, and which classes IVA2 defines then.
struct TiposIva {
  QDate fecha;
  std::array<int, 4> por{0, 0, 0, 0};
  std::array<bool, 4> definido{true, false, false, false};  // class 0 is always exempt
  // False, with the text naming the class and the date, when the class has no rate then.
  bool Comprueba(int clase, QString* error) const;
};

class Tdmf {
 public:
  Tdmf();
  ~Tdmf();
  Tdmf(const Tdmf&) = delete;
  Tdmf& operator=(const Tdmf&) = delete;

  // All invoice writing (read-committed, record versions, no wait) and reading.
  db::Transaction IbtFactRw;
  db::Transaction IbtFactRo;

  // A series as stored in EMPRESAS.SERIE (or a corrective one, with its "R"): one to five letters
  // A-Z or digits, and an optional final "R". Checked before any generator name is built from it.
  static bool SerieSegura(const QString& serie);
  // A series a user types for a company: empty when accepted, else the refusal to show.
  static QString CompruebaSerieNueva(const QString& serie);
  // "FRA" + the company in six digits + the series (+ "R" for the corrective one). Raises db::Error
  // for a series that is not safe in a statement.
  static QString NombreGenerador(int idEmpresa, const QString& serie, bool rectificativa = false);
  // The generator's value, 0 when the series has no generator.
  static qint64 ValorGenerador(db::Transaction& tr, int idEmpresa, const QString& serie, bool rectificativa = false);
  static bool ExisteGenerador(db::Transaction& tr, const QString& nombre);

  // The VAT rates valid on the date (one period per class; on a day two periods share, the one that begins then).
  static TiposIva IvaEnFecha(db::Transaction& tr, const QDate& fecha);
};
