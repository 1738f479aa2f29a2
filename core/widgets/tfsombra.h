#pragma once
// The shadow that dims a window while a modal dialog lies over it: grey, semi-transparent,
// disabled and never focused. It is drawn inside the host (above all its controls), so the
// dimming works the same with or without a compositing window manager.
#include <QWidget>
#include <functional>

class TfSombra : public QWidget {
  Q_OBJECT
 public:
  // Creates the shadow owned by the host, with the host's bounds, and shows it without
  // activating anything.
  static TfSombra* Execute(QWidget* host);

  // Installs the shadow protocol on a host window: while the host is blocked by a modal window
  // (or disabled), it carries one shadow when `activo` says so, with the alpha `alpha` gives at
  // that moment. Without functions, klConfig's Sombra.Activo and Sombra.Alpha decide.
  static void Install(QWidget* host, std::function<bool()> activo = {}, std::function<int()> alpha = {});
  // The host's current shadow, or null.
  static TfSombra* Of(QWidget* host);

  int AlphaBlendValue() const { return alpha_; }
  void SetAlphaBlendValue(int alpha);

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  explicit TfSombra(QWidget* host);
  int alpha_ = 96;
};
