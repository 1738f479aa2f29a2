/*
 * Builds the statistics tables from grouped SQL reads and formats their values for display.
 * Calcular picks one of six reads by the TEstadistica value, fills the TResultadoEst rows and sums
 * their total. Visit counts are plain integers, and money is carried in ten-thousandths.
 * AbrirGrupos, AbrirDiagnosticos and AbrirResumen open the three public datasets; the last two
 * share the WHERE text that CondicionDiag builds, and Resumen then tallies the rows already loaded
 * in IbqDiag. Terminar closes all three datasets before committing the main transaction.
 */
#include "lists/tdmestadisticas.h"

#include <QHash>
#include <map>
#include <algorithm>
#include <cmath>

#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "lists/rangos.h"
#include "core/tdm.h"
#include "core/tklfecha.h"

namespace {

// The three visit statistics count rows of VISITAS, and the other three sum money; this choice
// sets TResultadoEst::dinero.
bool EsVisitas(TEstadistica e) {
  return e == TEstadistica::PacientesMedico || e == TEstadistica::PacientesSeguro || e == TEstadistica::PacientesMes;
}

// Inserts a dot every three digits from the right, so 1234567 gives "1.234.567". Callers pass the
// absolute value, and the sign is added outside.
QString Grupo(qint64 entero) {
  QString s = QString::number(entero);
  for (int i = int(s.size()) - 3; i > 0; i -= 3) s.insert(i, '.');
  return s;
}

// IRPFPOR (hundredths) to a whole percentage, halves to even.
qint64 IrpfEntero(qint64 centesimas) {
  // Example: 1550 gives q 15 and r 50 with q odd, so 16. 1450 stays 14, and 1551 gives 16.
  qint64 q = centesimas / 100, r = centesimas % 100;
  if (r > 50 || (r == 50 && (q % 2) != 0)) ++q;
  return q;
}
}  // namespace

// Expects the rows already sorted by value, most first. With n 2 and values 50, 30, 20, 0, it
// returns the first two rows and OTROS with 20. A remainder of 0 adds no OTROS row.
std::vector<TFilaEst> TopLista(const std::vector<TFilaEst>& porValor, int n) {
  std::vector<TFilaEst> out;
  qint64 otros = 0;
  for (size_t i = 0; i < porValor.size(); ++i) {
    if (int(i) < n)
      out.push_back(porValor[i]);
    else
      otros += porValor[i].valor;
  }
  if (otros > 0) out.push_back({0, QStringLiteral("OTROS"), otros});
  return out;
}

// Money example: 12345678 gives c 123457, printed as "1.234,57". The sign is written once in
// front, and the digits come from the absolute value.
QString TextoValor(qint64 v, bool dinero) {
  if (!dinero) return (v < 0 ? "-" : "") + Grupo(std::llabs(v));
  // Ten-thousandths to hundredths, half away from zero.
  const qint64 c = (std::llabs(v) + 50) / 100;
  return (v < 0 ? "-" : "") + Grupo(c / 100) + "," + QStringLiteral("%1").arg(c % 100, 2, 10, QChar('0'));
}

QString TextoPorcentaje(qint64 v, qint64 total) {
  // Example: 1 of 3 gives 33.333..., printed as "33,33".
  const double p = total == 0 ? 0 : double(v) / double(total) * 100;
  return QString::number(p, 'f', 2).replace('.', ',');
}

TdmEstadisticas::TdmEstadisticas(db::Transaction& tr) : IbqGrupos(tr), IbqDiag(tr), IbqResumen(tr), tr_(tr) {}

