// The day view's printing and reminders: the day sheet with its options, the reminder slip and its
// template, and the SMS reminders of the day shown.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "agenda/agendaprincipal.h"
#include "agenda/tdma.h"
#include "agenda/tfagenda.h"
#include "agenda/tfagendaimprimirdia.h"
#include "agenda/tfagendatabs.h"
#include "agenda/tfplsms.h"
#include "agenda/tfsmsvarios.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/report/tfklpreview.h"
#include "core/tklconfig.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Forwards to the shared test application's single-value query, so the assertions can compare one
// aggregated value, such as a list() of ids, as text.
QString Text(const QString& sql, const std::vector<QVariant>& params = {}) { return TestApp::Text(sql, params); }

// Taken once when the program starts, so the fixture's appointments, the expected SMS dates and
// the weekday names all come from the same day.
const QDate kHoy = QDate::currentDate();

// Doctor 5 consulting every day 09:00-11:30 every 30 minutes, with today: 09:00 SOL ANA (mobile,
// one hour), 10:00 a text block, 10:30 ABAD LUIS (mobile); the book open on it.
struct Dia {
  // Owns the database and the configuration that every step below writes to.
  TestApp app;
  // Records every message the code under test shows, so a test can read their texts or require
  // that none appeared.
  MessageRecorder msgs;
  // Creates the doctor, then the agenda, then its schedule, and only then the appointments,
  // because each statement updates or refers to rows made by the one before it.
  Dia() {
    app.Exec("insert into medicos (id,nombre,tipo,activo) values (5,'DRA. LUNA','M','S')");
    app.Exec(SqlInsertAgenda(5));
    QString sets;
    // Builds one clause per weekday. For d=1 it adds "dia1=1, d1mi=?, d1mf=?, d1mint='30'", and
    // every later day starts with ", ". Each day has two placeholders, so the loop below must push
    // exactly fourteen values in the same day order.
    for (int d = 1; d <= 7; ++d) sets += QString("%1dia%2=1, d%2mi=?, d%2mf=?, d%2mint='30'").arg(d > 1 ? ", " : "").arg(d);
    std::vector<QVariant> p;
    for (int d = 1; d <= 7; ++d) {
      // The start and the end are passed as date-times on one fixed base day, and their times,
      // 09:00 and 11:30, carry the schedule.
      p.push_back(QDateTime(QDate(1899, 12, 30), QTime(9, 0)));
      p.push_back(QDateTime(QDate(1899, 12, 30), QTime(11, 30)));
    }
    app.Exec("update agendas set " + sets + " where id=5", p);
    // ANA takes 60 minutes, so the 09:30 slot becomes her continuation row rather than a free
    // slot.
    Cita(1, "09", "00", 100, "ANA", "SOL", "600 111 222", 60);
    // A history of -1 marks the row as a text block. It has a mobile number, which lets the SMS
    // test show that the number alone does not make it a recipient.
    Cita(2, "10", "00", -1, "REUNION", "", "600 333 444", 30);
    Cita(3, "10", "30", 101, "LUIS", "ABAD", "600555666", 30);
  }
  void Cita(int id, const char* hh, const char* mm, int historia, const char* nombre, const char* app1, const char* movil,
            int tiempo) {
    // smsenviado starts at 0, so the SMS test can see which rows were marked afterwards. The date
    // is stored as the day at midnight.
    app.Exec("insert into apuntes (id,idagenda,fecha,horaini,minini,historia,nombre,app1,movil,tiempo,smsenviado) "
             "values (?,5,?,?,?,?,?,?,?,?,0)",
             {id, QDateTime(kHoy, QTime(0, 0)), hh, mm, historia, nombre, app1, movil, tiempo});
  }
  // Runs act on the day view of the book opened from the menu.
  void ConVista(const std::function<void(TfAgenda*)>& act) {
    // Proves that the tabs window really opened. Without it, a run where the modal never appeared
    // would skip act and pass silently.
    bool visto = false;
    WhenModal<TfAgendaTabs>([&](TfAgendaTabs* w) {
      visto = true;
      // Diaria(0) is the first day tab, the one AbreAgenda fills with this doctor's book.
      act(w->Diaria(0));
      // Closes the window if act left it open, so that AbreAgenda can return.
      if (w->isVisible()) w->close();
    });
    // The handler registered above runs while this call shows the tabs window modally.
    AbreAgenda(nullptr);
    EXPECT_TRUE(visto);
  }
  // Returns the index of the first grid row whose Hora text equals hora, or -1 when there is none.
  // Callers use the result directly as a row index.
  static int Fila(TfAgenda* v, const QString& hora) {
    for (int i = 0; i < int(v->Filas().size()); ++i)
      if (v->Filas()[size_t(i)].Hora == hora) return i;
    return -1;
  }
};

}  // namespace

