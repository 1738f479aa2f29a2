#pragma once
// The small pictures of the appointment book's grid and top bar.
#include <QPixmap>

enum IconoAgendaId {
  kIcObs,
  kIcPrimera,
  kIcSms,
  kIcEmail,
  kIcDescolocao,
  kIcOnline,
  kIcPegar,
  kIcHoy,
  kIcDesdeVisitas,
  kIcSyncOn,
  kIcSyncOff,
  kIcSemanal,
};

// 16 by 16 pixels, drawn once.
QPixmap IconoAgenda(int icono);
