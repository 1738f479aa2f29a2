// The patient list over 200,000 patients: the load of the in-memory copy of the sortable columns
// and its size, opening the window, searches by surname on the name column (a common surname, a
// rare one and one that matches nobody) to the first 100 rows on screen, the bare scan in memory,
// the same searches on the server, the list's first opening after the login (the copy loads from
// the login on), and the memory of the process after scrolling the whole list.
// Goals missed are said in the output; the program fails only when it cannot run.
// --smoke: 2,000 patients.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/goal.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/shellregistry.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/patientsfeature.h"
#include "patients/tfpacientes.h"
#include "patients/tklindicepac.h"
#include "patients/tpacientesmodel.h"

namespace {

int kPatients = 200000;

void StartOnce() {
  MessageRecorder quiet;
  StartOptions o;
  o.runLoop = false;
  o.createMainWindow = [] { return new QMainWindow; };
  StartApplication(o);
  delete MainWindow;
  MainWindow = nullptr;
  FreeGlobals();
}

// Surnames by the remainder of the number; every 40,000th patient is a ZUBIZARRETA.
void FillPatients() {
  const char* sql = R"(execute block as
    declare i integer = 1;
    declare a1 varchar(30);
    declare a2 varchar(30);
    declare n varchar(30);
  begin
    while (i <= %1) do begin
      a1 = decode(mod(i, 10), 0, 'GARCIA', 1, 'MARTINEZ', 2, 'LOPEZ', 3, 'SANCHEZ', 4, 'PEREZ', 5, 'GOMEZ',
                  6, 'MARTIN', 7, 'JIMENEZ', 8, 'RUIZ', 'HERNANDEZ');
      if (mod(i, 40000) = 7) then a1 = 'ZUBIZARRETA';
      a2 = decode(mod(i / 10, 7), 0, 'DIAZ', 1, 'MORENO', 2, 'ALVAREZ', 3, 'ROMERO', 4, 'NAVARRO', 5, 'TORRES', 'GIL');
      n = decode(mod(i / 70, 6), 0, 'ANA', 1, 'LUIS', 2, 'MARIA', 3, 'JOSE', 4, 'CARMEN', 'ANTONIO');
      insert into pacientes (historia, nombre, app1, app2, apellidos, appnom, fnaci, sexo, dni, cp, poblacion,
                             provincia, telefono, movil, email, lopd, lopdno, desactivado)
      values (:i, :n, :a1, :a2, :a1 || ' ' || :a2, :a1 || ' ' || :a2 || ', ' || :n,
              dateadd(-mod(:i, 30000) day to date '2020-01-01'), iif(mod(:i, 2) = 0, 'H', 'M'),
              lpad(:i, 8, '0') || 'X', '28001', 'MADRID', 'MADRID', '910000000', '600000000',
              'p' || :i || '@correo.es', 'S', 'N', 'N');
      i = i + 1;
    end
  end)";
  ExecMain(QString::fromLatin1(sql).arg(kPatients));
  Tdm->Ibt.Commit();
  db::Query doc(Tdm->IbtDoc);
  for (int i = 1; i <= 500; ++i)
    ExecSql(doc, "insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (?,'PAX',?,0,0)",
            {i, i * 397 % kPatients + 1});
  Tdm->IbtDoc.Commit();
}

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// What any substring search costs on the server at least: one pass over the table.
double ScanAll() {
  QElapsedTimer t;
  t.start();
  db::Query q(Tdm->Ibt, QStringLiteral("select count(*) from pacientes where historia+0 > 0"));
  q.Open();
  return Ms(t);
}

// Resident memory of the process, in MB.
double RssMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// The search, and the first 100 rows of its result read as the grid shows them.
double Search(TfPacientes& w, const QString& text, int* rows) {
  w.EdBuscar->setText(text);
  QElapsedTimer t;
  t.start();
  w.BuscarPacientes();
  for (int r = 0; r < std::min(100, w.Modelo->rowCount()); ++r) w.TextoCelda(r, 1);
  QCoreApplication::processEvents();
  const double ms = Ms(t);
  *rows = w.Modelo->rowCount();
  return ms;
}

