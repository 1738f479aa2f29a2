#pragma once
// Companies and professionals that issue invoices (EMPRESAS), with their invoice series: each series
// a company used is a pair of generators, its ordinary and its corrective ("R") numbering.
// Works on the main transaction.
#include <QDateTime>
#include <QString>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/db/dataset.h"

// Posts the list's row being edited as a unit on the main transaction, reads the list again with
// `cargar` and returns to the saved row (the first row when it is not listed).
bool GuardaYRelee(db::DataSet& ds, const std::function<void()>& cargar, QString* error);

// The lines "Hay n <que> que utilizan este <de>" of each count (sql with one "?" for id) above 0,
// then "Por lo tanto no se puede eliminar."; empty when nothing uses it.
struct CuentaUso {
  const char* sql;
  const char* que;
};
QString TextoUsos(std::initializer_list<CuentaUso> cuentas, int id, const QString& de);

class TdmEmpresas {
 public:
  TdmEmpresas();

  // The list; the editor edits its current row.
  db::DataSet Ibds;
  void Cargar();  // every company by name
  // A new row with the defaults of a new company.
  void Nuevo();
  // An IRPFSW other than "S"/"N" becomes "N" (posted).
  bool ArreglaIrpf(QString* error);
  // "Guardar": name required; a checked default takes the default from any other company.
  // *cambioPredeterminada: another company was the default.
  bool Guardar(bool predeterminada, QString* error, bool* cambioPredeterminada = nullptr);
  // Posts an edit left pending (the data-protection text just edited).
  bool GuardaPendiente(QString* error);
  // A list window closes: what it read ends, the main and documents transactions are committed.
  static void Termina();
  // Documents of the company in the list (documents database).
  static int CuentaDocumentos(int id);

  // The series shown for the current company.
  struct InfoSerie {
    QString serie;  // empty: no series yet
    qint64 ultima = 0, ultimaR = 0;
  };
  InfoSerie Serie(int id);
  // A generator of the company's series exists: the company used it before.
  static bool SerieUsada(int id, const QString& serie);
  // Makes serie the company's current series; a series not used before gets its two generators,
  // starting at 0. *error: the refusal of the series rules or the failure.
  bool PonerSerie(int id, const QString& serie, QString* error);
  // Sets the last numbers of the current series.
  bool CambiarContadores(int id, qint64 ultima, qint64 ultimaR, QString* error);
  // Sets both counters of the current series to its highest stored numbers, whatever the company.
  bool ArreglarContadores(int id, QString* error);
  struct SerieUsadaRow {
    QString serie;
    qint64 ultima = 0;
    QDateTime fecha;  // of that invoice; invalid when there is none
  };
  static std::vector<SerieUsadaRow> SeriesUsadas(int id);

  // Deleting: the refusal text when invoices or pending lines use the company (empty when none).
  static QString CompruebaBorrar(int id);
  // Drops every series of the company and deletes it and its documents, main database first.
  bool Eliminar(int id, QString* error);

 private:
  static void Ajusta(const QString& generador, qint64 valor);
};
