/*
 * Reads and writes fee percentages in HONORARIOS on its own read-committed transaction, which is
 * committed on destruction if still active. Each writer first checks the 0-100 range, then runs
 * its statements through db::RunUnit. Copy and delete runs also report every step to a Log
 * callback and end with a success or error line. Tabla loads every percentage once into a map, and
 * Calcula resolves a line's percentage from the most specific level down. Listado and AbreListado
 * attach that fee to the services report's lines, the latter as calculated dataset fields.
 * LeeNiveles feeds the level reports.
 */
#include "billing/tdmhonorarios.h"

#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/tdm.h"

TdmHonorarios::TdmHonorarios() : Ibt(Tdm->Ibdb, db::TxMode::ReadCommitted) {}

TdmHonorarios::~TdmHonorarios() {
  // Whatever is still open on the transaction is committed, not rolled back, when the object goes
  // away.
  if (Ibt.Active()) Ibt.Commit();
}

QString TdmHonorarios::CompruebaPorcentaje(int por) {
  // Both ends are accepted: 0 and 100 pass, while -1 and 101 are refused.
  return por < 0 || por > 100 ? QStringLiteral("El porcentaje de honorarios debe estar entre 0 y 100.") : QString();
}

std::map<QString, int> TdmHonorarios::Porcentajes(const Nivel& n) {
  std::map<QString, int> out;
  db::Query q(Ibt);
  // Both ids 0 read level 1, and a doctor with insurer 0 reads level 2.
  for (ExecSql(q, QStringLiteral("select codigo,porcen from honorarios where idmed=? and idseg=?"), {n.idMed, n.idSeg});
       !q.Eof(); q.Next())
    out[q.Fields(0).AsString()] = q.Fields(1).AsInt();
  return out;
}

void TdmHonorarios::Guarda(const Nivel& n, const QString& codigo, int por) {
  db::Query q(Ibt);
  // Delete then insert keeps one row per level and code. A percentage of 0 only deletes, so the
  // next less specific level applies to that service again.
  ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg=? and codigo=?"), {n.idMed, n.idSeg, codigo});
  if (por != 0)
    ExecSql(q, QStringLiteral("insert into honorarios (id,idmed,idseg,codigo,porcen) values (gen_id(idhonorarios,1),?,?,?,?)"),
            {n.idMed, n.idSeg, codigo, por});
}

bool TdmHonorarios::PonPorcentaje(const Nivel& n, const QString& codigo, int por, QString* error) {
  if (const QString r = CompruebaPorcentaje(por); !r.isEmpty()) {
    if (error) *error = r;
    return false;
  }
  // The range is checked before the unit starts, so a bad percentage never opens a write.
  return db::RunUnit(Ibt, [&] { Guarda(n, codigo, por); }, error);
}

bool TdmHonorarios::PonATodos(const Nivel& n, int por, QString* error) {
  if (const QString r = CompruebaPorcentaje(por); !r.isEmpty()) {
    if (error) *error = r;
    return false;
  }
  return db::RunUnit(Ibt, [&] {
    db::Query q(Ibt);
    // Clears every code of the level, including codes that are no longer in SERVICIOS. With 0,
    // nothing is inserted back.
    ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg=?"), {n.idMed, n.idSeg});
    if (por != 0)
      ExecSql(q, QStringLiteral("insert into honorarios (id,idmed,idseg,codigo,porcen) select gen_id(idhonorarios,1),?,?,codigo,? "
                                "from servicios"),
              {n.idMed, n.idSeg, por});
  }, error);
}

namespace {
// No list means every insurer, read from SEGUROS by name.
std::vector<std::pair<int, QString>> SegurosDe(db::Transaction& tr, const std::optional<std::vector<std::pair<int, QString>>>& s) {
  return s ? *s : LeeIdNombres(tr, QStringLiteral("select id,nombre from seguros order by nombre"));
}

// Runs the lines of a copy or delete run as one unit; a failure is the log's last line.
bool Run(db::Transaction& tr, const TdmHonorarios::Log& log, const std::function<void()>& f, const QString& fin, QString* error) {
  QString e;
  // The unit's error goes both to the log and to the caller.
  if (!db::RunUnit(tr, f, &e)) {
    log(TdmHonorarios::Marca::Error, QStringLiteral("Error: no se ha guardado ningún cambio. ") + e);
    if (error) *error = e;
    return false;
  }
  log(TdmHonorarios::Marca::Ok, fin);
  return true;
}
}  // namespace

