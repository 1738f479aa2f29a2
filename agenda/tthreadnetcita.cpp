/*
 * Posts the current user's pending web agenda changes (netcita rows with status below 1) to the
 * service at Url, from a worker thread with its own database connection. A run first takes a
 * per-user hold by inserting a row with a fixed negative id in a transaction it never commits. It
 * then reads the queue in id order, batch by batch, claims each batch as status 2 and posts the
 * rows one by one. Each outcome is recorded as status 1 (done), status -1 (error, still pending),
 * or the row's old status when the service refuses the agenda, which also switches the agenda off.
 * Progress and errors reach the GUI thread through calls queued on qApp.
 */
#include "agenda/tthreadnetcita.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <map>
#include <memory>

#include "agenda/tdma.h"
#include "core/comms/transfer.h"
#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/pwdnetcita.h"
#include "core/tklconfig.h"

// These characters separate the fields of the form body, so they are swapped out of field values;
// for example "A&B" becomes "A#B".
QString LimpiaNetcita(const QString& s) {
  QString r = s;
  r.replace(QLatin1Char('='), QLatin1Char('-'));
  r.replace(QLatin1Char('?'), QLatin1Char('!'));
  r.replace(QLatin1Char('&'), QLatin1Char('#'));
  return r;
}

// Keeps only '+' and digits; for example "+34 600-11" gives "+3460011".
QString SoloTelefono(const QString& s) {
  QString r;
  for (QChar c : s)
    if (c == QLatin1Char('+') || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) r += c;
  return r;
}

// Every action sends the user, password, id and action. Only action "A" adds the appointment's
// fields. The result is encoded in code page 1252.
QByteArray CuerpoNetcita(const TFilaNetcita& f) {
  QString b = QStringLiteral("USR=") + f.Usuario + QStringLiteral("&PWD=") + f.Pwd + QStringLiteral("&ID=") +
              QString::number(f.IdApu) + QStringLiteral("&ACCION=") + f.Accion;
  if (f.Accion == QLatin1String("A")) {
    b += QStringLiteral("&ACCION=A&FEC=") + f.Fecha.toString(QStringLiteral("yyyy-MM-dd"));
    const std::pair<const char*, const QString*> pares[] = {
        {"&HORA=", &f.HoraIni}, {"&MIN=", &f.MinIni},     {"&APP1=", &f.App1},          {"&APP2=", &f.App2},
        {"&NOM=", &f.Nombre},   {"&SEG=", &f.NomSeguro}, {"&MOC=", &f.MotivoC},        {"&TEL=", &f.Telefono},
        {"&MOVIL=", &f.Movil}};
    // Each appointment field goes through LimpiaNetcita; user and password do not.
    for (const auto& [nombre, valor] : pares) b += QLatin1String(nombre) + LimpiaNetcita(*valor);
    b += QStringLiteral("&TEL2=") + SoloTelefono(f.Telefono) + QStringLiteral("&MOVIL2=") + SoloTelefono(f.Movil);
    // Only an exact "S" sends PRI=S; any other value, empty included, sends N.
    b += f.Primera == QLatin1String("S") ? QStringLiteral("&PRI=S") : QStringLiteral("&PRI=N");
  }
  return db::ToCp1252(b);
}

// The body is decoded from code page 1252 and cut to kLongitudRespuesta characters before it is
// judged or stored.
QString CortaRespuesta(const QByteArray& cuerpo) { return db::FromCp1252(cuerpo).left(kLongitudRespuesta); }

// After trimming, the text must match exactly: "ReturnCode=0\r\n" is accepted, while
// "ReturnCode=01" or an empty answer is an Error.
TRespuestaNetcita JuzgaRespuesta(const QString& cortada) {
  const QString t = cortada.trimmed();
  if (t == QLatin1String("ReturnCode=0")) return TRespuestaNetcita::Aceptada;
  if (t == QLatin1String("ReturnCode=11")) return TRespuestaNetcita::AgendaRechazada;
  return TRespuestaNetcita::Error;
}

