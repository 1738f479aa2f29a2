#pragma once
// One patient situation (table SITUACION): the visit journal and the appointment book colour rows by it.
#include <QString>

struct TSituacion {
  int Id = 0;
  QString Desc;
  int Color = 0xFFFFFF;  // as stored: red in the lowest byte
};
