// Prescriptions over a pool of 100,000 official numbers and 1,000,000 stored prescriptions, each
// next to its bare statements and the median of 5 runs: saving an official prescription (its number
// taken from the pool), the prescription window's list of a patient with 500 prescriptions, the
// import of a batch of 5,000 numbers, and the preview of one prescription as a PDF. The data is made
// once under a cache folder (the first argument, else "kalvendra-bench" in the temporary folder).
// --smoke: a new program folder with a few rows instead.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/builtintemplates.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/report/reportdata.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "recetas/conjuntorecetas.h"
#include "recetas/imprimereceta.h"
#include "recetas/tdmrecetas.h"
#include "recetas/tfrecetasof.h"

namespace {

// The doctor Llena writes; his pool in recetas_imp2 holds t.pool numbers, and main makes him the
// user of every step timed.
constexpr int kMedico = 1;
// The bare import also writes its rows into this doctor's pool, under import id 2.
constexpr int kOtroMedico = 2;     // the imported batches go to his pool: the first one's keeps its size
// Above the generic patients, who run from 1 to t.pacientes (20,000, or 100 in a smoke run), so
// the two never share a number.
constexpr int kPaciente = 900000;  // the patient with 500 prescriptions
// The patient's 50 visits take the ids from here to here + 49, above the generic visits 1 to
// t.visitas.
constexpr int kVisitaPaciente = 9000000;

// Sizes of the data: numbers in the pool, generic prescriptions, generic patients and generic
// visits.
struct Tamano {
  int pool, recetas, pacientes, visitas;
};

// Each statement is committed on its own, so every fill step is its own transaction and lands
// before the next one runs.
void Run(const QString& sql) {
  db::Query q(Tdm->Ibt, sql);
  q.Execute();
  Tdm->Ibt.Commit();
}

// The order matters: the doctor, patients and visits come before the prescriptions that point at
// them.
void Llena(const Tamano& t) {
  Run(QStringLiteral("insert into medicos (id,nombre,tipo,activo,tiporeceta,dni,colegiado) values "
                     "(%1,'DR. BENCH','M','S','O','12345678Z','2828')")
          .arg(kMedico));
  Run(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                     "insert into pacientes (historia,nombre,app1,appnom,fnaci,dni) values (:i,'ANA','RUIZ','RUIZ ANA',"
                     "'1980-01-01','123X'); i = i + 1; end end")
          .arg(t.pacientes));
  // Visit i belongs to patient (i mod pacientes) + 1, so with 20,000 patients visit 20,000 goes to
  // patient 1 and each patient gets 10 visits.
  Run(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                     "insert into visitas (id,historia,fecha,medico) values (:i, mod(:i, %2) + 1, '2024-01-01', 1); "
                     "i = i + 1; end end")
          .arg(t.visitas)
          .arg(t.pacientes));
  // The patient with 50 visits of 10 prescriptions each.
  Run(QStringLiteral(
          "insert into pacientes (historia,nombre,app1,appnom,fnaci,dni) values (%1,'LUIS','PEREZ','PEREZ LUIS',"
          "'1970-05-05','999Y')")
          .arg(kPaciente));
  // The patient's 50 visits, all on the same day.
  Run(QStringLiteral("execute block as declare i integer = 0; begin while (i < 50) do begin "
                     "insert into visitas (id,historia,fecha,medico) values (%1 + :i, %2, '2024-01-01', 1); "
                     "i = i + 1; end end")
          .arg(kVisitaPaciente)
          .arg(kPaciente));
  // The one import row written here, id 1, which the pool's rows and the bare save refer to.
  Run("insert into recetas_imp (id,fecha,lote,nombre,apellido1,apellido2,sexo,numerocolegiado,codigopostal) values "
      "(1,current_timestamp,'BENCH-1','ANA','LUNA','PAZ','M','2828','08001')");
  // Prescriptions go in blocks of 100,000 ids: for 1,000,000 the blocks start at 1, 100,001, …
  // 900,001, ten in all; a smoke run's 2,000 fit in one block, 1 to 2,000.
  const int lote = 100000;
  for (int desde = 1; desde <= t.recetas; desde += lote)
    Run(QStringLiteral(R"(execute block as declare i integer = %1; begin
          while (i <= %2) do begin
            insert into recetas (id,idvisita,idmedico,idempresa,codigo,envases,prescripcion,duracion,posologia,posuni,
                                 pospauta,fecha,fecins,idimp,numero,cve)
            values (:i, mod(:i, %3) + 1, 1, 0, ' ', 1, 'IBUPROFENO 600 MG 40 COMPRIMIDOS', '7 DIAS', '1-1-1', '1', '8 H',
                    dateadd(mod(:i, 1800) day to date '2020-01-01'), dateadd(mod(:i, 1800) day to date '2020-01-01'),
                    0, 'P' || lpad(:i, 12, '0'), 'P' || lpad(:i, 12, '0'));
            i = i + 1;
          end end)")
            .arg(desde)
            .arg(std::min(desde + lote - 1, t.recetas))
            .arg(t.visitas));
  // The patient's 500 prescriptions take ids t.recetas + 1 to t.recetas + 500 and go to visit
  // kVisitaPaciente + (i mod 50), 10 on each visit; their numbers start with Q, so they differ
  // from the generic P ones.
  Run(QStringLiteral(R"(execute block as declare i integer = 0; begin
        while (i < 500) do begin
          insert into recetas (id,idvisita,idmedico,idempresa,codigo,envases,prescripcion,fecha,fecins,idimp,numero,cve)
          values (%1 + :i, %2 + mod(:i, 50), 1, 0, ' ', 1, 'AMOXICILINA 500 MG', current_date, current_date, 0,
                  'Q' || lpad(:i, 12, '0'), 'Q' || lpad(:i, 12, '0'));
          i = i + 1;
        end end)")
          .arg(t.recetas + 1)
          .arg(kVisitaPaciente));
  // The doctor's pool: t.pool numbers, each with its own CVE, all under import id 1.
  Run(QStringLiteral("execute block as declare i integer = 1; begin while (i <= %1) do begin "
                     "insert into recetas_imp2 (idimp,idmed,numero,cve) values (1, %2, 'O' || lpad(:i, 10, '0'), "
                     "'CVE' || lpad(:i, 10, '0')); i = i + 1; end end")
          .arg(t.pool)
          .arg(kMedico));
  // Set above the highest id written, t.recetas + 500, so the ids the generator hands out later do
  // not meet the filled rows.
  Run(QStringLiteral("set generator idrecetas to %1").arg(t.recetas + 1000));
  // Above the one import row written, id 1.
  Run("set generator idrecetas_imp to 10");
  // Firebird's index statistics are computed again after the bulk load, so the plans of the timed
  // queries see the tables as filled.
  for (const char* i : {"RECETAS_NUMERO", "RECETAS_VISITAS", "RECETAS_IMP2_IDMED"})
    Run(QStringLiteral("set statistics index %1").arg(i));
}

