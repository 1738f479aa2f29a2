// The medical report of a visit through a print layout: ten paragraphs with tables and a picture,
// about three pages, composed, prepared and written as PDF (in memory, as the password ZIP does).
// Prints the time per page of the whole print and of the report layer's bare rendering of the
// same prepared pages to PDF, each the median of 7 runs. The databases are made by the program's
// own start-up in a temporary folder (or the first argument). --smoke: one run of each.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/goal.h"
#include "bench/visitdata.h"
#include "core/db/database.h"
#include "core/report/reportoutput.h"
#include "core/tdm.h"
#include "visit/informeimpreso.h"
#include "visit/tdmv.h"

namespace {

int gRuns = 7;

double Median(const std::function<void()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < gRuns; ++i) {
    QElapsedTimer t;
    t.start();
    f();
    ms.push_back(t.nsecsElapsed() / 1e6);
  }
  std::sort(ms.begin(), ms.end());
  return ms[3];
}

QByteArray PictureRtf() {
  QImage img(240, 120, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((x / 12 + y / 12) % 2) img.setPixel(x, y, qRgb(40, 90, 160));
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return "{\\pict\\pngblip\\picw240\\pich120\\picwgoal3600\\pichgoal1800 " + png.toHex() + "}\\par ";
}

// One paragraph: a bold heading line, a few sentences, a three-row table, and on some the picture.
QByteArray Paragraph(int n, bool picture) {
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\pard\\f0\\fs20 ";
  rtf += "{\\b Apartado " + QByteArray::number(n) + "} ";
  for (int i = 0; i < 2; ++i)
    rtf += "Paciente que acude a consulta por control evolutivo; refiere mejor\\'eda parcial de los s\\'edntomas "
           "y buena tolerancia al tratamiento pautado en la visita anterior. {\\i Sin incidencias.} ";
  rtf += "\\par ";
  for (int r = 0; r < 3; ++r) {
    rtf += "\\trowd\\cellx3000\\cellx6000\\cellx9000";
    for (int c = 0; c < 3; ++c) rtf += "\\pard\\intbl Valor " + QByteArray::number(r) + "." + QByteArray::number(c) + "\\cell ";
    rtf += "\\row ";
  }
  rtf += "\\pard ";
  if (picture) rtf += PictureRtf();
  return rtf + "Fin del apartado.\\par}";
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  db::SetupFirebirdRoot();
  if (SmokeRun(argc, argv)) gRuns = 1;
  QApplication app(argc, argv);
  QTemporaryDir tmp;
  QString error;
  if (!visitdata::MakeEmptyProgram(argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path(), -1, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  int pages = 0;
  double whole = 0, bare = 0;
  {
    ExecMain("insert into medicos (id,nombre,tipo,activo,colegiado) values (5,'DRA. LUNA','M','S','28/1234')");
    ExecMain("insert into pacientes (historia,nombre,app1,appnom,sexo) values (1,'ANA','RUIZ','RUIZ, ANA','M')");
    ExecMain("insert into visitas (id,historia,fecha,medico,seguro) values (57,1,current_timestamp,5,1)");
    ExecMain("insert into impresoscab (id,nombre) values (50,'INFORME')");
    for (int i = 1; i <= 10; ++i) {
      ExecMain(QStringLiteral("insert into parrafos (id,nombre) values (%1,'PARRAFO %1')").arg(100 + i));
      ExecMain(QStringLiteral("insert into impresoslin (id,idcab,parrafo,orden,npage) values (5000+%1,50,%2,%1,'N')")
                   .arg(i)
                   .arg(100 + i));
      ExecMain(QStringLiteral("insert into resultados (id,visita,medico,parrafo,activo,memo) values (5000+%1,57,5,%2,'S',?)")
                   .arg(i)
                   .arg(100 + i),
               {Paragraph(i, i % 4 == 1)});
    }
    Tdm->Ibt.Commit();

    Tdmv dm;
    dm.AbreVisita(57);
    dm.IbdResul.Open(QStringLiteral("select * from resultados where visita=57 order by id"));
    InformeImpreso inf(dm);
    QByteArray pdf;
    whole = Median([&] {
      InformeImpreso i(dm);
      if (!i.ComponeImpreso(50).ok) std::abort();
      report::PdfBytes(i.Report.Prepared(), {}, &pdf);
    });
    if (!inf.ComponeImpreso(50).ok) return 3;
    pages = inf.Report.Prepared().PageCount();
    bare = Median([&] { report::PdfBytes(inf.Report.Prepared(), {}, &pdf); });
    std::printf("pages: %d, PDF %lld bytes\n", pages, static_cast<long long>(pdf.size()));
  }
  visitdata::DisconnectProgram();
  std::printf("bare rendering of the prepared pages to PDF: %.1f ms a page\n", bare / pages);
  std::printf("overhead of composing and preparing: %.1f ms a page\n", (whole - bare) / pages);
  ReportUnder("medical report to PDF, a page", whole / pages, 20, "ms");
  return 0;
}
