#include "agenda/agendacomun.h"

#include "agenda/tdma.h"
#include "core/msgbox.h"

bool TestSegundaVisita(Tdma& dm, int historia, int seguro, QWidget* owner, bool insertando, const QDate& fecha,
                       int agenda) {
  (void)owner;
  const QString texto = dm.SegundaVisita(historia, seguro, fecha, agenda);
  if (texto.isEmpty()) return true;
  if (insertando)
    return MsgAtencionPregunta(texto + QStringLiteral("\n\n¿ Desea guardar esta cita ?"), mbYes | mbNo, mbNo,
                               MsgIcon::Question) != mbNo;
  MsgAtencion(texto);
  return true;
}

bool PosicionaEnPrincipal(QWidget* owner, TDiaGrid& g) {
  (void)owner;
  if (PosicionaEnPrincipal(g)) return true;
  ShowMessage(QStringLiteral("Ha ocurrido un error inesperado."), QStringLiteral("!"), MsgIcon::Warning);
  return false;
}