namespace {

// Pending rows of one user above the last id seen, in id order. The outer joins keep a row whose
// appointment is gone; its appointment fields come back null, and LeeFila notices the null AP.ID.
const QString kCola = QStringLiteral(
    "select w.id as idw, w.accion, w.idapu as idapuw, w.idagenda as idagendaw, w.status, w.fecsinc, ap.id as idapu, "
    "ap.fecha, "
    "ap.horaini, ap.minini, ap.nombre, ap.app1, ap.app2, ap.seguro, ap.primera, ap.motivoc, ap.movil, ap.telefono, "
    "ag.usunetcita, ag.pwdnetcita, s.nombre as nomseg from netcita w left outer join apuntes ap on w.idapu=ap.id "
    "left outer join agendas ag on w.idagenda=ag.id left outer join seguros s on ap.seguro=s.id "
    "where w.status<1 and w.usuario=? and w.id>? order by w.id");

// The id of the row that holds a user's queue while a run works on it (never committed).
int IdBloqueo(int usuario) { return -1000000 - usuario; }

TFilaNetcita LeeFila(const db::Query& q) {
  TFilaNetcita f;
  f.Id = q.FieldByName(QStringLiteral("IDW")).AsInt();
  f.IdAgenda = q.FieldByName(QStringLiteral("IDAGENDAW")).AsInt();
  f.IdApu = q.FieldByName(QStringLiteral("IDAPUW")).AsInt();
  f.Accion = q.FieldByName(QStringLiteral("ACCION")).AsString();
  f.Status = q.FieldByName(QStringLiteral("STATUS")).AsInt();
  f.FecSinc = q.FieldByName(QStringLiteral("FECSINC")).AsVariant();
  // A null appointment id marks an appointment deleted after it was queued.
  f.HayApunte = !q.FieldByName(QStringLiteral("IDAPU")).IsNull();
  f.Fecha = q.FieldByName(QStringLiteral("FECHA")).AsDate();
  auto texto = [&](const char* c) { return q.FieldByName(QLatin1String(c)).AsString(); };
  f.HoraIni = texto("HORAINI"), f.MinIni = texto("MININI"), f.Nombre = texto("NOMBRE"), f.App1 = texto("APP1");
  f.App2 = texto("APP2"), f.NomSeguro = texto("NOMSEG"), f.MotivoC = texto("MOTIVOC"), f.Telefono = texto("TELEFONO");
  f.Movil = texto("MOVIL"), f.Primera = texto("PRIMERA"), f.Usuario = texto("USUNETCITA");
  // The agenda's password is stored encoded and is decoded here for the request body.
  f.Pwd = DescodificaPwdNetcita(texto("PWDNETCITA"));
  return f;
}

}  // namespace

void TThreadNetcita::Progreso() {
  // Nothing is reported before a batch has set the total, or when there is no panel.
  if (regtotal == 0 || !elPanel) return;
  // The panel hears of each percent once, not of each row.
  const int porcentaje = int(double(regactual) / regtotal * 100);
  if (porcentaje == porcentaje_) return;
  porcentaje_ = porcentaje;
  const QString texto = QStringLiteral("Sincronizando agenda %1 %").arg(porcentaje);
  // The lambda runs on the GUI thread, where the QPointer shows whether the panel still exists
  // before setText is called on it by name.
  QPointer<QObject> panel = elPanel;
  QMetaObject::invokeMethod(qApp, [panel, texto] {
    if (panel) QMetaObject::invokeMethod(panel, "setText", Q_ARG(QString, texto));
  });
}

void TThreadNetcita::Error(const QString& texto) {
  if (!AnotaError) return;
  auto anota = AnotaError;
  // The callback is copied into the lambda and runs on the GUI thread, not on this one.
  QMetaObject::invokeMethod(qApp, [anota, texto] { anota(texto); });
}

