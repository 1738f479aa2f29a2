#pragma once
// Doors through which one feature folder reaches what another one provides, without including it:
// the patient door that patients/ fills and the text-key door that admin/ fills, each when its folder
// registers (Register...Feature). A slot left empty means its folder is not in the program.
#include <QString>
#include <functional>

#include "core/widgets/buscapaciente.h"

class QWidget;
class MarcoDocumentos;
class TklReport;
namespace db {
class DataSet;
}  // namespace db

struct PatientDoor {
  // Look-up: a patient's history number chosen in a search, 0 when none was.
  std::function<int(QWidget* owner, TBusquedaPaciente tipo)> Busca;
  // Look-up by number: the name as the lists show it ("Apellidos, Nombre"), empty when there is no
  // such patient.
  std::function<QString(int historia)> Nombre;
  // New-patient check: shows the new patient's row beside the stored patients that look like it
  // (candidatos). 0: the user went back, -1: save the new patient, else the history number chosen.
  std::function<int(db::DataSet& paciente, db::DataSet& candidatos, QWidget* owner)> CompruebaNuevo;
  // The custom-field values of one owner ("HIST" a patient, "PAX" a visit), modal.
  std::function<void(QWidget* owner, const QString& titulo, const QString& tabla, int id)> CamposPersonalizados;
  // The document frame, for a window that shows one owner's documents.
  std::function<MarcoDocumentos*(QWidget* parent)> Documentos;
  // "Buscador de párrafos", modeless; it frees itself when closed. historia: the patient shown
  // (0: none); abre opens a visit at a paragraph.
  std::function<QWidget*(QWidget* owner, std::function<int()> historia,
                         std::function<void(int idVisita, int idRes)> abre)>
      BuscadorParrafos;
};

struct TextKeysDoor {
  struct Eleccion {
    QString texto;          // the chosen key's text, empty when none was chosen
    bool cambiadas = false;  // the user changed the keys while the window was open
  };
  // The user's text keys to choose one from.
  std::function<Eleccion(QWidget* owner)> Elige;
};

struct PrescriptionDoor {
  // Hands the newest stored prescription to the loaded "Recetasof.fr3", for the template designer's
  // preview; false with *error on a failure. Nothing stored: the template stays without data.
  std::function<bool(TklReport& informe, QString* error)> DatosDePrueba;
};

// The visit window, which visit/ fills: opens it modally on a stored visit.
struct VisitDoor {
  std::function<void(QWidget* owner, int idVisita)> Abre;
};

PatientDoor& Patients();
PrescriptionDoor& Prescriptions();
VisitDoor& Visits();
TextKeysDoor& TextKeys();
