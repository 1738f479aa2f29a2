// The appointment book's SMS on a database made by the program's own creation code: what each
// origin's list shows, the log by days, the templates and their markers, and the bulk reminders,
// logged one by one so that a run that dies half-way is never sent twice.
#include <gtest/gtest.h>

#include <csignal>

#include "agenda/tdmsms.h"
#include "core/db/query.h"
#include "core/progfolder.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "testenv.h"

namespace {

QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// Adds one smslog row with a fixed mobile, text and result. Ids come from the idsmslog generator,
// so ordering by id gives insertion order. The date defaults to now; the day-range test passes
// exact instants instead.
void Log(TestApp& app, const char* tipo, int id1, int id2, int id3, const QDateTime& fecha = QDateTime::currentDateTime()) {
  app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3,fecha,movil,texto,resultado) "
           "values (gen_id(idsmslog,1),?,?,?,?,?,'600000000','t','ok')",
           {tipo, id1, id2, id3, fecha});
}

// Appointments 1..n of history 100+i, mobiles 6000000ii, with the reminder text of each.
TSmsVarios Lista(TestApp& app, int n) {
  TSmsVarios v;
  for (int i = 1; i <= n; ++i) {
    // Appointment i is booked today at 10:00 on agenda 5 with smsenviado 0. Its stored mobile has
    // no spaces, so i=3 stores "600000003".
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,movil,smsenviado) "
             "values (?,5,current_date,'10','00',?,'ANA',?,0)",
             {i, 100 + i, QString("6000000%1").arg(i, 2, 10, QChar('0'))});
    TFilaSms f;
    f.Nombre = "ANA";
    // The listed mobile carries spaces, "600 000 003" for i=3. The bulk test expects Valida to
    // turn it back into the stored "600000003".
    f.Movil = QString("600 000 0%1").arg(i, 2, 10, QChar('0'));
    f.Texto = QString("Cita %1").arg(i);
    f.Historia = 100 + i;
    f.IdVisita = i;
    v.Filas.push_back(f);
  }
  return v;
}

}  // namespace

// For origin "AG", SmsDeOrigen returns both AG1 and AGM rows of idtipo3 40, newest first, and
// leaves out the one for 41. "VIS" is matched on idtipo2.
TEST(Sms, EachOriginsListShowsItsOwnRowsNewestFirst) {
  TestApp app;
  Log(app, "AG1", 7, 0, 40);
  Log(app, "AGM", 7, 0, 40);
  Log(app, "AGM", 7, 0, 41);
  Log(app, "VIS", 7, 70, 0);
  Log(app, "VIS", 7, 71, 0);
  Log(app, "HIS", 7, 0, 0);
  auto tipos = [](const std::vector<TSmsLog>& l) {
    QStringList r;
    // Each origin fills only one of IdTipo2 and IdTipo3, so their sum names the row's key. AGM
    // with 0 and 40 prints "AGM/40".
    for (const TSmsLog& s : l) r << s.Tipo + "/" + QString::number(s.IdTipo2 + s.IdTipo3);
    return r.join(' ');
  };
  EXPECT_EQ(tipos(SmsDeOrigen("AG", 0, 0, 40)), "AGM/40 AG1/40");
  EXPECT_EQ(tipos(SmsDeOrigen("VIS", 0, 70, 0)), "VIS/70");
  const char* origen[][2] = {{"SMS", "Enviado desde el menú"},
                             {"HIS", "Enviado desde la historia nº 7"},
                             {"VIS", "Enviado desde la visita 70"},
                             {"AG1", "Enviado desde la agenda (individual)"},
                             {"AGM", "Enviado desde la agenda (colectivo)"},
                             {"XYZ", "???"}};
  for (auto [tipo, texto] : origen) {
    TSmsLog s;
    s.Tipo = tipo, s.IdTipo1 = 7, s.IdTipo2 = 70;
    EXPECT_EQ(TextoOrigenSms(s), texto);
  }
}

// A day's range runs from its midnight through 23:59:30. It excludes the next midnight and the
// previous day's 23:59:59.
TEST(Sms, TheLogOfADayHoldsItsLastSecond) {
  TestApp app;
  const QDate d(2027, 3, 1);
  Log(app, "SMS", 0, 0, 1, QDateTime(d, QTime(0, 0)));
  Log(app, "SMS", 0, 0, 2, QDateTime(d, QTime(23, 59, 30)));
  Log(app, "SMS", 0, 0, 3, QDateTime(d.addDays(1), QTime(0, 0)));
  Log(app, "SMS", 0, 0, 4, QDateTime(d.addDays(-1), QTime(23, 59, 59)));
  // SqlSmsEntre is used as a subquery with the bounds from ParamsSmsEntre, so list(idtipo3) gives
  // "1,2".
  EXPECT_EQ(Text("select list(idtipo3) from (" + SqlSmsEntre() + ")", ParamsSmsEntre(d, d)), "1,2");
}