// The folder name carries the prescription count, so the full data and a smoke run's data live
// apart; main treats an empty result as a failure, with the reason in error.
QString MakeData(const QString& cache, const Tamano& t, QString* error) {
  return visitdata::MakeCachedProgram(
      cache, QStringLiteral("recetas-%1").arg(t.recetas), kMedico,
      [&t](const QString& folder) {
        std::printf("making %d prescriptions and a pool of %d in %s\n", t.recetas, t.pool, qPrintable(folder));
        std::fflush(stdout);
        Llena(t);
      },
      error);
}

// Each figure is visitdata's median of 5 runs of f, with prepara run around them to set up what f
// needs.
double Median(const std::function<void()>& prepara, const std::function<void()>& f) {
  return visitdata::MedianOf5(prepara, f);
}

// The bare figure is only printed; the goal applies to value alone.
void Compare(const char* what, double value, double bare, double goal, const char* unit = "ms") {
  std::printf("%s, its bare statements: %.3f %s\n", what, bare, unit);
  ReportUnder(what, value, goal, unit);
}

// Exits with 2, the same code as the other runs that cannot go on.
[[noreturn]] void Falla(const QString& e) {
  std::fprintf(stderr, "%s\n", qPrintable(e));
  std::exit(2);
}

// A batch file; `vez` tells the runs over the same data apart, n the batches of a run.
QByteArray Lote(const QByteArray& vez, int n, int tamano) {
  // Numbers look like "L" + vez + "-" + n + "-" + i padded to 8: vez "ABC", batch 3, i 42 give
  // "LABC-3-00000042", and its CVE is "C" followed by that number.
  QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ConjuntoRecetas xmlns=\"urn:bench\"><NumeroLote>LB-" +
                 vez + "-" + QByteArray::number(n) +
                 "</NumeroLote><Colegiado><DocumentoIdentificacion>12345678Z</DocumentoIdentificacion>"
                 "<Nombre>ANA</Nombre><NumeroColegiado>2828</NumeroColegiado><DireccionOcupacion><CodigoPostal>08001"
                 "</CodigoPostal></DireccionOcupacion></Colegiado>";
  for (int i = 0; i < tamano; ++i) {
    const QByteArray num = "L" + vez + "-" + QByteArray::number(n) + "-" + QByteArray::number(i).rightJustified(8, '0');
    x += "<Receta><Numero>" + num + "</Numero><CVE>C" + num + "</CVE></Receta>";
  }
  return x + "</ConjuntoRecetas>";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  const bool smoke = SmokeRun(argc, argv);
  QApplication app(argc, argv);
  QTemporaryDir smokeDir;
  // A smoke run always writes into a new temporary folder; otherwise the cache given as the first
  // argument, else one under the temporary folder, is kept between runs.
  const QString cache = smoke      ? smokeDir.path()
                        : argc > 1 ? QString::fromLocal8Bit(argv[1])
                                   : QDir::tempPath() + "/kalvendra-bench";
  // A smoke run: a pool of 200, 2,000 prescriptions, 100 patients and 500 visits.
  const Tamano t = smoke ? Tamano{200, 2000, 100, 500} : Tamano{100000, 1000000, 20000, 200000};
  QString error;
  if (MakeData(cache, t, &error).isEmpty()) Falla("cannot make the data: " + error);
  MessageRecorder quiet;
  // The user becomes the doctor whose pool Llena filled, so the timed steps work on that pool.
  klConfig->Usuario.Id = kMedico;
  klConfig->Usuario.Nombre = QStringLiteral("DR. BENCH");
  klConfig->Usuario.MedicoSw = true;
  CommitMain();

  // Saving an official prescription: its number taken from the pool.
  // Into a visit of another patient than the one listed below.
  TReceta modelo = TdmRecetas::Nueva(1, kMedico, QDate::currentDate());
  // Each timed save starts from a copy of this model, so all 5 runs save the same prescription.
  modelo.prescripcion = QStringLiteral("PARACETAMOL 1 G\n20 COMPRIMIDOS");
  modelo.duracion = QStringLiteral("5 DIAS");
  const double bareGuarda = Median(
      [] {},
      [] {
        // Takes and removes the first number of the doctor's pool, by import and number, in one
        // statement that returns it; each run uses one number, so the bare runs and the saves take
        // 10 of the pool between them.
        db::Query q(Tdm->Ibt,
                    "delete from recetas_imp2 where idmed=? order by idimp,numero rows 1 returning numero,cve,idimp");
        q.BindAll({kMedico});
        q.Open();
        const QVariant numero = q.Fields(0).AsString(), cve = q.Fields(1).AsString();
        // The next prescription id, read from the generator through the one-row system table.
        db::Query g(Tdm->Ibt, "select gen_id(IDRECETAS,1) from rdb$database");
        g.Open();
        db::Query i(
            Tdm->Ibt,
            "insert into recetas (id,idvisita,idmedico,idempresa,codigo,envases,prescripcion,fecha,fecins,idimp,"
            "numero,cve) values (?,?,?,0,' ',1,?,current_date,current_date,1,?,?)");
        // Visit 1 belongs to a generic patient, not to the patient whose list is timed below.
        i.BindAll({g.Fields(0).AsInt(), 1, kMedico, QByteArray("PARACETAMOL"), numero, cve});
        i.Open();
        // CommitRetaining keeps the transaction open for the next run.
        Tdm->Ibt.CommitRetaining();
      });
  const double guarda = Median([] {},
                               [&] {
                                 // Guarda may change r, so the model itself stays untouched.
                                 TReceta r = modelo;
                                 QString e;
                                 if (!TdmRecetas::Guarda(r, true, QDateTime::currentDateTime(), &e)) Falla(e);
                               });
  Compare("saving an official prescription (number taken)", guarda, bareGuarda, 20);

  // The window's list of every prescription of the patient.
  {
    const QString sql = QStringLiteral(
        "select r.id,r.idvisita,r.idmedico,r.envases,r.fecha,r.fecins,m.nombre,r.numero,r.prescripcion "
        "from visitas v join recetas r on r.idvisita=v.id left join medicos m on m.id=r.idmedico where v.historia=? "
        "order by r.idvisita desc,r.id desc");
    int filas = 0;
    const double bare = Median([] {},
                               [&] {
                                 db::Query q(Tdm->Ibt, sql);
                                 q.BindAll({kPaciente});
                                 q.Open();
                                 // Every row is read, with field 8, the prescription text, fetched
                                 // too, so the bare figure covers the text the list shows; filas
                                 // ends as the patient's count, 500.
                                 for (filas = 0; !q.Eof(); q.Next()) {
                                   q.Fields(8).AsBytes();
                                   ++filas;
                                 }
                               });
    TfRecetasOf w(nullptr, kVisitaPaciente, kPaciente);
    w.CbVisitas->setCurrentIndex(1);
    const double lista = Median([] {}, [&] { w.CargaRecetas(0); });
    std::printf("the patient's prescriptions: %d\n", filas);
    Compare("the list of a patient with 500 prescriptions", lista, bare, 50);
    // The window's activation adds "Le quedan N recetas disponibles.", a count of the doctor's pool.
    int quedan = 0;
    // Counts what is left of the doctor's pool after the saves above took their numbers.
    const double cuenta = Median([] {}, [&] { quedan = TdmRecetas::Disponibles(kMedico, &error); });
    const double activa = Median([] {}, [&] { w.Activa(); });
    std::printf(
        "counting the doctor's pool of %d numbers: %.1f ms; the window's activation with list and count: %.1f ms\n",
        quedan, cuenta, activa);
  }

  // A batch of 5,000 numbers, read from its file and imported.
  {
    QTemporaryDir dir;
    // A smoke run imports batches of 50.
    const int tamano = smoke ? 50 : 5000;
    int n = 0, m = 0;
    // The data is kept between runs: each run's numbers are its own.
    const QByteArray vez = QByteArray::number(QDateTime::currentSecsSinceEpoch(), 36).toUpper();
    const double bare =
        Median([] {},
               [&] {
                 // m numbers the bare runs, so each run's numbers ("B" + vez + "-" + m + "-" + k)
                 // are new.
                 ++m;
                 db::Query i(Tdm->Ibt, "insert into recetas_imp2 (idimp,idmed,numero,cve) values (2,?,?,?)");
                 for (int k = 0; k < tamano; ++k) {
                   const QString num = QStringLiteral("B%1-%2-%3").arg(QString::fromLatin1(vez)).arg(m).arg(k);
                   // One statement serves all the rows: it is closed before each new set of values
                   // is bound.
                   i.Close();
                   i.BindAll({kOtroMedico, num, "C" + num});
                   i.Open();
                 }
                 Tdm->Ibt.CommitRetaining();
               });
    QString fichero;
    const double importa = Median(
        [&] {
          // Each run gets its own file and batch number n, and is written before the timed import,
          // so the writing is outside it.
          fichero = dir.filePath(QStringLiteral("lote%1.xml").arg(++n));
          QFile f(fichero);
          f.open(QIODevice::WriteOnly);
          f.write(Lote(vez, n, tamano));
        },
        [&] {
          TConjuntoRecetas c;
          QString e;
          if (!LoadConjuntoRecetas(fichero, &c, &e) ||
              !TdmRecetas::Importa(c, kOtroMedico, QDateTime::currentDateTime(), nullptr, &e))
            Falla(e);
        });
    // Both figures are shown in seconds, against a goal of 2 s.
    Compare("importing a batch of 5,000 numbers", importa / 1000, bare / 1000, 2, "s");
  }

  // One prescription previewed as a PDF.
  {
    // The preview's template is written into the template folder from its built-in content before
    // anything is timed.
    QDir().mkpath(klIni.Fr3Folder());
    QFile f(klIni.Fr3Folder() + "Recetasof.fr3");
    if (f.open(QIODevice::WriteOnly)) f.write(BuiltInTemplateContent("Recetasof.fr3"));
    f.close();
    // The bare figure loads this same prescription, the one the preview prints.
    const int id = TdmRecetas::Ultima(&error);
    QTemporaryDir dir;
    const double bare = Median([] {},
                               [&] {
                                 TReceta r;
                                 QString e;
                                 if (!TdmRecetas::Carga(id, &r, &e)) Falla(e);
                               });
    const double pdf = Median(
        [] {},
        [&] {
          TklReport informe;
          report::MemTable firmas;
          // Each run prepares the report again and writes over the same PDF.
          if (!PreparaReceta(informe, firmas, id, kVisitaPaciente) || !informe.ExportPdfTo(dir.filePath("r.pdf")))
            Falla("the preview failed");
        });
    Compare("a prescription preview to PDF", pdf, bare, 100);
  }
  // Closes the connection to the program's database before the end.
  visitdata::DisconnectProgram();
  return 0;
}
