/*
 * Data layer for the allergy and stress tests: the masters (prick panels with their groups and
 * tests, patch tests, vaccines) and a patient's results. Master edits and reads use the shared
 * main transaction, with writes through EnMain or MainUnit. Results are written on the module's
 * own snapshot transaction IbtAler, each write as one unit ended hard. A result is a header row in
 * aler_resultados plus detail rows in a table chosen by its tipo. Deleting a master first counts
 * the results that use it and refuses with a message, and only then asks the optional Confirma
 * callback.
 */
#include "diagnosis/tdmaler.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

using namespace aler;

namespace aler {
QString TextoItem(const Item& i) { return i.opcional ? i.nombre + QStringLiteral(" (opcional)") : i.nombre; }

// Blank entries are dropped before indexing. With dosis {"0,1", "", "0,2"} and one dose given, the
// proposal is "0,2". Past the end the last dose repeats, and an empty schedule proposes nothing.
QString DosisPropuesta(const Vacuna& v, int introducidas) {
  QStringList pauta;
  for (const QString& d : v.dosis)
    if (!d.trimmed().isEmpty()) pauta << d.trimmed();
  if (pauta.isEmpty()) return {};
  return pauta[std::clamp(introducidas, 0, int(pauta.size()) - 1)];
}

// False only when alternation is due and the last arm's first three letters are neither DER nor
// IZQ. "Ninguno" proposes no arm, and a last arm of "derecho" gives "Izquierdo".
bool BrazoPropuesto(const Vacuna& v, bool hayDosis, const QString& brazoUltima, QString* brazo) {
  brazo->clear();
  if (v.brazoInicial == QLatin1String("Ninguno")) return true;
  if (!v.alternar || !hayDosis) {
    *brazo = v.brazoInicial;
    return true;
  }
  const QString tres = brazoUltima.trimmed().left(3).toUpper();
  if (tres == QLatin1String("DER")) *brazo = QStringLiteral("Izquierdo");
  else if (tres == QLatin1String("IZQ")) *brazo = QStringLiteral("Derecho");
  else return false;
  return true;
}

// The pruebas_esfuerzo columns written as integers. The others are text.
const QStringList& ColumnasEsfuerzoNumericas() {
  static const QStringList l{QStringLiteral("EDAD"),        QStringLiteral("PESO"),      QStringLiteral("ALTURA"),
                             QStringLiteral("INCLINACION"), QStringLiteral("VELOCIDAD"), QStringLiteral("METROS")};
  return l;
}

// Built once: the six numeric columns, then 13 moments times FVC, FEV1 and PEF (39 columns), then
// six more, 51 in all. This order drives the select, the insert and the update alike.
const QStringList& ColumnasEsfuerzo() {
  static const QStringList l = [] {
    QStringList c = ColumnasEsfuerzoNumericas();
    for (const char* fila : {"TEORICO", "BASAL", "DURANTE2", "DURANTE4", "DURANTE6", "DURANTE8", "POST2", "POST5", "POST10",
                             "POST15", "POST20", "POST30", "BRONCODILA"})
      for (const char* x : {"FVC", "FEV1", "PEF"}) c << QStringLiteral("%1_%2").arg(QLatin1String(fila), QLatin1String(x));
    c << QStringLiteral("FEV1_TEO_20") << QStringLiteral("FEV1_BAS_15") << QStringLiteral("FEV1_BAS_20")
      << QStringLiteral("FEV1_BAS_40") << QStringLiteral("RESULTADO") << QStringLiteral("OBS");
    return c;
  }();
  return l;
}
}  // namespace aler

namespace {

// Seconds a write of the results waits for another workstation's lock before it gives up.
constexpr int kEsperaBloqueo = 10;

// 0 when no configuration is loaded.
int Usuario() { return klConfig ? klConfig->Usuario.Id : 0; }
// FECHA_UPD of a test never changed.
const QDateTime kSinFecha(QDate(1899, 12, 30), QTime(0, 0));

// A refusal: ok false, the text, no id. A blank name passes an empty text, so the caller gets a
// failure with nothing to show.
Resultado Aviso(const QString& texto) { return {false, texto, {}, 0}; }

// The first column of a one-row select, or 0 when ExecSql reports no row.
int Cuenta(db::Transaction& tr, const QString& sql, const SqlParams& params) {
  db::Query q(tr);
  return ExecSql(q, sql, params) ? q.Fields(0).AsInt() : 0;
}

void Ejecuta(db::Transaction& tr, const QString& sql, const SqlParams& params = {}) {
  db::Query q(tr);
  ExecSql(q, sql, params);
}

// f on the main transaction, committed retaining; its id in the result.
Resultado EnMain(const std::function<int()>& f) {
  Resultado r;
  QString error;
  // r.id is only meaningful when ok is true.
  r.ok = MainUnit([&] { r.id = f(); }, &error);
  r.error = error;
  return r;
}

// Each row is id, name, tipo ('O' marks optional), orden and, only when a fifth column is
// selected, the group.
std::vector<Item> LeeItems(const QString& sql, const SqlParams& params) {
  std::vector<Item> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, sql, params); !q.Eof(); q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsString().trimmed(), q.Fields(2).AsString().trimmed() == QLatin1String("O"),
                 q.Fields(3).AsInt(), q.FieldCount() > 4 ? q.Fields(4).AsInt() : 0});
  return v;
}