// Marker names match in any letter case. "[Hora ]" with a space and the unknown "[Paciente]" are
// left as written. Dates print as d/M/yy, so 10 March 2027 gives "10/3/27".
TEST(Sms, MarkersAreFilledInAnyCase) {
  const QDate lunes(2027, 3, 1), miercoles(2027, 3, 10);
  const struct {
    const char* plantilla;
    QDate fecha;
    const char* resultado;
  } casos[] = {
      {"El [Medico] le recuerda su cita el [DiaDeLaSemana] [Fecha] a las [Hora]", lunes,
       "El DRA. LUNA le recuerda su cita el lunes 1/3/27 a las 09:30"},
      {"[MEDICO] [medico] [fecha] [DIADELASEMANA] [hORA]", miercoles, "DRA. LUNA DRA. LUNA 10/3/27 miercoles 09:30"},
      {"[Paciente] [Hora ] [Hora]", lunes, "[Paciente] [Hora ] 09:30"},
  };
  for (const auto& c : casos) EXPECT_EQ(RellenaSms(c.plantilla, "DRA. LUNA", c.fecha, "09:30"), c.resultado);
}

// The database's creation code seeds an "Ejemplo" template. Renaming A to "Z anular" places it
// last in the name order.
TEST(Sms, TemplatesAreKeptByName) {
  TestApp app;
  QString error;
  const int b = NuevaPlantillaSms("B recordatorio", "", &error);
  const int a = NuevaPlantillaSms("A anular", "Su cita se anula", &error);
  ASSERT_GT(a, 0);
  EXPECT_TRUE(GuardaPlantillaSms(b, "Le recordamos [Hora]", &error));
  EXPECT_TRUE(RenombraPlantillaSms(a, "Z anular", &error));
  QStringList nombres;
  for (const TPlantillaSms& p : PlantillasSms()) nombres << p.Nombre + ":" + p.Texto;
  EXPECT_EQ(nombres, QStringList({"B recordatorio:Le recordamos [Hora]",
                                  "Ejemplo:El [Medico] le recuerda que tiene cita el [DiaDeLaSemana] [Fecha] a las "
                                  "[Hora] Para mas informacion llame al 987654321",
                                  "Z anular:Su cita se anula"}));
  // Deleting the Z template leaves B and Ejemplo.
  EXPECT_TRUE(EliminaPlantillaSms(a, &error));
  EXPECT_EQ(PlantillasSms().size(), 2u);
}

// Row 1 fails the mobile check, row 2 is too long and row 3 is refused by the gateway. Only rows 0
// and 4 go out and are logged. The long row still counts among the 4 valid rows but is never
// offered to Envio.
TEST(Sms, TheBulkRunSendsEachValidTickedRowOnceAndLogsIt) {
  TestApp app;
  TSmsVarios v = Lista(app, 5);
  v.Filas[1].Movil = "812345678";           // a wrong number
  v.Filas[2].Texto = QString(161, 'x');     // too long
  v.Filas[3].Texto = "rechazar";            // the gateway refuses it
  QStringList enviados;
  // Envio stands in for the gateway. A response with code 0 is taken as sent, and code 35 makes
  // the row's state -1.
  v.Envio = [&](int, const QString& remitente, const QString& movil, const QString& texto) {
    enviados << movil;
    EXPECT_EQ(remitente, "CLINICA");
    return texto == "rechazar" ? QString("<response><code>35</code></response>") : QString("<response><code>0</code></response>");
  };
  v.Valida();
  EXPECT_EQ(v.Validos(), 4);
  EXPECT_FALSE(v.Filas[1].SwMovilOk);
  EXPECT_EQ(v.Filas[0].Movil, "600000001");
  v.Filas[1].SwEnviar = true;  // ticked by hand: still never sent
  const TSmsVarios::TResultado r = v.Envia(5, "CLINICA");
  EXPECT_EQ(enviados, QStringList({"600000001", "600000004", "600000005"}));
  EXPECT_EQ(r.Largos, 1);
  EXPECT_EQ(r.Enviados, 2);
  EXPECT_TRUE(r.Error.isEmpty());
  std::vector<int> estados;
  for (const TFilaSms& f : v.Filas) estados.push_back(f.Estado);
  // States: 1 is sent, 0 is not attempted, -1 is refused by the gateway.
  EXPECT_EQ(estados, std::vector<int>({1, 0, 0, -1, 1}));
  // Log rows are type AGM, with idtipo1 the history and idtipo3 the appointment. The expected
  // remitente is empty even though "CLINICA" was passed.
  EXPECT_EQ(Text("select list(tipo || ':' || idtipo1 || ':' || idtipo2 || ':' || idtipo3 || ':' || movil || ':' || "
                 "coalesce(remitente,'') || ':' || texto, ' ') from (select * from smslog order by id)"),
            "AGM:101:0:1:600000001::Cita 1 AGM:105:0:5:600000005::Cita 5");
  EXPECT_EQ(Text("select list(id) from (select id from apuntes where smsenviado=1 order by id)"), "1,5");
  // "Enviar SMS" again sends only what did not go out.
  enviados.clear();
  // On the second run, sent rows, the invalid row and the long row are skipped. Only the refused
  // row 3 is tried again.
  v.Envia(5, "CLINICA");
  EXPECT_EQ(enviados, QStringList({"600000004"}));
}

