#pragma once
// The patient list's rows read by key: the shown columns of a batch of patients and whether each has
// documents of its own, through two statements prepared once.
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

namespace db {
class Query;
}

// The shown columns of one patient.
struct TFilaPac {
  int historia = 0;
  QString appnom, sexo, dni, lopdno, desactivado, telefono, movil, cp, poblacion, provincia;
  QDate fnaci;
  bool doc = false;  // documents of the patient's own
  QString Texto(const QString& field) const;  // stored text of a column, unmasked
};

class TLectorPacientes {
 public:
  explicit TLectorPacientes(int lote);
  ~TLectorPacientes();
  // The rows of the n (at most lote) patients from historias on, in that order; a patient gone keeps
  // only his number.
  std::vector<TFilaPac> Lee(const int* historias, int n);

 private:
  int lote_;
  std::unique_ptr<db::Query> pacientes_, docs_;
};
