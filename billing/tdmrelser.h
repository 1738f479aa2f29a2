#pragma once
// "Relación de servicios": the service lines of visits with their invoice, narrowed by date, company,
// insurer, doctor, speciality, payment method, service and invoicing state, and their subtotals.
// Read only, on the transaction the caller passes.
#include <QDate>
#include <QString>
#include <functional>
#include <vector>

#include "core/db/query.h"
#include "core/money.h"
#include "core/exportacion.h"

namespace Relser {

enum class Estado { Todos, SinFacturar, Facturados };

struct Filtro {
  QDate desde, hasta;
  Estado estado = Estado::Todos;
  int idEmpresa = 0, idSeguro = 0, idMedico = 0, formap = 0;  // 0: all
  QString especialidad, codser;                               // empty: all
};

// The service's code, or false when the service is gone.
bool CodigoServicio(db::Transaction& tr, int idServicio, QString* codigo);

// The condition on the service lines `l` (after "where"): of the range, on no corrected or corrective
// invoice `fra`, of the filter's company, insurer (their visit `v`), doctor `m`, payment method and service.
QString Condicion(const Filtro& f, std::vector<QVariant>* params);
// The lines' query with its parameters; its columns, in order, are those Fila holds. Lines of corrected
// or corrective invoices never appear. Insurer 1 (PRIVADO) also takes every line billed to the
// patient; any other insurer only its lines billed to it.
QString Sql(const Filtro& f, std::vector<QVariant>* params);

struct Fila {
  int idfra = 0, visita = 0, cant = 0, idmedico = 0, idempresa = 0, historia = 0, seguro = 0, formap = 0, iva = 0;
  QString codser, facturara, obs, medico, especialidad, empresa, poliza, servicio, paciente, serie, rect;
  qint64 factura = 0;
  QDate fechaservicio, fechafra;
  Money pvp, calctotal;
  QString calcnomser;   // the insurer's own name for the service when it has one
  QString lkfp;         // payment method
  QString calcnomseg;   // "PRIVADO (*)" for a line of another insurer billed to the patient
  QString nombreseguro;
  // SERIE-FACTURA once invoiced.
  QString Factura() const;
};
std::vector<Fila> Lineas(db::Transaction& tr, const Filtro& f);
// Each line in turn, the next ones read meanwhile.
void PorLinea(db::Transaction& tr, const Filtro& f, const std::function<void(Fila&&)>& una);

// The lines' query with its parameters bound, not opened yet.
void Prepara(db::Query& q, const Filtro& f);
// Writes every column of the lines' query to the file as the rows are read; false with the reason when
// the file cannot be written.
bool Exporta(db::Transaction& tr, const Filtro& f, const QString& fichero, TTipoExportacion tipo, QString* error);

// Groupings of the subtotals, in the order they are worked out.
enum Agrupacion : unsigned {
  PorEmpresa = 1,
  PorSeguro = 2,
  PorMedico = 4,
  PorEspecialidad = 8,
  PorFormaPago = 16,
  PorServicio = 32,
};

struct Subtotal {
  QString tipo;  // "Empresa", "Seguro", "Médico", "Especialidad", "Forma de pago" or "Servicio"
  int id = 0;
  QString codigo, nombre;
  qint64 numero = 0;  // units
  Money valor;
};
// By type, then name. Lines billed to the patient count under insurer 1, named by the line that
// opened its row. progreso(n) after each line.
std::vector<Subtotal> Subtotales(const std::vector<Fila>& filas, unsigned agrupaciones,
                                 const std::function<void(int)>& progreso = {});

}  // namespace Relser
