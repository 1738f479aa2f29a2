#pragma once
// Rows for the lists' tests, written through the test program's connection and committed.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "testenv.h"

struct Pac {
  int historia;
  QString appnom;
  QString poblacion = {}, cp = {}, telefono = {};
  int seguro = 0;  // 0: none
  QString sexo = "H";
  QString lopdno = "N", desactivado = "N";
};

void AddPaciente(TestApp& app, const Pac& p);
void AddMedico(TestApp& app, int id, const QString& nombre, bool activo = true);
void AddSeguro(TestApp& app, int id, const QString& nombre);
// A visit; seguro 0 leaves it without an insurer.
void AddVisita(TestApp& app, int id, int historia, const QDateTime& fecha, int medico, int seguro = 0,
               const QString& motivo = {});
// A service line of the visit (invoice 0, company 1).
void AddServicio(TestApp& app, int id, int visita, const QString& codigo, int medico = 1, double pvp = 10, int cant = 1);

class TklReport;
// The texts of every prepared page, in order.
QStringList Textos(TklReport& r);
