/*
 * Caches the name values for each key in one of two hashes, chosen by key type. The first porUno
 * distinct keys are each read with sqlUno; the next new key reads the whole table with sqlTodos,
 * and from then on only the cache is searched.
 */
#include "lists/nombresleidos.h"

#include "core/db/query.h"

namespace {
// A static empty list, returned by reference for misses so the reference stays valid.
const QStringList kNinguno;
}  // namespace

TNombresLeidos::TNombresLeidos(db::Transaction& tr, QString sqlUno, QString sqlTodos, int porUno)
    : tr_(tr), sqlUno_(std::move(sqlUno)), sqlTodos_(std::move(sqlTodos)), porUno_(porUno) {}

TNombresLeidos::~TNombresLeidos() = default;

const QStringList& TNombresLeidos::Lee(qint64 clave) { return Busca(porNumero_, clave); }

const QStringList& TNombresLeidos::Lee(const QString& clave) { return Busca(porTexto_, clave); }

template <class K>
const QStringList& TNombresLeidos::Busca(QHash<K, QStringList>& valores, const K& clave) {
  // Cached misses are stored as empty lists, so a missing key is queried only once.
  if (auto it = valores.constFind(clave); it != valores.cend()) return *it;
  if (todos_) return kNinguno;
  // With porUno 500, keys 1 to 500 each run sqlUno and key 501 reads everything; with porUno 0 the
  // first look-up does.
  if (leidos_ >= porUno_) {
    LeeTodos();
    const auto it = valores.constFind(clave);
    return it == valores.cend() ? kNinguno : *it;
  }
  ++leidos_;
  return *valores.insert(clave, LeeUno(QVariant::fromValue(clave)));
}

QStringList TNombresLeidos::LeeUno(const QVariant& clave) {
  // The single-key query is prepared once and reused for every later key.
  if (!uno_) uno_ = std::make_unique<db::Query>(tr_, sqlUno_);
  uno_->Bind(0, clave);
  uno_->Open();
  QStringList v;
  if (!uno_->Eof())
    for (int i = 0; i < uno_->FieldCount(); ++i) v << uno_->Fields(i).AsString();
  uno_->Close();
  return v;
}

void TNombresLeidos::LeeTodos() {
  todos_ = true;
  db::Query q(tr_, sqlTodos_);
  q.Open();
  const int n = q.FieldCount();
  // The first column's type chooses the hash, so after a full read, look-ups of the other key type
  // always miss.
  const bool numero = !q.Fields(0).Info().IsText();
  for (; !q.Eof(); q.Next()) {
    QStringList v;
    v.reserve(n - 1);
    for (int i = 1; i < n; ++i) v << q.Fields(i).AsString();
    if (numero)
      porNumero_.insert(q.Fields(0).AsInt64(), std::move(v));
    else
      porTexto_.insert(q.Fields(0).AsString(), std::move(v));
  }
}

std::unique_ptr<TNombresLeidos> PacientesLeidos(db::Transaction& tr, int porUno) {
  return std::make_unique<TNombresLeidos>(tr, "select appnom,desactivado,lopdno from pacientes where historia=?",
                                          "select historia,appnom,desactivado,lopdno from pacientes", porUno);
}

std::unique_ptr<TNombresLeidos> NombresDeTabla(db::Transaction& tr, const QString& tabla) {
  // With porUno 0 the first look-up reads the whole table, so the empty sqlUno never runs.
  return std::make_unique<TNombresLeidos>(tr, QString(), "select id,nombre from " + tabla, 0);
}
