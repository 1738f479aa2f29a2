/*
 * Builds and opens the two visit-list queries from a TFiltroVisitas, checks a typed history
 * number, supplies the insurer and doctor pick lists, and copies the open visit rows into a report
 * table. Each optional filter appends its SQL condition and its bound value in the same statement,
 * so the placeholders and the values always stay in step. In both list queries, a user who is not
 * administrador never sees patients whose desactivado or lopdno is 'S'. AbrirVisitas must have run
 * before TablaVisitas, which reads IbqVisitas row by row. Terminar closes both datasets before
 * calling CommitMain.
 */
#include "lists/tdmlistvis.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "lists/rangos.h"
#include "core/startup.h"
#include "core/tdm.h"


// CALCNUM is declared here, before any Open, so each opened row has a calculated slot for the
// OnCalcFields handler set in AbrirVisitas to fill.
TdmListVis::TdmListVis(db::Transaction& tr) : IbqVisitas(tr), IbqPaxVisitados(tr) {
  IbqVisitas.AddCalcField("CALCNUM", db::FieldType::Integer);
}

void TdmListVis::AbrirVisitas(const TFiltroVisitas& f, bool administrador) {
  QString sql =
      "select v.id,v.historia,v.fecha,v.motivoc,s.nombre as seguro,m.nombre as medico,p.appnom"
      " from visitas v"
      " left outer join seguros s on v.seguro=s.id"
      " left outer join medicos m on v.medico=m.id"
      " left outer join pacientes p on v.historia=p.historia"
      " where v.fecha between ? and ?";
  // The two dates fill the two ? of the between clause, in that order. InicioDeDia and FinDeDia
  // widen the range to whole days, so a visit at any time on the hasta day is included.
  std::vector<QVariant> ps{InicioDeDia(f.desde), FinDeDia(f.hasta)};
  // The comma operator appends the condition and pushes its value in one statement. A value of 0
  // adds nothing, which means all. The order of these lines is the order of the ? marks.
  if (f.seguro) sql += " and v.seguro=?", ps.emplace_back(f.seguro);
  if (f.medico) sql += " and v.medico=?", ps.emplace_back(f.medico);
  if (f.historia) sql += " and v.historia=?", ps.emplace_back(f.historia);
  // A null flag counts as not set, and only the exact value 'S' excludes a patient. Because
  // pacientes is outer-joined, a visit with no patient row has null p columns and passes this
  // test.
  if (!administrador)
    sql += " and (p.desactivado is null or p.desactivado<>'S') and (p.lopdno is null or p.lopdno<>'S')";
  sql += " order by v.id";
  int n = 0;
  // n is a local captured by reference, so the handler is reset as soon as Open returns; a handler
  // left in place would write through a dangling reference. Rows are numbered in the order v.id
  // gives them, so three matching visits get CALCNUM 1, 2 and 3.
  IbqVisitas.OnCalcFields = [&n](db::DataSet& ds) { ds.FieldByName("CALCNUM").SetInt(++n); };
  IbqVisitas.Open(sql, ps);
  IbqVisitas.OnCalcFields = nullptr;
}

// The bound values must follow the order of the ? marks in the final SQL. The ultvis subquery sits
// in the select list, so its doctor comes first, then the inner dates, the inner doctor and the
// insurer. For example, doctor 5 and insurer 2 give {5, desde, hasta, 5, 2}.
void TdmListVis::AbrirPaxVisitados(const TFiltroVisitas& f, bool administrador) {
  std::vector<QVariant> ps;
  // This subquery is correlated to kk.historia and has no date bounds, so ULTVIS is the last visit
  // over all dates, not only within the range.
  QString ultvis = "(select max(u.fecha) from visitas u where u.historia=kk.historia";
  if (f.medico) ultvis += " and u.medico=?", ps.emplace_back(f.medico);
  ultvis += ")";
  // distinct lists each patient once, however many visits they had in the range.
  QString inner = "select distinct historia from visitas where fecha between ? and ?";
  ps.emplace_back(InicioDeDia(f.desde));
  ps.emplace_back(FinDeDia(f.hasta));
  if (f.medico) inner += " and medico=?", ps.emplace_back(f.medico);
  QString sql = "select kk.historia,p.appnom,p.telefono,p.movil,s.nombre as segnom," + ultvis +
                " as ultvis from (" + inner +
                ") kk, pacientes p left outer join seguros s on p.seguro=s.id where kk.historia=p.historia";
  // This filters on the patient's current insurer, p.seguro. AbrirVisitas filters on the insurer
  // recorded on the visit instead.
  if (f.seguro) sql += " and p.seguro=?", ps.emplace_back(f.seguro);
  if (!administrador)
    sql += " and (p.desactivado is null or p.desactivado<>'S') and (p.lopdno is null or p.lopdno<>'S')";
  sql += " order by p.appnom";
  IbqPaxVisitados.Open(sql, ps);
}

