#pragma once
// The choices and small look-ups the billing windows show, read on the transaction they pass.
#include <QString>
#include <QStringList>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "core/dbhelpers.h"
#include "core/money.h"

namespace Listas {
// Id and name, by name.
IdNombres Seguros(db::Transaction& tr);
IdNombres Tarifas(db::Transaction& tr, int cia);  // the insurer's named schedules
IdNombres Empresas(db::Transaction& tr);
IdNombres FormasPago(db::Transaction& tr);
// The payment methods of an insurer's lines ("S" or untyped, not cash) or of a patient's ("P" or cash).
IdNombres FormasPagoPara(db::Transaction& tr, bool seguro);
IdNombres MedicosActivos(db::Transaction& tr);
IdNombres Servicios(db::Transaction& tr);
// The doctors' distinct specialities, by name.
QStringList Especialidades(db::Transaction& tr);
// Every schedule: (insurer, schedule, caption), insurers by name, their named schedules after them.
std::vector<std::tuple<int, int, QString>> TodosLosBaremos(db::Transaction& tr);

QString NombreSeguro(db::Transaction& tr, int id);
int FormaPagoSeguro(db::Transaction& tr, int id);  // 1 when the insurer has none
// The company of the doctor, else the default company; 0 when neither.
int EmpresaDelMedico(db::Transaction& tr, int idMedico);
int EmpresaPredeterminada(db::Transaction& tr);
bool EmpresaConIrpf(db::Transaction& tr, int id);
// The service's name and its name in the insurer's schedule; false when the code is unknown.
bool NombresServicio(db::Transaction& tr, int cia, int tarifa, const QString& codigo, QString* nombre, QString* nombreCia);
// The service's price in the schedule, none when the schedule does not list it (no fallback).
std::optional<Money> Precio(db::Transaction& tr, int cia, int tarifa, const QString& codigo);

// Choices of the insurer invoicing and collection windows: insurers but PRIVADO (1) by name; the
// doctors (type "M", or only the active ones) by name.
IdNombres SegurosSinPrivado(db::Transaction& tr);
IdNombres MedicosTipoM(db::Transaction& tr, bool activos);
}  // namespace Listas
