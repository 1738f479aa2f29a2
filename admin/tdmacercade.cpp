/*
 * Reads and acts on server monitoring data for the about box through the main connection
 * Tdm->Ibdb, each call in a short transaction of its own. Read failures become plain values (0.0,
 * -1) instead of exceptions. Ending a connection deletes its MON$ATTACHMENTS row, which on
 * Firebird disconnects that attachment.
 */
#include "admin/tdmacercade.h"

#include "core/db/query.h"
#include "core/tdm.h"
#include "core/tklconfig.h"

namespace acercade {

TOds LeerOds() {
  try {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
    db::Query q(tr, "select mon$ods_major, mon$ods_minor from mon$database");
    q.Open();
    return {q.Fields(0).AsInt(), q.Fields(1).AsInt()};
  } catch (const db::Error&) {
    return {};
  }
}

QString SqlConexiones(bool servidorNuevo) {
  const QString cols = servidorNuevo ? QStringLiteral("mon$attachment_id, mon$remote_address, mon$remote_process, mon$remote_host")
                                     : QStringLiteral("mon$attachment_id, mon$remote_address, mon$remote_process");
  const QString where = QStringLiteral(
      " from mon$attachments where mon$user = 'SYSDBA' and coalesce(mon$system_flag, 0) = 0 "
      "and upper(mon$attachment_name) like ? and mon$attachment_id ");
  // Each half of the union holds one "?" for the LIKE pattern, so ParamsConexiones must supply the
  // pattern twice, in this order.
  return QStringLiteral("select 1 as yo, ") + cols + where + QStringLiteral("= current_connection union all select 0 as yo, ") +
         cols + where + QStringLiteral("<> current_connection");
}

std::vector<QVariant> ParamsConexiones() {
  QString nombre = klIni.MainDbPath();
  // Keeps the text after the last slash or backslash; with neither, lastIndexOf gives -1 and the
  // whole path is kept. "/data/clinora.db" becomes the pattern "%CLINORA.DB", matching any
  // attachment name that ends in it.
  nombre = nombre.mid(std::max(nombre.lastIndexOf(QLatin1Char('/')), nombre.lastIndexOf(QLatin1Char('\\'))) + 1);
  const QString patron = QStringLiteral("%") + nombre.toUpper();
  return {patron, patron};
}

qint64 TransaccionActual() {
  try {
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadOnly);
    db::Query q(tr, "select current_transaction from rdb$database");
    q.Open();
    return q.Fields(0).AsInt64();
  } catch (const db::Error&) {
    return -1;
  }
}

// When the first four characters are not a number, toInt gives 0 and the result is 1.
int FinSoporte(const QString& version) { return version.left(4).toInt() + 1; }

bool FinalizarConexion(qint64 id, QString* error) {
  try {
    // The program's own attachment is refused before any transaction is opened.
    if (id == Tdm->Ibdb.AttachmentId()) {
      if (error) *error = QStringLiteral("No puede finalizar su propio proceso.");
      return false;
    }
    db::Transaction tr(Tdm->Ibdb, db::TxMode::ReadCommitted);
    db::Query q(tr, "delete from mon$attachments where mon$attachment_id = ?");
    q.Bind(0, id);
    q.Execute();
    tr.Commit();
    return true;
  } catch (const db::Error& e) {
    if (error) *error = e.Message();
    return false;
  }
}

}  // namespace acercade
