/*
 * Builds the printed statistics: the title, the report lines, the chart data and the page
 * template. Doctor and insurer statistics print two listings side by side on each line: filas in
 * alphabetical order next to porValor in order of value. The other statistics print one NOMBRE,
 * VALOR, PORC listing. The template's MasterData band reads the dataset "Lineas", whose field
 * names must match the columns TablaEstadistica builds. Its variables start empty.
 */
#include "lists/informeestadisticas.h"

using namespace report;

namespace {
// Makes a one-line, unwrapped text object, 5 high at 9 points, for every text in the template.
ReportObject Texto(const QString& name, double left, double top, double width, const QString& text,
                   int style = 0, HAlign align = HAlign::Left) {
  ReportObject o;
  o.name = name;
  o.left = left;
  o.top = top;
  o.width = width;
  o.height = 5;
  o.fontSize = 9;
  o.fontStyle = style;
  o.hAlign = align;
  o.wordWrap = false;
  o.text = text;
  return o;
}
bool PorNombre(TEstadistica e) { return e == TEstadistica::PacientesMedico || e == TEstadistica::PacientesSeguro; }
}  // namespace

QString NombreEstadistica(TEstadistica e) {
  switch (e) {
    case TEstadistica::PacientesMedico: return QStringLiteral("Estadísticas de pacientes por médico");
    case TEstadistica::PacientesSeguro: return QStringLiteral("Estadísticas de pacientes por seguro");
    case TEstadistica::PacientesMes: return QStringLiteral("Estadísticas de pacientes por mes");
    case TEstadistica::FacturacionMes: return QStringLiteral("Estadísticas de facturación por mes");
    case TEstadistica::FacturacionMedico: return QStringLiteral("Estadísticas de facturación por médico");
    case TEstadistica::FacturacionSeguro: return QStringLiteral("Estadísticas de facturación por seguro");
  }
  // Reached only for a value outside the enum; the title is then empty.
  return {};
}

// The month statistics get bars only; every other statistic also gets a pie.
bool TieneTarta(TEstadistica e) {
  return e != TEstadistica::PacientesMes && e != TEstadistica::FacturacionMes;
}

MemTable TablaEstadistica(TEstadistica e, const TResultadoEst& r) {
  if (PorNombre(e)) {
    MemTable t({{"ALFANOM"}, {"ALFANUM"}, {"ALFAPOR"}, {"NUMNOM"}, {"NUMNUM"}, {"NUMPOR"}});
    // porValor is indexed with the same i as filas, so it must have at least as many rows.
    for (size_t i = 0; i < r.filas.size(); ++i) {
      const int row = t.Append();
      const TFilaEst& a = r.filas[i];
      const TFilaEst& n = r.porValor[i];
      t.SetValue(row, "ALFANOM", a.nombre);
      // Counts are formatted as plain values here, and both percentage columns get " %" appended,
      // unlike PORC below.
      t.SetValue(row, "ALFANUM", TextoValor(a.valor, false));
      t.SetValue(row, "ALFAPOR", TextoPorcentaje(a.valor, r.total) + " %");
      t.SetValue(row, "NUMNOM", n.nombre);
      t.SetValue(row, "NUMNUM", TextoValor(n.valor, false));
      t.SetValue(row, "NUMPOR", TextoPorcentaje(n.valor, r.total) + " %");
    }
    return t;
  }
  MemTable t({{"NOMBRE"}, {"VALOR"}, {"PORC"}});
  for (const TFilaEst& f : r.filas) {
    const int row = t.Append();
    t.SetValue(row, "NOMBRE", f.nombre);
    // r.dinero chooses money formatting for the value; the percentage is of r.total.
    t.SetValue(row, "VALOR", TextoValor(f.valor, r.dinero));
    t.SetValue(row, "PORC", TextoPorcentaje(f.valor, r.total));
  }
  return t;
}

TDatosGrafico DatosGrafico(TEstadistica e, const TResultadoEst& r, int top) {
  TDatosGrafico out;
  // Only chart values are scaled: with dinero, 1234500 is drawn as 123.45. Table texts use the
  // unscaled value.
  const double escala = r.dinero ? 10000.0 : 1.0;
  if (PorNombre(e)) {
    // Doctor and insurer charts show the porValor order, cut by TopLista to top entries.
    for (const TFilaEst& f : TopLista(r.porValor, top)) out.emplace_back(f.nombre, double(f.valor));
    return out;
  }
  const bool meses = e == TEstadistica::PacientesMes || e == TEstadistica::FacturacionMes;
  // Month names are cut to three letters, so "Enero" becomes "Ene".
  for (const TFilaEst& f : r.filas) out.emplace_back(meses ? f.nombre.left(3) : f.nombre, double(f.valor) / escala);
  return out;
}