TEST(Recordatorios, TheDaySheetByPatientNameAndItsOptions) {
  Dia d;
  d.ConVista([&](TfAgenda* v) {
    // Guards the rest of the test: the view must show doctor 5's agenda.
    ASSERT_EQ(v->Agenda(), 5);
    WhenModal<TfAgendaImprimirDia>([](TfAgendaImprimirDia* o) {
      // These three checks are the dialog's defaults before anything is changed.
      EXPECT_TRUE(o->CbMotivoc->isChecked());
      EXPECT_TRUE(o->CbObs->isChecked());
      EXPECT_FALSE(o->CbObsPac->isChecked());
      o->CbOrden->setCurrentIndex(1);  // "Nombre del paciente"
      // Registered before the click, because printing shows the preview modally. Closing it lets
      // the click return.
      WhenModal<TfklPreview>([](TfklPreview* p) { p->close(); });
      o->BbImprimir->click();
    });
    v->ImprimirDia();
    QStringList textos;
    // Reads the dataset the printed sheet was built from, held by the data module of the tabs
    // window that contains the view.
    const auto& cds = static_cast<TfAgendaTabs*>(v->window())->dm().CdsImprimirDia;
    for (int i = 0; i < cds.RecordCount(); ++i) textos << cds.Value(i, "TEXTO").toString();
    // Free slots first, then the continuation row, then the names in order.
    EXPECT_EQ(textos, QStringList({"", "* * * * *", "ABAD, LUIS", "REUNION", "SOL, ANA"}));
    // After printing, the current row of the grid is back on the first row.
    EXPECT_EQ(v->FilaActual(), 0);
    // Cancelled: nothing is printed.
    WhenModal<TfAgendaImprimirDia>([](TfAgendaImprimirDia* o) { o->BbCancelar->click(); });
    v->ImprimirDia();
    // No message at all, not even an error, may appear on cancel. On failure the joined texts show
    // what did appear.
    EXPECT_TRUE(d.msgs.messages.empty()) << d.msgs.Texts().join('|').toStdString();
  });
}

TEST(Recordatorios, TheReminderSlipOnlyForAnAppointment) {
  Dia d;
  // Creates the template folder and deletes any Cita.fr3 in it, so both calls below must reach the
  // "template not found" path.
  QDir().mkpath(klIni.Fr3Folder());
  QFile::remove(klIni.Fr3Folder() + "Cita.fr3");
  d.ConVista([&](TfAgenda* v) {
    v->SetFilaActual(Dia::Fila(v, "09:30"));  // the continuation row of ANA's hour
    v->ImprimirCita();
    // The only message is the missing template. Selecting the continuation row therefore goes on
    // to the template lookup and is not refused as an empty slot.
    EXPECT_EQ(d.msgs.Texts(), QStringList({"No se ha encontrado la plantilla " + klIni.Fr3Folder() + "Cita.fr3"}));
    d.msgs.messages.clear();
    // Editing the template looks for the same file and fails with the same message.
    v->PlantillaCitas();
    EXPECT_EQ(d.msgs.Texts(), QStringList({"No se ha encontrado la plantilla " + klIni.Fr3Folder() + "Cita.fr3"}));
  });
}

TEST(Recordatorios, SmsRemindersOfTheDayGoToPatientsOnly) {
  Dia d;
  d.ConVista([&](TfAgenda* v) {
    v->EnviarSms();
    // With no SMS account set, sending stops at this single message, which ends in a newline.
    EXPECT_EQ(d.msgs.Texts(), QStringList({"No tiene configurado el envio de sms.\n"}));
    // An account name, a sender and provider 0 are enough to open the template dialog. Nothing in
    // this test goes out over the network.
    klConfig->Sms.Usu = "cuenta";
    klConfig->Sms.Remitente = "CLINICA";
    klConfig->Sms.Proveedor = 0;
    d.msgs.messages.clear();
    QStringList filas;
    WhenModal<Tfplsms>([&](Tfplsms* p) {
      // The placeholders in brackets are replaced per appointment. The expected rows below show
      // what each one becomes.
      p->MeTexto->setPlainText("[MEDICO] le espera el [diadelasemana] [Fecha] a las [Hora]");
      WhenModal<TfSmsVarios>([&](TfSmsVarios* w) {
        // Collects the recipient list before sending, as name|mobile|text, once the template has
        // been applied.
        for (const TFilaSms& f : w->Lista.Filas) filas << f.Nombre + "|" + f.Movil + "|" + f.Texto;
        w->BbEnviar->click();
        w->close();
      });
      // Continuing from the template dialog opens the recipient list handled above.
      p->BbContinuar->click();
    });
    v->EnviarSms();
    // Indexed by Qt's dayOfWeek, where 1 is Monday and 7 is Sunday. Slot 0 is never used.
    static const char* dias[] = {"", "lunes", "martes", "miercoles", "jueves", "viernes", "sabado", "domingo"};
    // Day and month are not padded, and the year is taken modulo 100 and padded to two digits, so
    // a year 2007 gives "07".
    const QString fecha = QString("%1/%2/%3").arg(kHoy.day()).arg(kHoy.month()).arg(kHoy.year() % 100, 2, 10, QChar('0'));
    const QString resto = QString(" le espera el ") + dias[kHoy.dayOfWeek()] + " " + fecha + " a las ";
    // Only the two patients appear: the text block is left out although it has a mobile. The
    // spaces in the mobiles are removed, and each row uses its own start time.
    EXPECT_EQ(filas, QStringList({"SOL, ANA|600111222|DRA. LUNA" + resto + "09:00",
                                  "ABAD, LUIS|600555666|DRA. LUNA" + resto + "10:30"}));
    // Only appointments 1 and 3 are marked as sent. The text block, id 2, stays at 0.
    EXPECT_EQ(Text("select list(id) from (select id from apuntes where smsenviado=1 order by id)"), "1,3");
    // The grid row is updated to match, without reloading the day.
    EXPECT_EQ(v->Filas()[size_t(Dia::Fila(v, "09:00"))].SwSmsEnviado, 1);
    // One log row per recipient of type AGM, with idtipo3 holding the appointment id.
    EXPECT_EQ(Text("select list(idtipo3) from (select idtipo3 from smslog where tipo='AGM' order by id)"), "1,3");
  });
}
