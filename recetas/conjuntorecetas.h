#pragma once
// The medical college's batch of official prescription numbers: an XML file whose root is
// "ConjuntoRecetas" in any namespace, every datum the text of a child element found by its local name.
#include <QString>
#include <vector>

struct TConjuntoRecetas {
  QString NumeroLote, DocumentoIdentificacionTipo, DocumentoIdentificacion, Nombre, Apellido1, Apellido2, Sexo,
      NumeroColegiado, NombreEspecialidad, CodigoPostal, DireccionPostal, Municipio, Pais, TipoVia, CorreoElectronico,
      Telefono, CentroTrabajo;
  struct Receta {
    QString Numero, CVE;
  };
  std::vector<Receta> Recetas;  // in the order of the file
  QString Primero() const { return Recetas.empty() ? QString() : Recetas.front().Numero; }
  QString Ultimo() const { return Recetas.empty() ? QString() : Recetas.back().Numero; }
};

inline constexpr qint64 kMaxFicheroRecetas = 20 * 1024 * 1024;

// Reads the file. Refused, with the reason in *error: a file over kMaxFicheroRecetas, one that is
// not well-formed XML, one with a document type (no entity is ever resolved), another root, and a
// batch without Receta or without NumeroLote, NumeroColegiado or CodigoPostal.
bool LoadConjuntoRecetas(const QString& file, TConjuntoRecetas* c, QString* error);
bool ParseConjuntoRecetas(const QByteArray& xml, TConjuntoRecetas* c, QString* error);
