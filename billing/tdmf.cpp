#include "billing/tdmf.h"

#include <QRegularExpression>

#include "core/db/database.h"
#include "core/db/query.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/tklfecha.h"

Tdmf::Tdmf() : IbtFactRw(Tdm->Ibdb, db::TxMode::ReadCommitted), IbtFactRo(Tdm->Ibdb, db::TxMode::ReadCommitted) {}

Tdmf::~Tdmf() {
  if (IbtFactRo.Active()) IbtFactRo.Commit();
}

bool TiposIva::Comprueba(int clase, QString* error) const {
  if (clase >= 0 && clase <= 3 && definido[size_t(clase)]) return true;
  if (error)
    *error = QStringLiteral("El tipo de IVA %1 no tiene porcentaje definido el %2.")
                 .arg(clase)
                 .arg(fecha.toString(QStringLiteral("dd/MM/yyyy")));
  return false;
}

bool Tdmf::SerieSegura(const QString& serie) {
  static const QRegularExpression re(QStringLiteral("^[A-Z0-9]{1,5}R?$"));
  return re.match(serie).hasMatch();
}

QString Tdmf::CompruebaSerieNueva(const QString& serie) {
  if (serie.size() >= 2 && serie.endsWith(QLatin1Char('R')))
    return QStringLiteral("Las series de facturación no pueden acabar en R\n\nLa R final esta reservada para las series rectificativas");
  static const QString valid = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  for (QChar c : serie)
    if (!valid.contains(c)) return QStringLiteral("Las series de facturación sólo pueden contener letras y/o números");
  if (serie.size() > 5) return QStringLiteral("Las series de facturación tienen como máximo 5 caracteres");
  return {};
}

QString Tdmf::NombreGenerador(int idEmpresa, const QString& serie, bool rectificativa) {
  const QString s = rectificativa ? serie + QLatin1Char('R') : serie;
  if (idEmpresa <= 0 || idEmpresa > 999999 || !SerieSegura(s))
    throw db::Error(QStringLiteral("La serie de facturación \"%1\" no es válida.").arg(s), db::kClientError);
  return QStringLiteral("FRA") + IntToStrZero(idEmpresa, 6) + s;
}

bool Tdmf::ExisteGenerador(db::Transaction& tr, const QString& nombre) {
  db::Query q(tr, QStringLiteral("select 1 from rdb$generators where rdb$generator_name=?"));
  q.Bind(0, nombre);
  q.Open();
  return !q.Eof();
}

qint64 Tdmf::ValorGenerador(db::Transaction& tr, int idEmpresa, const QString& serie, bool rectificativa) {
  const QString g = NombreGenerador(idEmpresa, serie, rectificativa);
  if (!ExisteGenerador(tr, g)) return 0;
  db::Query q(tr, QStringLiteral("select gen_id(%1,0) from rdb$database").arg(g));
  q.Open();
  return q.Fields(0).AsInt64();
}

TiposIva Tdmf::IvaEnFecha(db::Transaction& tr, const QDate& fecha) {
  TiposIva t;
  t.fecha = fecha;
  const QDate zero = TklFecha::Zero().date();
  db::Query q(tr, QStringLiteral("select codigo,iva from iva2 where (ini=? or ini<=?) and (fin=? or fin>=?) order by codigo,ini desc"));
  q.BindAll({zero, fecha, zero, fecha});
  for (q.Open(); !q.Eof(); q.Next()) {
    const int c = q.Fields(0).AsInt();
    if (c < 0 || c > 3 || (c > 0 && t.definido[size_t(c)])) continue;
    t.definido[size_t(c)] = true;
    t.por[size_t(c)] = c == 0 ? 0 : q.Fields(1).AsInt();
  }
  return t;
}
