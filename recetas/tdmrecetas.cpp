#include "recetas/tdmrecetas.h"

#include <stdexcept>

#include "core/db/cp1252.h"
#include "core/db/database.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/tdm.h"
#include "core/texthelpers.h"

namespace {

constexpr long kDeadlock = 335544336, kLockConflict = 335544345, kUpdateConflict = 335544451;

bool Ocupada(const db::Error& e) {
  return e.HasCode(kDeadlock) || e.HasCode(kLockConflict) || e.HasCode(kUpdateConflict);
}

[[noreturn]] void Rechaza(const QString& texto) { throw std::runtime_error(texto.toStdString()); }

QString Texto(const db::Field& f) { return f.IsNull() ? QString() : db::FromCp1252(f.AsBytes()); }
QVariant Blob(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(db::ToCp1252(s)); }
QVariant Fecha(const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); }

// A delete ... returning that removed exactly one row; the server answers nulls when it removed none.
bool Borrada(db::Query& q, const QString& sql, const SqlParams& p) {
  return ExecSql(q, sql, p) && !q.Fields(0).IsNull();
}

struct NumeroTomado {
  QString numero, cve;
  int idImp = 0;
};

// Takes one row of the doctor's pool: the first in order that no other workstation holds.
NumeroTomado TomaDelPool(db::Query& q, int idMedico) {
  NumeroTomado t;
  auto lee = [&] {
    t.numero = q.Fields(0).AsString();
    t.cve = q.Fields(1).AsString();
    t.idImp = q.Fields(2).AsInt();
  };
  try {
    if (Borrada(q, "delete from recetas_imp2 where idmed=? order by idimp,numero rows 1 returning numero,cve,idimp",
                {idMedico})) {
      lee();
      return t;
    }
    Rechaza(kSinRecetas);
  } catch (const db::Error& e) {
    if (!Ocupada(e)) throw;
  }
  // The first rows are being taken by another workstation: the next free one, a few at a time.
  int desde = 0;
  for (;;) {
    std::vector<QString> candidatos;
    db::Query s(Tdm->Ibt);
    if (OpenQuery(s, QString("select numero from recetas_imp2 where idmed=? order by idimp,numero rows %1 to %2")
                         .arg(desde + 1)
                         .arg(desde + 50),
                  {idMedico}))
      for (; !s.Eof(); s.Next()) candidatos.push_back(s.Fields(0).AsString());
    if (candidatos.empty()) Rechaza(kSinRecetas);
    for (const QString& n : candidatos) {
      try {
        if (Borrada(q, "delete from recetas_imp2 where idmed=? and numero=? returning numero,cve,idimp",
                    {idMedico, n})) {
          lee();
          return t;
        }
      } catch (const db::Error& e) {
        if (!Ocupada(e)) throw;
      }
    }
    desde += int(candidatos.size());
  }
}

bool NumeroUsado(db::Query& q, const QString& numero) {
  return ExecSql(q, "select first 1 1 from recetas where numero=?", {numero});
}

}  // namespace

TReceta TdmRecetas::Nueva(int idVisita, int idMedico, const QDate& hoy) {
  TReceta r;
  r.idVisita = idVisita;
  r.idMedico = idMedico;
  r.envases = 1;
  r.fecha = hoy;
  r.fecIns = hoy;
  return r;
}

bool TdmRecetas::Carga(int id, TReceta* r, QString* error) {
  return Try(error, [&] {
    db::Query q(Tdm->Ibt);
    if (!OpenQuery(q,
                   "select id,idvisita,idmedico,envases,prescripcion,duracion,posologia,posuni,pospauta,fecha,"
                   "infofarmaceutico,infopax,diagnostico,fecins,idimp,numero,cve from recetas where id=?",
                   {id}))
      Rechaza("La receta ya no existe.");
    TReceta x;
    x.id = q.Fields(0).AsInt();
    x.idVisita = q.Fields(1).AsInt();
    x.idMedico = q.Fields(2).AsInt();
    x.envases = q.Fields(3).AsInt();
    x.prescripcion = Texto(q.Fields(4));
    x.duracion = q.Fields(5).AsString();
    x.posologia = q.Fields(6).AsString();
    x.posUni = q.Fields(7).AsString();
    x.posPauta = q.Fields(8).AsString();
    if (!q.Fields(9).IsNull()) x.fecha = q.Fields(9).AsDate();
    x.infoFarmaceutico = Texto(q.Fields(10));
    x.infoPax = Texto(q.Fields(11));
    x.diagnostico = q.Fields(12).AsString();
    if (!q.Fields(13).IsNull()) x.fecIns = q.Fields(13).AsDate();
    x.idImp = q.Fields(14).AsInt();
    x.numero = q.Fields(15).AsString();
    x.cve = q.Fields(16).AsString();
    *r = x;
  });
}

