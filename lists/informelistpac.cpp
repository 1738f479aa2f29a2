/*
 * Prints the patient list from a dataset and a list of columns. TablaListpac copies rows under
 * generic names C0, C1 and so on, so that the template built by PlantillaListpac can address each
 * column by its position; both must receive the same cols. Column i's title and cell share the
 * same left edge and width.
 */
#include "lists/informelistpac.h"

#include <algorithm>

#include "core/db/dataset.h"

report::MemTable TablaListpac(db::DataSet& ds, const std::vector<TColumnaImpresa>& cols) {
  std::vector<report::MemField> fields;
  std::vector<int> idx;
  for (size_t i = 0; i < cols.size(); ++i) {
    fields.push_back({"C" + QString::number(i)});
    // FieldIndex can be negative for an unknown field; that column's cells are then left unset.
    idx.push_back(ds.FieldIndex(cols[i].field));
  }
  report::MemTable t(fields);
  const int valido = ds.FieldIndex(QStringLiteral("valido"));
  for (int row = 0; row < ds.RecordCount(); ++row) {
    // Without a "valido" column, every row is copied.
    if (valido >= 0 && ds.RowValue(row, valido).toInt() != 1) continue;
    const int r = t.Append();
    for (size_t i = 0; i < cols.size(); ++i)
      if (idx[i] >= 0) t.SetValue(r, "C" + QString::number(i), ds.RowText(row, idx[i]));
  }
  return t;
}

report::ReportTemplate PlantillaListpac(const std::vector<TColumnaImpresa>& cols, bool apaisado, int tamano) {
  using namespace report;
  ReportTemplate t;
  t.name = QStringLiteral("ListadoPacientes");
  // Two passes let [TotalPages#] be known before the first page prints.
  t.twoPass = true;
  t.variables = {{QStringLiteral("nomreg"), {}}};
  ReportPage p;
  p.name = QStringLiteral("Page1");
  // Portrait is 210 by 297, and apaisado swaps the sides.
  p.width = apaisado ? 297 : 210;
  p.height = apaisado ? 210 : 297;
  p.landscape = apaisado;
  p.leftMargin = p.rightMargin = p.topMargin = p.bottomMargin = 8;
  const double ancho = p.width - p.leftMargin - p.rightMargin;
  // The row height is half the point size, at least 4: tamano 10 gives 5 and tamano 6 gives 4.
  const double alto = std::max(4.0, tamano * 0.5);
  // The columns split the width evenly, capped at 300/kUnitsPerMm each. With landscape's 281 and
  // four columns, each gets 70.25 unless the cap is smaller.
  const double col = cols.empty() ? ancho : std::min(ancho / double(cols.size()), 300 / kUnitsPerMm);

  ReportBand cab;
  cab.type = BandType::PageHeader;
  cab.name = QStringLiteral("PageHeader1");
  // The column titles sit at 10, so the header is 14 plus one row.
  cab.height = 14 + alto;
  ReportObject titulo;
  titulo.name = QStringLiteral("MemoTitulo");
  titulo.width = ancho * 0.6;
  titulo.height = 6;
  titulo.fontSize = 11;
  titulo.fontStyle = fnBold;
  titulo.text = QStringLiteral("[nomreg] - Listado de pacientes");
  cab.objects.push_back(titulo);
  ReportObject pagina;
  pagina.name = QStringLiteral("MemoPagina");
  pagina.left = ancho * 0.6;
  pagina.width = ancho * 0.4;
  pagina.height = 6;
  pagina.hAlign = HAlign::Right;
  pagina.text = QStringLiteral("[Date] - [Time] - P. [Page#] / [TotalPages#]");
  cab.objects.push_back(pagina);
  ReportBand datos;
  datos.type = BandType::MasterData;
  datos.name = QStringLiteral("MasterData1");
  datos.dataSet = QStringLiteral("Pacientes");
  datos.height = alto;
  for (size_t i = 0; i < cols.size(); ++i) {
    ReportObject h;
    h.name = "Titulo" + QString::number(i);
    h.left = col * double(i);
    h.top = 10;
    h.width = col;
    h.height = alto;
    h.fontSize = tamano;
    h.fontStyle = fnBold;
    h.frame = fsBottom;
    h.wordWrap = false;
    h.text = cols[i].caption;
    cab.objects.push_back(h);
    ReportObject c;
    c.name = "Celda" + QString::number(i);
    c.left = col * double(i);
    c.width = col;
    c.height = alto;
    c.fontSize = tamano;
    c.wordWrap = false;
    c.text = "[Pacientes.\"C" + QString::number(i) + "\"]";
    datos.objects.push_back(c);
  }
  p.bands = {cab, datos};
  t.pages = {p};
  return t;
}
