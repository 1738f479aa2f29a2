#pragma once
// Custom fields of patients ("HIST") and visits ("PAX"): the definitions (CPM1), the options of
// drop-down fields (CPM2) and the CPDATOS columns that hold the values, added and dropped at run
// time. TklCamposp is the logic of the definitions window, TklIntrocp that of the values window.
#include <QString>
#include <QStringList>
#include <vector>

#include "core/db/dataset.h"
#include "core/db/query.h"

class TklCamposp {
 public:
  enum Tipo { Texto = 0, Numero = 1, Desplegable = 2 };

  // Own read-committed transaction on the main database.
  explicit TklCamposp(const QString& filtroTabla);
  ~TklCamposp();

  QString FiltroTabla;
  db::Transaction Ibt;
  db::Query IbSql{Ibt};
  db::DataSet IbdCpm1{Ibt, "CPM1", "ID"};  // with CALCTIPO, the type's name
  db::DataSet IbdCpm2{Ibt, "CPM2", "ID"};

  static QString Prefijo(int tipo);
  static QString TipoNombre(int tipo);  // "Texto", "Número", "Desplegable"
  // A CPDATOS value column: TEXTO, NUMERO or DESPLE and three digits. Every name built from data
  // is checked with it before it reaches an ALTER or UPDATE.
  static bool ColumnaValida(const QString& campo);

  bool HayCampo() { return IbdCpm1.Active() && !IbdCpm1.IsEmpty(); }
  bool EsDesplegable() { return HayCampo() && IbdCpm1.FieldByName("TIPO").AsInt() == Desplegable; }

  // The definitions of the kind by name, positioned on `nombre` when given, else on the first.
  void CargaDefiniciones(const QString& nombre = {});

  // The column the next field of the type gets: one above the highest of its prefix, in text order.
  // Throws when the highest column's number is not readable.
  QString SiguienteColumna(int tipo);

  // Adds the column and its definition; shows the (1) or (2) box and returns false on failure.
  bool CreaCampo(const QString& nombre, int tipo);
  // "Guardar" of page 2: an empty name is refused with a box.
  bool GuardaCampo(bool alta, const QString& nombre, int tipo);
  // Asks, then drops the current field's column, its options and its definition.
  bool BorraCampo();

  // Options of the current drop-down field.
  void CargaOpciones();
  bool AnadeOpcion(const QString& texto);
  bool BorraOpcion();  // the current option, after asking
};

// The values of one owner (kind + key) for the values window.
class TklIntrocp {
 public:
  struct Campo {
    int id = 0;
    QString nombre;
    int tipo = TklCamposp::Texto;
    QString campo;
    QString valor;         // text shown in the grid
    QStringList opciones;  // drop-down options, by text
    QString leido;         // the text as loaded
    QVariant almacenado;   // the stored value as loaded (null without a row)
  };

  TklIntrocp(const QString& filtroTabla, int id1, int id2 = 0, int id3 = 0);
  ~TklIntrocp();

  QString FiltroTabla;
  int ParamId1, ParamId2, ParamId3;
  int vId = 0;  // CPDATOS row of the owner; 0 while there is none
  std::vector<Campo> Campos;
  db::Transaction Ibt;

  void Carga();
  // Value of the first grid row with that name (what is written for every field of that name).
  QString Valor(const QString& nombre) const;
  void SetValor(int index, const QString& valor) { Campos.at(size_t(index)).valor = valor; }
  // Creates the owner's row when missing and writes the fields changed since Carga, refusing a
  // field another workstation changed meanwhile and an owner that is gone; raises on failure,
  // with nothing written.
  void Guardar();
};
