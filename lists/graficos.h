#pragma once
// The statistics' charts (Qt Charts): the same figures in the window and drawn into the report.
#include <QRectF>
#include <QString>
#include <utility>
#include <vector>

class QChart;
class QPainter;

enum class TTipoGrafico { Barras, Tarta };
using TDatosGrafico = std::vector<std::pair<QString, double>>;

// A new chart (the caller owns it).
QChart* CreaGrafico(TTipoGrafico tipo, const TDatosGrafico& datos, const QString& titulo);
// Draws the chart into rect.
void DibujaGrafico(QPainter& p, const QRectF& rect, TTipoGrafico tipo, const TDatosGrafico& datos,
                   const QString& titulo);