QString TdmRecetas::Faltan(const TReceta& r, const TRecetaComprueba& c) {
  QString t;
  auto falta = [&t](const char* s) { t += QString::fromUtf8(s) + "\r\n"; };
  if (r.envases == 0) falta("Introduzca el nº de envases/unidades.");
  if (NormalizeSpaces(r.prescripcion).isEmpty()) falta("Introduzca la prescripción.");
  if (c.duracion && r.duracion.trimmed().isEmpty()) falta("Introduzca la duración.");
  if (c.posologia && r.posologia.trimmed().isEmpty()) falta("Introduzca la posología.");
  if (c.unidades && r.posUni.trimmed().isEmpty()) falta("Introduzca las unidades.");
  if (c.pauta && r.posPauta.trimmed().isEmpty()) falta("Introduzca la pauta.");
  if (!r.fecha.isValid()) falta("Introduzca la fecha de la receta.");
  return t;
}

bool TdmRecetas::Guarda(TReceta& r, bool oficial, const QDateTime& ahora, QString* error) {
  TReceta x = r;
  const bool ok = MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        const SqlParams datos = {x.envases,          Blob(x.prescripcion), x.duracion,    x.posologia,
                                 x.posUni,           x.posPauta,           Fecha(x.fecha), Blob(x.infoFarmaceutico),
                                 Blob(x.infoPax),    x.diagnostico};
        if (x.id != 0) {
          SqlParams p = datos;
          p.push_back(x.id);
          ExecSql(q,
                  "update recetas set envases=?,prescripcion=?,duracion=?,posologia=?,posuni=?,pospauta=?,fecha=?,"
                  "infofarmaceutico=?,infopax=?,diagnostico=? where id=?",
                  p);
          if (q.RowsAffected() != 1) Rechaza("La receta ya no existe.");
          return;
        }
        if (oficial) {
          const NumeroTomado t = TomaDelPool(q, x.idMedico);
          x.numero = t.numero;
          x.cve = t.cve;
          x.idImp = t.idImp;
        } else {
          QDateTime t = ahora;
          x.numero = NumeroPropio(t, x.idVisita);
          while (NumeroUsado(q, x.numero)) {
            t = t.addSecs(1);
            x.numero = NumeroPropio(t, x.idVisita);
          }
          x.cve = x.numero;
          x.idImp = 0;
        }
        ExecSql(q, "select gen_id(IDRECETAS,1) from rdb$database");
        x.id = q.Fields(0).AsInt();
        SqlParams p = {x.id, x.idVisita, x.idMedico, 0, QString(" ")};
        p.insert(p.end(), datos.begin(), datos.end());
        p.insert(p.end(), {Fecha(x.fecIns), x.idImp, x.numero, x.cve});
        ExecSql(q,
                "insert into recetas (id,idvisita,idmedico,idempresa,codigo,envases,prescripcion,duracion,posologia,"
                "posuni,pospauta,fecha,infofarmaceutico,infopax,diagnostico,fecins,idimp,numero,cve) "
                "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                p);
      },
      error);
  if (ok) r = x;
  return ok;
}

bool TdmRecetas::Elimina(int id, bool recuperar, QString* error) {
  return MainUnit(
      [&] {
        db::Query q(Tdm->Ibt);
        if (!Borrada(q, "delete from recetas where id=? returning id,idimp,idmedico,numero,cve", {id}))
          Rechaza("La receta ya no existe.");
        const int idImp = q.Fields(1).AsInt();
        const int idMedico = q.Fields(2).AsInt();
        const QString numero = q.Fields(3).AsString(), cve = q.Fields(4).AsString();
        if (recuperar && idImp >= 1)
          ExecSql(q, "insert into recetas_imp2 (idimp,idmed,numero,cve) values (?,?,?,?)",
                  {idImp, idMedico, numero, cve.isEmpty() ? QVariant() : QVariant(cve)});
      },
      error);
}

