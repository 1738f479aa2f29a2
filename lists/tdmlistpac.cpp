/*
 * Builds and runs the patient list search. CondicionesListpac turns the record filters into SQL
 * text with bound values, OrdenListpac adds a whitelisted order, and Buscar opens IbqPacientes
 * with both. Town, services received and last visit are not in the SQL. Buscar reads them for the
 * whole set beforehand into members, and a calculated-field callback judges each row, writing 1 or
 * 0 into VALIDO and counting passes in TotalRegistros. Rows that fail stay in the dataset, marked
 * 0.
 */
#include "lists/tdmlistpac.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "lists/rangos.h"
#include "core/startup.h"
#include "core/tdm.h"

namespace {

// A list of bound values: "(?,?,...)". Texts are cast so that a value longer than the column
// compares instead of failing.
QString Marcas(int n, bool texto) {
  QStringList m;
  // Example: n 3 with texto false gives "(?,?,?)".
  for (int i = 0; i < n; ++i) m << (texto ? QStringLiteral("cast(? as varchar(255))") : QStringLiteral("?"));
  return "(" + m.join(',') + ")";
}

}  // namespace

const std::vector<TColumnaListpac>& ColumnasListpac() {
  static const std::vector<TColumnaListpac> cols = {
      {"Historia", "HISTORIA"},     {"Apellidos y Nombre", "APPNOM"}, {"Nombre", "NOMBRE"},
      {"Primer apellido", "APP1"},  {"Segundo apellido", "APP2"},     {"Apellidos", "APELLIDOS"},
      {"F.nacimiento", "FNACI"},    {"Sexo", "SEXO"},                 {"Dirección 1", "DIRECCION"},
      {"Dirección 2", "DIRECCION2"}, {"C.P.", "CP"},                  {"Población", "POBLACION"},
      {"Provincia", "PROVINCIA"},   {"Teléfono", "TELEFONO"},         {"Móvil", "MOVIL"},
      {"Email", "EMAIL"},           {"Gr.Sanguineo", "GS1"},          {"Rh", "GS2"},
      {"DNI", "DNI"},               {"Profesión", "PROFESION"},       {"Seguro", "NOM_SEGURO"},
      {"Poliza", "POLIZA"},         {"Firmado LOPD", "LOPD"},         {"Cancelado LOPD", "LOPDNO"},
      {"Inactivo", "DESACTIVADO"},  {"Ultima Visita", "CALCULTVIS"},
  };
  return cols;
}

QString CampoDeCaption(const QString& caption) {
  // Linear search that compares the caption with each UTF-8 entry of the table.
  for (const TColumnaListpac& c : ColumnasListpac())
    if (caption == QString::fromUtf8(c.caption)) return QString::fromUtf8(c.field);
  return {};
}

QStringList PartirLista(const QString& texto, bool mayusculas) {
  QString t = texto.trimmed();
  if (mayusculas) t = t.toUpper();
  QStringList out;
  int p;
  // Example: " 28001;28002 " gives "28001" and "28002", and a trailing ";" adds no empty last
  // part. Each part after the first is cut to 255 characters.
  while ((p = t.indexOf(';')) >= 0) {
    out << t.left(p);
    t = t.mid(p + 1).left(255).trimmed();
  }
  if (!t.isEmpty()) out << t;
  return out;
}

QStringList CodigosUnicos(const QStringList& codigos) {
  QStringList out;
  for (const QString& c : codigos)
    if (!c.isEmpty() && !out.contains(c)) out << c;
  return out;
}

TSqlCondiciones CondicionesListpac(const TFiltroListpac& f, bool administrador) {
  TSqlCondiciones c;
  // Appends the SQL and its values together, so params stay in the order of the markers.
  auto add = [&c](const QString& sql, std::vector<QVariant> params = {}) {
    c.sql += sql;
    c.params.insert(c.params.end(), params.begin(), params.end());
  };
  if (f.sexo == 1) add(" and p.sexo=?", {QStringLiteral("H")});
  if (f.sexo == 2) add(" and p.sexo=?", {QStringLiteral("M")});
  // Choice 1 needs a non-empty value, and choice 2 accepts empty or null.
  auto vacio = [&](int choice, const char* col) {
    const QString k = QString::fromUtf8(col);
    if (choice == 1) add(" and p." + k + "<>''");
    if (choice == 2) add(" and (p." + k + "='' or p." + k + " is null)");
  };
  vacio(f.telefono, "telefono");
  vacio(f.movil, "movil");
  vacio(f.email, "email");
  if (f.cp == 1 || f.cp == 2) {
    const QStringList cps = PartirLista(f.cpTexto, false);
    if (!cps.isEmpty()) {
      // Postcode values are texts, hence the casted markers.
      std::vector<QVariant> ps(cps.begin(), cps.end());
      add(QString(f.cp == 1 ? " and p.cp in " : " and not p.cp in ") + Marcas(int(cps.size()), true), ps);
    }
  }
  // Insurer choice 2 also lets through patients with no insurer, who a plain NOT IN would drop.
  if ((f.seguro == 1 || f.seguro == 2) && !f.seguros.empty()) {
    std::vector<QVariant> ps;
    for (int id : f.seguros) ps.emplace_back(id);
    const QString in = Marcas(int(ps.size()), false);
    if (f.seguro == 1)
      add(" and p.seguro in " + in, ps);
    else
      add(" and (not p.seguro in " + in + " or p.seguro is null)", ps);
  }
  auto sn = [&](int choice, const char* col) {
    const QString k = QString::fromUtf8(col);
    if (choice == 1) add(" and p." + k + "='S'");
    // Choice 2 treats null as not 'S'.
    if (choice == 2) add(" and (p." + k + " is null or p." + k + "<>'S')");
  };
  sn(f.lopd, "lopd");
  sn(f.lopdno, "lopdno");
  sn(f.inactivos, "desactivado");
  if (f.fnaci == 1) add(" and p.fnaci<?", {f.fnaci1});
  if (f.fnaci == 2) add(" and p.fnaci>=?", {f.fnaci1});
  if (f.fnaci == 3) add(" and p.fnaci between ? and ?", {f.fnaci1, f.fnaci2});
  // The text from PatientFilter is appended as is, with no values to bind.
  if (!administrador) add(" and " + PatientFilter());
  return c;
}