ReportTemplate PlantillaEstadistica(TEstadistica e) {
  ReportTemplate t;
  t.name = QStringLiteral("Estadistica");
  for (const char* v : {"nomreg", "texto", "vtotal", "filtroseg", "filtromed", "filtroemp", "total1", "total2"})
    t.variables.push_back({QString::fromUtf8(v), {}});
  ReportPage p;
  p.name = QStringLiteral("Page1");
  p.leftMargin = p.rightMargin = p.topMargin = p.bottomMargin = 10;
  const double ancho = 190;

  ReportBand cab;
  cab.type = BandType::PageHeader;
  cab.name = QStringLiteral("PageHeader1");
  cab.height = 40;
  cab.objects.push_back(Texto("MemoFecha", 0, 0, 100, QStringLiteral("Fecha [Date] [Time]")));
  cab.objects.push_back(Texto("MemoNomreg", 0, 6, ancho, QStringLiteral("[nomreg]"), fnBold));
  cab.objects.push_back(Texto("MemoTitulo", 0, 12, ancho, NombreEstadistica(e) + ".   [texto]", fnBold));
  // The three filter lines sit at 18, 23 and 28. An empty one is hidden, but its space stays in
  // the header.
  double y = 18;
  for (const char* v : {"filtroseg", "filtromed", "filtroemp"}) {
    ReportObject o = Texto(QStringLiteral("Memo_%1").arg(v), 0, y, ancho, QStringLiteral("[%1]").arg(v));
    o.visible = QStringLiteral("[%1] <> ''").arg(v);
    cab.objects.push_back(o);
    y += 5;
  }
  ReportBand datos;
  datos.type = BandType::MasterData;
  datos.name = QStringLiteral("MasterData1");
  datos.dataSet = QStringLiteral("Lineas");
  datos.height = 5;
  ReportBand total;
  total.type = BandType::Summary;
  total.name = QStringLiteral("Summary1");
  total.height = 8;
  if (PorNombre(e)) {
    // The column headings sit at 34, below the filter lines. The alphabetical block spans 0 to 90
    // and the numeric block spans 100 to 190.
    cab.objects.push_back(Texto("TAlfa", 0, 34, 90, QStringLiteral("Orden alfabético"), fnBold));
    cab.objects.push_back(Texto("TNum", 100, 34, 90, QStringLiteral("Orden numérico"), fnBold));
    cab.objects.push_back(Texto("TVisA", 55, 34, 15, QStringLiteral("Visitas"), fnBold, HAlign::Right));
    cab.objects.push_back(Texto("TVisN", 155, 34, 15, QStringLiteral("Visitas"), fnBold, HAlign::Right));
    // The field references must name the MemTable columns from TablaEstadistica.
    datos.objects = {Texto("ALFANOM", 0, 0, 55, "[Lineas.\"ALFANOM\"]"),
                     Texto("ALFANUM", 55, 0, 15, "[Lineas.\"ALFANUM\"]", 0, HAlign::Right),
                     Texto("ALFAPOR", 70, 0, 20, "[Lineas.\"ALFAPOR\"]", 0, HAlign::Right),
                     Texto("NUMNOM", 100, 0, 55, "[Lineas.\"NUMNOM\"]"),
                     Texto("NUMNUM", 155, 0, 15, "[Lineas.\"NUMNUM\"]", 0, HAlign::Right),
                     Texto("NUMPOR", 170, 0, 20, "[Lineas.\"NUMPOR\"]", 0, HAlign::Right)};
    // Both listings cover the same rows, so both totals show the same [vtotal].
    total.objects = {Texto("TTotal", 0, 1, 50, QStringLiteral("Total"), fnBold),
                     Texto("Total1", 55, 1, 15, QStringLiteral("[vtotal]"), fnBold, HAlign::Right),
                     Texto("TTotal2", 100, 1, 50, QStringLiteral("Total"), fnBold),
                     Texto("Total2", 155, 1, 15, QStringLiteral("[vtotal]"), fnBold, HAlign::Right)};
  } else {
    datos.objects = {Texto("NOMBRE", 0, 0, 100, "[Lineas.\"NOMBRE\"]"),
                     Texto("VALOR", 100, 0, 40, "[Lineas.\"VALOR\"]", 0, HAlign::Right),
                     Texto("PORC", 145, 0, 25, "[Lineas.\"PORC\"]", 0, HAlign::Right)};
    total.objects = {Texto("TTotal", 0, 1, 100, QStringLiteral("Total"), fnBold),
                     Texto("Total1", 100, 1, 40, QStringLiteral("[vtotal]"), fnBold, HAlign::Right)};
  }
  // A second Summary band holds the charts: 200 high with the pie at 100 below the bars, or 100
  // with bars only.
  ReportBand graficos;
  graficos.type = BandType::Summary;
  graficos.name = QStringLiteral("Graficos");
  graficos.height = TieneTarta(e) ? 200 : 100;
  ReportObject barras;
  barras.type = ObjectType::Chart;
  barras.name = QStringLiteral("GraficoBarras");
  barras.top = 2;
  barras.width = ancho;
  barras.height = 95;
  graficos.objects.push_back(barras);
  if (TieneTarta(e)) {
    // The pie copies the bars' width and height and only moves down.
    ReportObject tarta = barras;
    tarta.name = QStringLiteral("GraficoTarta");
    tarta.top = 100;
    graficos.objects.push_back(tarta);
  }
  p.bands = {cab, datos, total, graficos};
  t.pages = {p};
  return t;
}