// A new test's header (id 0: its id comes from the generator), or an existing one stamped as
// changed, its composition replaced when one is given; with borrar, the detail rows of an existing
// one go. Returns the header's id.
int EscribeCabecera(db::Transaction& tr, int id, int historia, int idVisita, const QString& tipo, int idPrick, int idVacuna,
                    const QVariant& composicion, const QString& borrar = {}) {
  const QDateTime ahora = QDateTime::currentDateTime();
  // A new header is created by the current user at this moment. FECHA_UPD kSinFecha and
  // IDUSUARIO_UPD 0 mean never changed, which Resultados shows blank.
  if (id == 0) {
    id = int(db::GenId(tr, QStringLiteral("IDALER_RESULTADOS")));
    Ejecuta(tr,
            QStringLiteral("insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,"
                           "idprick,idvacuna,composicion) values (?,?,?,?,?,?,0,?,?,?,?)"),
            {id, historia, idVisita, ahora, Usuario(), kSinFecha, tipo, idPrick, idVacuna, composicion});
    return id;
  }
  // A null composicion, as GuardaPrick and GuardaEpicutaneas pass, leaves the stored one
  // untouched.
  db::Query q(tr, composicion.isNull()
                      ? QStringLiteral("update aler_resultados set fecha_upd=?,idusuario_upd=? where id=?")
                      : QStringLiteral("update aler_resultados set fecha_upd=?,idusuario_upd=?,composicion=? where id=?"));
  q.BindAll(composicion.isNull() ? SqlParams{ahora, Usuario(), id} : SqlParams{ahora, Usuario(), composicion, id});
  db::ExecuteOnRow(q);
  // borrar names a detail table. Its rows for this header go, so the caller can insert the whole
  // current set again.
  if (!borrar.isEmpty()) Ejecuta(tr, QStringLiteral("delete from ") + borrar + QStringLiteral(" where idresultado=?"), {id});
  return id;
}

QString NoSeElimina(const QString& que, int n) {
  return QStringLiteral("%1 no se puede eliminar porque hay %2 resultados introducidos.").arg(que).arg(n);
}

}  // namespace

// IbtAler is a separate snapshot transaction on the same database, so result units commit apart
// from the main transaction.
Tdmaler::Tdmaler()
    : IbtAler(Tdm->Ibdb, db::TxMode::Snapshot),
      IbqConfig(Tdm->Ibt),
      Medico(Tdm->Ibt),
      Coletilla({{QStringLiteral("TEXTO"), db::FieldType::Blob}}) {
  IbtAler.SetLockTimeout(kEsperaBloqueo);
}

// Commits a results transaction that is still active unless a unit is open on it. Exceptions are
// swallowed because a destructor must not throw.
Tdmaler::~Tdmaler() {
  try {
    if (IbtAler.Active() && !db::UnitOfWork::Open(IbtAler)) IbtAler.Commit();
  } catch (const std::exception&) {
  }
}

void Tdmaler::CierraCatalogo() { CommitMain(); }

// ----- Prick panels

IdNombres Tdmaler::Plantillas() { return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from aler_prick order by nombre")); }

// Names are trimmed and upper-cased, and a blank name fails with no message.
Resultado Tdmaler::NuevaPlantilla(const QString& nombre) {
  const QString n = nombre.trimmed().toUpper();
  if (n.isEmpty()) return Aviso({});
  return EnMain([&] {
    const int id = int(db::GenId(Tdm->Ibt, QStringLiteral("IDALER_PRICK")));
    Ejecuta(Tdm->Ibt, QStringLiteral("insert into aler_prick (id,nombre) values (?,?)"), {id, n});
    return id;
  });
}

Resultado Tdmaler::RenombraPlantilla(int id, const QString& nombre) {
  const QString n = nombre.trimmed().toUpper();
  if (n.isEmpty()) return Aviso({});
  return EnMain([&] {
    Ejecuta(Tdm->Ibt, QStringLiteral("update aler_prick set nombre=? where id=?"), {n, id});
    return id;
  });
}

Resultado Tdmaler::BorraPlantilla(int id, const Confirma& confirma) {
  // Refused while any result uses the panel. Confirma is asked only after that check, may be empty
  // to skip asking, and a refusal returns a default Resultado.
  if (const int n = Cuenta(Tdm->Ibt, QStringLiteral("select count(*) as numreg from aler_resultados where idprick=?"), {id}))
    return Aviso(NoSeElimina(QStringLiteral("Esta plantilla prick"), n));
  if (confirma && !confirma()) return {};
  return EnMain([&] {
    // Children go first: the panel's tests, then its groups, then the panel.
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_prick_pruebas where idgrupo in (select id from aler_prick_grupos "
                                     "where idprick=?)"),
            {id});
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_prick_grupos where idprick=?"), {id});
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_prick where id=?"), {id});
    return id;
  });
}

std::vector<Item> Tdmaler::Grupos(int idPrick) {
  // The constant 'B' marks groups as never optional.
  return LeeItems(QStringLiteral("select id,nombre,'B',orden from aler_prick_grupos where idprick=? order by orden,id"),
                  {idPrick});
}

Resultado Tdmaler::NuevoGrupo(int idPrick, const QString& nombre) {
  const QString n = nombre.trimmed().toUpper();
  if (n.isEmpty()) return Aviso({});
  return EnMain([&] {
    const int id = int(db::GenId(Tdm->Ibt, QStringLiteral("IDALER_PRICK_GRUPOS")));
    // A new group gets orden 0, so it sorts first (ties broken by id) until Renumera rewrites the
    // orders.
    Ejecuta(Tdm->Ibt, QStringLiteral("insert into aler_prick_grupos (id,idprick,orden,nombre) values (?,?,0,?)"),
            {id, idPrick, n});
    return id;
  });
}

Resultado Tdmaler::RenombraGrupo(int id, const QString& nombre) {
  const QString n = nombre.trimmed().toUpper();
  if (n.isEmpty()) return Aviso({});
  return EnMain([&] {
    Ejecuta(Tdm->Ibt, QStringLiteral("update aler_prick_grupos set nombre=? where id=?"), {n, id});
    return id;
  });
}

