/*
 * Builds a chart from name and value pairs, either bars over a category axis or a pie.
 * DibujaGrafico renders a throwaway chart into any painter, such as a report page, through a
 * temporary graphics scene.
 */
#include "lists/graficos.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QGraphicsScene>
#include <QPainter>
#include <QPieSeries>
#include <QValueAxis>

QChart* CreaGrafico(TTipoGrafico tipo, const TDatosGrafico& datos, const QString& titulo) {
  auto* chart = new QChart;
  chart->setTitle(titulo);
  chart->setAnimationOptions(QChart::NoAnimation);
  if (tipo == TTipoGrafico::Barras) {
    auto* set = new QBarSet(titulo);
    QStringList cats;
    double max = 0;
    for (const auto& [nombre, valor] : datos) {
      *set << valor;
      cats << nombre;
      max = std::max(max, valor);
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    chart->addSeries(series);
    auto* ejeX = new QBarCategoryAxis;
    ejeX->append(cats);
    auto* ejeY = new QValueAxis;
    // With a top bar of 200, the axis runs from 0 to 220, leaving room for the labels. With no
    // data or all zeros, it runs from 0 to 1.
    ejeY->setRange(0, max > 0 ? max * 1.1 : 1);
    chart->addAxis(ejeX, Qt::AlignBottom);
    chart->addAxis(ejeY, Qt::AlignLeft);
    series->attachAxis(ejeX);
    series->attachAxis(ejeY);
    chart->legend()->hide();
  } else {
    auto* series = new QPieSeries;
    for (const auto& [nombre, valor] : datos) series->append(nombre, valor);
    chart->addSeries(series);
    chart->legend()->setAlignment(Qt::AlignRight);
  }
  return chart;
}

void DibujaGrafico(QPainter& p, const QRectF& rect, TTipoGrafico tipo, const TDatosGrafico& datos,
                   const QString& titulo) {
  // The scene takes ownership of the chart once it is added and deletes it when the scene goes out
  // of scope at the end of the function.
  QGraphicsScene scene;
  QChart* chart = CreaGrafico(tipo, datos, titulo);
  scene.addItem(chart);
  chart->setGeometry(QRectF(QPointF(0, 0), rect.size()));
  scene.setSceneRect(QRectF(QPointF(0, 0), rect.size()));
  // The scene's origin-based rect, sized like rect, is scaled into rect on the painter.
  scene.render(&p, rect, scene.sceneRect());
}
