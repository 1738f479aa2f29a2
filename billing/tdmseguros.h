#pragma once
// Insurers (SEGUROS): the list, the editor's save, the appointment colour, and the delete with its
// refusals. Insurer 1 is "PRIVADO", the patient who pays himself. Works on the main transaction.
#include <QString>

#include "core/db/dataset.h"

class TdmSeguros {
 public:
  static constexpr int kColorDefecto = 0xC0DCC0;  // shown for AGCOLOR 0

  TdmSeguros();
  db::DataSet Ibds;
  void Cargar();
  void Nuevo();
  // "Guardar": name required; posted, the list read again on the saved insurer.
  bool Guardar(QString* error);
  // The colour of the insurer's appointments (0: the default); posted at once for a stored row.
  bool PonerColor(int color, QString* error);
  static int CuentaDocumentos(int id);

  // The refusal to show when the insurer cannot be deleted, empty when it can.
  static QString CompruebaBorrar(int id);
  // Deletes the insurer with its prices, fee schedules and documents, main database first.
  bool Eliminar(int id, QString* error);
};