Resultado Tdmaler::BorraGrupo(int id, const Confirma& confirma) {
  if (const int n = Cuenta(Tdm->Ibt,
                           QStringLiteral("select count(*) from aler_resultados_prick where idprueba in (select id from "
                                          "aler_prick_pruebas where idgrupo=?)"),
                           {id}))
    return Aviso(NoSeElimina(QStringLiteral("Este grupo"), n));
  if (confirma && !confirma()) return {};
  return EnMain([&] {
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_prick_pruebas where idgrupo=?"), {id});
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_prick_grupos where id=?"), {id});
    return id;
  });
}

std::vector<Item> Tdmaler::Pruebas(int idGrupo) {
  return LeeItems(QStringLiteral("select id,nombre,tipo,orden,idgrupo from aler_prick_pruebas where idgrupo=? "
                                 "order by orden,id"),
                  {idGrupo});
}

Resultado Tdmaler::GuardaPrueba(const Item& p) {
  const QString n = p.nombre.trimmed();
  if (n.isEmpty()) return Aviso(QStringLiteral("Introduzca el nombre de la prueba"));
  return EnMain([&] {
    const QString tipo = p.opcional ? QStringLiteral("O") : QStringLiteral("B");
    if (p.id == 0) {
      const int id = int(db::GenId(Tdm->Ibt, QStringLiteral("IDALER_PRICK_PRUEBAS")));
      // A new test goes last in its group: orden is the group's row count plus one.
      Ejecuta(Tdm->Ibt,
              QStringLiteral("insert into aler_prick_pruebas (id,idgrupo,nombre,tipo,orden) values (?,?,?,?,"
                             "(select count(*)+1 from aler_prick_pruebas where idgrupo=?))"),
              {id, p.grupo, n, tipo, p.grupo});
      return id;
    }
    // orden is kept when p.grupo equals the row's idgrupo. Otherwise it is computed as the count
    // of p.grupo's tests plus one, which puts the test last there.
    db::Query q(Tdm->Ibt, QStringLiteral("update aler_prick_pruebas set idgrupo=?,nombre=?,tipo=?, orden=iif(idgrupo=?,orden,"
                                         "(select count(*)+1 from aler_prick_pruebas where idgrupo=?)) where id=?"));
    q.BindAll({p.grupo, n, tipo, p.grupo, p.grupo, p.id});
    db::ExecuteOnRow(q);
    return p.id;
  });
}

Resultado Tdmaler::BorraPrueba(int id, const Confirma& confirma) {
  if (const int n = Cuenta(Tdm->Ibt, QStringLiteral("select count(*) as numreg from ALER_RESULTADOS_PRICK where idprueba=?"),
                           {id}))
    return Aviso(NoSeElimina(QStringLiteral("Esta prueba"), n));
  if (confirma && !confirma()) return {};
  return EnMain([&] {
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_prick_pruebas where id=?"), {id});
    return id;
  });
}

// Rows from position desde on get orden i+1 from their place in ids, and rows above desde keep
// theirs. After MueveItem swaps rows 3 and 4 (desde 3), only positions 3 onwards are rewritten.
bool Tdmaler::Renumera(const QString& tabla, const std::vector<int>& ids, int desde, QString* error) {
  static const QStringList tablas{QStringLiteral("aler_prick_grupos"), QStringLiteral("aler_prick_pruebas"),
                                  QStringLiteral("aler_epicutaneas")};
  // A table name cannot be bound as a parameter, so only these three tables are accepted, and
  // anything else throws before SQL is built.
  if (!tablas.contains(tabla)) throw std::invalid_argument("tabla");
  return MainUnit([&] {
    db::Query q(Tdm->Ibt, QStringLiteral("update ") + tabla + QStringLiteral(" set orden=? where id=?"));
    for (int i = std::max(0, desde); i < int(ids.size()); ++i) {
      q.BindAll({i + 1, ids[size_t(i)]});
      q.Execute();
    }
  }, error);
}

// The groups in order, each with its tests' texts. Optional tests are left out unless opcional is
// true.
std::vector<Tdmaler::GrupoPlantilla> Tdmaler::Plantilla(int idPrick, bool opcional) {
  std::vector<GrupoPlantilla> v;
  for (const Item& g : Grupos(idPrick)) {
    GrupoPlantilla gp{g.nombre, {}};
    for (const Item& p : Pruebas(g.id))
      if (opcional || !p.opcional) gp.pruebas << TextoItem(p);
    v.push_back(gp);
  }
  return v;
}

// ----- Patch tests

std::vector<Item> Tdmaler::Epicutaneas() {
  // Patch tests form one flat list with no group column.
  return LeeItems(QStringLiteral("select id,nombre,tipo,orden from aler_epicutaneas order by orden,id"), {});
}

Resultado Tdmaler::GuardaEpicutanea(const Item& p) {
  const QString n = p.nombre.trimmed();
  if (n.isEmpty()) return Aviso(QStringLiteral("Introduzca el nombre de la prueba"));
  return EnMain([&] {
    const QString tipo = p.opcional ? QStringLiteral("O") : QStringLiteral("B");
    if (p.id == 0) {
      // Appended last. Editing below never changes orden.
      const int id = int(db::GenId(Tdm->Ibt, QStringLiteral("IDALER_EPICUTANEAS")));
      Ejecuta(Tdm->Ibt, QStringLiteral("insert into aler_epicutaneas (id,nombre,tipo,orden) values "
                                       "(?,?,?,(select count(*)+1 from aler_epicutaneas))"),
              {id, n, tipo});
      return id;
    }
    db::Query q(Tdm->Ibt, QStringLiteral("update aler_epicutaneas set nombre=?,tipo=? where id=?"));
    q.BindAll({n, tipo, p.id});
    db::ExecuteOnRow(q);
    return p.id;
  });
}

Resultado Tdmaler::BorraEpicutanea(int id, const Confirma& confirma) {
  if (const int n = Cuenta(Tdm->Ibt,
                           QStringLiteral("select count(*) as numreg from ALER_RESULTADOS_EPICUTANEAS where idprueba=?"), {id}))
    return Aviso(NoSeElimina(QStringLiteral("Esta prueba"), n));
  if (confirma && !confirma()) return {};
  return EnMain([&] {
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_epicutaneas where id=?"), {id});
    return id;
  });
}