TResultadoEst TdmEstadisticas::Calcular(TEstadistica e, const TFiltroEst& f) {
  TResultadoEst r;
  r.dinero = !EsVisitas(e);
  // The monthly statistics ignore desde and hasta and take the whole of f.anio instead.
  const bool porMes = e == TEstadistica::PacientesMes || e == TEstadistica::FacturacionMes;
  QDate desde = f.desde, hasta = f.hasta;
  if (porMes) desde = QDate(f.anio, 1, 1), hasta = QDate(f.anio, 12, 31);

  if (EsVisitas(e)) {
    // Visit dates carry a time, so the range runs from 00:00 of the first day to the last
    // millisecond of the last day.
    QString cond = " where v.fecha between ? and ?";
    std::vector<QVariant> ps{InicioDeDia(desde), FinDeDia(hasta)};
    // The filter on the dimension being grouped is skipped. A visits-per-doctor table keeps every
    // doctor even when f.medico is set.
    if (f.medico && e != TEstadistica::PacientesMedico) cond += " and v.medico=?", ps.emplace_back(f.medico);
    if (f.seguro && e != TEstadistica::PacientesSeguro) cond += " and v.seguro=?", ps.emplace_back(f.seguro);
    if (porMes) {
      // All twelve months are seeded with 0 so that months without visits still show. Each grouped
      // row then overwrites its month at index month - 1.
      for (int m = 1; m <= 12; ++m) r.filas.push_back({m, NombreMes(m), 0});
      db::Query q(tr_, "select extract(month from v.fecha), count(*) from visitas v" + cond + " group by 1");
      q.BindAll(ps);
      q.Open();
      for (; !q.Eof(); q.Next()) r.filas[size_t(q.Fields(0).AsInt() - 1)].valor = q.Fields(1).AsInt64();
    } else {
      const bool med = e == TEstadistica::PacientesMedico;
      // Counted by key first, names joined to the few groups afterwards.
      db::Query q(tr_, med ? "select g.clave, g.n, m.nombre from (select v.medico as clave, count(*) as n from visitas v" +
                                 cond + " group by v.medico) g left outer join medicos m on g.clave=m.id order by m.nombre"
                           : "select g.clave, g.n, s.nombre from (select v.seguro as clave, count(*) as n from visitas v" +
                                 cond + " group by v.seguro) g left outer join seguros s on g.clave=s.id order by s.nombre");
      q.BindAll(ps);
      q.Open();
      // filas keeps the query's name order. porValor is a copy re-sorted by count; the sort is
      // stable, so equal counts keep name order.
      for (; !q.Eof(); q.Next()) r.filas.push_back({q.Fields(0).AsInt(), q.Fields(2).AsString(), q.Fields(1).AsInt64()});
      r.porValor = r.filas;
      std::stable_sort(r.porValor.begin(), r.porValor.end(),
                       [](const TFilaEst& a, const TFilaEst& b) { return a.valor > b.valor; });
    }
    // The total is summed from the rows, so it always equals the sum of the values shown.
    for (const TFilaEst& x : r.filas) r.total += x.valor;
    return r;
  }

  // Invoicing: invoice dates are days.
  QString cond = " where f.fecha between ? and ?";
  // Invoice dates are bound as plain dates, not as instants the way visits are.
  std::vector<QVariant> ps{desde, hasta};
  QString join;
  std::vector<QVariant> psJoin;
  if (f.medico && e != TEstadistica::FacturacionMedico) {
    // An invoice without its visit, or of a visit of another doctor, is left out.
    join = " join visitas v on v.id=f.idvisita and v.medico=?";
    psJoin.emplace_back(f.medico);
  }
  if (f.empresa && e == TEstadistica::FacturacionMes) cond += " and f.idempresa=?", ps.emplace_back(f.empresa);
  if (f.seguro && e != TEstadistica::FacturacionSeguro) cond += " and f.idseguro=?", ps.emplace_back(f.seguro);
  // The join's marker comes before the WHERE markers in the SQL text, so its value goes first in
  // psJoin.
  psJoin.insert(psJoin.end(), ps.begin(), ps.end());

  if (e == TEstadistica::FacturacionMes) {
    for (int m = 1; m <= 12; ++m) r.filas.push_back({m, NombreMes(m), 0});
    db::Query q(tr_, "select extract(month from f.fecha), sum(f.importe) from fracab f" + join + cond + " group by 1");
    q.BindAll(psJoin);
    q.Open();
    // AsScaled(4) reads the sum as ten-thousandths, the unit TextoValor expects when dinero is
    // set.
    for (; !q.Eof(); q.Next()) r.filas[size_t(q.Fields(0).AsInt() - 1)].valor = q.Fields(1).AsScaled(4);
  } else if (e == TEstadistica::FacturacionSeguro) {
    // Ordering by min(f.id) lists the insurers in the order of their first invoice.
    db::Query q(tr_, "select f.idseguro, sum(f.importe), min(f.id), s.nombre from fracab f" + join +
                         " left outer join seguros s on s.id=f.idseguro" + cond +
                         " group by f.idseguro, s.nombre order by 3");
    q.BindAll(psJoin);
    q.Open();
    for (; !q.Eof(); q.Next()) r.filas.push_back({q.Fields(0).AsInt(), q.Fields(3).AsString(), q.Fields(1).AsScaled(4)});
  } else {
    // Each line: CANT x PVP x (1 - IRPF / 100), IRPF the invoice's percentage rounded to a whole one.
    db::Query q(tr_, "select l.idmedico, l.cant, l.pvp, f.irpfpor from fracab f join fralin l on l.idfra=f.id" + cond +
                         " order by f.id, l.id");
    // This read has no join, so only ps is bound.
    q.BindAll(ps);
    q.Open();
    // Maps a doctor id to its index in r.filas. Because lines come ordered by invoice and line id,
    // doctors appear in the order of their first line.
    QHash<int, size_t> fila;
    for (; !q.Eof(); q.Next()) {
      const int med = q.Fields(0).AsInt();
      const qint64 irpf = q.Fields(3).IsNull() ? 0 : IrpfEntero(q.Fields(3).AsScaled(2));
      // CANT times PVP in hundredths times (100 - IRPF) gives ten-thousandths. Example: 2 x 1050 x
      // 85 = 178500, which is 17,85.
      const qint64 v = qint64(q.Fields(1).AsInt()) * q.Fields(2).AsScaled(2) * (100 - irpf);
      auto it = fila.find(med);
      if (it == fila.end()) {
        it = fila.insert(med, r.filas.size());
        r.filas.push_back({med, {}, 0});
      }
      r.filas[it.value()].valor += v;
    }
    // Names are looked up once per doctor row, after all lines have been summed.
    for (TFilaEst& x : r.filas) {
      x.nombre = NombreMedico(x.clave);
      if (x.nombre.isEmpty()) x.nombre = QStringLiteral("No encontrado");
    }
  }
  for (const TFilaEst& x : r.filas) r.total += x.valor;
  return r;
}

