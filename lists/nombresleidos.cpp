#include "lists/nombresleidos.h"

#include "core/db/query.h"

namespace {
const QStringList kNinguno;
}  // namespace

TNombresLeidos::TNombresLeidos(db::Transaction& tr, QString sqlUno, QString sqlTodos, int porUno)
    : tr_(tr), sqlUno_(std::move(sqlUno)), sqlTodos_(std::move(sqlTodos)), porUno_(porUno) {}

TNombresLeidos::~TNombresLeidos() = default;

const QStringList& TNombresLeidos::Lee(const QVariant& clave) {
  const QString k = clave.toString();
  if (auto it = valores_.constFind(k); it != valores_.cend()) return *it;
  if (todos_) return kNinguno;
  if (leidos_ >= porUno_) {
    LeeTodos();
    return valores_.contains(k) ? valores_[k] : kNinguno;
  }
  ++leidos_;
  if (!uno_) uno_ = std::make_unique<db::Query>(tr_, sqlUno_);
  uno_->Bind(0, clave);
  uno_->Open();
  QStringList v;
  if (!uno_->Eof())
    for (int i = 0; i < uno_->FieldCount(); ++i) v << uno_->Fields(i).AsString();
  uno_->Close();
  return *valores_.insert(k, v);
}

void TNombresLeidos::LeeTodos() {
  todos_ = true;
  db::Query q(tr_, sqlTodos_);
  q.Open();
  const int n = q.FieldCount();
  for (; !q.Eof(); q.Next()) {
    QStringList v;
    v.reserve(n - 1);
    for (int i = 1; i < n; ++i) v << q.Fields(i).AsString();
    valores_.insert(q.Fields(0).AsString(), v);
  }
}

std::unique_ptr<TNombresLeidos> PacientesLeidos(db::Transaction& tr) {
  return std::make_unique<TNombresLeidos>(tr, "select appnom,desactivado,lopdno from pacientes where historia=?",
                                          "select historia,appnom,desactivado,lopdno from pacientes", 500);
}

std::unique_ptr<TNombresLeidos> NombresDeTabla(db::Transaction& tr, const QString& tabla) {
  return std::make_unique<TNombresLeidos>(tr, QString(), "select id,nombre from " + tabla, 0);
}