// ----- Vaccines

namespace {
const QString kColsVacuna = QStringLiteral(
    "id,nombre,brazo_inicial,alternar_brazo,dosis1,dosis2,dosis3,dosis4,dosis5,dosis6,dosis7,dosis8,dosis9");
// Read by position in kColsVacuna's order: dosis1 to dosis9 are fields 4 to 12.
Vacuna LeeFilaVacuna(db::Query& q) {
  Vacuna v;
  v.id = q.Fields(0).AsInt();
  v.nombre = q.Fields(1).AsString().trimmed();
  v.brazoInicial = q.Fields(2).AsString().trimmed();
  v.alternar = q.Fields(3).AsString().trimmed() == QLatin1String("S");
  for (int i = 0; i < 9; ++i) v.dosis[size_t(i)] = q.Fields(4 + i).AsString().trimmed();
  return v;
}
}  // namespace

std::vector<Vacuna> Tdmaler::Vacunas() {
  std::vector<Vacuna> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select ") + kColsVacuna + QStringLiteral(" from aler_vacunas order by nombre")); !q.Eof();
       q.Next())
    v.push_back(LeeFilaVacuna(q));
  return v;
}

// False, with *v untouched, when no vaccine has this id.
bool Tdmaler::LeeVacuna(int id, Vacuna* v) {
  db::Query q(Tdm->Ibt);
  if (!ExecSql(q, QStringLiteral("select ") + kColsVacuna + QStringLiteral(" from aler_vacunas where id=?"), {id})) return false;
  *v = LeeFilaVacuna(q);
  return true;
}

Resultado Tdmaler::GuardaVacuna(const Vacuna& v) {
  const QString n = v.nombre.trimmed();
  if (n.isEmpty()) return Aviso(QStringLiteral("Introduzca el nombre de la vacuna"));
  return EnMain([&] {
    // An empty initial arm is stored as "Ninguno", which BrazoPropuesto reads as no arm.
    SqlParams p{n, v.brazoInicial.isEmpty() ? QStringLiteral("Ninguno") : v.brazoInicial,
                v.alternar ? QStringLiteral("S") : QStringLiteral("N")};
    for (const QString& d : v.dosis) p.push_back(d.trimmed());
    if (v.id == 0) {
      const int id = int(db::GenId(Tdm->Ibt, QStringLiteral("IDALER_VACUNAS")));
      // The id goes first to match kColsVacuna for the insert. The update takes it last instead,
      // for its where clause.
      p.insert(p.begin(), id);
      Ejecuta(Tdm->Ibt, QStringLiteral("insert into aler_vacunas (") + kColsVacuna +
                            QStringLiteral(") values (?,?,?,?,?,?,?,?,?,?,?,?,?)"),
              p);
      return id;
    }
    p.push_back(v.id);
    db::Query q(Tdm->Ibt, QStringLiteral("update aler_vacunas set nombre=?,brazo_inicial=?,alternar_brazo=?,dosis1=?,dosis2=?,"
                                         "dosis3=?,dosis4=?,dosis5=?,dosis6=?,dosis7=?,dosis8=?,dosis9=? where id=?"));
    q.BindAll(p);
    db::ExecuteOnRow(q);
    return v.id;
  });
}

Resultado Tdmaler::BorraVacuna(int id, const Confirma& confirma) {
  if (const int n = Cuenta(Tdm->Ibt, QStringLiteral("select count(*) as numreg from aler_resultados where idvacuna=?"), {id}))
    return Aviso(NoSeElimina(QStringLiteral("Esta vacuna"), n));
  if (confirma && !confirma()) return {};
  return EnMain([&] {
    Ejecuta(Tdm->Ibt, QStringLiteral("delete from aler_vacunas where id=?"), {id});
    return id;
  });
}

// ----- The tests of a patient

std::vector<Cabecera> Tdmaler::Resultados(int historia) {
  std::vector<Cabecera> v;
  db::Query q(Tdm->Ibt);
  // Dates before 1900, such as kSinFecha on a test never changed, show blank.
  const auto fecha = [](const QDateTime& d) {
    return !d.isValid() || d.date().year() < 1900 ? QString() : d.toString(QStringLiteral("dd/MM/yy hh:mm"));
  };
  // User id -1 is the administrator. An id with no doctor row shows "No encontrado".
  const auto usuario = [](int id, const QVariant& nombre) {
    if (id == -1) return QStringLiteral("Administrador");
    return nombre.isNull() ? QStringLiteral("No encontrado") : nombre.toString().trimmed();
  };
  for (ExecSql(q, QStringLiteral("select r.id,r.idvisita,r.tipo,r.idvacuna,r.idprick,r.composicion,r.fecha,r.fecha_upd,"
                                 "r.idusuario,r.idusuario_upd,v.nombre,p.nombre,m1.nombre,m2.nombre from aler_resultados r "
                                 "left join aler_vacunas v on v.id=r.idvacuna left join aler_prick p on p.id=r.idprick "
                                 "left join medicos m1 on m1.id=r.idusuario left join medicos m2 on m2.id=r.idusuario_upd "
                                 "where r.historia=? order by r.id desc"),
               {historia});
       !q.Eof(); q.Next()) {
    Cabecera c;
    c.id = q.Fields(0).AsInt();
    c.idVisita = q.Fields(1).AsInt();
    c.tipo = q.Fields(2).AsString().trimmed();
    c.idVacuna = q.Fields(3).AsInt();
    c.idPrick = q.Fields(4).AsInt();
    c.composicion = q.Fields(5).AsString().trimmed();
    // A vaccine or prick panel with no row keeps its results and is shown as not found. Other
    // types are described by their tipo.
    if (c.idVacuna > 0)
      c.descripcion = q.Fields(10).IsNull() ? QStringLiteral("Vacuna no encontrada") : q.Fields(10).AsString().trimmed();
    else if (c.idPrick > 0)
      c.descripcion = q.Fields(11).IsNull() ? QStringLiteral("Plantilla Prick no encontrada") : q.Fields(11).AsString().trimmed();
    else
      c.descripcion = c.tipo;
    c.creada = fecha(q.Fields(6).AsDateTime());
    c.creadaPor = usuario(q.Fields(8).AsInt(), q.Fields(12).AsVariant());
    c.modificado = fecha(q.Fields(7).AsDateTime());
    const int upd = q.Fields(9).AsInt();
    // IDUSUARIO_UPD 0 marks a test never changed, so no name is looked up.
    c.modificadoPor = upd == 0 ? QString() : usuario(upd, q.Fields(13).AsVariant());
    v.push_back(c);
  }
  return v;
}

