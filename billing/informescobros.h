#pragma once
// The printed reports of collections: one collection, the invoices pending collection and the
// collections journal. Each lays its report out from the rows given.
#include <QDate>
#include <QString>
#include <vector>

#include "billing/tdmcobros.h"
#include "core/report/reportdata.h"

class TklReport;
class QWidget;

namespace InformesCobros {
struct Cabecera {
  int id = 0;
  QDate fecha;
  QString empresa, seguro, obs;
};
bool Cobro(TklReport& r, report::MemTable& tabla, const Cabecera& c, const std::vector<TdmCobros::FilaInforme>& filas,
           QString* error);
// texto: "De dd/mm/yyyy a dd/mm/yyyy" and the insurer's name when one was chosen.
bool Pendientes(TklReport& r, report::MemTable& tabla, const QString& texto, const std::vector<TdmCobros::FilaInforme>& filas,
                QString* error);
bool Diario(TklReport& r, report::MemTable& tabla, const QString& texto, bool detallado,
            const std::vector<TdmCobros::FilaInforme>& filas, QString* error);
// "De " + from + " a " + to, then " " + insurer when given.
QString Texto(const QDate& desde, const QDate& hasta, const QString& seguro);
// Shows the prepared report in the preview (ver) or prints it straight.
void Muestra(TklReport& r, QWidget* parent, bool ver, const QString& documento);
}  // namespace InformesCobros
