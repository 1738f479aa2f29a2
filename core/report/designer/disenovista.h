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

  // A page's paper and the top-left of its printable area; a band's area; in scene mm.
  struct Hoja {
    QRectF papel;
    QPointF origen;
  };
  struct Zona {
    int pagina, banda;
    QRectF rect;
  };
  const std::vector<Hoja>& Hojas() const { return hojas_; }
  const std::vector<Zona>& Bandas() const { return bandas_; }
  // The pages with the gray room around them, in scene mm; the widest band name with its gaps, in
  // screen pixels (the names keep their size at every zoom, left of their page).
  QRectF Marco() const { return marco_; }
  double AnchoRotulos() const { return anchoRotulos_; }

 protected:
  // The gray, the paper and the bands' tint, so that the view can draw its grid over them.
  void drawBackground(QPainter* p, const QRectF& rect) override;

 private:
  DisenoPlantilla& m_;
  std::vector<ItemObjeto*> items_;
  std::vector<Hoja> hojas_;
  std::vector<Zona> bandas_;
  QRectF marco_;
  double anchoRotulos_ = 0;
};

class VistaDiseno : public QGraphicsView {
  Q_OBJECT
 public:
  static constexpr double kZoomMin = 0.25, kZoomMax = 8.0;
  static constexpr double kPasoZoom = 1.25;  // one step of Acercar, Alejar or the wheel

  VistaDiseno(DisenoPlantilla& modelo, EscenaDiseno* escena, QWidget* parent = nullptr);
  double Rejilla() const { return rejilla_ ? 1.0 : 0.0; }
  void SetRejilla(bool on) { rejilla_ = on; viewport()->update(); }
  // Grid lines drawn every 1 mm when they stay 4 pixels apart, otherwise every 5, otherwise 10.
  static int PasoRejilla(double pixelesPorMm);
  int PasoRejilla() const { return PasoRejilla(transform().m11()); }

  void SetZoom(double zoom);  // 1 = real size
  double Zoom() const { return zoom_; }
  // Zoom keeping the scene point under a viewport point where it is.
  void ZoomEn(double zoom, const QPointF& enVista);
  // The current page whole, or its width, in the viewport; kept while the view resizes.
  void AjustaVentana();
  void AjustaAncho();
  // 150 % when the first page's width fits there, otherwise its width.
  void ZoomInicial();

 Q_SIGNALS:
  void ZoomCambiado(double zoom);

 protected:
  void drawBackground(QPainter* p, const QRectF& rect) override;
  void resizeEvent(QResizeEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  DisenoPlantilla& m_;
  EscenaDiseno* escena_;
  enum class Ajuste { Ninguno, Ventana, Ancho };
  void Aplica(double zoom);
  void AjustaEscena();
  double PixelesPorMm(double zoom) const;
  QSizeF Disponible(bool ventana) const;
  int HojaActual() const;
  void Coloca(const QPointF& escena, const QPointF& enVista);

  bool rejilla_ = true;
  double zoom_ = 1;
  Ajuste ajuste_ = Ajuste::Ninguno;
  enum class Modo { Nada, Mover, Redimensionar } modo_ = Modo::Nada;
  QPointF inicio_;
  QPoint presion_;  // viewport pixel of the press: a release there is a click
  int asa_ = -1;
  ItemObjeto* activo_ = nullptr;
  std::vector<std::pair<ItemObjeto*, QPointF>> arrastrados_;
};

}  // namespace diseno