QStringList Tdmaler::PruebasActivas() {
  QStringList l;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select valorc from config2 where opcion='configPruebas'")); !q.Eof(); q.Next())
    l << q.Fields(0).AsString().trimmed();
  return l;
}

bool Tdmaler::LeePlantilla(int id, QString* nombre) {
  db::Query q(Tdm->Ibt);
  if (!ExecSql(q, QStringLiteral("select id,nombre from aler_prick where id=?"), {id})) return false;
  *nombre = q.Fields(1).AsString().trimmed();
  return true;
}

// Reads the type first to find the detail table. An unknown type deletes only the header, and a
// missing id makes the unit end without deleting anything.
Resultado Tdmaler::BorraResultado(int id) {
  Resultado r;
  QString error;
  r.ok = db::RunUnit(IbtAler, [&] {
    db::Query q(IbtAler);
    if (!ExecSql(q, QStringLiteral("select tipo from aler_resultados where id=?"), {id})) return;
    const QString tipo = q.Fields(0).AsString().trimmed();
    q.Close();
    static const std::map<QString, QString> detalles{
        {QStringLiteral("Prick"), QStringLiteral("aler_resultados_prick")},
        {QStringLiteral("Epicutaneas"), QStringLiteral("aler_resultados_epicutaneas")},
        {QStringLiteral("Vacuna"), QStringLiteral("aler_resultados_vacunas")},
        {QStringLiteral("Esfuerzo"), QStringLiteral("pruebas_esfuerzo")}};
    if (const auto d = detalles.find(tipo); d != detalles.end())
      Ejecuta(IbtAler, QStringLiteral("delete from ") + d->second + QStringLiteral(" where idresultado=?"), {id});
    Ejecuta(IbtAler, QStringLiteral("delete from aler_resultados where id=?"), {id});
  }, &error, db::UnitEnd::Hard);
  r.error = error;
  r.id = id;
  return r;
}

// ----- Vaccine courses

namespace {
// Runs f as one unit on the results' transaction.
Resultado EnAler(db::Transaction& tr, const std::function<int()>& f) {
  Resultado r;
  QString error;
  // Ended hard: the next unit takes a new snapshot, with what other workstations committed since.
  r.ok = db::RunUnit(tr, [&] { r.id = f(); }, &error, db::UnitEnd::Hard);
  r.error = error;
  return r;
}
}  // namespace

// Writes only the course's header, with no doses; GuardaDosis adds those. The composition is cut
// to 50 characters.
Resultado Tdmaler::NuevaVacuna(int historia, int idVisita, int idVacuna, const QString& composicion) {
  return EnAler(IbtAler, [&] {
    return EscribeCabecera(IbtAler, 0, historia, idVisita, QStringLiteral("Vacuna"), 0, idVacuna, composicion.left(50));
  });
}

QString Tdmaler::Composicion(int idResultado) {
  db::Query q(Tdm->Ibt);
  return ExecSql(q, QStringLiteral("select composicion from aler_resultados where id=?"), {idResultado})
             ? q.Fields(0).AsString().trimmed()
             : QString();
}

// Changes only the composition and does not stamp FECHA_UPD, which MarcaModificada does.
Resultado Tdmaler::CambiaComposicion(int idResultado, const QString& composicion) {
  return EnAler(IbtAler, [&] {
    db::Query q(IbtAler, QStringLiteral("update aler_resultados set composicion=? where id=?"));
    q.BindAll({composicion.left(50), idResultado});
    db::ExecuteOnRow(q);
    return idResultado;
  });
}

// Stamps FECHA_UPD and the user on an existing header. For a nonzero id the zero and empty
// arguments are not used, and the null composition keeps the stored one.
Resultado Tdmaler::MarcaModificada(int idResultado) {
  return EnAler(IbtAler, [&] { return EscribeCabecera(IbtAler, idResultado, 0, 0, {}, 0, 0, {}); });
}

// The direction is put into the SQL text, always one of two fixed words. The id orders doses of
// the same date.
std::vector<Dosis> Tdmaler::DosisCurso(int idResultado, bool ascendente) {
  std::vector<Dosis> v;
  db::Query q(Tdm->Ibt);
  for (ExecSql(q, QStringLiteral("select id,idresultado,fecha,dosis,brazo,fev1,obs,obsinternas from aler_resultados_vacunas "
                                 "where idresultado=? order by fecha %1,id %1")
                      .arg(ascendente ? QStringLiteral("asc") : QStringLiteral("desc")),
               {idResultado});
       !q.Eof(); q.Next())
    v.push_back({q.Fields(0).AsInt(), q.Fields(1).AsInt(), q.Fields(2).AsDateTime(), q.Fields(3).AsString().trimmed(),
                 q.Fields(4).AsString().trimmed(), q.Fields(5).AsString().trimmed(), q.Fields(6).AsString().trimmed(),
                 q.Fields(7).AsString().trimmed()});
  return v;
}

