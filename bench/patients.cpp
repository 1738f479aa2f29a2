// The patient list over 200,000 patients: times opening the window and searches by surname on the
// name column (a common surname, a rare one and one that matches nobody), with rows read as the
// grid shows them. A substring search reads the whole table, so it is also compared with one bare
// pass over it. Prints the times; the goal is opening the list in under 100 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/goal.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/widgets/tkldbgrid.h"
#include "patients/tfpacientes.h"

namespace {

constexpr int kPatients = 200000;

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
  ExecSql(Tdm->IbSql1, QString::fromLatin1(sql).arg(kPatients));
  Tdm->Ibt.Commit();
  for (int i = 1; i <= 500; ++i)
    ExecSql(Tdm->IbsqlDoc, "insert into documentos (id,tipo,idtipo1,idtipo2,idtipo3) values (?,'PAX',?,0,0)",
            {i, i * 397 % kPatients + 1});
  Tdm->IbtDoc.Commit();
}

double Ms(const QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

// What any substring search costs at least: one pass over the table.
double ScanAll() {
  QElapsedTimer t;
  t.start();
  db::Query q(Tdm->Ibt, QStringLiteral("select count(*) from pacientes where historia+0 > 0"));
  q.Open();
  return Ms(t);
}

double Search(TfPacientes& w, const QString& text, int* rows) {
  w.EdBuscar->setText(text);
  QElapsedTimer t;
  t.start();
  w.BuscarPacientes();
  QCoreApplication::processEvents();
  const double ms = Ms(t);
  *rows = w.dmpax->IbdPac.RecordCount();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  QApplication app(argc, argv);
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName("clinora");
  QTemporaryDir dir;
  SetProgramFolder(dir.path());
  StartOnce();  // creates and upgrades
  StartOnce();  // seeds

  klConfig = new TklConfig;
  LeerIni(*klConfig, klIni);
  klConfig->UsuarioId = 5;  // not the administrator: masking and the document flag on every row
  Tdm = new TTdm;
  if (!Tdm->Connect()) return 2;
  klLog = TklLog::Create(klIni.LogDbPath()).release();
  QElapsedTimer fill;
  fill.start();
  FillPatients();
  std::printf("%d patients written in %.0f ms\n", kPatients, Ms(fill));

  MessageRecorder quiet;
  double open = 1e9, first = 1e9, common = 1e9, rare = 1e9, none = 1e9;
  int rowsOpen = 0, rowsFirst = 0, rowsCommon = 0, rowsRare = 0, rowsNone = 0;
  for (int round = 0; round < 3; ++round) {
    QElapsedTimer t;
    t.start();
    TfPacientes w;
    w.resize(1000, 600);
    w.show();
    QCoreApplication::processEvents();
    open = std::min(open, Ms(t));
    rowsOpen = w.dmpax->IbdPac.RecordCount();
    w.SortCol.ClickTitulo(QStringLiteral("APPNOM"));
    first = std::min(first, Search(w, QStringLiteral("GARCIA"), &rowsFirst));
    common = std::min(common, Search(w, QStringLiteral("RUIZ"), &rowsCommon));
    rare = std::min(rare, Search(w, QStringLiteral("ZUBIZ"), &rowsRare));
    none = std::min(none, Search(w, QStringLiteral("XQXQ"), &rowsNone));
    w.close();
  }
  std::printf("opening the list: %.1f ms (%d rows read)\n", open, rowsOpen);
  std::printf("surname search \"GARCIA\": %.1f ms (%d rows read)\n", first, rowsFirst);
  std::printf("surname search \"RUIZ\": %.1f ms (%d rows read)\n", common, rowsCommon);
  std::printf("surname search \"ZUBIZ\" (5 patients): %.1f ms (%d rows read)\n", rare, rowsRare);
  std::printf("surname search matching nobody: %.1f ms (%d rows)\n", none, rowsNone);
  std::printf("one bare pass over the table: %.1f ms\n", ScanAll());
  delete klLog;
  klLog = nullptr;
  delete Tdm;
  Tdm = nullptr;
  delete klConfig;
  klConfig = nullptr;
  ReportGoal(open < 100, "the list opens in under 100 ms");
  return 0;
}
