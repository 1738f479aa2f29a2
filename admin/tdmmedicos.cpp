/*
 * Works on the MEDICOS user rows through one dataset, Ibds, on the main transaction Tdm->Ibt; its
 * current row is what the editing methods read and write. Actions check rights first: the
 * administrator is user id -1, and any other user may only edit his own row. Guardar posts the row
 * together with a default desktop in one unit. RevisaAgenda then creates the agenda a doctor
 * needs, or reports one he no longer needs.
 */
#include "admin/tdmmedicos.h"

#include <QApplication>
#include <algorithm>

#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"

namespace {

QString Text(db::DataSet& ds, const char* field) { return ds.FieldByName(field).AsString(); }

const QString kSoloAdmin = QStringLiteral("\n\nInicie sesión como administrador.");

}  // namespace

IdNombres TdmMedicos::Informes() {
  return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from informescab order by nombre"));
}

IdNombres TdmMedicos::Impresos() {
  return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from impresoscab order by nombre"));
}

IdNombres TdmMedicos::HistoriasClinicas() {
  return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from histclicab order by nombre"));
}

IdNombres TdmMedicos::Empresas() {
  return LeeIdNombres(Tdm->Ibt, QStringLiteral("select id,nombre from empresas order by nombre"));
}

// Before each post NOMBRE is trimmed, and a new row without an ID gets the next IDMEDICO value; an
// ID set beforehand is kept.
TdmMedicos::TdmMedicos() : Ibds(Tdm->Ibt, "MEDICOS", "ID") {
  Ibds.BeforePost = [](db::DataSet& ds) {
    ds.FieldByName("NOMBRE").SetString(ds.FieldByName("NOMBRE").AsString().trimmed());
    if (ds.State() == db::DsState::Insert && ds.FieldByName("ID").IsNull())
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDMEDICO"));
  };
}

// Rows of type 'G' are always left out, and a filter other than "M" or "A", such as "T", adds
// nothing. Example: ("M", true) gives "... where tipo<>'G' and tipo='M' and activo='S' order by
// nombre".
QString TdmMedicos::SqlLista(const QString& filtro, bool soloActivos) {
  QString sql = QStringLiteral("select * from medicos where tipo<>'G'");
  if (filtro == QLatin1String("M")) sql += QStringLiteral(" and tipo='M'");
  if (filtro == QLatin1String("A")) sql += QStringLiteral(" and tipo='A'");
  if (soloActivos) sql += QStringLiteral(" and activo='S'");
  return sql + QStringLiteral(" order by nombre");
}

void TdmMedicos::Cargar() { OpenDataSet(Ibds, SqlLista(filtro, soloActivos)); }

void TdmMedicos::AbrirUsuario(int id) { OpenDataSet(Ibds, "select * from medicos where id=?", {id}); }

bool TdmMedicos::EsAdministrador() { return klConfig->Usuario.Id == -1; }

bool TdmMedicos::EsPropio() {
  return Ibds.Active() && !Ibds.IsEmpty() && Ibds.State() != db::DsState::Insert &&
         Ibds.FieldByName("ID").AsInt() == klConfig->Usuario.Id;
}

// A closed list is loaded first so the new row is appended to it; the row stays unposted until
// Guardar.
bool TdmMedicos::Nuevo(QString* error) {
  if (!EsAdministrador()) {
    if (error) *error = QStringLiteral("Sólo el administrador puede crear usuarios.") + kSoloAdmin;
    return false;
  }
  if (!Ibds.Active()) Cargar();
  Ibds.Append();
  // No password: "Guardar" refuses the user until one is entered.
  const std::pair<const char*, const char*> defaults[] = {
      {"TIPO", "M"},      {"SINAGENDA", "N"}, {"ACTIVO", "S"}, {"USUARIO", ""},    {"PERMISOS", "SSSSSSSSS"},
      {"LOPDSW", "N"},    {"SWFIRMA", "N"},   {"TIPORECETA", "N"}};
  for (const auto& [field, value] : defaults) Ibds.FieldByName(field).SetString(QString::fromLatin1(value));
  for (const char* field : {"IDINFORME", "IDIMPRESO", "IDHISTCLI"}) Ibds.FieldByName(field).SetInt(1);
  return true;
}