// The visits are counted first, so an empty range returns false without opening IbqGrupos. Per
// doctor, f.seguro narrows the visits; per insurer, f.medico does.
bool TdmEstadisticas::AbrirGrupos(TEstadistica e, const TFiltroEst& f) {
  const bool med = e == TEstadistica::PacientesMedico;
  QString cond = " where v.fecha between ? and ?";
  std::vector<QVariant> ps{InicioDeDia(f.desde), FinDeDia(f.hasta)};
  if (med && f.seguro) cond += " and v.seguro=?", ps.emplace_back(f.seguro);
  if (!med && f.medico) cond += " and v.medico=?", ps.emplace_back(f.medico);
  db::Query n(tr_, "select count(*) from visitas v" + cond);
  n.BindAll(ps);
  n.Open();
  if (n.Fields(0).AsInt64() == 0) return false;
  // The two statements return their columns in different orders, as the header lists.
  IbqGrupos.Open(med ? "select v.medico, m.nombre, count(*) as visitas from visitas v left outer join medicos m on "
                       "v.medico=m.id" + cond + " group by v.medico, m.nombre order by m.nombre"
                     : "select v.seguro, count(*) as visitas, s.nombre from visitas v left outer join seguros s on "
                       "v.seguro=s.id" + cond + " group by v.seguro, s.nombre order by s.nombre",
                 ps);
  return true;
}

QString TdmEstadisticas::CondicionDiag(const QString& texto, int seguro, const QDate& desde, const QDate& hasta,
                                       std::vector<QVariant>& ps) const {
  // The range runs to the day after the last one at 00:00, that instant included.
  QString cond = " where v.fecha between ? and ?";
  // ps is overwritten, and its order must follow the markers: the two range ends, then the insurer
  // if any, then one value per text part.
  ps = {InicioDeDia(desde), InicioDeDia(hasta.addDays(1))};
  if (seguro) cond += " and v.seguro=?", ps.emplace_back(seguro);
  QStringList partes;
  // Example: " a10  b2" gives "A10" and "B2", and a row matches if c.coddiag starts with either.
  // Blank text adds no code condition.
  for (const QString& p : texto.toUpper().split(' ', Qt::SkipEmptyParts)) {
    partes << QStringLiteral("c.coddiag starting with cast(? as varchar(255))");
    ps.emplace_back(p.trimmed().left(255));
  }
  if (!partes.isEmpty()) cond += " and (" + partes.join(" or ") + ")";
  return cond;
}

