#pragma once
// The prescription sheet: the data handed to "Recetasof.fr3" and its printing.
#include <QByteArray>
#include <QString>

#include "recetas/tdmrecetas.h"

class QWidget;
class TklReport;
namespace report {
class MemTable;
}

// What one prescription hands to the template.
struct TRecetaImpresa {
  TReceta receta;
  QString datosPax, datosPres;  // empty when the doctor's switches leave them out
  TDatosPrescriptor prescriptor;
  QByteArray firma;  // the signature picture when wanted; empty otherwise
};

// Reads prescription id for printing from the window of visit idVisita (its patient block).
// firma: the signature is wanted.
bool LeeRecetaImpresa(int id, int idVisita, bool firma, TRecetaImpresa* r, QString* error);

// Sets the template's variables and its "MedicoFirma" dataset (firmas must outlive the report).
void PonDatosReceta(TklReport& informe, const TRecetaImpresa& r, report::MemTable& firmas);

// Steps up to the laid-out sheet: the template, the signature question of the doctor's setting,
// the data. Every box on the way is shown here; false when there is nothing to print.
bool PreparaReceta(TklReport& informe, report::MemTable& firmas, int id, int idVisita);

// Prints (modo "I") or previews ("V") prescription id as the doctor's settings say; every box on
// the way is shown here. False when nothing was printed or shown.
bool ImprimirReceta(QWidget* parent, int id, int idVisita, const QString& modo);

// Hands the newest stored prescription to the loaded template, for the settings' designer; false
// with *error on a failure. No prescription stored: nothing is handed.
bool RecetaParaDisenar(TklReport& informe, QString* error);
