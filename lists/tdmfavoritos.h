#pragma once
// The saved filters of the list windows (table FAVORITOS), shared by every user. One favourite is
// the rows of a window key and a name; ORDEN keeps them in the order they were written (rows of
// older releases have none and come first, as stored).
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace db {
class Transaction;
}

struct TFavoritoFila {
  QString nomobject;
  QVariant num;    // integer or null
  QVariant bool_;  // "1" / "0" or null
  QVariant fecha;  // QDateTime or null
  QVariant texto;  // text or null
};

namespace favoritos {
// The names saved under the window key, sorted.
QStringList Nombres(db::Transaction& tr, const QString& nomform);
std::vector<TFavoritoFila> Leer(db::Transaction& tr, const QString& nomform, const QString& nomconfig);
// Replaces the favourite whole, in one unit of work on tr.
bool Guardar(db::Transaction& tr, const QString& nomform, const QString& nomconfig,
             const std::vector<TFavoritoFila>& filas, QString* error);
bool Eliminar(db::Transaction& tr, const QString& nomform, const QString& nomconfig, QString* error);
}  // namespace favoritos
