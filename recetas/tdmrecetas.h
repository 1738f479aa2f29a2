#pragma once
// Prescriptions: their rows, the pool of official numbers each doctor receives in batches, and the
// own numbers made from the date, the time and the visit. Every write is one unit of work on the
// main transaction: what fails is taken back whole.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

#include "recetas/conjuntorecetas.h"

struct TReceta {
  int id = 0;  // 0: not stored yet
  int idVisita = 0;
  int idMedico = 0;
  int envases = 1;
  QString prescripcion, duracion, posologia, posUni, posPauta;
  QDate fecha;
  QString infoFarmaceutico, infoPax, diagnostico;
  QDate fecIns;
  int idImp = 0;  // the batch of an official number; 0 for an own number
  QString numero, cve;
};

// Which items the prescription's doctor wants filled before saving.
struct TRecetaComprueba {
  bool duracion = true, posologia = true, unidades = true, pauta = true;
};

// A row of the prescription list.
struct TRecetaFila {
  int id = 0, idVisita = 0, idMedico = 0, envases = 0;
  QDate fecha, fecIns;
  QString medico, numero, prescripcion;  // prescripcion: its first 100 characters
};

// The prescriber's data of a prescriber block, each as printed on its own line.
struct TDatosPrescriptor {
  QString Nombre, Colegiado, Especialidad, Direccion, Poblacion, Cp, Email, Telefono;
};

// A doctor's prescription settings: what is printed and what a save requires.
struct TRecetaConfig {
  bool impPax = true, impPrescriptor = true;
  int impFirma = 0;  // 0 never, 1 always, 2 ask
  TRecetaComprueba test;
};

struct TMedicamento {
  int id = 0;
  QString nombre;
};

// A row of the list of prescriptions written in a period.
struct TRecetaListado {
  int id = 0, idVisita = 0, idMedico = 0, idImp = 0;
  QString numero, prescripcion, lote, medico, paciente;
  QDate fecha, fecIns;
};

// A doctor the import can assign a batch to.
struct TMedicoImport {
  int id = 0;
  QString nombre, dni, colegiado;
};

inline const QString kYaImportado = QStringLiteral("Este fichero ya ha sido importado.");

inline const QString kSinRecetas = QStringLiteral("No le queda ninguna receta disponible.");

class TdmRecetas {
 public:
  // A new prescription of the visit by the doctor, as the entry dialog starts it.
  static TReceta Nueva(int idVisita, int idMedico, const QDate& hoy);
  static bool Carga(int id, TReceta* r, QString* error);

  // The missing items, one line each ended by CR LF, in the order they are asked for; "" when none.
  static QString Faltan(const TReceta& r, const TRecetaComprueba& c);

  // Stores r. A new one takes its number: with `oficial` the first number of the doctor's pool
  // (lowest batch, then lowest number as text), removed from the pool in the same transaction;
  // otherwise NumeroPropio of `ahora`, a second later while the number is already used. On success
  // r holds its id, number, verification code and batch; on failure nothing is stored and r is
  // unchanged.
  static bool Guarda(TReceta& r, bool oficial, const QDateTime& ahora, QString* error);

  // Deletes the prescription; with `recuperar` an official number goes back to the pool of the
  // prescription's doctor with its code and batch.
  static bool Elimina(int id, bool recuperar, QString* error);

  // Numbers left in the doctor's pool; -1 with *error on a failure.
  static int Disponibles(int idMedico, QString* error);
  static QString TextoDisponibles(int n) { return QString("Le quedan %1 recetas disponibles.").arg(n); }
  // The doctor numbers prescriptions from the pool (MEDICOS.TIPORECETA "O").
  static bool UsaOficiales(int idMedico, QString* error);

  // The prescriptions of the visit, or with `todas` of every visit of the patient `historia`, the
  // latest visit and prescription first.
  static bool Lista(int idVisita, int historia, bool todas, std::vector<TRecetaFila>* filas, QString* error);
  // The patient block: name, year of birth and DNI on three lines; "" when the visit has no patient.
  static QString DatosPaciente(int idVisita, QString* error);
  // The patient's name, surnames first.
  static QString NombrePaciente(int historia, QString* error);
  // The doctor's check switches (stored with their default when missing).
  static TRecetaComprueba Comprueba(int idMedico);

  // The prescriber block: from the batch header when idImp is 1 or more, else from the doctor's
  // record; *d takes its eight fields. "" when neither is found.
  static QString DatosPrescriptor(int idImp, int idMedico, TDatosPrescriptor* d, QString* error);

  // The batch of the number a new official prescription of the doctor would take now; 0 when none.
  static int PrimerLote(int idMedico, QString* error);

  // The active doctors (id, name) by name.
  static bool MedicosActivos(std::vector<std::pair<int, QString>>* medicos, QString* error);

  // The newest stored prescription's id; 0 when none.
  static int Ultima(QString* error);

  // The doctor's signature picture; empty when there is none.
  static QByteArray Firma(int idMedico, QString* error);

  // The doctor's settings, each stored with its default when missing.
  static TRecetaConfig Config(int idMedico);
  static bool GuardaConfig(int idMedico, const TRecetaConfig& c, QString* error);

  // The doctor's medicine list by name.
  static bool Medicamentos(int idMed, std::vector<TMedicamento>* lista, QString* error);
  // A new medicine of the doctor; *id its id.
  static bool NuevoMedicamento(int idMed, const QString& nombre, int* id, QString* error);
  static bool RenombraMedicamento(int id, const QString& nombre, QString* error);
  static bool EliminaMedicamento(int id, QString* error);

  // The prescriptions created from `desde` to `hasta` (both included), of one doctor or, with
  // idMedico 0, of all; the newest first.
  static bool Listado(const QDate& desde, const QDate& hasta, int idMedico, std::vector<TRecetaListado>* filas,
                      QString* error);
  // The prescription with exactly that number among all of every doctor; *hallada false when none.
  static bool BuscaNumero(const QString& numero, TRecetaListado* r, bool* hallada, QString* error);
  // A text of 100 characters or less whole, a longer one as its first 97 and "...".
  static QString Resumen(const QString& prescripcion);

  // The active doctors of type "M" by name, those the import can match.
  static bool CandidatosImport(std::vector<TMedicoImport>* medicos, QString* error);
  // The first candidate whose DNI is exactly dni, else the first whose college number is exactly
  // colegiado; nullptr when none. *porDni tells which matched.
  static const TMedicoImport* BuscaMedicoImport(const std::vector<TMedicoImport>& medicos, const QString& dni,
                                                const QString& colegiado, bool* porDni);
  // Adds the batch to the doctor's pool: one RECETAS_IMP header and one pool row per number, in one
  // commit. Nothing is written when the batch was imported before (kYaImportado) or when any number is
  // empty, too long, repeated in the file, already in the pool or used by a prescription; *error
  // then names each such number. *idImp: the new header's id.
  static bool Importa(const TConjuntoRecetas& c, int idMed, const QDateTime& ahora, int* idImp, QString* error);

  // "yymmddhhnnss" followed by the visit's id in six digits (its last six when longer).
  static QString NumeroPropio(const QDateTime& t, int idVisita);
  // A prescription created on fecIns can no longer be changed on `hoy` (dias 0 or less: never).
  static bool Bloqueada(const QDate& fecIns, int dias, const QDate& hoy);
};
