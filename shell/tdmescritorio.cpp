/*
 * Reads and rewrites one user's desktop tile rows in CONFIG2, and reads and sets the flag that
 * records whether the user has opened the tile editor. Save runs its delete and inserts inside
 * MainUnit. When a keep predicate is given, Save calls Load first.
 */
#include "shell/tdmescritorio.h"

#include "core/dbhelpers.h"
#include "core/tdm.h"

namespace TdmEscritorio {

TConfigEscritorio Load(int usu) {
  TConfigEscritorio cfg;
  db::Query q(Tdm->Ibt);
  for (OpenQuery(q, "select opcioni, valorc from config2 where usu=? and opcion='ESCRITORIO' order by opcioni, id", {usu});
       !q.Eof(); q.Next()) {
    const int pos = q.Fields(0).AsInt();
    // Rows come ordered by position and then id, so a repeated position is overwritten by its
    // latest row; a position of 0 or above 27 is skipped.
    if (pos >= 1 && pos <= kTilePositions) cfg[size_t(pos)].MiName = q.Fields(1).AsString();
  }
  return cfg;
}

bool Save(int usu, const TConfigEscritorio& cfg, QString* error, const std::function<bool(const QString&)>& keep) {
  return MainUnit(
      [&] {
        TConfigEscritorio all = cfg;
        if (keep) {
          const TConfigEscritorio stored = Load(usu);
          for (int k = 1; k <= kTilePositions; ++k)
            if (all[size_t(k)].MiName.isEmpty() && !stored[size_t(k)].MiName.isEmpty() && keep(stored[size_t(k)].MiName))
              all[size_t(k)] = stored[size_t(k)];
        }
        ExecMain("delete from config2 where usu=? and opcion='ESCRITORIO'", {usu});
        for (int k = 1; k <= kTilePositions; ++k) {
          if (all[size_t(k)].MiName.isEmpty()) continue;
          ExecMain("insert into config2 (id,emp,usu,opcion,opcioni,valorc) values (gen_id(idconfig,1),0,?,'ESCRITORIO',?,?)",
                   {usu, k, all[size_t(k)].MiName});
        }
      },
      error);
}

bool ClicConfig(int usu) {
  return Tdm->LoadCfgStr("ClicConfigEscritorio", "N", usu, true) == QLatin1String("S");
}

void MarcaClicConfig(int usu) { Tdm->SaveCfgStr("ClicConfigEscritorio", "S", usu); }

}  // namespace TdmEscritorio
