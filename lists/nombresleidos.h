#pragma once
// Names looked up by key while the rows of a long list are read, instead of joined in its select:
// a join makes the engine look up each row's patient in the patients' index one by one and sort
// the wide rows. A new key is looked up once and kept; past `porUno` different keys the whole table
// is read in one pass instead.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace db {
class Query;
class Transaction;
}  // namespace db

class TNombresLeidos {
 public:
  // sqlUno selects the values of the row of one bound key; sqlTodos selects the key, then the same
  // values, for every row. porUno 0: the whole table at the first look-up.
  TNombresLeidos(db::Transaction& tr, QString sqlUno, QString sqlTodos, int porUno);
  ~TNombresLeidos();
  // The key's values; empty when no row has it. Valid until the next look-up.
  const QStringList& Lee(qint64 clave);
  const QStringList& Lee(const QString& clave);
  template <class K>
  QString Nombre(const K& clave) {
    const QStringList& v = Lee(clave);
    return v.isEmpty() ? QString() : v[0];
  }

 private:
  template <class K>
  const QStringList& Busca(QHash<K, QStringList>& valores, const K& clave);
  QStringList LeeUno(const QVariant& clave);
  void LeeTodos();
  db::Transaction& tr_;
  QString sqlUno_, sqlTodos_;
  int porUno_, leidos_ = 0;
  bool todos_ = false;
  std::unique_ptr<db::Query> uno_;
  QHash<qint64, QStringList> porNumero_;
  QHash<QString, QStringList> porTexto_;
};

// Patients' APPNOM, DESACTIVADO and LOPDNO by history.
std::unique_ptr<TNombresLeidos> PacientesLeidos(db::Transaction& tr, int porUno = 500);
// A small table's NOMBRE by ID, read whole.
std::unique_ptr<TNombresLeidos> NombresDeTabla(db::Transaction& tr, const QString& tabla);
// Whether the patient is hidden from all but the administrator (deactivated or consent cancelled).
inline bool PacienteOculto(const QStringList& paciente) {
  return paciente.size() > 2 && (paciente[1] == QLatin1String("S") || paciente[2] == QLatin1String("S"));
}