// Blank text, or digits with the value 0 such as "000", give Todas with historia 0. Text that is
// not purely digits, such as "12a", gives NoExiste without any query. A number that is found gives
// Paciente, or Cancelada for a user who is not administrador when lopdno is 'S'.
THistoriaComprobada TdmListVis::ComprobarHistoria(const QString& texto, bool administrador) {
  THistoriaComprobada r;
  const QString t = texto.trimmed();
  // The 9-character limit keeps toInt inside int range: the largest value allowed is 999999999.
  bool digitos = !t.isEmpty() && t.size() <= 9;
  for (QChar c : t) digitos = digitos && c >= '0' && c <= '9';
  if (t.isEmpty() || (digitos && t.toInt() == 0)) {
    r.etiqueta = QStringLiteral("Todas las historias");
    return r;
  }
  r.estado = THistoriaComprobada::NoExiste;
  r.etiqueta = "La historia nº " + t + " no existe";
  if (!digitos) return r;
  // The lookup runs in the same transaction as the visit datasets.
  db::Query q(IbqVisitas.Tr(), "select appnom,lopdno from pacientes where historia=?");
  q.Bind(0, t.toInt());
  q.Open();
  if (q.Eof()) return r;
  r.historia = t.toInt();
  // An administrador gets the patient's name as the label even when LOPD cancellation is recorded.
  if (!administrador && q.Fields(1).AsString() == QStringLiteral("S")) {
    r.estado = THistoriaComprobada::Cancelada;
    r.etiqueta = QStringLiteral("CANCELACION LOPD SOLICITADA");
  } else {
    r.estado = THistoriaComprobada::Paciente;
    r.etiqueta = q.Fields(0).AsString();
  }
  return r;
}

std::vector<std::pair<int, QString>> TdmListVis::Seguros() {
  // Returns (id, nombre) pairs ordered by name.
  return LeeIdNombres(IbqVisitas.Tr(), "select id,nombre from seguros order by nombre");
}

std::vector<std::pair<int, QString>> TdmListVis::Medicos() {
  // Only doctors with tipo 'M' are listed.
  return LeeIdNombres(IbqVisitas.Tr(), "select id,nombre from medicos where tipo='M' order by nombre");
}

void TdmListVis::Terminar() {
  // Both datasets are closed before the commit.
  IbqVisitas.Close();
  IbqPaxVisitados.Close();
  CommitMain();
}

// MEDICO and SEGURO are blanked on any row whose value equals the row above when the matching flag
// is set. For example, with medicoFijo, doctors A, A, B print as "A", "", "B". Column indexes are
// looked up once, outside the loop.
report::MemTable TdmListVis::TablaVisitas(bool medicoFijo, bool seguroFijo) {
  report::MemTable t({{"CALCNUM", db::FieldType::Integer},
                      {"ID", db::FieldType::Integer},
                      {"HISTORIA", db::FieldType::Integer},
                      {"FECHA", db::FieldType::Date},
                      {"APPNOM"},
                      {"MEDICO"},
                      {"SEGURO"},
                      {"MOTIVOC"}});
  db::DataSet& ds = IbqVisitas;
  const int cols[] = {ds.FieldIndex("CALCNUM"), ds.FieldIndex("ID"),     ds.FieldIndex("HISTORIA"),
                      ds.FieldIndex("FECHA"),   ds.FieldIndex("APPNOM"), ds.FieldIndex("MEDICO"),
                      ds.FieldIndex("SEGURO"),  ds.FieldIndex("MOTIVOC")};
  QString medAnt, segAnt;
  for (int row = 0; row < ds.RecordCount(); ++row) {
    const int r = t.Append();
    t.SetValue(r, "CALCNUM", ds.RowValue(row, cols[0]));
    t.SetValue(r, "ID", ds.RowValue(row, cols[1]));
    t.SetValue(r, "HISTORIA", ds.RowValue(row, cols[2]));
    // FECHA is stored as a date only; the time of day is dropped.
    t.SetValue(r, "FECHA", ds.RowValue(row, cols[3]).toDateTime().date());
    t.SetValue(r, "APPNOM", ds.RowText(row, cols[4]));
    const QString med = ds.RowText(row, cols[5]), seg = ds.RowText(row, cols[6]);
    t.SetValue(r, "MEDICO", medicoFijo && row > 0 && med == medAnt ? QString() : med);
    t.SetValue(r, "SEGURO", seguroFijo && row > 0 && seg == segAnt ? QString() : seg);
    t.SetValue(r, "MOTIVOC", ds.RowText(row, cols[7]).trimmed());
    // The previous values keep the real text even for a blanked row, so a run of equal values
    // stays blank after its first row.
    medAnt = med;
    segAnt = seg;
  }
  return t;
}
