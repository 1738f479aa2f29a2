#pragma once
// The texts a user keeps for Alt + letter (TECLASTXT2), on a transaction of their own.
#include <QString>

#include "core/db/dataset.h"

class TdmTeclastxt {
 public:
  TdmTeclastxt();
  ~TdmTeclastxt();  // commits
  TdmTeclastxt(const TdmTeclastxt&) = delete;
  TdmTeclastxt& operator=(const TdmTeclastxt&) = delete;

  db::Transaction IbtTeclas;
  db::DataSet Ibds;

  // The user's rows, made and committed the first time: one per letter A to Z except X.
  bool Cargar(int usuario, QString* error);
  // The current row's new text, committed. An empty text leaves the row as it was: false with no error.
  bool GuardarTexto(const QString& texto, QString* error);
  void Cerrar();  // commits
};
