#pragma once
// What the about box reads: the on-disk structure version, the transaction counter, the server
// connections to the main database, and ending one of them.
#include <QString>
#include <QVariant>
#include <vector>

namespace acercade {

struct TOds {
  int major = 0, minor = 0;
};
// From MON$DATABASE on the main connection; 0.0 when the query fails.
TOds LeerOds();
// The connection list: this program's own connection first (YO = 1), then the others (YO = 0), of the
// administrator account on the main database file; newer servers add MON$REMOTE_HOST.
QString SqlConexiones(bool servidorNuevo);
std::vector<QVariant> ParamsConexiones();
// "select current_transaction from rdb$database"; -1 when it fails.
qint64 TransaccionActual();
// The support-end year: the first four characters of the version as a number, plus 1.
int FinSoporte(const QString& version);
// Ends another connection (never this program's own); false with the reason.
bool FinalizarConexion(qint64 id, QString* error);

}  // namespace acercade