Resultado Tdmaler::GuardaDosis(const Dosis& d) {
  if (d.dosis.trimmed().isEmpty()) return Aviso(QStringLiteral("Introduzca la dosis"));
  return EnAler(IbtAler, [&] {
    // Text is trimmed and cut to the column widths. The remarks are only cut, so they keep their
    // leading blanks.
    const SqlParams valores{d.fecha, d.dosis.trimmed().left(20), d.brazo.trimmed().left(20), d.fev1.trimmed().left(50),
                            d.obs.left(250), d.obsInternas.left(250)};
    if (d.id == 0) {
      const int id = int(db::GenId(IbtAler, QStringLiteral("IDALER_RESULTADOS_VACUNAS")));
      // The creating user is set only on insert, so an edit keeps the original user.
      SqlParams p{id, d.idResultado, Usuario()};
      p.insert(p.end(), valores.begin(), valores.end());
      Ejecuta(IbtAler, QStringLiteral("insert into aler_resultados_vacunas (id,idresultado,idusuario,fecha,dosis,brazo,fev1,"
                                      "obs,obsinternas) values (?,?,?,?,?,?,?,?,?)"),
              p);
      return id;
    }
    SqlParams p = valores;
    p.push_back(d.id);
    db::Query q(IbtAler, QStringLiteral("update aler_resultados_vacunas set fecha=?,dosis=?,brazo=?,fev1=?,obs=?,obsinternas=? "
                                        "where id=?"));
    q.BindAll(p);
    db::ExecuteOnRow(q);
    return d.id;
  });
}

Resultado Tdmaler::BorraDosis(int id) {
  return EnAler(IbtAler, [&] {
    Ejecuta(IbtAler, QStringLiteral("delete from aler_resultados_vacunas where id=?"), {id});
    return id;
  });
}

// ----- Patch tests and stress tests

std::vector<FilaEpicutanea> Tdmaler::CargaEpicutaneas(int idResultado) {
  // Saved readings keyed by test id. The test's text and optional flag are taken from the master
  // below.
  std::map<int, FilaEpicutanea> guardadas;
  db::Query q(Tdm->Ibt);
  if (idResultado > 0)
    for (ExecSql(q, QStringLiteral("select idprueba,h24,h48,h72,h96,obs from aler_resultados_epicutaneas where idresultado=?"),
                 {idResultado});
         !q.Eof(); q.Next())
      guardadas[q.Fields(0).AsInt()] = {q.Fields(0).AsInt(), {}, false, q.Fields(1).AsString().trimmed(),
                                        q.Fields(2).AsString().trimmed(), q.Fields(3).AsString().trimmed(),
                                        q.Fields(4).AsString().trimmed(), q.Fields(5).AsString().trimmed()};
  std::vector<FilaEpicutanea> filas;
  // Rows follow the master's current order. A master test with no saved reading gets an empty row.
  for (const Item& p : Epicutaneas()) {
    FilaEpicutanea f = guardadas.count(p.id) ? guardadas[p.id] : FilaEpicutanea{};
    f.idPrueba = p.id;
    f.texto = p.nombre;
    f.opcional = p.opcional;
    filas.push_back(f);
  }
  return filas;
}

Resultado Tdmaler::GuardaEpicutaneas(int idResultado, int historia, int idVisita, const std::vector<FilaEpicutanea>& filas) {
  Resultado r;
  QString error;
  // Header and detail rows are written in one unit. On an existing test EscribeCabecera deletes
  // the old rows, and only rows with a reading are inserted again.
  r.ok = db::RunUnit(IbtAler, [&] {
    // On creation idResultado takes the new id. It is reported only when the unit succeeded.
    idResultado = EscribeCabecera(IbtAler, idResultado, historia, idVisita, QStringLiteral("Epicutaneas"), 0, 0, {},
                                  QStringLiteral("aler_resultados_epicutaneas"));
    db::Query ins(IbtAler, QStringLiteral("insert into aler_resultados_epicutaneas (idresultado,idprueba,h24,h48,h72,h96,obs) "
                                          "values (?,?,?,?,?,?,?)"));
    for (const FilaEpicutanea& f : filas) {
      if (!f.ConLectura()) continue;
      ins.BindAll({idResultado, f.idPrueba, f.h24.trimmed().left(20), f.h48.trimmed().left(20), f.h72.trimmed().left(20),
                   f.h96.trimmed().left(20), f.obs.trimmed().left(100)});
      ins.Execute();
    }
  }, &error, db::UnitEnd::Hard);
  r.error = error;
  r.id = r.ok ? idResultado : 0;
  return r;
}

Esfuerzo Tdmaler::CargaEsfuerzo(int idResultado) {
  Esfuerzo e;
  db::Query q(Tdm->Ibt);
  // The date comes from the header and stays blank when the header is missing.
  if (ExecSql(q, QStringLiteral("select fecha from aler_resultados where id=?"), {idResultado}))
    e.fecha = q.Fields(0).AsDateTime().date().toString(QStringLiteral("dd/MM/yyyy"));
  // Null columns become empty strings. When no detail row exists, campos stays empty.
  if (ExecSql(q, QStringLiteral("select ") + ColumnasEsfuerzo().join(QLatin1Char(',')) +
                     QStringLiteral(" from pruebas_esfuerzo where idresultado=?"),
              {idResultado}))
    for (int i = 0; i < ColumnasEsfuerzo().size(); ++i)
      e.campos[ColumnasEsfuerzo()[i]] = q.Fields(i).IsNull() ? QString() : q.Fields(i).AsString().trimmed();
  return e;
}

