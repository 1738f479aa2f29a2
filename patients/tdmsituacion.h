#pragma once
// Patient situations (SITUACION): an ordered list of states with a colour, and the global switch
// CONFIG2 "ActivarSituacionPax" that turns them on in the visit journal and the appointment book.
// Everything on Tdm's main connection and transaction.
#include <QString>
#include <map>
#include <vector>

#include "core/db/dataset.h"

class TdmSituacion {
 public:
  TdmSituacion();
  TdmSituacion(const TdmSituacion&) = delete;
  TdmSituacion& operator=(const TdmSituacion&) = delete;

  // "select * from situacion order by orden"; a new row draws its ID from IDSITUACION when posted.
  db::DataSet IbdSituacion;
  // Opens the list; what it read is what Guarda compares with.
  bool Abre(QString* error);

  // ActivarSituacionPax (user 0): 1 on, anything else off; stored as 0 when missing.
  bool Activada(bool* activada, QString* error);
  bool Activa(bool activada, QString* error);

  struct Entrada {
    int id = 0;  // 0: not stored yet
    QString descripcion;
    int color = 0;  // a Windows colour value: red in the low byte
  };
  // The list as it is to be stored, top first: rows read by Abre that have no entry are deleted,
  // stored entries get ORDEN = their position, DESCRIPCION and COLOR, new ones are appended;
  // committed. Only what changed since Abre is written, so another workstation's changes to other
  // rows or values stay (a row it added as well); a value it changed that this list changes too
  // refuses the save. An entry whose row is gone (deleted by another workstation) is skipped and
  // counted in *perdidas.
  bool Guarda(const std::vector<Entrada>& entradas, int* perdidas, QString* error);

 private:
  struct Leida {
    QString descripcion;
    int color = 0, orden = 0;
  };
  std::map<int, Leida> leidas_;  // by ID, as Abre read them
};
