#pragma once
// What the forms tab of the visit window needs outside its widgets: the data a form is filled with,
// the signing folder and file names, and the favourite lists of forms (FAVFORMU).
#include <QString>
#include <QStringList>
#include <vector>

#include "core/report/camposformulario.h"

class Tdmv;

// The open visit (IbdVisitas), its patient (IbdPac) and its doctor; seguro and medico as the visit
// window shows them. Throws on a database error.
DatosFormulario DatosFormularioVisita(Tdmv& dm, const QString& seguro, const QString& medico);

// The folder the PDFs to sign are written to, with a trailing separator: [Tablet] DirTmp when set,
// else the program's private temporary folder. "" with the box to show (text, title) otherwise.
struct CarpetaFirma {
  QString carpeta;
  QString mensaje, titulo;
};
CarpetaFirma CarpetaFirmaTableta(const QString& dirTmp);

// folder + "Hist-<history>-<form name with blanks as _>.pdf"; the name cannot leave the folder.
QString ArchivoFirma(const QString& carpeta, int historia, const QString& formulario);

// The favourites: named lists of forms, one FAVFORMU row per form in ID order.
namespace favoritos {
// The names, sorted.
QStringList Nombres(QString* error = nullptr);
// The forms of a favourite in their order.
std::vector<int> Formularios(const QString& nombre, QString* error = nullptr);
// Replaces the favourite's rows by one per form, through dm.IbdFavformu; committed.
bool Guarda(Tdmv& dm, const QString& nombre, const std::vector<int>& formularios, QString* error = nullptr);
bool Elimina(const QString& nombre, QString* error = nullptr);
}  // namespace favoritos
