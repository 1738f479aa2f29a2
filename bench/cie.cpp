// The diagnosis catalogue and the tests tab on a full database: 20,000 CIE-10 rows and 2,000
// personal ones, 1,000,000 coded visit diagnoses and 200,000 allergy-test results (300 of them of one
// patient). Next to the bare statements: the import of the 20,000 rows from "CIE10.DAT", a two-word
// folded search, loading the CIE-10 tree and expanding a chapter, and the tests tab of the patient
// with 300 results; each the median of 5 runs. The data is made once under a cache folder (the first
// argument, else "kalvendra-bench" in the temporary folder) and reused by later runs.
// --smoke: a new program folder with a few rows instead.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "diagnosis/cie10dat.h"
#include "diagnosis/tdmcie.h"
#include "diagnosis/tfdiagcodmant.h"
#include "diagnosis/tfrpruebas.h"

namespace {

// Name of the marker file that marks a data folder as finished; it is written in the work folder
// just before the rename, so a folder that has it was filled to the end.
const char* const kCompleto = "completo";
constexpr int kPacienteGrande = 4711;

// Sizes of the data made. For kCompletos the catalogue file has 20 × (1 + 10) = 220 chapter and
// section rows plus 19,780 diagnoses, which makes the 20,000 CIE-10 rows; kSmoke gives 4 × (1 + 3)
// + 200 = 216.
struct Tamanos {
  int capitulos, seccionesPorCapitulo, diagnosticos, personales, ciepax, resultados, delPaciente;
};
constexpr Tamanos kCompletos{20, 10, 19780, 2000, 1000000, 200000, 300};
constexpr Tamanos kSmoke{4, 3, 200, 40, 2000, 600, 30};

// Each statement runs and commits on its own on the main transaction, so a later statement sees
// what the earlier one wrote.
void Run(const QString& sql) {
  db::Query q(Tdm->Ibt, sql);
  q.Execute();
  Tdm->Ibt.Commit();
}

// The catalogue file: chapters 1.., their sections, and the diagnoses spread over the sections; one
// description in 40 speaks of diabetes of some type.
QByteArray Fichero(const Tamanos& t) {
  // The header line comes first, then each chapter followed by its sections, then every diagnosis.
  QString s = QStringLiteral("TIPO;CAP;SEC;COD;DES\n");
  for (int c = 1; c <= t.capitulos; ++c) {
    s += QStringLiteral("C;%1;;;CAPÍTULO %1 DE ENFERMEDADES Y TRASTORNOS\n").arg(c);
    for (int k = 1; k <= t.seccionesPorCapitulo; ++k) s += QStringLiteral("S;%1;%2;;SECCIÓN %2 DEL CAPÍTULO %1\n").arg(c).arg(k);
  }
  const int secciones = t.capitulos * t.seccionesPorCapitulo;
  for (int i = 0; i < t.diagnosticos; ++i) {
    // Diagnoses go round the sections in turn. For example, with the full sizes i = 57 gives sec =
    // 57 % 200 = 57, so chapter 57 / 10 + 1 = 6, section 57 % 10 + 1 = 8 and code E00057.
    const int sec = i % secciones;
    const QString desc = i % 40 == 0 ? QStringLiteral("Diabetes mellitus tipo %1 con complicación renal número %2").arg(i % 3 + 1).arg(i)
                                     : QStringLiteral("Trastorno crónico número %1 de la sección, sin especificación").arg(i);
    s += QStringLiteral("D;%1;%2;E%3;%4\n").arg(sec / t.seccionesPorCapitulo + 1).arg(sec % t.seccionesPorCapitulo + 1)
             .arg(i, 5, 10, QLatin1Char('0')).arg(desc);
  }
  // The text is turned into CP1252 bytes, the form LeeCie10Bytes is given here for the file's
  // accented descriptions.
  return db::ToCp1252(s);
}

// Fills a new database. The catalogue goes in through the data module's own import, so its rows
// look as the program writes them. A read or import error throws with its messages.
void Llena(const Tamanos& t) {
  Tdmcie dm;
  QString error;
  const cie10::Lectura l = cie10::LeeCie10Bytes(Fichero(t));
  if (!l.Ok()) throw std::runtime_error(l.errores.join(' ').toStdString());
  if (!dm.Importa(l.registros, {}, &error)) throw std::runtime_error(error.toStdString());
  // Personal chapters 100.., one section each, 100 diagnoses a section.
  Run(QStringLiteral(R"(execute block as declare i integer = 0; begin
      while (i < %1) do begin
        if (mod(i, 100) = 0) then begin
          insert into ciecap (id,tipo,capitulo,"DESC") values (gen_id(idciecap,1),'P',100 + :i / 100,'MIS DIAGNÓSTICOS');
          insert into ciesec (id,tipo,capitulo,seccion,"DESC") values (gen_id(idciesec,1),'P',100 + :i / 100,1,'VARIOS');
        end
        insert into ciedia (id,tipo,capitulo,seccion,codigo,"DESC",desclimpio,num)
        values (gen_id(idciedia,1),'P',100 + :i / 100,1,'P' || lpad(:i,5,'0'),'DIAGNÓSTICO PROPIO ' || :i,
                'diagnostico propio ' || :i,'0');
        i = i + 1;
      end end)")
          .arg(t.personales));
  // Visit diagnoses are written in blocks of 100,000, each its own block and commit. For example,
  // desde = 300000 writes ids 300001 to 400000. Codes 'E' || lpad(mod(i, diagnosticos)) fall on
  // the catalogue's own codes E00000 upward.
  for (int desde = 0; desde < t.ciepax; desde += 100000)
    Run(QStringLiteral(R"(execute block as declare i integer = %1; begin
        while (i < %2) do begin
          insert into ciepax (id,historia,idvis,fecha,usuario,coddiag)
          values (:i + 1, mod(:i, 200000) + 1, :i + 1, current_timestamp, 1, 'E' || lpad(mod(:i, %3), 5, '0'));
          i = i + 1;
        end end)")
            .arg(desde)
            .arg(std::min(desde + 100000, t.ciepax))
            .arg(t.diagnosticos));
  // One standard and one vaccine, both with id 900001, which the results below point at (even rows
  // Prick, odd rows Vacuna).
  Run("insert into aler_prick (id,nombre) values (900001,'ESTANDAR BENCH')");
  Run("insert into aler_vacunas (id,nombre,brazo_inicial,alternar_brazo) values (900001,'VACUNA BENCH','Derecho','S')");
  // The patient's 300 results first, then the others spread over 100,000 patients.
  Run(QStringLiteral(R"(execute block as declare i integer = 0; declare h integer; begin
      while (i < %1) do begin
        h = iif(i < %2, %3, mod(i, 100000) + 1);
        insert into aler_resultados (id,historia,idvisita,fecha,idusuario,fecha_upd,idusuario_upd,tipo,idvacuna,idprick,
                                     composicion)
        values (:i + 1, :h, mod(:i, 50) + 1, current_timestamp, 1, '1899-12-30', 0,
                iif(mod(:i, 2) = 0, 'Prick', 'Vacuna'), iif(mod(:i, 2) = 0, 0, 900001), iif(mod(:i, 2) = 0, 900001, 0), 'Extracto');
        i = i + 1;
      end end)")
          .arg(t.resultados)
          .arg(t.delPaciente)
          .arg(kPacienteGrande));
  // The generators are set past the ids written by hand, so rows the program adds later get fresh
  // ids.
  Run(QStringLiteral("set generator idaler_resultados to %1").arg(t.resultados + 1));
  Run(QStringLiteral("set generator idciepax to %1").arg(t.ciepax + 1));
}

// The folder is named by the visit diagnoses count, so full and smoke data never share a folder. A
// finished folder is connected with 5 as it stands. Otherwise the data is built in "<name>.tmp"
// and renamed, and an error is only written when error is not null.
QString MakeData(const QString& cache, const Tamanos& t, QString* error) {
  const QString nombre = QStringLiteral("cie-%1").arg(t.ciepax);
  const QString folder = QDir(cache).absoluteFilePath(nombre) + u'/';
  QStandardPaths::setTestModeEnabled(true);
  SetProgramFileName(QStringLiteral("clinora"));
  if (QFile::exists(folder + kCompleto)) {
    SetProgramFolder(folder);
    return visitdata::ConnectProgram(5, error) ? folder : QString();
  }
  const QString work = QDir(cache).absoluteFilePath(nombre + QStringLiteral(".tmp")) + u'/';
  // Clears whatever an interrupted earlier build left in the work folder.
  QDir(work).removeRecursively();
  if (!QDir().mkpath(work) || !visitdata::MakeEmptyProgram(work, 5, error)) return {};
  QElapsedTimer reloj;
  reloj.start();
  std::printf("making the catalogue, %d visit diagnoses and %d results in %s\n", t.ciepax, t.resultados, qPrintable(folder));
  std::fflush(stdout);
  try {
    Llena(t);
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return {};
  }
  std::printf("  made in %.1f s\n", reloj.nsecsElapsed() / 1e9);
  visitdata::DisconnectProgram();
  QFile(work + kCompleto).open(QIODevice::WriteOnly);
  // Removes any folder of that name, which cannot carry the marker since that was checked above,
  // so the rename can succeed.
  QDir(folder).removeRecursively();
  if (!QDir().rename(work, folder)) {
    if (error) *error = QStringLiteral("No se puede completar la carpeta %1").arg(folder);
    return {};
  }
  SetProgramFolder(folder);
  return visitdata::ConnectProgram(5, error) ? folder : QString();
}

// Takes the middle of the sorted times, index 2 for 5 runs and index 1 for 3. For an even count it
// would be the upper of the two middle values.
double Median(const std::function<void()>& f, int veces = 5) {
  std::vector<double> ms;
  for (int i = 0; i < veces; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

using visitdata::ReadAll;

void Bare(const char* what, double ms) { std::printf("%s, its bare statements: %.1f ms\n", what, ms); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  QTemporaryDir smokeDir;
  // With --smoke the data goes in a temporary folder removed at exit. Otherwise the first
  // argument, or "kalvendra-bench" in the temporary folder, holds data that later runs reuse.
  const QString cache = smoke ? smokeDir.path() : argc > 1 ? QString::fromLocal8Bit(argv[1])
                                                           : QDir::tempPath() + "/kalvendra-bench";
  const Tamanos t = smoke ? kSmoke : kCompletos;
  QString error;
  if (MakeData(cache, t, &error).isEmpty()) {
    std::fprintf(stderr, "cannot make the data: %s\n", qPrintable(error));
    return 2;
  }
  MessageRecorder quiet;
  const QByteArray fichero = Fichero(t);
  // The catalogue rows the file holds; 20,000 with the full sizes.
  const int filas = t.capitulos * (1 + t.seccionesPorCapitulo) + t.diagnosticos;
  try {
    // The import: the file read, checked against the personal rows and loaded in one unit.
    Tdmcie dm;
    bool ok = true;
    // Each of the 3 runs reads the file, checks it against the personal rows and imports it. ok
    // short-circuits, so after a failure the remaining runs do no work and the throw below reports
    // it.
    const double importa = Median(
        [&] {
          const cie10::Lectura l = cie10::LeeCie10Bytes(fichero);
          ok = ok && l.Ok() && dm.Colisiones(l.registros).isEmpty() && dm.Importa(l.registros, {}, &error);
        },
        3);
    if (!ok) throw std::runtime_error(("import failed: " + error).toStdString());
    const cie10::Lectura l = cie10::LeeCie10Bytes(fichero);
    // The same rows written directly in one unit. The C rows are deleted first, as the import
    // replaces them.
    const double bareImporta = Median(
        [&] {
          db::InUnit(Tdm->Ibt, [&] {
            for (const char* tabla : {"ciecap", "ciesec", "ciedia"})
              db::Query(Tdm->Ibt, QStringLiteral("delete from %1 where tipo='C'").arg(QLatin1String(tabla))).Execute();
            db::Query cap(Tdm->Ibt, "insert into ciecap (id,tipo,capitulo,\"DESC\") values (gen_id(idciecap,1),'C',?,?)");
            db::Query sec(Tdm->Ibt, "insert into ciesec (id,tipo,capitulo,seccion,\"DESC\") values (gen_id(idciesec,1),'C',?,?,?)");
            db::Query dia(Tdm->Ibt, "insert into ciedia (id,tipo,capitulo,seccion,codigo,\"DESC\",desclimpio) "
                                    "values (gen_id(idciedia,1),'C',?,?,?,?,?)");
            for (const cie10::Registro& r : l.registros) {
              db::Query& q = r.tipo == u'C' ? cap : r.tipo == u'S' ? sec : dia;
              if (r.tipo == u'C') q.BindAll({r.cap, r.des});
              else if (r.tipo == u'S') q.BindAll({r.cap, r.sec, r.des});
              else q.BindAll({r.cap, r.sec, r.cod, r.des, r.des});
              q.Execute();
            }
          });
        },
        3);
    // Leave the catalogue as the import makes it (DESCLIMPIO folded).
    if (!dm.Importa(l.registros, {}, &error)) throw std::runtime_error(error.toStdString());
    std::printf("CIE-10 rows: %d\n", filas);
    Bare("import", bareImporta);
    bool met = ReportUnder("import of the CIE-10 rows", importa, 3000, "ms");

    // The two-word folded search.
    std::vector<diag::Nodo> arbol;
    int encontrados = 0;
    const double busca = Median([&] { dm.Busca(u'C', QStringLiteral("DIABÉTES tipo"), &arbol, &encontrados, &error); });
    // p starts with the tipo parameter. CondicionBusqueda appends the parameters of its condition
    // to p, so the bare read filters with exactly the search's condition.
    std::vector<QVariant> p{QStringLiteral("C")};
    const QString where = diag::CondicionBusqueda(QStringLiteral("DIABÉTES tipo"), &p);
    const double bareBusca = Median([&] {
      ReadAll("select id,capitulo,seccion,codigo,\"DESC\",num,nummin,nummax from ciedia where tipo=?" + where +
                  " order by capitulo,seccion,codigo",
              p);
    });
    std::printf("search found %d diagnoses\n", encontrados);
    Bare("two-word folded search", bareBusca);
    // ReportUnder is called before `&& met`, so each goal is reported even after an earlier one
    // was missed.
    met = ReportUnder("two-word folded search", busca, 50, "ms") && met;

    // The CIE-10 tree: loaded whole ("Cargar CIE"), then one chapter expanded.
    TfDiagcodMant w;
    w.resize(900, 620);
    w.show();
    w.PcDiag->setCurrentIndex(1);
    // Lets the show and the tab change take effect before any timing starts.
    QCoreApplication::processEvents();
    const double carga = Median([&] { w.acCargarCieExecute(); }, 3);
    const double bareCarga = Median([&] {
      for (const char* tabla : {"ciecap", "ciesec", "ciedia"})
        ReadAll(QStringLiteral("select * from %1 where tipo='C'").arg(QLatin1String(tabla)), {});
    }, 3);
    Bare("loading the CIE-10 tree", bareCarga);
    std::printf("loading the CIE-10 tree: %.1f ms\n", carga);
    // Each run collapses the tree first, so every run expands the first chapter and all its
    // sections from the same state. repaint draws at once, so the painting is part of the time.
    const double expande = Median([&] {
      w.TvCie->collapseAll();
      QCoreApplication::processEvents();
      QTreeWidgetItem* c = w.TvCie->topLevelItem(0);
      c->setExpanded(true);
      for (int i = 0; i < c->childCount(); ++i) c->child(i)->setExpanded(true);
      w.TvCie->repaint();
    });
    met = ReportUnder("expanding a chapter with its sections", expande, 50, "ms") && met;

    // The tests tab of the patient with 300 results.
    VisitaAbierta v{nullptr, [] { return 1; }, [] { return kPacienteGrande; }, [] { return 1; }};
    TfrPruebas tab(v);
    tab.resize(900, 500);
    tab.show();
    QCoreApplication::processEvents();
    // Each run reloads the tab's results (CargaPruebas(0)) and paints it.
    const double pestana = Median([&] {
      tab.CargaPruebas(0);
      tab.repaint();
    });
    const double barePestana = Median([&] {
      // Reads the same results with the names of the vaccine, the standard and the two users,
      // newest first.
      ReadAll("select r.*,v.nombre,p.nombre,m1.nombre,m2.nombre from aler_resultados r left join aler_vacunas v on "
              "v.id=r.idvacuna left join aler_prick p on p.id=r.idprick left join medicos m1 on m1.id=r.idusuario "
              "left join medicos m2 on m2.id=r.idusuario_upd where r.historia=? order by r.id desc",
              {kPacienteGrande});
    });
    // The row count shows how many results the tab actually listed.
    std::printf("tests listed: %d\n", tab.DBGridAler->rowCount());
    Bare("tests tab", barePestana);
    met = ReportUnder("tests tab of a patient with 300 results", pestana, 50, "ms") && met;
    (void)met;
  } catch (const std::exception& e) {
    // Exit code 3 separates a failure during the measurements from 2, the data could not be made.
    std::fprintf(stderr, "%s\n", e.what());
    return 3;
  }
  visitdata::DisconnectProgram();
  return 0;
}
