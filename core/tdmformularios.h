#pragma once
// The free-text forms (FORMULARIOS) of the catalogue window and its editor, on Tdm's main
// transaction.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/dataset.h"

class TdmFormularios {
 public:
  TdmFormularios();
  TdmFormularios(const TdmFormularios&) = delete;
  TdmFormularios& operator=(const TdmFormularios&) = delete;

  // By kind and name; NOMBRE trimmed and the ID drawn when posted, PIE "." in a new row.
  db::DataSet Ibds;

  static constexpr int kLargoNombre = 90;
  static constexpr int kLargoTipo = 35;

  // Not empty and a valid file name.
  static bool NombreValido(const QString& nombre);
  // The characters a name may not hold, as the boxes list them.
  static QString CaracteresNoValidos();

  bool Carga(QString* error);
  bool HayFormulario() const { return Ibds.Active() && !Ibds.IsEmpty(); }
  bool Localiza(int id);
  int IdActual();

  enum class Resultado { Hecho, NombreNoValido, Fallo };
  // A form named `nombre` in upper case with LOGO and PIE ".", posted; the catalogue reopened on it.
  Resultado Nuevo(const QString& nombre, QString* error);

  struct Cambios {
    QString nombre, tipo;
    bool pie = false, logo = false;
    std::optional<QByteArray> texto;  // only when the text changed
  };
  // The editor's values into the current row (name in upper case, kind cut to its size), posted
  // and committed with retained context when anything changed.
  Resultado Guarda(const Cambios& c, QString* error);
  void Cancela();
  bool Elimina(QString* error);

  // The kinds in use, trimmed, in order.
  QStringList Tipos(QString* error);

  // The tree: a group each time the kind changes in the catalogue's order ("Sin tipo" for an empty
  // kind), each with its forms (ID, name).
  struct Grupo {
    QString tipo;
    std::vector<std::pair<int, QString>> formularios;
  };
  std::vector<Grupo> Grupos() { return Grupos(Ibds); }
  // The same over any open dataset of forms in that order (ID, NOMBRE, TIPO).
  static std::vector<Grupo> Grupos(db::DataSet& ds);
};