bool TdmMedicos::PuedeEditar(QString* error) {
  if (!Ibds.Active() || Ibds.IsEmpty()) return false;
  if (!EsAdministrador() && !EsPropio()) {
    if (error) *error = QStringLiteral("Acceso restringido al administrador.");
    return false;
  }
  return true;
}

// texto must point to a string, since it is written without a check. With a current row, the
// visits of its ID decide: none gives Eliminable, while for example 3 visits with ACTIVO "S" give
// ConVisitas and the text "Hay 3 visitas ...".
TdmMedicos::Baja TdmMedicos::CompruebaBaja(QString* texto) {
  if (!Ibds.Active() || Ibds.IsEmpty()) return Baja::Nada;
  if (!EsAdministrador()) {
    *texto = QStringLiteral("Sólo el administrador puede eliminar usuarios.") + kSoloAdmin;
    return Baja::NoAdministrador;
  }
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select count(*) from visitas where medico=?", {Ibds.FieldByName("ID").AsInt()});
  const int visitas = q.Fields(0).AsInt();
  if (visitas == 0) return Baja::Eliminable;
  *texto = QStringLiteral("Hay %1 visitas hechas por este médico y por lo tanto no se puede eliminar.\n\n").arg(visitas);
  return Text(Ibds, "ACTIVO") == QLatin1String("S") ? Baja::ConVisitas : Baja::ConVisitasInactivo;
}

