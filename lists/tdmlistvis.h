#pragma once
// The visit lists: visits of a date range (by insurer, doctor or patient) and the patients seen in
// a range with their last visit. Values are bound; a range runs to the end of its last day.
#include <QDate>
#include <QString>
#include <utility>
#include <vector>

#include "core/db/dataset.h"
#include "core/report/reportdata.h"

struct TFiltroVisitas {
  QDate desde, hasta;
  int seguro = 0, medico = 0;  // 0: all
  int historia = 0;            // 0: all (visit list only)
};

// What leaving the history field finds.
struct THistoriaComprobada {
  enum Estado { Todas, NoExiste, Cancelada, Paciente } estado = Todas;
  int historia = 0;
  QString etiqueta;  // the label's text; the message for NoExiste
};

class TdmListVis {
 public:
  explicit TdmListVis(db::Transaction& tr);

  // ID, HISTORIA, FECHA, MOTIVOC, SEGURO and MEDICO (names), APPNOM, CALCNUM (from 1), by visit id.
  db::DataSet IbqVisitas;
  // HISTORIA, APPNOM, TELEFONO, MOVIL, SEGNOM (current insurer), ULTVIS (last visit over all dates,
  // with the doctor when one is chosen), by name.
  db::DataSet IbqPaxVisitados;

  void AbrirVisitas(const TFiltroVisitas& f, bool administrador);
  void AbrirPaxVisitados(const TFiltroVisitas& f, bool administrador);
  // The history field's text: digits only, of an existing patient.
  THistoriaComprobada ComprobarHistoria(const QString& texto, bool administrador);

  std::vector<std::pair<int, QString>> Seguros();
  std::vector<std::pair<int, QString>> Medicos();
  // Closing the window: the main transaction is committed.
  void Terminar();

  // The printed rows: the doctor (insurer) printed once per run of equal values when one is chosen.
  report::MemTable TablaVisitas(bool medicoFijo, bool seguroFijo);
};