QString OrdenListpac(const std::vector<std::pair<QString, bool>>& orden) {
  QStringList parts;
  for (const auto& [field, desc] : orden) {
    bool known = false;
    for (const TColumnaListpac& c : ColumnasListpac())
      known = known || field.compare(QString::fromUtf8(c.field), Qt::CaseInsensitive) == 0;
    // A field must be in the column table. NOM_SEGURO and CALCULTVIS are in it but are skipped,
    // because neither is a column of pacientes p.
    if (!known || field.compare("NOM_SEGURO", Qt::CaseInsensitive) == 0 ||
        field.compare("CALCULTVIS", Qt::CaseInsensitive) == 0)
      continue;
    parts << "p." + field.toLower() + (desc ? " desc" : "");
  }
  return parts.isEmpty() ? QString() : " order by " + parts.join(',');
}

bool PasaServicios(const TFiltroServicios& f, const QSet<QString>& encontrados) {
  const QStringList cods = CodigosUnicos(f.codigos);
  int hallados = 0;
  for (const QString& c : cods) hallados += encontrados.contains(c) ? 1 : 0;
  const int n = int(cods.size());
  if (f.tiene) return f.todos ? hallados == n : hallados > 0;
  return f.todos ? hallados == 0 : hallados < n;
}

TdmListpac::TdmListpac(db::Transaction& tr) : IbqPacientes(tr), tr_(tr) {
  // These two calculated fields are what the per-row callback in Buscar fills.
  IbqPacientes.AddCalcField("CALCULTVIS");
  IbqPacientes.AddCalcField("valido", db::FieldType::SmallInt);
}

QHash<int, QSet<QString>> TdmListpac::ServiciosPorPaciente(const TFiltroServicios& s) {
  QHash<int, QSet<QString>> out;
  const QStringList cods = CodigosUnicos(s.codigos);
  // Buscar calls this only when CodigosUnicos leaves at least one code, so the IN list is never
  // empty.
  db::Query q(tr_,
              "select v.historia, s.codser from visitas v join fralin s on v.id=s.idvisita"
              " where v.fecha between ? and ? and s.codser in " +
                  Marcas(int(cods.size()), true));
  // The upper end at 00:00 of hasta leaves that day's visits out.
  std::vector<QVariant> ps{InicioDeDia(s.desde), InicioDeDia(s.hasta)};
  ps.insert(ps.end(), cods.begin(), cods.end());
  q.BindAll(ps);
  q.Open();
  // Maps each patient HISTORIA to the set of requested codes found in the range.
  for (; !q.Eof(); q.Next()) out[q.Fields(0).AsInt()].insert(q.Fields(1).AsString());
  return out;
}