int TdmRecetas::Disponibles(int idMedico, QString* error) {
  int n = -1;
  if (!Try(error, [&] {
        db::Query q(Tdm->Ibt);
        ExecSql(q, "select count(*) from recetas_imp2 where idmed=?", {idMedico});
        n = q.Fields(0).AsInt();
      }))
    return -1;
  return n;
}

bool TdmRecetas::UsaOficiales(int idMedico, QString* error) {
  bool si = false;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    si = ExecSql(q, "select tiporeceta from medicos where id=?", {idMedico}) && q.Fields(0).AsString() == "O";
  });
  return si;
}

QString TdmRecetas::NumeroPropio(const QDateTime& t, int idVisita) {
  return t.toString("yyMMddHHmmss") + QString::number(idVisita % 1000000).rightJustified(6, '0');
}

bool TdmRecetas::Bloqueada(const QDate& fecIns, int dias, const QDate& hoy) {
  if (dias <= 0) return false;
  const QDate desde = fecIns.isValid() ? fecIns : QDate(1899, 12, 30);
  return desde.daysTo(hoy) >= dias;
}

bool TdmRecetas::Lista(int idVisita, int historia, bool todas, std::vector<TRecetaFila>* filas, QString* error) {
  return Try(error, [&] {
    filas->clear();
    db::Query q(Tdm->Ibt);
    const QString campos =
        "select r.id,r.idvisita,r.idmedico,r.envases,r.fecha,r.fecins,m.nombre,r.numero,r.prescripcion "
        "from recetas r left join medicos m on m.id=r.idmedico ";
    const bool hay = todas ? OpenQuery(q, campos + "join visitas v on v.id=r.idvisita where v.historia=? "
                                                   "order by r.idvisita desc,r.id desc",
                                       {historia})
                           : OpenQuery(q, campos + "where r.idvisita=? order by r.idvisita desc,r.id desc", {idVisita});
    if (!hay) return;
    for (; !q.Eof(); q.Next()) {
      TRecetaFila f;
      f.id = q.Fields(0).AsInt();
      f.idVisita = q.Fields(1).AsInt();
      f.idMedico = q.Fields(2).AsInt();
      f.envases = q.Fields(3).AsInt();
      if (!q.Fields(4).IsNull()) f.fecha = q.Fields(4).AsDate();
      if (!q.Fields(5).IsNull()) f.fecIns = q.Fields(5).AsDate();
      f.medico = q.Fields(6).AsString();
      f.numero = q.Fields(7).AsString();
      f.prescripcion = Texto(q.Fields(8)).left(100);
      filas->push_back(f);
    }
  });
}

QString TdmRecetas::DatosPaciente(int idVisita, QString* error) {
  QString t;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    if (OpenQuery(q, "select p.appnom,p.fnaci,p.dni from visitas v join pacientes p on v.historia=p.historia where v.id=?",
                  {idVisita}))
      t = q.Fields(0).AsString() + "\r\n" + (q.Fields(1).IsNull() ? QString() : QString::number(q.Fields(1).AsDate().year())) +
          "\r\n" + q.Fields(2).AsString();
  });
  return t;
}

QString TdmRecetas::NombrePaciente(int historia, QString* error) {
  QString t;
  Try(error, [&] {
    db::Query q(Tdm->Ibt);
    if (OpenQuery(q, "select appnom from pacientes where historia=?", {historia})) t = q.Fields(0).AsString();
  });
  return t;
}

TRecetaComprueba TdmRecetas::Comprueba(int idMedico) {
  auto si = [idMedico](const char* clave) { return Tdm->LoadCfgStr(clave, "S", idMedico, true) == "S"; };
  TRecetaComprueba c;
  c.duracion = si("RecetasTestDuracion");
  c.posologia = si("RecetasTestPosologia");
  c.unidades = si("RecetasTestUnidades");
  c.pauta = si("RecetasTestPauta");
  return c;
}
