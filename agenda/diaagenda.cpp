#include "agenda/diaagenda.h"

#include "core/db/query.h"
#include "core/texthelpers.h"

QString TApunteDia::TextoVisible() const {
  const QString t = Historia == -1 ? Nombre : FormatFullName(Nombre, App1, App2);
  return t.left(93);
}

std::vector<TApunteDia> LeeApuntesDia(db::Transaction& tr, int agenda, const QDate& fecha) {
  db::Query q(tr,
              QStringLiteral("select a.id, a.horaini, a.minini, a.historia, a.nombre, a.app1, a.app2, a.movil, "
                             "a.telefono, a.obs, a.primera, a.motivoc, a.seguro, a.tiempo, a.smsenviado, "
                             "a.emailenviado, a.situacion, a.usrins, s.nombre as nomseguro, s.agcolor as colorseguro "
                             "from apuntes a left outer join seguros s on a.seguro = s.id "
                             "where a.idagenda = ? and a.fecha = ? order by a.id"));
  q.Bind(0, agenda);
  q.Bind(1, fecha);
  q.Open();
  std::vector<TApunteDia> out;
  const auto i = [&q](const char* n) { return q.FieldIndex(n); };
  const int cId = i("ID"), cHi = i("HORAINI"), cMi = i("MININI"), cHis = i("HISTORIA"), cNom = i("NOMBRE"),
            cA1 = i("APP1"), cA2 = i("APP2"), cMov = i("MOVIL"), cTel = i("TELEFONO"), cObs = i("OBS"),
            cPri = i("PRIMERA"), cMot = i("MOTIVOC"), cSeg = i("SEGURO"), cTie = i("TIEMPO"), cSms = i("SMSENVIADO"),
            cEm = i("EMAILENVIADO"), cSit = i("SITUACION"), cUsr = i("USRINS"), cNs = i("NOMSEGURO"),
            cCol = i("COLORSEGURO");
  for (; !q.Eof(); q.Next()) {
    TApunteDia a;
    const auto s = [&q](int c) { return q.Fields(c).AsString(); };
    const auto n = [&q](int c) { return q.Fields(c).IsNull() ? 0 : q.Fields(c).AsInt(); };
    a.Id = n(cId);
    a.HoraIni = s(cHi);
    a.MinIni = s(cMi);
    a.Historia = n(cHis);
    a.Nombre = s(cNom);
    a.App1 = s(cA1);
    a.App2 = s(cA2);
    a.Movil = s(cMov);
    a.Telefono = s(cTel);
    a.Obs = s(cObs);
    a.Primera = s(cPri);
    a.MotivoC = s(cMot);
    a.Seguro = n(cSeg);
    a.Tiempo = n(cTie);
    a.SmsEnviado = n(cSms);
    a.EmailEnviado = n(cEm);
    a.Situacion = n(cSit);
    a.UsrIns = n(cUsr);
    a.NomSeguro = s(cNs);
    a.ColorSeguro = n(cCol);
    out.push_back(std::move(a));
  }
  return out;
}

namespace {

void RellenaFilaCita(TFilaDia& f, const TApunteDia& a) {
  f.Id = a.Id;
  f.Texto = a.TextoVisible();
  f.Telefono = a.Telefono;
  f.Movil = a.Movil;
  f.Obs = a.Obs;
  f.Primera = a.Primera;
  f.Seguro = a.Seguro;
  f.SwSmsEnviado = a.SmsEnviado;
  f.Tiempo = a.Tiempo;
  f.CalcSeguro = a.NomSeguro;
  f.ColorSeguro = a.ColorSeguro;
  f.Historia = a.Historia;
  f.SwEmailEnviado = a.EmailEnviado;
  f.MotivoC = a.MotivoC;
  f.Situacion = a.Situacion;
  f.UsrIns = a.UsrIns;
  if (a.Tiempo == 1) f.Descolocao = QStringLiteral("S");
}

// The slots after the head row that its duration covers, up to another block or another row in use.
void MarcaDuracionCita(std::vector<TFilaDia>& filas, size_t cabeza) {
  const TFilaDia& c = filas[cabeza];
  int cubierto = c.Intervalo;
  for (size_t k = cabeza + 1; k < filas.size() && cubierto < c.Tiempo; ++k) {
    TFilaDia& f = filas[k];
    if (f.Mantar != c.Mantar || !f.Texto.isEmpty()) break;
    f.Id = c.Id;
    f.Texto = kContinuacion;
    f.ColorSeguro = c.ColorSeguro;
    cubierto += f.Intervalo;
  }
}

void Coloca(std::vector<TFilaDia>& filas, const TApunteDia& a, bool& descolocados) {
  const QString t = a.Hora();
  size_t k = 0;
  while (k < filas.size() && filas[k].Hora != t) ++k;
  if (k < filas.size() && filas[k].Libre()) {
    RellenaFilaCita(filas[k], a);
    if (a.Tiempo == 1) descolocados = true;
    if (a.Historia != -1) MarcaDuracionCita(filas, k);  // a text block fills its own slot only
    return;
  }
  QString mantar;
  if (k == filas.size()) {
    k = 0;
    while (k < filas.size() && filas[k].Hora <= t) ++k;
    mantar = k < filas.size() ? filas[k].Mantar : (filas.empty() ? QString() : filas.front().Mantar);
  } else {
    mantar = filas[k].Mantar;
  }
  TFilaDia f;
  RellenaFilaCita(f, a);
  f.Mantar = mantar;
  f.Hora = t;
  f.Descolocao = QStringLiteral("S");
  f.Intervalo = 0;
  f.Tiempo = 1;
  filas.insert(filas.begin() + qsizetype(k), std::move(f));
  descolocados = true;
}

}  // namespace

TDiaColocado ColocaApuntes(std::vector<TFilaDia> huecos, const std::vector<TApunteDia>& apuntes, bool numerar) {
  TDiaColocado d;
  d.filas = std::move(huecos);
  bool fueraHorario = false;
  for (const TApunteDia& a : apuntes) {
    if (a.Tiempo == 1) {
      fueraHorario = true;
      continue;
    }
    Coloca(d.filas, a, d.descolocados);
  }
  if (fueraHorario) {
    d.descolocados = true;
    for (const TApunteDia& a : apuntes)
      if (a.Tiempo == 1) Coloca(d.filas, a, d.descolocados);
  }
  if (numerar && d.descolocados) {
    QString hora;
    int n = 0;
    for (TFilaDia& f : d.filas) {
      if (f.Texto.isEmpty()) continue;
      n = f.Hora == hora ? n + 1 : 1;
      hora = f.Hora;
      f.NumCorrelativo = n;
    }
  }
  return d;
}

QColor ColorGuardado(int bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QColor FondoFila(const TFilaDia& f) {
  if (f.Texto.isEmpty()) return {};
  return f.ColorSeguro != 0 ? ColorGuardado(f.ColorSeguro) : kVerdeDinero;
}