bool TdmHonorarios::Copiar(const Copia& c, const Log& log, QString* error) {
  log(Marca::Info, QStringLiteral("Iniciando copia de % ..."));
  return Run(Ibt, log, [&] {
    db::Query q(Ibt);
    const QString copia = QStringLiteral(
        "insert into honorarios (id,idmed,idseg,codigo,porcen) select gen_id(idhonorarios,1),?,idseg,codigo,porcen "
        "from honorarios where idmed=? and idseg=?");
    if (c.nivel2) {
      for (const auto& [id, nombre] : c.destinos) {
        // Skipping the origin avoids deleting the very rows the copy reads.
        if (id == c.origen) continue;
        log(Marca::Ninguna, QStringLiteral("Borrando % nivel 2 de ") + nombre);
        // The destination's rows are deleted first, so the copy replaces them instead of merging,
        // and no code ends up twice.
        ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg=0"), {id});
        log(Marca::Ninguna, QStringLiteral("Copiando % nivel 2 de ") + c.nombreOrigen + QStringLiteral(" --> ") + nombre);
        ExecSql(q, copia, {id, c.origen, 0});
      }
    }
    if (c.nivel3) {
      // Level 3 works insurer by insurer. Where the origin has no rows for an insurer, the
      // destination is left with none for it either.
      for (const auto& [seg, nomSeg] : SegurosDe(Ibt, c.seguros)) {
        log(Marca::Info, QStringLiteral("Copiando % de ") + nomSeg + QStringLiteral(" ..."));
        for (const auto& [id, nombre] : c.destinos) {
          if (id == c.origen) continue;
          log(Marca::Ninguna, QStringLiteral("    Borrando % nivel 3 de ") + nombre);
          ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg=?"), {id, seg});
          log(Marca::Ninguna, QStringLiteral("    Copiando % nivel 3 de ") + c.nombreOrigen + QStringLiteral(" --> ") + nombre);
          ExecSql(q, copia, {id, c.origen, seg});
        }
      }
    }
  }, QStringLiteral("Copia terminada."), error);
}

bool TdmHonorarios::Borrar(const Borrado& b, const Log& log, QString* error) {
  log(Marca::Info, QStringLiteral("Iniciando borrado de % ..."));
  return Run(Ibt, log, [&] {
    db::Query q(Ibt);
    // Empty when level 3 is not asked for or when every insurer is. In those cases the per-insurer
    // loop does nothing, and "every insurer" is handled by the single idseg<>0 delete.
    const auto seguros = b.nivel3 && b.seguros ? *b.seguros : std::vector<std::pair<int, QString>>{};
    for (const auto& [id, nombre] : b.medicos) {
      if (id == 0) continue;  // the general level is not a doctor's
      if (b.nivel2) {
        log(Marca::Ninguna, QStringLiteral("Borrando % nivel 2 de ") + nombre);
        ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg=0"), {id});
      }
      // No insurer list means one delete removes the doctor's rows for all insurers.
      if (b.nivel3 && !b.seguros) {
        log(Marca::Ninguna, QStringLiteral("Borrando % nivel 3 de ") + nombre + QStringLiteral(" de TODOS los seguros"));
        ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg<>0"), {id});
      }
      for (const auto& [seg, nomSeg] : seguros) {
        log(Marca::Ninguna, QStringLiteral("Borrando % nivel 3 de ") + nombre + QStringLiteral(" seguro ") + nomSeg +
                                QStringLiteral(" ..."));
        ExecSql(q, QStringLiteral("delete from honorarios where idmed=? and idseg=?"), {id, seg});
      }
    }
  }, QStringLiteral("Proceso de borrado terminado."), error);
}

TdmHonorarios::Tabla::Tabla(db::Transaction& tr) {
  db::Query q(tr);
  // The lowest id first, as a level holds one row per service.
  for (ExecSql(q, QStringLiteral("select idmed,idseg,codigo,porcen from honorarios order by id desc")); !q.Eof(); q.Next())
    por_[{q.Fields(0).AsInt(), q.Fields(1).AsInt(), q.Fields(2).AsString()}] = q.Fields(3).AsInt();
}

