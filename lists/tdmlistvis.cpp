#include "lists/tdmlistvis.h"

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "lists/nombresleidos.h"
#include "lists/rangos.h"

TdmListVis::TdmListVis(db::Transaction& tr) : IbqPaxVisitados(tr) {}

TdmListVis::~TdmListVis() = default;

void TdmListVis::AbrirVisitas(const TFiltroVisitas& f, bool administrador) {
  Visitas.clear();
  // Only the visits' own columns: the names come by key (a join would look up every visit's patient
  // through the index and make the engine carry the wide rows). The list prints days.
  QString sql =
      "select v.id,v.historia,cast(v.fecha as date),v.motivoc,v.seguro,v.medico from visitas v where v.fecha between ? "
      "and ?";
  std::vector<QVariant> ps{InicioDeDia(f.desde), FinDeDia(f.hasta)};
  if (f.seguro) sql += " and v.seguro=?", ps.emplace_back(f.seguro);
  if (f.medico) sql += " and v.medico=?", ps.emplace_back(f.medico);
  if (f.historia) sql += " and v.historia=?", ps.emplace_back(f.historia);
  sql += " order by v.id";
  const std::unique_ptr<TNombresLeidos> pacientes = PacientesLeidos(Tr()), seguros = NombresDeTabla(Tr(), "seguros"),
                                        medicos = NombresDeTabla(Tr(), "medicos");
  db::Query q(Tr(), sql);
  q.BindAll(ps);
  q.Open();
  for (; !q.Eof(); q.Next()) {
    const QStringList& p = pacientes->Lee(q.Fields(1).AsInt());
    if (!administrador && PacienteOculto(p)) continue;
    TVisita v;
    v.num = int(Visitas.size()) + 1;
    v.id = q.Fields(0).AsInt();
    v.historia = q.Fields(1).AsInt();
    v.fecha = q.Fields(2).AsDate();
    v.motivoc = q.Fields(3).AsString();
    if (!q.Fields(4).IsNull()) v.seguro = seguros->Nombre(q.Fields(4).AsInt());
    v.medico = medicos->Nombre(q.Fields(5).AsInt());
    v.appnom = p.isEmpty() ? QString() : p[0];
    Visitas.push_back(std::move(v));
  }
}

void TdmListVis::AbrirPaxVisitados(const TFiltroVisitas& f, bool administrador) {
  std::vector<QVariant> ps;
  QString ultvis = "(select max(u.fecha) from visitas u where u.historia=kk.historia";
  if (f.medico) ultvis += " and u.medico=?", ps.emplace_back(f.medico);
  ultvis += ")";
  QString inner = "select distinct historia from visitas where fecha between ? and ?";
  ps.emplace_back(InicioDeDia(f.desde));
  ps.emplace_back(FinDeDia(f.hasta));
  if (f.medico) inner += " and medico=?", ps.emplace_back(f.medico);
  QString sql = "select kk.historia,p.appnom,p.telefono,p.movil,s.nombre as segnom," + ultvis + " as ultvis from (" +
                inner + ") kk, pacientes p left outer join seguros s on p.seguro=s.id where kk.historia=p.historia";
  if (f.seguro) sql += " and p.seguro=?", ps.emplace_back(f.seguro);
  if (!administrador)
    sql += " and (p.desactivado is null or p.desactivado<>'S') and (p.lopdno is null or p.lopdno<>'S')";
  sql += " order by p.appnom";
  IbqPaxVisitados.Open(sql, ps);
}

THistoriaComprobada TdmListVis::ComprobarHistoria(const QString& texto, bool administrador) {
  THistoriaComprobada r;
  const QString t = texto.trimmed();
  bool digitos = !t.isEmpty() && t.size() <= 9;
  for (QChar c : t) digitos = digitos && c >= '0' && c <= '9';
  if (t.isEmpty() || (digitos && t.toInt() == 0)) {
    r.etiqueta = QStringLiteral("Todas las historias");
    return r;
  }
  r.estado = THistoriaComprobada::NoExiste;
  r.etiqueta = "La historia nº " + t + " no existe";
  if (!digitos) return r;
  db::Query q(Tr(), "select appnom,lopdno from pacientes where historia=?");
  q.Bind(0, t.toInt());
  q.Open();
  if (q.Eof()) return r;
  r.historia = t.toInt();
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
  return LeeIdNombres(Tr(), "select id,nombre from seguros order by nombre");
}

std::vector<std::pair<int, QString>> TdmListVis::Medicos() {
  return LeeIdNombres(Tr(), "select id,nombre from medicos where tipo='M' order by nombre");
}

void TdmListVis::Terminar() {
  Visitas.clear();
  IbqPaxVisitados.Close();
  CommitMain();
}

report::MemTable TdmListVis::TablaVisitas(bool medicoFijo, bool seguroFijo) {
  report::MemTable t({{"CALCNUM", db::FieldType::Integer},
                      {"ID", db::FieldType::Integer},
                      {"HISTORIA", db::FieldType::Integer},
                      {"FECHA", db::FieldType::Date},
                      {"APPNOM"},
                      {"MEDICO"},
                      {"SEGURO"},
                      {"MOTIVOC"}});
  const int cols[] = {t.FieldIndex("CALCNUM"), t.FieldIndex("ID"),     t.FieldIndex("HISTORIA"),
                      t.FieldIndex("FECHA"),   t.FieldIndex("APPNOM"), t.FieldIndex("MEDICO"),
                      t.FieldIndex("SEGURO"),  t.FieldIndex("MOTIVOC")};
  const TVisita* ant = nullptr;
  for (const TVisita& v : Visitas) {
    const int r = t.Append();
    t.SetValue(r, cols[0], v.num);
    t.SetValue(r, cols[1], v.id);
    t.SetValue(r, cols[2], v.historia);
    t.SetValue(r, cols[3], v.fecha);
    t.SetValue(r, cols[4], v.appnom);
    t.SetValue(r, cols[5], medicoFijo && ant && v.medico == ant->medico ? QString() : v.medico);
    t.SetValue(r, cols[6], seguroFijo && ant && v.seguro == ant->seguro ? QString() : v.seguro);
    t.SetValue(r, cols[7], v.motivoc.trimmed());
    ant = &v;
  }
  return t;
}
