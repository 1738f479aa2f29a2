// What the appointment book sends out, against local servers on 127.0.0.1 (an HTTPS server that plays
// the web appointment service and an SMS gateway, an SMTP server): 1,000 queued rows synchronised,
// 500 bulk SMS through the gateway, 200 e-mails; each next to a bare loop of the same requests made
// with libcurl (a new connection per request, as the program makes them). Goal: each within 1.2
// times its bare loop. Then the day sheet of a 60-slot day to PDF; goal: under 100 ms (median of 5).
// --smoke: 20 rows, 10 SMS, 5 e-mails and one day sheet, no goals; non-zero on any error.
#include <curl/curl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "agenda/tdma.h"
#include "agenda/tdmemail.h"
#include "agenda/tdmsms.h"
#include "agenda/tthreadnetcita.h"
#include "bench/goal.h"
#include "core/comms/sms.h"
#include "core/comms/transfer.h"
#include "core/db/database.h"
#include "core/dbhelpers.h"
#include "core/pwdnetcita.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "servers.h"
#include "testenv.h"

namespace {

// A libcurl write callback that accepts every byte, so response bodies are dropped. Returning less
// than size*n would make libcurl abort the transfer.
size_t Descarta(char*, size_t size, size_t n, void*) { return size * n; }

// The same requests made bare, each on a new libcurl handle, off the user-interface thread while it
// serves the local server.
double BareLoop(int n, const std::function<void(CURL*, int)>& setup) {
  QElapsedTimer t;
  t.start();
  // Set by the worker once it has made all n requests; the wait loop below polls it.
  bool listo = false;
  int fallos = 0;
  // The requests run on a worker thread because the local servers answer through this thread's
  // event loop. The wait below keeps that loop running in 5 ms slices, so the servers can reply
  // while the worker waits.
  std::thread hilo([&] {
    for (int i = 0; i < n; ++i) {
      CURL* c = curl_easy_init();
      // The CA file of the test certificates lets libcurl verify the local server. libcurl copies
      // string options, so the temporary buffer may end after the call.
      curl_easy_setopt(c, CURLOPT_CAINFO, comms::TransferHooks().CaFile.toLocal8Bit().constData());
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Descarta);
      // Stops libcurl from using signals for timeouts, which it needs when used from a thread
      // other than the main one.
      curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
      setup(c, i);
      // Failed requests are only counted and printed, and the time is still returned.
      if (curl_easy_perform(c) != CURLE_OK) ++fallos;
      curl_easy_cleanup(c);
    }
    listo = true;
  });
  while (!listo) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  hilo.join();
  if (fallos) std::fprintf(stderr, "bare loop: %d failures\n", fallos);
  return double(t.elapsed());
}

// Prints the ratio of program time to bare-loop time. In smoke runs no goal is reported. The
// result is true in every case.
bool Compara(const char* que, double ms, double bare, bool smoke) {
  std::printf("%s: %.0f ms, bare libcurl loop %.0f ms (%.2f times)\n", que, ms, bare, ms / bare);
  if (smoke) return true;
  char goal[200];
  std::snprintf(goal, sizeof goal, "%s within 1.2 times the bare loop", que);
  ReportGoal(ms <= 1.2 * bare, goal);
  return true;
}