TdmHonorarios::Honorario TdmHonorarios::Tabla::Calcula(int idMed, int idSeg, const QString& codigo, int cant, Money pvp) const {
  Honorario h;
  // Keys run from most specific to general. For example, doctor 5, insurer 7 and code X try
  // (5,7,X), then (5,0,X), then (0,0,X).
  const std::tuple<int, int, QString> claves[] = {{idMed, idSeg, codigo}, {idMed, 0, codigo}, {0, 0, codigo}};
  const char* niveles[] = {"3", "2", "1"};
  for (int i = 0; i < 3; ++i) {
    // With insurer 0, the first key would equal the level 2 key and report a level 2 row as "3".
    if (i == 0 && (idMed == 0 || idSeg == 0)) continue;  // no level 3 without both
    // With doctor 0, the second key would equal the level 1 key and report it as "2".
    if (i == 1 && idMed == 0) continue;
    if (auto it = por_.find(claves[i]); it != por_.end()) {
      h.por = it->second;
      h.nivel = QString::fromLatin1(niveles[i]);
      break;
    }
  }
  // The base is the price times the quantity: 40.00 times 3 gives 120.00. The whole percentage is
  // passed as a money amount of that many units, so 25 becomes FromCents(2500). With no level
  // found, por stays 0 and nivel stays empty.
  h.importe = Porcentaje2(pvp * cant, Money::FromCents(qint64(h.por) * 100));
  return h;
}

QString TdmHonorarios::SqlListado(const FiltroListado& f, SqlParams* p) const {
  QString sql = QStringLiteral(
      "select l.idvisita as visita,l.codser as codigo,l.cant,l.pvp,l.idmedico,l.fecha,l.facturara,l.formap,"
      "m.nombre as medico,m.especialidad,e.nombre as empresa,v.historia,v.seguro as idseguro,v.poliza,s.nombre as seguro,"
      "sv.nombre as servicio,p.appnom as paciente,fra.serie,fra.factura,l.idfra,fra.fecha as fecha_factura,fra.rect,"
      "l.obs,l.idempresa "
      "from fralin l left join fracab fra on fra.id=l.idfra left join medicos m on m.id=l.idmedico "
      "left join empresas e on e.id=l.idempresa left join visitas v on v.id=l.idvisita "
      "left join seguros s on s.id=v.seguro left join servicios sv on sv.codigo=l.codser "
      "left join pacientes p on p.historia=v.historia where ");
  // Relser::Condicion appends the filter's condition and fills p with its parameters in
  // placeholder order.
  sql += Relser::Condicion(f, p);
  sql += QStringLiteral(" order by l.idvisita,l.fecha,fra.serie,fra.factura,l.id");
  return sql;
}

std::vector<TdmHonorarios::FilaListado> TdmHonorarios::Listado(const FiltroListado& f) {
  // The table is read once per listing, so each line's fee comes from memory rather than a query.
  const Tabla tabla(Ibt);
  std::vector<FilaListado> out;
  Relser::PorLinea(Ibt, f, [&](Relser::Fila&& l) {
    FilaListado r{std::move(l), {}};
    r.honorario = tabla.Calcula(r.idmedico, r.seguro, r.codser, r.cant, r.pvp);
    // Hiding only marks a line invalid: the line stays in the output, and Total skips it.
    r.valido = !f.ocultarSinHonorarios || r.honorario.importe > Money();
    out.push_back(std::move(r));
  });
  return out;
}

