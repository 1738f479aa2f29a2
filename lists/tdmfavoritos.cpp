/*
 * Reads and writes the saved favourites of a window in the table FAVORITOS. Leer returns one
 * favourite's rows in stored ORDEN. Guardar replaces them by deleting and reinserting, and
 * Eliminar only deletes. Both writers run inside db::RunUnit on the given transaction and report
 * failures through error.
 */
#include "lists/tdmfavoritos.h"

#include <algorithm>

#include "core/db/query.h"
#include "core/db/unitofwork.h"

namespace favoritos {

QStringList Nombres(db::Transaction& tr, const QString& nomform) {
  db::Query q(tr, "select distinct nomconfig from favoritos where nomform=? order by nomconfig");
  q.Bind(0, nomform);
  q.Open();
  QStringList out;
  for (; !q.Eof(); q.Next()) out << q.Fields(0).AsString();
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<TFavoritoFila> Leer(db::Transaction& tr, const QString& nomform, const QString& nomconfig) {
  db::Query q(tr,
              "select nomobject,num,bool,fecha,texto,orden from favoritos where nomform=? and nomconfig=?");
  q.Bind(0, nomform);
  q.Bind(1, nomconfig);
  q.Open();
  // Rows of older releases have no order of their own: they keep the order they come back in.
  std::vector<std::pair<int, TFavoritoFila>> filas;
  for (; !q.Eof(); q.Next()) {
    TFavoritoFila f;
    f.nomobject = q.Fields(0).AsString();
    if (!q.Fields(1).IsNull()) f.num = q.Fields(1).AsInt();
    if (!q.Fields(2).IsNull()) f.bool_ = q.Fields(2).AsString();
    if (!q.Fields(3).IsNull()) f.fecha = q.Fields(3).AsDateTime();
    if (!q.Fields(4).IsNull()) f.texto = q.Fields(4).AsString();
    // A null ORDEN counts as 0, which sorts below the 1 and up that Guardar writes. The stable
    // sort keeps such rows in the order they were read.
    filas.emplace_back(q.Fields(5).IsNull() ? 0 : q.Fields(5).AsInt(), std::move(f));
  }
  std::stable_sort(filas.begin(), filas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TFavoritoFila> out;
  for (auto& f : filas) out.push_back(std::move(f.second));
  return out;
}

namespace {
void Borra(db::Transaction& tr, const QString& nomform, const QString& nomconfig) {
  db::Query del(tr, "delete from favoritos where nomform=? and nomconfig=?");
  del.Bind(0, nomform);
  del.Bind(1, nomconfig);
  del.Execute();
}
}  // namespace

bool Guardar(db::Transaction& tr, const QString& nomform, const QString& nomconfig,
             const std::vector<TFavoritoFila>& filas, QString* error) {
  return db::RunUnit(
      tr,
      [&] {
        // Deleting first makes a save replace the favourite rather than add to it. An empty filas
        // leaves the favourite with no rows.
        Borra(tr, nomform, nomconfig);
        db::Query ins(tr,
                      "insert into favoritos (nomform,nomconfig,nomobject,num,bool,fecha,texto,orden) "
                      "values (?,?,?,?,?,?,?,?)");
        // ORDEN is numbered from 1 in the order of filas, which is what Leer sorts by.
        int orden = 0;
        for (const TFavoritoFila& f : filas) {
          ins.BindAll({nomform, nomconfig, f.nomobject, f.num, f.bool_, f.fecha, f.texto, ++orden});
          ins.Execute();
        }
      },
      error);
}

bool Eliminar(db::Transaction& tr, const QString& nomform, const QString& nomconfig, QString* error) {
  // Runs the same delete as Guardar, with no inserts after it.
  return db::RunUnit(tr, [&] { Borra(tr, nomform, nomconfig); }, error);
}

}  // namespace favoritos