void TThreadNetcita::Execute() {
  // The thread opens its own connection from the path and credentials given to it. If opening
  // fails, the run ends after reporting the error.
  db::Database base;
  try {
    base.Open(RutaDb, UsuarioDb, ClaveDb);
  } catch (const std::exception& e) {
    mError = QString::fromUtf8(e.what());
    Error(mError);
    return;
  }
  // bloqueo only holds the hold row, uncommitted, for as long as the run has the queue; tr does
  // all other work and commits often.
  db::Transaction bloqueo(base, db::TxMode::ReadCommitted);
  db::Transaction tr(base, db::TxMode::ReadCommitted);
  const int usuario = UsuarioActual;
  // Takes the user's queue; false when another run holds it.
  auto toma = [&]() -> bool {
    // At most two tries. A failed insert leads to deleting a committed hold row of this user, then
    // one retry. When nothing is deleted, the failure is taken as another run's hold, and the run
    // gives up.
    for (int intento = 0; intento < 2; ++intento) {
      try {
        bloqueo.StartIfNeeded();
        db::Query q(bloqueo, QStringLiteral("insert into netcita (id, idagenda, idapu, accion, status, usuario) "
                                            "values (?, 0, 0, 'L', 9, ?)"));
        q.BindAll({IdBloqueo(usuario), usuario});
        q.Execute();
        return true;
      } catch (const db::Error&) {
        if (bloqueo.Active()) bloqueo.Rollback();
        // A hold row that was committed somehow would keep every run out: it goes.
        tr.StartIfNeeded();
        db::Query d(tr, QStringLiteral("delete from netcita where id=? and status=9"));
        d.BindAll({IdBloqueo(usuario)});
        d.Execute();
        const bool quedaba = d.RowsAffected() > 0;
        tr.Commit();
        if (!quedaba) return false;
      }
    }
    return false;
  };
  // The statements of each row are prepared once for the run.
  std::map<QString, std::unique_ptr<db::Query>> preparadas;
  // Each distinct SQL text is prepared once, on tr, and reused with new parameters. The
  // transaction is started if needed, and the count of affected rows is returned.
  auto exec = [&](const QString& sql, const std::vector<QVariant>& params) {
    tr.StartIfNeeded();
    std::unique_ptr<db::Query>& q = preparadas[sql];
    if (!q) q = std::make_unique<db::Query>(tr, sql);
    q->BindAll(params);
    q->Execute();
    return q->RowsAffected();
  };
  // The rows claimed whose outcome is not committed yet, with the status each had.
  std::vector<std::pair<int, int>> abiertas;
  QElapsedTimer desdeCommit;
  // Outcomes are committed together every few tenths of a second: a run that dies loses at most those,
  // whose rows stay claimed and go again with the next run.
  auto confirma = [&](bool ya) {
    // For example, an outcome recorded 150 ms after the last commit waits, while one at 250 ms
    // commits it and everything before it; passing ya commits at once.
    if (!ya && desdeCommit.isValid() && desdeCommit.elapsed() < 200) return;
    if (tr.Active()) tr.Commit();
    // Committed rows no longer need restoring after an exception.
    abiertas.clear();
    desdeCommit.restart();
  };
  try {
    int ultimo = 0;
    bool fin = false;
    // Each pass takes the hold again. Passes repeat only while rows beyond the last id seen remain
    // after the hold is released.
    while (!fin && toma()) {
      // Any claim of the user's rows is a dead run's: only the holder of the queue claims.
      exec(QStringLiteral("update netcita set status=0 where usuario=? and status=2"), {usuario});
      // The reset is committed at once, before the queue is read.
      tr.Commit();
      for (;;) {
        std::vector<TFilaNetcita> filas;
        {
          tr.StartIfNeeded();
          db::Query q(tr, kCola);
          // ultimo makes each batch start after the rows already handled, so rows left at -1 in
          // this run are not posted twice.
          q.BindAll({usuario, ultimo});
          for (q.Open(); !q.Eof(); q.Next()) filas.push_back(LeeFila(q));
          tr.Commit();
        }
        if (filas.empty()) break;
        // The total grows batch by batch, so the percentage is taken over the rows known so far.
        regtotal = regactual + int(filas.size());
        // Claimed before any is posted, all in one commit; a row deleted meanwhile is not.
        std::vector<bool> reclamada(filas.size());
        {
          tr.StartIfNeeded();
          // The status below 1 condition makes the claim miss a row that has meanwhile been done
          // or claimed; RowsAffected records which rows were won.
          db::Query c(tr, QStringLiteral("update netcita set status=2, fecsinc=? where id=? and status<1"));
          const QDateTime ahora = QDateTime::currentDateTime();
          for (size_t i = 0; i < filas.size(); ++i) {
            c.BindAll({ahora, filas[i].Id});
            c.Execute();
            reclamada[i] = c.RowsAffected() == 1;
          }
          tr.Commit();
        }
        // The commit timer starts at the claim, so the first outcomes are committed 200 ms later
        // at most.
        desdeCommit.restart();
        for (size_t i = 0; i < filas.size(); ++i) {
          const TFilaNetcita& f = filas[i];
          // ultimo advances even past rows that were not claimed, so they are not read again in
          // this run.
          ultimo = f.Id;
          ++regactual;
          Progreso();
          if (!reclamada[i]) continue;
          // The original status is kept so the row can be put back if the run fails before its
          // outcome is committed.
          abiertas.push_back({f.Id, f.Status});
          // An insert whose appointment no longer exists is closed as done without posting
          // anything.
          if (f.Accion == QLatin1String("A") && !f.HayApunte) {
            exec(QStringLiteral("update netcita set status=1, texto=?, fecsinc=? where id=?"),
                 {QStringLiteral("Apunte eliminado"), QDateTime::currentDateTime(), f.Id});
            confirma(false);
            continue;
          }
          mError.clear();
          const comms::THttpResult r =
              comms::HttpPost(Url, CuerpoNetcita(f), kTipoNetcita, comms::TransferHooks().WebSeconds);
          // enviadas_ counts every post, failed ones included.
          ++enviadas_;
          if (!r.Ok) mError = r.Error;
          // A transport failure leaves the answer empty, which JuzgaRespuesta treats as an Error.
          QString respuesta = r.Ok ? CortaRespuesta(r.Body) : QString();
          switch (JuzgaRespuesta(respuesta)) {
            case TRespuestaNetcita::Aceptada:
              exec(QStringLiteral("update netcita set status=1, texto=?, fecsinc=? where id=?"),
                   {respuesta, QDateTime::currentDateTime(), f.Id});
              break;
            case TRespuestaNetcita::AgendaRechazada:
              // The service refuses the agenda: it is switched off, and this row and the ones not posted
              // yet wait as they were.
              exec(QStringLiteral("update netcita set status=? where id=?"), {f.Status, f.Id});
              for (size_t k = i + 1; k < filas.size(); ++k)
                if (reclamada[k])
                  exec(QStringLiteral("update netcita set status=?, fecsinc=? where id=?"),
                       {filas[k].Status, filas[k].FecSinc, filas[k].Id});
              exec(QStringLiteral("update agendas set swnetcita='N' where id=?"), {f.IdAgenda});
              fin = true;
              break;
            case TRespuestaNetcita::Error:
              // An empty answer takes the transport error text, cut to the same length.
              if (respuesta.isEmpty()) respuesta = mError.left(kLongitudRespuesta);
              // An empty answer is a failure too, and says so.
              if (respuesta.isEmpty()) respuesta = QStringLiteral("El servidor de la agenda web ha devuelto una respuesta vacía.");
              // Status -1 is still below 1, so the row is read again by a later run.
              exec(QStringLiteral("update netcita set texto=?, status=-1, fecsinc=? where id=?"),
                   {respuesta, QDateTime::currentDateTime(), f.Id});
              mError = respuesta;
              Error(mError);
              break;
          }
          // After an agenda refusal, fin forces an immediate commit before the loop stops.
          confirma(fin);
          if (fin) break;
        }
        // Each batch's outcomes are committed before the next batch is read.
        confirma(true);
        if (fin) break;
      }
      // Rolling back removes the uncommitted hold row, which releases the queue.
      bloqueo.Rollback();
      if (fin) break;
      // A run refused while this one held the queue left its rows to this one.
      tr.StartIfNeeded();
      // Pending rows above ultimo can only have been added while this run held the queue; finding
      // any takes the hold again for another pass.
      db::Query q(tr, QStringLiteral("select count(*) from netcita where usuario=? and status<1 and id>?"));
      q.BindAll({usuario, ultimo});
      q.Open();
      const bool quedan = q.Fields(0).AsInt() > 0;
      q.Close();
      tr.Commit();
      if (!quedan) break;
    }
  } catch (const std::exception& e) {
    mError = QString::fromUtf8(e.what());
    Error(mError);
    // What was not committed is gone: those rows wait for the next run as they were.
    try {
      // Uncommitted outcomes are lost. Claimed rows still at 2 go back to the status they had,
      // through a fresh transaction.
      if (tr.Active()) tr.Rollback();
      for (const auto& [id, status] : abiertas)
        exec(QStringLiteral("update netcita set status=? where id=? and status=2"), {status, id});
      if (tr.Active()) tr.Commit();
    } catch (const std::exception&) {
    }
  }
  try {
    // The hold is released and whatever tr still has open is committed, with failures ignored as
    // the run ends.
    if (bloqueo.Active()) bloqueo.Rollback();
    if (tr.Active()) tr.Commit();
  } catch (const std::exception&) {
  }
}

// The thread gets copies of the user, the URL and the database credentials. Errors are appended to
// the host's sync.slError. The host is captured by pointer, so it must outlive the run. The
// finished handler runs on qApp's thread: it waits for the thread, deletes it and tells the host
// the sync is over.
void LanzaNetcita(TSyncNetcita& host, QObject* panel) {
  auto* t = new TThreadNetcita;
  t->UsuarioActual = klConfig->Usuario.Id;
  t->Url = klConfig->Agenda.NetcitaUrl;
  t->RutaDb = klIni.MainDbPath();
  t->UsuarioDb = klIni.FbUser;
  t->ClaveDb = klIni.FbPassword;
  t->elPanel = panel;
  TSyncNetcita* h = &host;
  t->AnotaError = [h](const QString& e) { h->sync.slError << e; };
  QObject::connect(t, &QThread::finished, qApp, [t, h] {
    t->wait();
    delete t;
    h->SyncTerminado();
  });
  t->start();
}