std::unique_ptr<db::DataSet> TdmHonorarios::AbreListado(const FiltroListado& f) {
  SqlParams p;
  const QString sql = SqlListado(f, &p);
  auto ds = std::make_unique<db::DataSet>(Ibt);
  ds->AddCalcField(QStringLiteral("PORCENTAJE"), db::FieldType::Integer);
  ds->AddCalcField(QStringLiteral("NIVEL"), db::FieldType::VarChar);
  ds->AddCalcField(QStringLiteral("HONORARIO"), db::FieldType::Double);
  ds->AddCalcField(QStringLiteral("VALIDO"), db::FieldType::Integer);
  // Held by a shared pointer, so the table lives as long as the lambda the dataset keeps.
  auto tabla = std::make_shared<const Tabla>(Ibt);
  // Copied so the lambda does not refer to the filter after this call returns.
  const bool ocultar = f.ocultarSinHonorarios;
  ds->OnCalcFields = [tabla, ocultar](db::DataSet& d) {
    const Honorario h = tabla->Calcula(d.FieldByName(QStringLiteral("IDMEDICO")).AsInt(),
                                       d.FieldByName(QStringLiteral("IDSEGURO")).AsInt(),
                                       d.FieldByName(QStringLiteral("CODIGO")).AsString(),
                                       d.FieldByName(QStringLiteral("CANT")).AsInt(),
                                       Money::FromUnits(d.FieldByName(QStringLiteral("PVP")).AsScaled(4)));
    d.FieldByName(QStringLiteral("PORCENTAJE")).SetInt(h.por);
    d.FieldByName(QStringLiteral("NIVEL")).SetString(h.nivel);
    // Cents divided by 100: 1234 cents becomes 12.34.
    d.FieldByName(QStringLiteral("HONORARIO")).SetDouble(double(h.importe.Cents()) / 100.0);
    // Mirrors Listado's valido: 0 only when hiding is asked for and the fee is not above zero.
    d.FieldByName(QStringLiteral("VALIDO")).SetInt(!ocultar || h.importe > Money() ? 1 : 0);
  };
  // The calculated fields are added before Open, so every fetched row gets them.
  ds->Open(sql, p);
  return ds;
}

std::vector<std::pair<QString, QString>> TdmHonorarios::Servicios() {
  std::vector<std::pair<QString, QString>> out;
  db::Query q(Ibt);
  for (ExecSql(q, QStringLiteral("select codigo,nombre from servicios order by codigo")); !q.Eof(); q.Next())
    out.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsString());
  return out;
}

std::vector<TdmHonorarios::FilaNivel> TdmHonorarios::LeeNiveles(const QString& where, const SqlParams& p, const QString& orden) {
  std::vector<FilaNivel> out;
  db::Query q(Ibt);
  // The where and order texts are pasted into the SQL, and only p is bound. The callers here pass
  // fixed texts.
  for (ExecSql(q, QStringLiteral("select h.idmed,h.idseg,h.porcen,med.nombre,seg.nombre,h.codigo,ser.nombre as sernom "
                                 "from honorarios h left join medicos med on h.idmed=med.id "
                                 "left join servicios ser on h.codigo=ser.codigo left join seguros seg on h.idseg=seg.id "
                                 "where ") + where + QStringLiteral(" order by ") + orden,
               p);
       !q.Eof(); q.Next()) {
    FilaNivel r;
    r.idMed = q.Fields(0).AsInt();
    r.idSeg = q.Fields(1).AsInt();
    r.por = q.Fields(2).AsInt();
    r.medico = q.Fields(3).AsString();
    r.seguro = q.Fields(4).AsString();
    r.codigo = q.Fields(5).AsString();
    r.servicio = q.Fields(6).AsString();
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TdmHonorarios::FilaNivel> TdmHonorarios::Nivel1(bool porNombre) {
  // Level 1 is the row with both doctor and insurer 0.
  return LeeNiveles(QStringLiteral("h.idmed=0 and h.idseg=0"), {}, porNombre ? QStringLiteral("sernom,h.codigo") : QStringLiteral("h.codigo"));
}

std::vector<TdmHonorarios::FilaNivel> TdmHonorarios::Niveles23(int idMed, bool conNivel3, bool porNombre) {
  // Doctor 0 means every doctor, that is, every row whose doctor is not 0, which leaves level 1
  // out.
  QString where = idMed != 0 ? QStringLiteral("h.idmed=?") : QStringLiteral("h.idmed<>0");
  SqlParams p;
  if (idMed != 0) p.push_back(idMed);
  // Without level 3, only the insurer 0 rows are read.
  if (!conNivel3) where += QStringLiteral(" and h.idseg=0");
  // The doctor's every-insurer percentages (no insurer name) before the insurers'.
  return LeeNiveles(where, p,
                    QStringLiteral("med.nombre,h.idmed,iif(h.idseg=0,0,1),seg.nombre,h.idseg,") +
                        (porNombre ? QStringLiteral("sernom,h.codigo") : QStringLiteral("h.codigo")));
}

Money TdmHonorarios::Total(const std::vector<FilaListado>& filas) {
  Money t;
  for (const auto& r : filas)
    if (r.valido) t += r.honorario.importe;
  return t;
}

