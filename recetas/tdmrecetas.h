#pragma once
// Prescriptions: their rows, the pool of official numbers each doctor receives in batches, and the
// own numbers made from the date, the time and the visit. Every write is one unit of work on the
// main transaction: what fails is taken back whole.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <vector>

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

  // "yymmddhhnnss" followed by the visit's id in six digits (its last six when longer).
  static QString NumeroPropio(const QDateTime& t, int idVisita);
  // A prescription created on fecIns can no longer be changed on `hoy` (dias 0 or less: never).
  static bool Bloqueada(const QDate& fecIns, int dias, const QDate& hoy);
};
