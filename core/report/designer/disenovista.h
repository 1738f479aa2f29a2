#pragma once
// The designer's drawing: pages with their bands and objects to scale (scene units are mm), and
// the view that selects, drags and resizes them through the template's commands.
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <vector>

#include "core/report/designer/disenomodelo.h"

namespace diseno {

class ItemObjeto : public QGraphicsItem {
 public:
  ItemObjeto(DisenoPlantilla& modelo, const RefObjeto& ref, QPointF origenBanda);
  const RefObjeto& Ref() const { return ref_; }
  // Position and size again from the template.
  void Actualiza();
  // The object's rectangle in scene mm, as stored (a line's may have a negative width or height).
  QRectF RectMm() const;
  // The handle (0 top-left, clockwise to 7 left) under a scene point, or -1.
  int Asa(const QPointF& escena, double mmPorPixel) const;
  static QPointF PuntoAsa(const QRectF& r, int asa);

  QRectF boundingRect() const override;
  void paint(QPainter* p, const QStyleOptionGraphicsItem* opt, QWidget* w) override;

 private:
  DisenoPlantilla& m_;
  RefObjeto ref_;
  QPointF origen_;
};

class EscenaDiseno : public QGraphicsScene {
  Q_OBJECT
 public:
  explicit EscenaDiseno(DisenoPlantilla& modelo, QObject* parent = nullptr);
  ~EscenaDiseno() override;
  void Reconstruye();
  ItemObjeto* Item(const RefObjeto& ref) const;
  std::vector<RefObjeto> Seleccion() const;
  void Selecciona(const RefObjeto& ref);
  // Page and band of a scene point (the nearest band of its page), false outside every page.
  bool BandaEn(const QPointF& escena, int* pagina, int* banda, QPointF* enBanda) const;
  QPointF OrigenBanda(int pagina, int banda) const;

 private:
  DisenoPlantilla& m_;
  std::vector<ItemObjeto*> items_;
  struct Zona {
    int pagina, banda;
    QRectF rect;
  };
  std::vector<Zona> bandas_;
};

class VistaDiseno : public QGraphicsView {
  Q_OBJECT
 public:
  VistaDiseno(DisenoPlantilla& modelo, EscenaDiseno* escena, QWidget* parent = nullptr);
  double Rejilla() const { return rejilla_ ? 1.0 : 0.0; }
  void SetRejilla(bool on) { rejilla_ = on; viewport()->update(); }
  void SetZoom(double zoom);  // 1 = real size
  double Zoom() const { return zoom_; }

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  DisenoPlantilla& m_;
  EscenaDiseno* escena_;
  bool rejilla_ = true;
  double zoom_ = 1;
  enum class Modo { Nada, Mover, Redimensionar } modo_ = Modo::Nada;
  QPointF inicio_;
  int asa_ = -1;
  ItemObjeto* activo_ = nullptr;
  std::vector<std::pair<ItemObjeto*, QPointF>> arrastrados_;
};

}  // namespace diseno
