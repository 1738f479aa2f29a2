#pragma once
// The patient data module: the patient dataset behind the patient list and editor, the name
// columns it derives before every post, its document flag, the data-protection masking of its
// display texts and the numbering of new patients.
#include <QDate>
#include <QString>
#include <functional>

#include "core/db/dataset.h"

class Tdmpax {
 public:
  Tdmpax();

  // On Tdm's main connection and main read-write transaction; CALCDOC is calculated.
  db::DataSet IbdPac;
  // The insurers and their tariffs, for the editor's choices.
  db::DataSet IbqSeguros;
  db::DataSet IbqTarifas;

  // IbdPac on the patient (none for 0), at its row.
  void AbrePaciente(int historia);
  // Custom fields are defined for patients.
  static bool HayCamposPaciente();

  // All insurers and all tariffs, by name.
  void CargaSegurosTarifas();
  // The insurer's tariffs, by name.
  void CargaTarifas(int seguro);

  // Names trimmed; APELLIDOS and APPNOM derived from them.
  static void IbdPacBeforePost(db::DataSet& ds);
  // CALCDOC: the patient has documents of its own (type "PAX").
  static void IbdPacCalcFields(db::DataSet& ds);

  // Display texts of the current row, masked for everyone but the administrator when the
  // patient asked for the cancellation of their data.
  QString IbdPacAPPNOMGetText();
  QString IbdPacDNIGetText();
  QString IbdPacFNACIGetText();
  // The same for any row and column (grids); other columns show their stored text.
  QString DisplayText(int row, const QString& field);

  static QString Apellidos(const QString& app1, const QString& app2);
  static QString AppNom(const QString& apellidos, const QString& nombre);
  static bool EsAdministrador();
  static bool Cancelado(const QString& lopdno) { return lopdno.trimmed() == QLatin1String("S"); }
  // The masked texts from stored values.
  static QString TextoAPPNOM(const QString& appnom, const QString& lopdno);
  static QString TextoDNI(const QString& dni, const QString& lopdno);
  static QString TextoFNACI(const QDate& fnaci, const QString& lopdno);
  static bool EsFechaCero(const QDate& d) { return !d.isValid() || d == QDate(1899, 12, 30); }

  // Documents filed under the patient itself (type "PAX"), on the documents database.
  static int CuentaDocumentos(int historia);

  // A patient needs a name and a first surname (trimmed); otherwise *error is the editor's warning.
  static bool CompruebaNombre(const QString& nombre, const QString& app1, QString* error = nullptr);

  // New patients: the proposal is the highest stored number + 1 (1 for an empty file).
  static int SiguienteHistoria();
  static bool ExisteHistoria(int historia);
  // The patient's APPNOM; false when there is no such patient.
  static bool NombrePaciente(int historia, QString* appnom);
  // IDHISTORIA never stays below a number chosen by hand.
  static void AjustaGeneradorHistoria(int historia);

  // Stores a new patient: appends the row with the number, lets `guardaCampos` copy the
  // editor's values, posts, commits with retained context, moves the generator and logs
  // action 24. A number already taken or not above zero changes nothing and sets *ocupada. On a failure the insert is
  // cancelled. Either way *error is the message the editor shows.
  bool AltaPaciente(int historia, const std::function<void(db::DataSet&)>& guardaCampos, bool* ocupada = nullptr,
                    QString* error = nullptr);

  // Deletes a patient who has no visit at that moment, with their own documents and custom-field
  // values, and logs action 25. The documents' delete waits for the main commit, so a failure of
  // the main part changes neither database. Both transactions end hard.
  enum class Borrado { Hecho, SinDocumentos, ConVisitas, Fallo };  // SinDocumentos: *error says why
  static Borrado BorraPaciente(int historia, const QString& appnom, QString* error = nullptr, int* visitas = nullptr);
  static int CuentaVisitas(int historia);

  // "Rectificar Historias": moves everything of history `eliminar` (visits, appointments,
  // results, diagnoses, custom-field values, SMS, documents) to `conservar`, deletes patient
  // `eliminar` and logs action 17. Nothing changes when a document cannot move or the main part
  // fails; a documents' commit failing after the main one is logged as such.
  enum class Unificacion { Hecha, FalloDocumentos, FalloHistorias, DocumentosNoUnificados };
  static Unificacion UnificaHistorias(int conservar, int eliminar, QString* error = nullptr);

  // The editor's save of an existing patient (current row), with its commit as one unit.
  bool GuardaPaciente(const std::function<void(db::DataSet&)>& guardaCampos, QString* error = nullptr);
};
