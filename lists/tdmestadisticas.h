#pragma once
// The statistics: visits per doctor, insurer or month, invoicing per month, doctor or insurer, and
// coded diagnoses. Counts and sums are read grouped; values are bound; visit ranges run to the end
// of their last day.
#include <QDate>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/db/dataset.h"

enum class TEstadistica { PacientesMedico, PacientesSeguro, PacientesMes, FacturacionMes, FacturacionMedico,
                          FacturacionSeguro };

struct TFiltroEst {
  QDate desde, hasta;  // the range ones
  int anio = 0;        // the month ones
  int medico = 0, seguro = 0, empresa = 0;
};

struct TFilaEst {
  int clave = 0;
  QString nombre;
  qint64 valor = 0;  // visits, or money in ten-thousandths
};

struct TResultadoEst {
  bool dinero = false;
  std::vector<TFilaEst> filas;     // by name (visits), by month, or by first occurrence (invoicing)
  std::vector<TFilaEst> porValor;  // visits per doctor or insurer: the most first
  qint64 total = 0;
};

// The first n rows and one "OTROS" with the rest, when the rest is above 0.
std::vector<TFilaEst> TopLista(const std::vector<TFilaEst>& porValor, int n);
// A money value of ten-thousandths as "1.234,56"; a count as "1.234".
QString TextoValor(qint64 v, bool dinero);
// v / total * 100 as "12,34" (0 when total is 0).
QString TextoPorcentaje(qint64 v, qint64 total);

struct TGrupoDiag {
  QChar letra;
  struct Linea {
    QString codigo, desc;
    int num = 0;
  };
  std::vector<Linea> lineas;
};

class TdmEstadisticas {
 public:
  explicit TdmEstadisticas(db::Transaction& tr);

  // 0 visits in the range (or year) for the visit statistics: nothing else is read.
  TResultadoEst Calcular(TEstadistica e, const TFiltroEst& f);
  // The grouped rows of visits per doctor (MEDICO, NOMBRE, VISITAS) or insurer (SEGURO, VISITAS,
  // NOMBRE), for the export; false when the range has no visits.
  bool AbrirGrupos(TEstadistica e, const TFiltroEst& f);
  db::DataSet IbqGrupos;

  // Diagnoses: ID, FECHA, HISTORIA, CODDIAG, NUM, APPNOM, DESC, SEGURO, NOMSEGURO by visit ID. The
  // text's blank-separated parts are code beginnings, matched literally.
  void AbrirDiagnosticos(const QString& texto, int seguro, const QDate& desde, const QDate& hasta);
  db::DataSet IbqDiag;
  // The codes of the rows read, one line each with its count, grouped by first letter.
  std::vector<TGrupoDiag> Resumen();
  // The summary as rows CODDIAG, DESC, NUM, for the export.
  void AbrirResumen(const QString& texto, int seguro, const QDate& desde, const QDate& hasta);
  db::DataSet IbqResumen;

  std::vector<std::pair<int, QString>> Medicos(bool soloActivos);
  std::vector<std::pair<int, QString>> Seguros();
  std::vector<std::pair<int, QString>> Empresas();
  QString NombreMedico(int id);
  void Terminar();

 private:
  QString CondicionDiag(const QString& texto, int seguro, const QDate& desde, const QDate& hasta,
                        std::vector<QVariant>& ps) const;
  db::Transaction& tr_;
};