Resultado Tdmaler::GuardaEsfuerzo(int idResultado, int historia, int idVisita, const Esfuerzo& e) {
  Resultado r;
  QString error;
  // Numeric columns become an int, or null when the text is not a whole number ("70,5" gives
  // null). Text columns are cut to 30 characters, OBS to 250.
  const auto valor = [&](const QString& c) -> QVariant {
    const auto i = e.campos.find(c);
    const QString t = i == e.campos.end() ? QString() : i->second.trimmed();
    if (ColumnasEsfuerzoNumericas().contains(c)) {
      bool ok = false;
      const int n = t.toInt(&ok);
      return ok ? QVariant(n) : QVariant();
    }
    return t.left(c == QLatin1String("OBS") ? 250 : 30);
  };
  // RESULTADO is also written to the header as its composicion.
  const QString resultado = valor(QStringLiteral("RESULTADO")).toString();
  r.ok = db::RunUnit(IbtAler, [&] {
    SqlParams valores;
    for (const QString& c : ColumnasEsfuerzo()) valores.push_back(valor(c));
    // Read before EscribeCabecera replaces idResultado with the new id.
    const bool alta = idResultado == 0;
    idResultado = EscribeCabecera(IbtAler, idResultado, historia, idVisita, QStringLiteral("Esfuerzo"), 0, 0, resultado);
    if (alta) {
      SqlParams p{int(db::GenId(IbtAler, QStringLiteral("IDPRUEBAS_ESFUERZO"))), idResultado, Usuario(),
                  QDateTime::currentDateTime()};
      p.insert(p.end(), valores.begin(), valores.end());
      QStringList marcas;
      // One placeholder per parameter: 4 fixed values plus 51 columns makes 55.
      for (size_t i = 0; i < p.size(); ++i) marcas << QStringLiteral("?");
      Ejecuta(IbtAler, QStringLiteral("insert into pruebas_esfuerzo (id,idresultado,idusuario,fecha,") +
                           ColumnasEsfuerzo().join(QLatin1Char(',')) + QStringLiteral(") values (") +
                           marcas.join(QLatin1Char(',')) + QLatin1Char(')'),
              p);
      return;
    }
    QStringList sets;
    for (const QString& c : ColumnasEsfuerzo()) sets << c + QStringLiteral("=?");
    valores.push_back(idResultado);
    db::Query u(IbtAler, QStringLiteral("update pruebas_esfuerzo set ") + sets.join(QLatin1Char(',')) +
                             QStringLiteral(" where idresultado=?"));
    u.BindAll(valores);
    db::ExecuteOnRow(u);
  }, &error, db::UnitEnd::Hard);
  r.error = error;
  r.id = r.ok ? idResultado : 0;
  return r;
}

// ----- Reports

bool Tdmaler::DatosInformePrueba(int id, DatosInforme* d, QString* error) {
  // Anything thrown inside, such as a missing test, becomes *error and a false return.
  return Try(error, [&] {
    *d = {};
    db::Query q(Tdm->Ibt);
    if (!ExecSql(q, QStringLiteral("select tipo,historia,idvisita,idprick,idvacuna,composicion,idusuario from aler_resultados "
                                   "where id=?"),
                 {id}))
      throw std::runtime_error("No se encuentra la prueba.");
    d->tipo = q.Fields(0).AsString().trimmed();
    d->historia = q.Fields(1).AsInt();
    d->idVisita = q.Fields(2).AsInt();
    d->idPrick = q.Fields(3).AsInt();
    d->idVacuna = q.Fields(4).AsInt();
    d->composicion = q.Fields(5).AsString().trimmed();
    const int usuario = q.Fields(6).AsInt();
    OpenDataSet(Medico, QStringLiteral("select * from medicos where id=?"), {usuario});
    // A missing doctor returns true with medico false, and PreparaInformePrueba turns that into
    // its message.
    if (Medico.IsEmpty()) return;
    d->medico = true;
    const QString colegiado = Medico.FieldByName("COLEGIADO").AsString().trimmed();
    d->colegiado = colegiado.isEmpty() ? QString() : QStringLiteral("Colegiado nº ") + colegiado;
    // The signature prints only when an image is stored and SWFIRMA is 'S'.
    d->swFirma = !Medico.FieldByName("IMGFIRMA").AsBytes().isEmpty() && Medico.FieldByName("SWFIRMA").AsString() == u"S";
    QByteArray coletilla;
    // Uses the doctor's own data-protection text when LOPDSW is 'S', else the practice's paragraph
    // -1. It stays empty when neither applies.
    if (Medico.FieldByName("LOPDSW").AsString() == u"S") {
      coletilla = Medico.FieldByName("LOPDTXT").AsBytes();
    } else if (ExecSql(q, QStringLiteral("select texto from plantillas where idparrafo=-1"))) {
      coletilla = q.Fields(0).AsBytes();
    }
    // Coletilla is refilled with exactly one row holding the text.
    Coletilla.Clear();
    Coletilla.SetValue(Coletilla.Append(), QStringLiteral("TEXTO"), coletilla);
    OpenDataSet(IbqConfig, QStringLiteral("select PIE,LOGO from config where id=1"));
    // The patient's fields stay empty when no patient has this history.
    if (ExecSql(q, QStringLiteral("select appnom,sexo,fnaci from pacientes where historia=?"), {d->historia})) {
      d->paciente = q.Fields(0).AsString().trimmed();
      d->sexo = q.Fields(1).AsString().trimmed();
      d->fnaci = q.Fields(2).AsDate();
    }
    // A zero or negative measure prints blank rather than 0.
    const auto texto = [](int n) { return n > 0 ? QString::number(n) : QString(); };
    if (d->tipo == QLatin1String("Prick")) {
      QString nombre;
      // The return is ignored, so a missing panel prints as "Prick " alone.
      LeePlantilla(d->idPrick, &nombre);
      d->nomPrueba = QStringLiteral("Prick ") + nombre;
      Cds = report::MemTable({{QStringLiteral("TITULO")}, {QStringLiteral("PRUEBA")}, {QStringLiteral("PAPULA")},
                              {QStringLiteral("ERITEMA")}, {QStringLiteral("CRUCES")}, {QStringLiteral("CAP")}});
      for (const FilaPrick& f : CargaDatosPrick(d->idPrick, id)) {
        if (!f.Visible()) continue;  // as the list shows it
        const int r = Cds.Append();
        // Group rows fill TITULO and test rows fill PRUEBA.
        Cds.SetValue(r, f.Titulo() ? QStringLiteral("TITULO") : QStringLiteral("PRUEBA"), f.texto);
        Cds.SetValue(r, QStringLiteral("PAPULA"), texto(f.papula));
        Cds.SetValue(r, QStringLiteral("ERITEMA"), texto(f.eritema));
        Cds.SetValue(r, QStringLiteral("CRUCES"), f.cruces);
        Cds.SetValue(r, QStringLiteral("CAP"), f.cap);
      }
    } else if (d->tipo == QLatin1String("Epicutaneas")) {
      d->nomPrueba = QStringLiteral("Pruebas epicutáneas");
      Cds = report::MemTable({{QStringLiteral("PRUEBA")}, {QStringLiteral("H24")}, {QStringLiteral("H48")}, {QStringLiteral("H72")},
                              {QStringLiteral("H96")}, {QStringLiteral("OBS")}});
      for (const FilaEpicutanea& f : CargaEpicutaneas(id)) {
        if (!f.Visible()) continue;
        const int r = Cds.Append();
        const QString valores[] = {f.texto, f.h24, f.h48, f.h72, f.h96, f.obs};
        // The values follow the column order declared just above.
        for (int c = 0; c < 6; ++c) Cds.SetValue(r, Cds.Fields()[size_t(c)].name, valores[c]);
      }
    } else if (d->tipo == QLatin1String("Vacuna")) {
      Vacuna v;
      d->nomPrueba = LeeVacuna(d->idVacuna, &v) ? v.nombre : QString();
      Cds = report::MemTable({{QStringLiteral("DOSIS")}, {QStringLiteral("FECHA")}, {QStringLiteral("BRAZO")}, {QStringLiteral("FEV1")},
                              {QStringLiteral("OBS")}});
      for (const Dosis& x : DosisCurso(id, true)) {  // internal remarks are not printed
        const int r = Cds.Append();
        const QString valores[] = {x.dosis, x.fecha.isValid() ? x.fecha.toString(QStringLiteral("dd/MM/yy HH:mm")) : QString(),
                                   x.brazo, x.fev1, x.obs};
        for (int c = 0; c < 5; ++c) Cds.SetValue(r, Cds.Fields()[size_t(c)].name, valores[c]);
      }
    } else {
      // Any type not matched above is treated as a stress test.
      d->nomPrueba = QStringLiteral("Prueba de esfuerzo");
      std::vector<report::MemField> campos{{QStringLiteral("FECHA")}};
      for (const QString& c : ColumnasEsfuerzo()) campos.push_back({c});
      // FECHA plus the 51 columns. The loop below fills them by name from CargaEsfuerzo's campos.
      Cds = report::MemTable(campos);
      const Esfuerzo e = CargaEsfuerzo(id);
      const int r = Cds.Append();
      Cds.SetValue(r, QStringLiteral("FECHA"), e.fecha);
      for (const auto& [c, v] : e.campos) Cds.SetValue(r, c, v);
    }
  });
}