// Each statement is committed on its own, so the rows are visible to what runs next.
void Exec(const QString& sql, const std::vector<QVariant>& p = {}) {
  db::Query q(Tdm->Ibt, sql);
  q.BindAll(p);
  q.Execute();
  Tdm->Ibt.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  if (!db::SetupFirebirdRoot()) return 2;
  // Must run before the worker threads make any libcurl calls.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  const int nFilas = smoke ? 20 : 1000, nSms = smoke ? 10 : 500, nEmails = smoke ? 5 : 200;
  TestApp prog(5);
  // Both the program's transfers and the bare loops trust the same test CA.
  comms::TransferHooks().CaFile = TestCertificates::Get().caFile;
  HttpsStub web;
  web.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>{200, "ReturnCode=0\r\n"}; };
  const QString url = "https://127.0.0.1:" + QString::number(web.Port()) + "/formulario.php";

  // ----- The web synchronisation.
  Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
  Exec(SqlInsertAgenda(5));
  Exec("update agendas set usunetcita='demo', pwdnetcita=?, swnetcita='S' where id=5", {CodificaPwdNetcita("clave")});
  // Each loop pass inserts an appointment and a queued action 'A' with status 0 that points at it.
  // gen_id(idapuntes,0) reads the generator without advancing it, so it returns the id just used.
  Exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                      "insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,app1,app2,movil,tiempo) "
                      "values (gen_id(idapuntes,1),5,current_date,'09','30',1,'ANA','GARCIA','LOPEZ','600 000 000',15); "
                      "insert into netcita (id,idagenda,idapu,accion,fecha,status,texto,usuario) values "
                      "(gen_id(idnetcita,1),5,gen_id(idapuntes,0),'A',current_timestamp,0,'',5); i = i + 1; end end")
           .arg(nFilas));
  klConfig->Agenda.NetcitaUrl = url;
  TSyncNetcita host;
  QLabel panel;
  host.Lanzar = [&](TSyncNetcita& h) { LanzaNetcita(h, &panel); };
  QElapsedTimer t;
  t.start();
  // SyncNetcita returns before the work is done; swSyncing stays set until it finishes, and events
  // are processed meanwhile.
  host.SyncNetcita();
  while (host.sync.swSyncing) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double msWeb = double(t.elapsed());
  // Success means no error was reported and every queued row reached status 1.
  if (!host.sync.slError.isEmpty() || prog.Count("select count(*) from netcita where status=1") != nFilas) {
    std::fprintf(stderr, "synchronisation failed: %s\n", qPrintable(host.sync.slError.value(0)));
    return 1;
  }
  // The same body, built from the plain password, is posted on every bare request.
  TFilaNetcita muestra;
  muestra.Usuario = "demo", muestra.Pwd = "clave", muestra.Accion = "A", muestra.IdApu = 1, muestra.Fecha = QDate::currentDate();
  const QByteArray cuerpo = CuerpoNetcita(muestra);
  const double bareWeb = BareLoop(nFilas, [&](CURL* c, int) {
    // Built once and shared by every handle. libcurl does not copy header lists, so this one must
    // outlive each perform.
    static curl_slist* h = curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded; charset=UTF-8");
    curl_easy_setopt(c, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, h);
    // libcurl does not copy CURLOPT_POSTFIELDS, so cuerpo must stay alive until the loop ends,
    // which it does.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, cuerpo.constData());
  });
  Compara(qPrintable(QString("%1 queued rows synchronised").arg(nFilas)), msWeb, bareWeb, smoke);

  // ----- Bulk SMS through a gateway played by the local server (LabsMobile's protocol).
  comms::TransferHooks().ConnectTo = QStringList{"api.labsmobile.com:443:127.0.0.1:" + QString::number(web.Port())};
  web.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>{200, "<response><code>0</code></response>"}; };
  klConfig->Sms.Usu = "cuenta", klConfig->Sms.Pwd = "clave";
  TSmsVarios v;
  for (int i = 0; i < nSms; ++i) {
    TFilaSms f;
    // The mobile number is 6 followed by i padded to eight digits; for example, i = 7 gives
    // 600000007.
    f.Movil = QString("6%1").arg(i, 8, 10, QChar('0'));
    f.Texto = QString("Le recordamos su cita de mañana a las 09:30 (%1)").arg(i);
    f.IdVisita = i + 1;
    v.Filas.push_back(f);
  }
  v.Valida();
  t.restart();
  const TSmsVarios::TResultado rs = v.Envia(5, "CLINICA");
  const double msSms = double(t.elapsed());
  if (rs.Enviados != nSms) {
    std::fprintf(stderr, "bulk SMS: %d of %d sent %s\n", rs.Enviados, nSms, qPrintable(rs.Error));
    return 1;
  }
  const QString gateway = SmsGatewayUrl(5, "/get/send.php");
  const QByteArray resolve = "api.labsmobile.com:443:127.0.0.1:" + QByteArray::number(web.Port());
  // The bare request prefixes 34 to the same eight-digit number, so i = 7 gives msisdn
  // 34600000007.
  const double bareSms = BareLoop(nSms, [&](CURL* c, int i) {
    static curl_slist* r = curl_slist_append(nullptr, resolve.constData());
    static QByteArray u;
    u = (gateway + "?username=cuenta&password=clave&msisdn=346" + QString("%1").arg(i, 8, 10, QChar('0')) +
         "&sender=CLINICA&message=Le%20recordamos").toUtf8();
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, r);
    curl_easy_setopt(c, CURLOPT_URL, u.constData());
  });
  Compara(qPrintable(QString("%1 bulk SMS").arg(nSms)), msSms, bareSms, smoke);

  // ----- E-mails to the local SMTP server.
  SmtpSink sink(SmtpSink::Mode::StartTls);
  auto& e = klConfig->Email;
  e.Origen = "consulta@clinica.test", e.Smtp = "localhost", e.Usuario = "consulta", e.Pwd = "clave";
  e.Puerto = sink.Port(), e.SSL = true, e.TLS = 3;
  TEnvioEmails envio;
  envio.Fecha = QDate::currentDate();
  envio.Asunto = "Su cita";
  envio.Texto = "Hola $$PAX$$,\nle recordamos su cita de las $$HORA$$.";
  for (int i = 0; i < nEmails; ++i) envio.Filas.push_back({"DRA. LUNA", "ANA GARCIA", "09:30", "ana@correo.test", "E", i + 1, true});
  t.restart();
  const TEnvioEmails::TResultado re = envio.Envia();
  const double msMail = double(t.elapsed());
  if (re.Enviados != nEmails) {
    std::fprintf(stderr, "e-mails: %d of %d sent %s\n", re.Enviados, nEmails, qPrintable(re.Error));
    return 1;
  }
  const QByteArray smtp = "smtp://localhost:" + QByteArray::number(sink.Port());
  // This is the program's template with $$PAX$$ and $$HORA$$ filled in by hand.
  const QByteArray mensaje = "From: consulta@clinica.test\r\nTo: ana@correo.test\r\nSubject: Su cita\r\n\r\nHola ANA GARCIA,\r\nle "
                             "recordamos su cita de las 09:30.\r\n";
  const double bareMail = BareLoop(nEmails, [&](CURL* c, int) {
    static curl_slist* rcpt = curl_slist_append(nullptr, "<ana@correo.test>");
    // The read callback converts to a plain function pointer and so cannot capture. The upload
    // offset lives in this static, and it is reset to 0 for each handle so every message is read
    // from the start.
    static size_t pos = 0;
    pos = 0;
    curl_easy_setopt(c, CURLOPT_URL, smtp.constData());
    curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    curl_easy_setopt(c, CURLOPT_USERNAME, "consulta");
    curl_easy_setopt(c, CURLOPT_PASSWORD, "clave");
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, "<consulta@clinica.test>");
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, +[](char* buf, size_t size, size_t n, void* d) -> size_t {
      const auto* m = static_cast<const QByteArray*>(d);
      // Copies whatever remains, capped at the buffer size. Returning 0 once pos reaches the end
      // tells libcurl the upload is complete.
      const size_t k = std::min(size * n, size_t(m->size()) - pos);
      std::memcpy(buf, m->constData() + pos, k);
      pos += k;
      return k;
    });
    curl_easy_setopt(c, CURLOPT_READDATA, &mensaje);
  });
  Compara(qPrintable(QString("%1 e-mails").arg(nEmails)), msMail, bareMail, smoke);

  // ----- The day sheet of a 60-slot day to PDF.
  Tdma dm;
  TDiaGrid g;
  THorarioDia h;
  h.Trabaja = true, h.Mini = 8 * 60, h.Mfin = 13 * 60, h.Mint = 5;
  // Hours 8:00 to 13:00 in 5-minute steps give 300 / 5 = 60 slots. Every fourth slot then gets a
  // patient, which makes 15.
  g.Filas = FilasHorario(h);
  for (size_t i = 0; i < g.Filas.size(); i += 4) g.Filas[i].Texto = "GARCIA LOPEZ, ANA", g.Filas[i].Historia = 1;
  QTemporaryDir dir;
  std::vector<double> tiempos;
  // Each of the five runs times everything: filling the dataset, loading the template, preparing
  // and writing the PDF.
  for (int i = 0; i < 5; ++i) {
    t.restart();
    dm.LlenaImprimirDia(g, false, false);
    TklReport r;
    QString error;
    if (!r.LoadFromBytes(Tdma::PlantillaDia(), &error)) return 1;
    for (const auto& [k, val] : Tdma::VariablesDia("DRA. LUNA", QDate::currentDate(), true, true, false)) r.SetVariable(k, val);
    r.SetDataSet("Cds", dm.CdsImprimirDia);
    // The Config dataset is opened on the first pass only and stays open for the later runs.
    if (!Tdm->IbdConfig.Active()) Tdm->IbdConfig.Open();
    r.SetDataSet("Config", Tdm->IbdConfig);
    if (!r.PrepareReport() || !r.ExportPdfTo(dir.filePath("dia.pdf"), {}, &error)) {
      std::fprintf(stderr, "day sheet: %s\n", qPrintable(error));
      return 1;
    }
    tiempos.push_back(double(t.nsecsElapsed()) / 1e6);
  }
  // After sorting the five times, index 2 is their median.
  std::sort(tiempos.begin(), tiempos.end());
  if (smoke)
    std::printf("day sheet of %d rows to PDF: %.1f ms\n", int(g.Filas.size()), tiempos[2]);
  else
    ReportUnder("day sheet of a 60-slot day to PDF", tiempos[2], 100, "ms");
  return 0;
}