bool TdmMedicos::Inactivar(QString* error) {
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    // Any value other than "S" takes the user out of the active list and out of NeedsAgenda; a
    // refused post returns before the commit.
    if (!PostField(Ibds, "ACTIVO", QStringLiteral("."), error)) return false;
    unit.Commit();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool TdmMedicos::Eliminar(QString* error) {
  HourGlass wait;
  return Try(error, [&] {
    // The ID is read first because Ibds.Delete, last in the unit, removes the row it comes from;
    // any exception becomes *error through Try.
    const int id = Ibds.FieldByName("ID").AsInt();
    db::InUnit(Tdm->Ibt, [&] {
      db::Query q(Tdm->Ibt);
      if (Text(Ibds, "TIPO") == QLatin1String("M")) {
        // The doctor's agenda has his id.
        ExecSql(q, "delete from accesos where idagenda=?", {id});
        ExecSql(q, "delete from agendas where id=?", {id});
        ExecSql(q, "delete from apuntes where idagenda=?", {id});
        ExecSql(q, "delete from horariosa where agenda=?", {id});
      }
      ExecSql(q, "delete from accesos where idusuario=?", {id});
      ExecSql(q, "delete from config2 where usu=?", {id});
      Ibds.Delete();
    });
  });
}

// Pads older rights to ten characters by copying the report right at position 2 to the new tabs.
// Example: "ABCDEFGH" becomes "ABCCDEFGH" and then "ABCCDEFGHC". A nine-character value gets only
// the last copy, and any other length is returned trimmed as it is.
QString TdmMedicos::WidenPermisos(const QString& permisos) {
  QString p = permisos.trimmed();
  // The coded-diagnosis tab and then the test tab were added after the report tab, with its right.
  if (p.size() == 8) p.insert(3, p[2]);
  if (p.size() == 9) p.append(p[2]);
  return p;
}

// Edit is called only for a field that needs the change, so a row that is already valid is not
// touched.
void TdmMedicos::FixSwitches() {
  bool changed = false;
  for (const char* field : {"LOPDSW", "SINAGENDA", "SWFIRMA"}) {
    const QString v = Text(Ibds, field);
    if (v == QLatin1String("S") || v == QLatin1String("N")) continue;
    Ibds.Edit();
    Ibds.FieldByName(field).SetString(QStringLiteral("N"));
    changed = true;
  }
  // Posts only when Edit put the dataset in edit state, so a row still being inserted is not
  // posted here.
  if (changed && Ibds.State() == db::DsState::Edit) db::InUnit(Tdm->Ibt, [this] { Ibds.Post(); });
}

bool TdmMedicos::NeedsAgenda() {
  return Text(Ibds, "ACTIVO") == QLatin1String("S") && Text(Ibds, "TIPO") == QLatin1String("M") &&
         Text(Ibds, "SINAGENDA") != QLatin1String("S");
}

// The current entries come first, then each non-empty speciality not yet present; the merged list
// is sorted.
QStringList TdmMedicos::Especialidades(const QStringList& actuales) {
  QStringList out = actuales;
  db::Query q(Tdm->Ibt);
  for (OpenQuery(q, "select distinct especialidad from medicos order by especialidad"); !q.Eof(); q.Next()) {
    const QString e = q.Fields(0).AsString();
    if (!e.isEmpty() && !out.contains(e)) out << e;
  }
  out.sort();
  return out;
}

bool TdmMedicos::TieneAgenda(int id) { return ExecMain("select id from agendas where id=?", {id}); }

// error must point to a string. The name and password checks run before the row is changed. The
// post and the default desktop run in one unit, and an exception from either gives Fallo with its
// text.
TdmMedicos::Guardado TdmMedicos::Guardar(const QString& permisos, const std::optional<QByteArray>& firma,
                                         int idEmpresa, QString* error) {
  if (Text(Ibds, "NOMBRE").trimmed().isEmpty()) {
    *error = QStringLiteral("Introduzca el nombre del usuario.");
    return Guardado::Rechazado;
  }
  if (Text(Ibds, "CONTRAS").trimmed().isEmpty()) {
    *error = QStringLiteral("El usuario no tiene contraseña.\n\nIntroduzca una con el botón \"Introducir contraseña\".");
    return Guardado::Rechazado;
  }
  HourGlass wait;
  try {
    Ibds.Edit();
    Ibds.FieldByName("PERMISOS").SetString(permisos);
    if (firma) {
      if (firma->isEmpty())
        Ibds.FieldByName("IMGFIRMA").Clear();
      else
        Ibds.FieldByName("IMGFIRMA").SetBytes(*firma);
    }
    Ibds.FieldByName("IDEMPRESA").SetInt(idEmpresa);
    db::InUnit(Tdm->Ibt, [this] {
      Ibds.Post();
      EscritorioPorDefecto(Ibds.FieldByName("ID").AsInt());
    });
  } catch (const std::exception& e) {
    *error = QString::fromUtf8(e.what());
    return Guardado::Fallo;
  }
  return Guardado::Hecho;
}

// Works on the saved row: needing an agenda and having one, or needing none and having none, gives
// Igual. A missing agenda is created, and an unneeded one gives Sobra but is not deleted here.
TdmMedicos::Agenda TdmMedicos::RevisaAgenda(QString* error) {
  const int id = Ibds.FieldByName("ID").AsInt();
  if (NeedsAgenda()) {
    if (TieneAgenda(id)) return Agenda::Igual;
    return CrearAgenda(id, error) ? Agenda::Creada : Agenda::NoCreada;
  }
  return TieneAgenda(id) ? Agenda::Sobra : Agenda::Igual;
}

// Runs inside Guardar's unit. A user without a desktop gets seven tiles, each a config2 row with a
// new IDCONFIG id, its position in opcioni and the item name in valorc.
void TdmMedicos::EscritorioPorDefecto(int id) {
  db::Query q(Tdm->Ibt);
  ExecSql(q, "select count(*) from config2 where usu=? and opcion='ESCRITORIO'", {id});
  if (q.Fields(0).AsInt() > 0) return;  // the user's own desktop stays as it is
  const std::pair<int, const char*> tiles[] = {{1, "miVisitas"},  {2, "miAgenda"},   {7, "miSalir"},
                                               {15, "miMedicos"}, {22, "miAyuda"},   {23, "miAcercade"},
                                               {27, "miCopiadeseguridad"}};
  for (const auto& [pos, item] : tiles)
    ExecSql(q, "insert into config2 (id,emp,usu,opcion,opcioni,valorc) values (?,0,?,'ESCRITORIO',?,?)",
            {db::GenId(Tdm->Ibt, "IDCONFIG"), id, pos, QString::fromLatin1(item)});
}

// The agenda takes the doctor's own id; the access check keeps a repeated call from adding a
// second access row.
bool TdmMedicos::CrearAgenda(int id, QString* error) {
  return db::RunUnit(Tdm->Ibt, [id] {
    db::Query q(Tdm->Ibt);
    ExecSql(q, SqlInsertAgenda(id));
    // The doctor may use his own agenda.
    if (!ExecSql(q, "select idagenda from accesos where idagenda=? and idusuario=?", {id, id}))
      ExecSql(q, "insert into accesos (idagenda,idusuario) values (?,?)", {id, id});
  }, error);
}

void TdmMedicos::BorrarAgenda() {
  const int id = Ibds.FieldByName("ID").AsInt();
  const QString nombre = Text(Ibds, "NOMBRE");
  HourGlass wait;
  // Action 26 is logged with "MED=name ID=id" before the four deletes run in one unit.
  if (klLog) {
    klLog->Usuario(klConfig->Usuario.Id);
    klLog->Accion(26);
    klLog->Comentario(QStringLiteral("MED=%1 ID=%2").arg(nombre).arg(id));
    klLog->Post();
  }
  db::InUnit(Tdm->Ibt, [id] {
    db::Query q(Tdm->Ibt);
    ExecSql(q, "delete from apuntes where idagenda=?", {id});
    ExecSql(q, "delete from accesos where idagenda=?", {id});
    ExecSql(q, "delete from horariosa where agenda=?", {id});
    ExecSql(q, "delete from agendas where id=?", {id});
  });
}

QStringList TdmMedicos::HistorialContrasenas() {
  QStringList out;
  for (const char* f : {"CONTRAS", "UACPWD2", "UACPWD3", "UACPWD4", "UACPWD5"}) out << Text(Ibds, f).trimmed();
  return out;
}

void TdmMedicos::AplicarContrasena(const QString& hash) {
  const QStringList old = HistorialContrasenas();
  Ibds.Edit();
  // Shifts the history down from the copy taken above. With stored hashes h1 to h5 and a new h0,
  // the row ends as h0, h1, h2, h3, h4, and h5 is dropped.
  Ibds.FieldByName("UACPWD5").SetString(old[3]);
  Ibds.FieldByName("UACPWD4").SetString(old[2]);
  Ibds.FieldByName("UACPWD3").SetString(old[1]);
  Ibds.FieldByName("UACPWD2").SetString(old[0]);
  Ibds.FieldByName("CONTRAS").SetString(hash);
  Ibds.FieldByName("UACPWDFECHA").SetDateTime(QDateTime::currentDateTime());
  if (Ibds.State() == db::DsState::Edit) db::InUnit(Tdm->Ibt, [this] { Ibds.Post(); });
}

void TdmMedicos::Desbloquear() {
  Ibds.Edit();
  Ibds.FieldByName("BLOQUEADO").SetString(QStringLiteral("N"));
  if (Ibds.State() == db::DsState::Edit) db::InUnit(Tdm->Ibt, [this] { Ibds.Post(); });
}

QString TdmMedicos::ContrasenaAdministrador() {
  db::Query q(Tdm->Ibt);
  Tdm->Ibt.StartIfNeeded();
  // When the select finds row 1, its hash is returned trimmed; otherwise row 1 is created through
  // IbdConfig with only ID set, and an empty string is returned.
  if (ExecSql(q, "select pwdadm from config where id=1")) return q.Fields(0).AsString().trimmed();
  db::DataSet& cfg = Tdm->IbdConfig;
  OpenDataSet(cfg, "select * from config where id=1");
  db::InUnit(Tdm->Ibt, [&cfg] {
    cfg.Append();
    cfg.FieldByName("ID").SetInt(1);
    cfg.Post();
  });
  return {};
}

bool TdmMedicos::GuardaContrasenaAdministrador(const QString& anterior, const QString& hash, QString* error) {
  return MainUnit(
      [&] {
        // Matches row 1 only while its stored hash, trimmed and with null read as empty, still
        // equals anterior. A hash changed elsewhere in the meantime leaves no row to update, which
        // MainUnit returns as false with *error.
        db::Query q(Tdm->Ibt, "update config set pwdadm=? where id=1 and coalesce(trim(pwdadm),'')=?");
        q.BindAll({hash, anterior});
        db::ExecuteOnRow(q);
      },
      error);
}