// ----- Prick results

std::vector<FilaPrick> Tdmaler::CargaDatosPrick(int idPrick, int idResultado) {
  std::map<int, FilaPrick> guardadas;
  if (idResultado > 0) {
    db::Query q(Tdm->Ibt);
    for (ExecSql(q, QStringLiteral("select idprueba,papula,eritema,cruces,cap from aler_resultados_prick where idresultado=?"),
                 {idResultado});
         !q.Eof(); q.Next())
      guardadas[q.Fields(0).AsInt()] = {q.Fields(0).AsInt(), {}, false, q.Fields(1).AsInt(), q.Fields(2).AsInt(),
                                        q.Fields(3).AsString().trimmed(), q.Fields(4).AsString().trimmed()};
  }
  // Each group becomes a title row with id 0, followed by its tests. Saved readings are copied
  // onto matching test rows by test id.
  std::vector<FilaPrick> filas;
  for (const Item& g : Grupos(idPrick)) {
    filas.push_back({0, g.nombre, false, 0, 0, {}, {}});
    for (const Item& p : Pruebas(g.id)) {
      FilaPrick f{p.id, p.nombre, p.opcional, 0, 0, {}, {}};
      if (const auto i = guardadas.find(p.id); i != guardadas.end()) {
        f.papula = i->second.papula;
        f.eritema = i->second.eritema;
        f.cruces = i->second.cruces;
        f.cap = i->second.cap;
      }
      filas.push_back(f);
    }
  }
  return filas;
}

Resultado Tdmaler::GuardaPrick(int idResultado, int historia, int idVisita, int idPrick, const std::vector<FilaPrick>& filas) {
  Resultado r;
  QString error;
  r.ok = db::RunUnit(IbtAler, [&] {
    idResultado = EscribeCabecera(IbtAler, idResultado, historia, idVisita, QStringLiteral("Prick"), idPrick, 0, {},
                                  QStringLiteral("aler_resultados_prick"));
    db::Query ins(IbtAler, QStringLiteral("insert into aler_resultados_prick (idresultado,idprueba,papula,eritema,cruces,cap) "
                                          "values (?,?,?,?,?,?)"));
    for (const FilaPrick& f : filas) {
      // Title rows and tests with no reading are not stored. The earlier detail rows were already
      // deleted by EscribeCabecera.
      if (f.Titulo() || !f.ConLectura()) continue;
      ins.BindAll({idResultado, f.idPrueba, f.papula, f.eritema, f.cruces.trimmed(), f.cap.trimmed()});
      ins.Execute();
    }
  }, &error, db::UnitEnd::Hard);
  r.error = error;
  r.id = r.ok ? idResultado : 0;
  return r;
}