// A log row counts only if it is AGM for the same appointment with the same mobile and text.
// idtipo1 is 0 here against history 102, yet row 2 still matches, so the history is not compared.
TEST(Sms, TheListIsCheckedAgainstTheLogInOnePass) {
  TestApp app;
  TSmsVarios v = Lista(app, 5);
  // Logged already: appointment 2 as listed; 3 with another text; 4 to another number; 5 from the
  // appointment window, not the bulk run.
  const std::tuple<const char*, int, const char*, const char*> log[] = {{"AGM", 2, "600000002", "Cita 2"},
                                                                        {"AGM", 3, "600000003", "Cita 3 cambiada"},
                                                                        {"AGM", 4, "600000099", "Cita 4"},
                                                                        {"AG1", 5, "600000005", "Cita 5"}};
  for (const auto& [tipo, id, movil, texto] : log)
    app.Exec("insert into smslog (id,tipo,idtipo1,idtipo2,idtipo3,fecha,movil,texto,resultado) "
             "values (gen_id(idsmslog,1),?,0,0,?,current_timestamp,?,?,'aceptado')",
             {tipo, id, movil, texto});
  const qint64 antes = db::StatementsRun();
  v.Valida();
  // StatementsRun counts executed statements. Exactly one means the whole list is checked against
  // the log in a single query, not one query per row.
  EXPECT_EQ(db::StatementsRun() - antes, 1);
  std::vector<int> estados;
  QStringList enviar;
  for (const TFilaSms& f : v.Filas) estados.push_back(f.Estado), enviar << (f.SwEnviar ? "S" : "N");
  EXPECT_EQ(estados, std::vector<int>({0, 1, 0, 0, 0}));
  EXPECT_EQ(enviar.join(""), "SNSSS");
  // A matched row takes the log's resultado as its Respuesta and is unticked.
  EXPECT_EQ(v.Filas[1].Respuesta, "aceptado");
}

namespace {

// A bulk run over 50 appointments in the program folder argv[1] that dies after the 10th SMS logged.
const TestChild kEnvioCortado("bulk_sms_killed", [](int argc, char** argv) {
  // The test program's engine folder, shared with the parent that holds the database open.
  if (argc < 2) return 3;
  // The child works on the parent's program folder and so on the same database. Its return codes
  // are 3 (no folder), 4 (no connection) and 5 (the run ended unkilled), each distinct from the -1
  // the parent expects.
  SetProgramFolder(QString::fromLocal8Bit(argv[1]));
  SetProgramFileName("clinora");
  klIni = TklIniValues();
  klConfig = new TklConfig;
  LeerIni(*klConfig, klIni);
  Tdm = new TTdm;
  if (!Tdm->Connect()) return 4;
  TSmsVarios v;
  // The rows carry only mobile, text and the appointment id 1..50, matching the parent's list.
  for (int i = 1; i <= 50; ++i) {
    TFilaSms f;
    f.Movil = QString("6000000%1").arg(i, 2, 10, QChar('0'));
    f.Texto = QString("Cita %1").arg(i);
    f.IdVisita = i;
    v.Filas.push_back(f);
  }
  v.Valida();
  int n = 0;
  v.Envio = [&](int, const QString&, const QString&, const QString&) {
    // The eleventh call kills the process before it returns. Ten SMS are logged and the eleventh
    // never is.
    if (++n == 11) ::raise(SIGKILL);
    return QString("Ficticio Ok");
  };
  v.Envia(0, "CLINICA");
  return 5;
});

}  // namespace

TEST(Sms, ABulkRunKilledHalfWayIsNeverSentTwice) {
  TestApp app;
  TSmsVarios v = Lista(app, 50);
  QByteArray salida;
  // The child is given 60000 as its time limit. Its output is printed if it does not end with -1.
  ASSERT_EQ(RunChild("bulk_sms_killed", {app.folder.Path()}, 60000, &salida), -1) << salida.constData();
  EXPECT_EQ(app.Count("select count(*) from smslog"), 10);
  // The day's list again, in a new window.
  QStringList enviados;
  v.Envio = [&](int, const QString&, const QString& movil, const QString&) {
    enviados << movil;
    return QString("Ficticio Ok");
  };
  // A fresh Valida reads the ten rows the child logged. Appointment 10 (index 9) is marked sent
  // and unticked.
  v.Valida();
  EXPECT_EQ(v.Filas[9].Estado, 1);
  EXPECT_FALSE(v.Filas[9].SwEnviar);
  // The run resumes at appointment 11 and sends the remaining 40.
  EXPECT_EQ(v.Envia(0, "CLINICA").Enviados, 40);
  ASSERT_EQ(enviados.size(), 40);
  EXPECT_EQ(enviados.first(), "600000011");
  // 50 AGM rows over 50 distinct appointments: none was sent twice.
  EXPECT_EQ(Text("select count(*) || '/' || count(distinct idtipo3) from smslog where tipo='AGM'"), "50/50");
}
