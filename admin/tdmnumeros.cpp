/*
 * Counts the rows of each area for the "Números" window. Cuenta walks a fixed table in display
 * order, and each entry names the database it is counted on. Its count comes either from a
 * single-value select run by Contar in a read-only transaction per database, or, for the activity
 * log, from the log object. The result holds one TFila per entry, with the group name only on the
 * entry that opens a group.
 */
#include "admin/tdmnumeros.h"

#include "core/db/query.h"
#include "core/tdm.h"
#include "core/tkllog.h"

namespace numeros {

namespace {

// Which database an entry is counted on; Log entries carry no SQL.
enum Base { Main, Docs, Log };

// Opens the select and reads its first column as a 64-bit count, so each statement must return one
// row with the count first.
qint64 Contar(db::Transaction& tr, const char* sql) {
  db::Query q(tr, QString::fromLatin1(sql));
  q.Open();
  return q.Fields(0).AsInt64();
}

}  // namespace

std::vector<TFila> Cuenta() {
  struct Def {
    const char* descripcion;
    const char* grupo;
    Base base;
    const char* sql;
  };
  // The order here is the window's order. The Baremos entry adds the counts of seguros and tarifas
  // in one select over rdb$database, the single-row system table, so it still yields one value.
  static const Def defs[] = {
      {"Usuarios - Médicos", "medicos", Main, "select count(1) from medicos where tipo='M'"},
      {"Usuarios - Médicos activos", "", Main, "select count(1) from medicos where tipo='M' and activo='S'"},
      {"Usuarios - Médicos inactivos", "", Main, "select count(1) from medicos where tipo='M' and activo<>'S'"},
      {"Usuarios - Administrativos", "administrativos", Main, "select count(1) from medicos where tipo='A'"},
      {"Usuarios - Administrativos activos", "", Main, "select count(1) from medicos where tipo='A' and activo='S'"},
      {"Usuarios - Administrativos inactivos", "", Main, "select count(1) from medicos where tipo='A' and activo<>'S'"},
      {"Pacientes", "pacientes", Main, "select count(1) from pacientes"},
      {"Pacientes inactivos", "", Main, "select count(1) from pacientes where desactivado='S'"},
      {"Pacientes con cancelación de datos LOPD", "", Main, "select count(1) from pacientes where lopdno='S'"},
      {"Visitas", "visitas", Main, "select count(1) from visitas"},
      {"Visitas - Párrafos en informes médicos", "", Main, "select count(1) from resultados"},
      {"Visitas - Documentos", "", Docs, "select count(1) from documentos"},
      {"Agenda - Citas", "agenda", Main, "select count(1) from apuntes"},
      {"Agenda - Correos electrónicos enviados", "", Main, "select count(1) from emaillog"},
      {"Agenda - SMS enviados", "", Main, "select count(1) from smslog"},
      {"Agenda - Historial sincronización agenda web", "", Main, "select count(1) from netcita"},
      {"Agenda - Apuntes de horario aleatorio", "", Main, "select count(1) from horariosa"},
      {"Maestros - Párrafos", "parrafos", Main, "select count(1) from parrafos"},
      {"Maestros - Plantillas", "", Main, "select count(1) from plantillas"},
      {"Maestros - Informes", "", Main, "select count(1) from informescab"},
      {"Maestros - Impresos", "", Main, "select count(1) from impresoscab"},
      {"Maestros - Historias clínicas", "", Main, "select count(1) from histclicab"},
      {"Maestros - Formularios", "", Main, "select count(1) from formularios"},
      {"Facturación - Empresas / Profesionales", "empresas", Main, "select count(1) from empresas"},
      {"Facturación - Seguros", "", Main, "select count(1) from seguros"},
      {"Facturación - Servicios", "", Main, "select count(1) from servicios"},
      {"Facturación - Baremos", "", Main,
       "select (select count(1) from seguros) + (select count(1) from tarifas) from rdb$database"},
      {"Facturación - Formas de pago", "", Main, "select count(1) from formaspago"},
      {"Facturación - Facturas", "", Main, "select count(1) from fracab"},
      {"Facturación - Servicios en visitas", "", Main, "select count(1) from fralin"},
      {"Facturación - Cobros", "", Main, "select count(1) from cobcab"},
      {"Documentos", "documentos", Docs, "select count(1) from documentos"},
      {"Documentos - Empresa/Profesional", "", Docs, "select count(1) from documentos where tipo='EMP'"},
      {"Documentos - Seguros", "", Docs, "select count(1) from documentos where tipo='SEG'"},
      {"Documentos - Pacientes", "", Docs, "select count(1) from documentos where tipo='PAX'"},
      {"Documentos - Visitas", "", Docs, "select count(1) from documentos where tipo='VIS'"},
      {"Varios - Registro de actividad", "log", Log, nullptr},
  };
  // Both transactions are opened before the loop, and all entries of one database share the same
  // transaction.
  db::Transaction trMain(Tdm->Ibdb, db::TxMode::ReadOnly);
  db::Transaction trDocs(Tdm->IbdbDoc, db::TxMode::ReadOnly);
  std::vector<TFila> out;
  for (const Def& d : defs) {
    // The descriptions contain accented text and are read as UTF-8; the group names are plain
    // ASCII.
    TFila f{QString::fromUtf8(d.descripcion), QString::fromLatin1(d.grupo), 0};
    // Log entries never reach Contar: their count is 0 when there is no log object or it is not
    // connected.
    if (d.base == Log)
      f.cuenta = klLog && klLog->Connected() ? klLog->RecordCount() : 0;
    else
      f.cuenta = Contar(d.base == Main ? trMain : trDocs, d.sql);
    out.push_back(f);
  }
  return out;
}

}  // namespace numeros