void TdmEstadisticas::AbrirDiagnosticos(const QString& texto, int seguro, const QDate& desde, const QDate& hasta) {
  std::vector<QVariant> ps;
  const QString cond = CondicionDiag(texto, seguro, desde, hasta, ps);
  IbqDiag.Open("select v.id,v.fecha,v.historia,c.coddiag,c.num,p.appnom,cie.\"DESC\",v.seguro,s.nombre as nomseguro"
               " from visitas v join ciepax c on c.idvis=v.id join pacientes p on p.historia=v.historia"
               " join ciedia cie on cie.codigo=c.coddiag left outer join seguros s on s.id=v.seguro" +
                   cond + " order by v.id, c.coddiag",
               ps);
}

// Reads the rows already loaded in IbqDiag, so AbrirDiagnosticos must come first. std::map keeps
// the codes sorted, which places equal first letters next to each other and lets the single pass
// below group them.
std::vector<TGrupoDiag> TdmEstadisticas::Resumen() {
  struct Cuenta {
    QString desc;
    int num = 0;
  };
  std::map<QString, Cuenta> codigos;
  const int cod = IbqDiag.FieldIndex("CODDIAG"), desc = IbqDiag.FieldIndex("DESC");
  for (int r = 0; r < IbqDiag.RecordCount(); ++r) {
    Cuenta& c = codigos[IbqDiag.RowText(r, cod)];
    // Each code keeps the description of its first row.
    if (c.num++ == 0) c.desc = IbqDiag.RowText(r, desc);
  }
  std::vector<TGrupoDiag> out;
  for (const auto& [codigo, c] : codigos) {
    // An empty code gets a null QChar as its letter.
    const QChar letra = codigo.isEmpty() ? QChar() : codigo[0];
    if (out.empty() || out.back().letra != letra) out.push_back({letra, {}});
    out.back().lineas.push_back({codigo, c.desc, c.num});
  }
  return out;
}

void TdmEstadisticas::AbrirResumen(const QString& texto, int seguro, const QDate& desde, const QDate& hasta) {
  std::vector<QVariant> ps;
  const QString cond = CondicionDiag(texto, seguro, desde, hasta, ps);
  IbqResumen.Open("select c.coddiag, cie.\"DESC\", count(*) as num from visitas v join ciepax c on c.idvis=v.id"
                  " join pacientes p on p.historia=v.historia join ciedia cie on cie.codigo=c.coddiag" +
                      cond + " group by c.coddiag, cie.\"DESC\" order by c.coddiag",
                  ps);
}

std::vector<std::pair<int, QString>> TdmEstadisticas::Medicos(bool soloActivos) {
  return LeeIdNombres(tr_, soloActivos ? "select id,nombre from medicos where tipo='M' and activo='S' order by nombre"
                                   : "select id,nombre from medicos where tipo='M' order by nombre");
}

std::vector<std::pair<int, QString>> TdmEstadisticas::Seguros() {
  return LeeIdNombres(tr_, "select id,nombre from seguros order by nombre");
}

std::vector<std::pair<int, QString>> TdmEstadisticas::Empresas() {
  return LeeIdNombres(tr_, "select id,nombre from empresas order by id");
}

// Returns an empty string when no doctor has that id.
QString TdmEstadisticas::NombreMedico(int id) {
  db::Query q(tr_, "select nombre from medicos where id=?");
  q.Bind(0, id);
  q.Open();
  return q.Eof() ? QString() : q.Fields(0).AsString();
}

// The datasets are closed before the commit.
void TdmEstadisticas::Terminar() {
  IbqGrupos.Close();
  IbqDiag.Close();
  IbqResumen.Close();
  CommitMain();
}