void TdmListpac::Buscar(const TFiltroListpac& f, bool administrador, const Progreso& progress) {
  IbqPacientes.Close();
  TotalRegistros = 0;
  filtro_ = &f;
  const TSqlCondiciones cond = CondicionesListpac(f, administrador);

  // The rows are not counted first: that would read them twice; the progress runs without an end.
  const int total = 0;

  // Everything the callback reads is prepared here, before Open reads any rows.
  poblaciones_ = (f.poblacion == 1 || f.poblacion == 2) ? PartirLista(f.poblacionTexto, true) : QStringList();
  const bool usaServ1 = !CodigosUnicos(f.serv1.codigos).isEmpty();
  // The second services filter applies only together with the first.
  usaServ2_ = usaServ1 && f.modo2 != TModoFiltro2::Sin && !CodigosUnicos(f.serv2.codigos).isEmpty();
  serv1_ = usaServ1 ? ServiciosPorPaciente(f.serv1) : QHash<int, QSet<QString>>();
  serv2_ = usaServ2_ ? ServiciosPorPaciente(f.serv2) : QHash<int, QSet<QString>>();
  // Last visits are read when filtering on them or when they are only to be displayed.
  ultVisNecesaria_ = f.ultVis != 0 || f.calcularUltVis;
  ultVis_.clear();
  if (ultVisNecesaria_) {
    QString sql = QStringLiteral("select historia, max(fecha) from visitas");
    std::vector<QVariant> ps;
    if (!f.medicos.empty()) {
      sql += " where medico in " + Marcas(int(f.medicos.size()), false);
      for (int id : f.medicos) ps.emplace_back(id);
    }
    db::Query q(tr_, sql + " group by historia");
    q.BindAll(ps);
    q.Open();
    // Holds the latest visit per HISTORIA, restricted to f.medicos when that list is not empty.
    for (; !q.Eof(); q.Next()) ultVis_.insert(q.Fields(0).AsInt(), q.Fields(1).AsDateTime());
  }

  // Field indexes are looked up on the first row and then reused.
  valido_ = calcultvis_ = historia_ = poblacionCol_ = -1;
  int leidos = 0;
  // The callback captures f, progress and locals by reference, so it is cleared right after Open
  // returns.
  IbqPacientes.OnCalcFields = [&](db::DataSet& ds) {
    if (valido_ < 0) {
      valido_ = ds.FieldIndex("VALIDO");
      calcultvis_ = ds.FieldIndex("CALCULTVIS");
      historia_ = ds.FieldIndex("HISTORIA");
      poblacionCol_ = ds.FieldIndex("POBLACION");
    }
    const int historia = ds.Fields(historia_).AsInt();
    bool pasa = true;
    // The town test looks for a substring in the upper-cased POBLACION. Choice 1 keeps matches,
    // and choice 2 keeps the rest.
    if (!poblaciones_.isEmpty()) {
      const QString pob = ds.Fields(poblacionCol_).AsString().toUpper();
      bool coincide = false;
      for (const QString& p : poblaciones_) coincide = coincide || pob.contains(p);
      pasa = f.poblacion == 1 ? coincide : !coincide;
    }
    if (pasa && usaServ1) {
      const bool p1 = PasaServicios(f.serv1, serv1_.value(historia));
      if (!usaServ2_)
        pasa = p1;
      else if (f.modo2 == TModoFiltro2::Y)
        pasa = p1 && PasaServicios(f.serv2, serv2_.value(historia));
      else
        pasa = p1 || PasaServicios(f.serv2, serv2_.value(historia));
    }
    // CALCULTVIS is filled only for rows that passed the earlier tests and have a visit.
    if (pasa && ultVisNecesaria_) {
      const auto it = ultVis_.constFind(historia);
      if (it != ultVis_.constEnd()) {
        const QDateTime& u = it.value();
        ds.Fields(calcultvis_).SetString(u.date().toString(QStringLiteral("dd/MM/yyyy")));
        switch (f.ultVis) {
          // Case 3 compares its end by date, so the whole of ultVis2 counts.
          case 1: pasa = u < InicioDeDia(f.ultVis1); break;
          case 2: pasa = u >= InicioDeDia(f.ultVis1); break;
          case 3: pasa = u >= InicioDeDia(f.ultVis1) && u.date() <= f.ultVis2; break;
          default: break;
        }
      } else {
        // A patient without visits passes only when no last-visit condition is set or
        // incluirSinVisitas is on.
        pasa = f.ultVis == 0 || f.incluirSinVisitas;
      }
    }
    ds.Fields(valido_).SetInt(pasa ? 1 : 0);
    TotalRegistros += pasa ? 1 : 0;
    // A total of 0 means the end is not known.
    if (progress) progress(++leidos, total);
  };
  IbqPacientes.Open(
      "select p.historia,p.nombre,p.app1,p.app2,p.apellidos,p.appnom,p.fnaci,p.sexo,p.direccion,p.direccion2,p.cp,"
      "p.poblacion,p.provincia,p.dni,p.telefono,p.movil,p.email,p.profesion,p.poliza,p.seguro,"
      "s.nombre as nom_seguro,p.desactivado,p.gs1,p.gs2,p.lopd,p.lopdno"
      " from pacientes p left outer join seguros s on s.id=p.seguro where 1=1" +
          cond.sql + OrdenListpac(f.orden),
      cond.params);
  IbqPacientes.OnCalcFields = nullptr;
  filtro_ = nullptr;
}

std::vector<std::pair<int, QString>> TdmListpac::Seguros() {
  return LeeIdNombres(tr_, "select id,nombre from seguros order by nombre");
}

std::vector<std::pair<int, QString>> TdmListpac::Medicos() {
  return LeeIdNombres(tr_, "select id,nombre from medicos where tipo='M' order by nombre");
}

QString TdmListpac::NombreServicio(const QString& codigo, bool* existe) {
  // The cast lets a code longer than the column compare rather than fail.
  db::Query q(tr_, "select nombre from servicios where codigo=cast(? as varchar(255))");
  q.Bind(0, codigo);
  q.Open();
  // existe tells a missing service apart from one whose name is empty.
  if (existe) *existe = !q.Eof();
  return q.Eof() ? QString() : q.Fields(0).AsString();
}

void TdmListpac::Terminar() {
  IbqPacientes.Close();
  CommitMain();
}