// The list on screen as a user opens it.
void ShowList(TfPacientes& w) {
  w.resize(1000, 600);
  w.show();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  if (SmokeRun(argc, argv)) kPatients = 2000;
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName("clinora");
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  StartOnce();  // creates and upgrades
  StartOnce();  // seeds

  klConfig = new TklConfig;
  LeerIni(*klConfig, klIni);
  klConfig->Usuario.Id = 5;  // not the administrator: masking and the document flag on every row
  Tdm = new TTdm;
  if (!Tdm->Connect()) return 2;
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  QElapsedTimer fill;
  fill.start();
  FillPatients();
  std::printf("%d patients written in %.0f ms\n", kPatients, Ms(fill));

  MessageRecorder quiet;
  bool met = true;
  TklIndicePac* indice = TklIndicePac::Instancia();
  const double rssBefore = RssMb();
  indice->Inicia();
  indice->EsperaCarga();
  if (!indice->Indice()) return 2;
  const double rssCopy = RssMb();
  met &= ReportUnder("loading the in-memory copy", indice->MsCarga(), 1000, "ms");
  std::printf("in-memory copy: %d patients, %.1f MB held (process grew %.1f MB)\n", indice->Indice()->Cuenta(),
              indice->Indice()->Bytes() / 1048576.0, rssCopy - rssBefore);
  met &= ReportUnder("memory of the copy", indice->Indice()->Bytes() / 1048576.0, 40, "MB");

  const QString surnames[] = {QStringLiteral("GARCIA"), QStringLiteral("ZUBIZ"), QStringLiteral("XQXQ")};
  const char* names[] = {"common surname \"GARCIA\"", "rare surname \"ZUBIZ\" (5 patients)", "surname matching nobody"};
  auto run = [&](bool memory) {
    double open = 1e9, times[3] = {1e9, 1e9, 1e9};
    int rowsOpen = 0, rows[3] = {};
    for (int round = 0; round < 3; ++round) {
      if (!memory) indice->Descarta();
      QElapsedTimer t;
      t.start();
      TfPacientes w;
      ShowList(w);
      open = std::min(open, Ms(t));
      if (!memory) indice->Descarta();  // the load the window started
      rowsOpen = w.Modelo->rowCount();
      w.SortCol.ClickTitulo(QStringLiteral("APPNOM"));
      for (int i = 0; i < 3; ++i) times[i] = std::min(times[i], Search(w, surnames[i], &rows[i]));
      w.close();
    }
    std::printf("-- %s\n", memory ? "from the in-memory copy" : "on the server");
    std::printf("opening the list: %.1f ms (%d rows)\n", open, rowsOpen);
    for (int i = 0; i < 3; ++i) {
      const QString what = QStringLiteral("%1 to the first 100 rows (%2 found)").arg(names[i]).arg(rows[i]);
      if (memory)
        met &= ReportUnder(what.toUtf8().constData(), times[i], 20, "ms");
      else
        std::printf("%s: %.1f ms\n", what.toUtf8().constData(), times[i]);
    }
  };
  run(true);
  {
    double bare = 1e9;
    for (int i = 0; i < 5; ++i) {
      TFiltroPac f;
      f.col = QStringLiteral("APPNOM");
      f.tipo = TFiltroPac::Tipo::Contiene;
      f.texto = QStringLiteral("ZUBIZ");
      QElapsedTimer t;
      t.start();
      indice->Indice()->Busca(f);
      bare = std::min(bare, Ms(t));
    }
    std::printf("bare scan of the names in memory: %.2f ms\n", bare);
  }
  run(false);
  std::printf("one bare pass over the table on the server: %.1f ms\n", ScanAll());

  // The list's first opening after the login, whose handlers start loading the copy: at once (the
  // server answers while the copy loads), and once the copy is there.
  {
    ShellRegistry features;
    RegisterPatientsFeature(features);
    auto login = [&] {
      indice->Descarta();
      for (const auto& started : features.LoginHandlers()) started();
    };
    auto open = [] {
      QElapsedTimer t;
      t.start();
      TfPacientes w;
      ShowList(w);
      return Ms(t);
    };
    double atOnce = 1e9, ready = 1e9, load = 1e9;
    for (int round = 0; round < 3; ++round) {
      login();
      atOnce = std::min(atOnce, open());
      indice->EsperaCarga();
      login();
      QElapsedTimer t;
      t.start();
      while (!indice->Indice() && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      load = std::min(load, Ms(t));
      if (!indice->Indice()) return 2;
      ready = std::min(ready, open());
    }
    std::printf("-- the first opening after the login\n");
    std::printf("the copy ready after the login: %.1f ms\n", load);
    std::printf("opened at once after the login, while the copy loads: %.1f ms\n", atOnce);
    met &= ReportUnder("opened once the copy is ready", ready, 100, "ms");
  }

  // Scrolling the whole list from top to bottom, a page at a time, and Ctrl+End.
  {
    indice->Inicia();
    indice->EsperaCarga();
    TfPacientes w;
    ShowList(w);
    QElapsedTimer t;
    t.start();
    const int page = std::max(1, GridVisibleRows(w.DBGrid1));
    for (int r = 0; r < w.Modelo->rowCount(); r += page) {
      w.DBGrid1->scrollTo(w.Modelo->index(r, 0), QAbstractItemView::PositionAtTop);
      w.DBGrid1->viewport()->repaint();
    }
    const double scroll = Ms(t);
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::sendEvent(w.DBGrid1, &end);
    QCoreApplication::processEvents();
    std::printf("scrolling all %d rows: %.0f ms; Ctrl+End reaches row %d of %d (patient %d)\n", w.Modelo->rowCount(),
                scroll, w.DBGrid1->currentIndex().row() + 1, w.Modelo->rowCount(), w.HistoriaActual());
    met &= ReportUnder("process memory after scrolling the whole list", RssMb(), 150, "MB");
  }
  std::printf(met ? "all goals met\n" : "some goals missed (see above; a loaded machine slows every figure)\n");
  delete klLog;
  klLog = nullptr;
  delete Tdm;
  Tdm = nullptr;
  delete klConfig;
  klConfig = nullptr;
  return 0;
}
