#pragma once
// The patient list's search: conditions on the patient's record become SQL (every value bound),
// the town, services received and the last visit are judged per patient from a few set-wide reads.
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/db/dataset.h"

// A three-way choice: 0 "Todos" (no condition), 1 the first option ("Si", "Hombre", "Antes de"),
// 2 the second ("No", "Mujer", "A partir de"); 3 "Entre" where there is one.
struct TFiltroServicios {
  QStringList codigos;  // as typed; empty rows and repeats are dropped
  QDate desde, hasta;   // "Hasta" at 00:00: that day's services are outside
  bool tiene = true;    // "Tiene" / "No tiene"
  bool todos = true;    // "Todos" / "Cualquiera"
};

enum class TModoFiltro2 { Sin, Y, O };

struct TFiltroListpac {
  int sexo = 0, telefono = 0, movil = 0, email = 0;
  int cp = 0;
  QString cpTexto;
  int poblacion = 0;
  QString poblacionTexto;
  int seguro = 0;
  std::vector<int> seguros;
  int lopd = 0, lopdno = 0, inactivos = 0;
  int fnaci = 0;
  QDate fnaci1, fnaci2;
  TFiltroServicios serv1, serv2;
  TModoFiltro2 modo2 = TModoFiltro2::Sin;
  int ultVis = 0;
  QDate ultVis1, ultVis2;
  bool incluirSinVisitas = false, calcularUltVis = false;
  std::vector<int> medicos;  // last visit with one of them; empty: with anyone
  std::vector<std::pair<QString, bool>> orden = {{QStringLiteral("HISTORIA"), false}};  // field, descending
};

// The column table of the result: caption and field, in the window's order.
struct TColumnaListpac {
  const char* caption;
  const char* field;
};
const std::vector<TColumnaListpac>& ColumnasListpac();
// The field of a caption of the column table; empty when there is none.
QString CampoDeCaption(const QString& caption);

// Postcodes and towns as typed: split at ";", trimmed (towns upper-cased).
QStringList PartirLista(const QString& texto, bool mayusculas);

struct TSqlCondiciones {
  QString sql;  // " and ..." parts
  std::vector<QVariant> params;
};
// The record conditions; the patient filter of the look-ups is added for anyone but the administrator.
TSqlCondiciones CondicionesListpac(const TFiltroListpac& f, bool administrador);
// " order by p.<field> [desc], ..."; fields not in the column table are left out.
QString OrdenListpac(const std::vector<std::pair<QString, bool>>& orden);
// Whether a patient with the codes `encontrados` passes a services filter.
bool PasaServicios(const TFiltroServicios& f, const QSet<QString>& encontrados);
// Codes without empty rows and repeats, in their order.
QStringList CodigosUnicos(const QStringList& codigos);

class TdmListpac {
 public:
  explicit TdmListpac(db::Transaction& tr);

  // HISTORIA ... LOPDNO with NOM_SEGURO from the insurer, then CALCULTVIS and valido (1: passes).
  db::DataSet IbqPacientes;
  int TotalRegistros = 0;

  // progress(done, 0) after every row read (the total is not known beforehand); may be empty.
  using Progreso = std::function<void(int done, int total)>;
  void Buscar(const TFiltroListpac& f, bool administrador, const Progreso& progress = {});
  void Cerrar() { IbqPacientes.Close(); }
  // Closing the window: the rows go and the main transaction is committed.
  void Terminar();

  // Look-ups of the window.
  std::vector<std::pair<int, QString>> Seguros();
  std::vector<std::pair<int, QString>> Medicos();
  QString NombreServicio(const QString& codigo, bool* existe = nullptr);

 private:
  QHash<int, QSet<QString>> ServiciosPorPaciente(const TFiltroServicios& s);
  db::Transaction& tr_;
  // What the per-patient conditions read, filled before the rows are.
  const TFiltroListpac* filtro_ = nullptr;
  QStringList poblaciones_;
  QHash<int, QSet<QString>> serv1_, serv2_;
  bool usaServ2_ = false;
  bool ultVisNecesaria_ = false;
  QHash<int, QDateTime> ultVis_;
  int valido_ = -1, calcultvis_ = -1, historia_ = -1, poblacionCol_ = -1;
};
