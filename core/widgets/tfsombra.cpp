/*
 * Covers a widget with a translucent grey overlay while a modal window blocks it or while it is
 * disabled, and removes the overlay when it becomes active again. Install attaches a SombraHost
 * event filter to the host. The filter reacts to block, unblock, enable and resize events,
 * creating the overlay with Execute and finding it again with Of.
 */
#include "core/widgets/tfsombra.h"

#include <QEvent>
#include <QPainter>

#include "core/tklconfig.h"

namespace {

// Follows the host's blocked and enabled state and keeps at most one shadow on it.
class SombraHost : public QObject {
 public:
  SombraHost(QWidget* host, std::function<bool()> activo, std::function<int()> alpha)
      : QObject(host), host_(host), activo_(std::move(activo)), alpha_(std::move(alpha)) {}

  bool eventFilter(QObject* o, QEvent* e) override {
    if (o != host_) return false;
    switch (e->type()) {
      case QEvent::WindowBlocked: blocked_ = true; Update(); break;
      case QEvent::WindowUnblocked: blocked_ = false; Update(); break;
      case QEvent::EnabledChange: Update(); break;
      case QEvent::Resize:
        if (TfSombra* s = TfSombra::Of(host_)) s->setGeometry(host_->rect());
        break;
      default: break;
    }
    return false;
  }

 private:
  void Update() {
    const bool inactive = blocked_ || !host_->isEnabled();
    TfSombra* s = TfSombra::Of(host_);
    if (inactive && !s) {
      // A supplied callback takes precedence over klConfig; with neither, no shadow is created.
      const bool on = activo_ ? activo_() : (klConfig && klConfig->Sombra.Activo);
      if (!on) return;
      s = TfSombra::Execute(host_);
      // Without a callback or klConfig the opacity is 96.
      s->SetAlphaBlendValue(alpha_ ? alpha_() : (klConfig ? klConfig->Sombra.Alpha : 96));
    } else if (!inactive && s) {
      delete s;
    }
  }

  QWidget* host_;
  std::function<bool()> activo_;
  std::function<int()> alpha_;
  bool blocked_ = false;
};

}  // namespace

TfSombra::TfSombra(QWidget* host) : QWidget(host) {
  setObjectName("TfSombra");
  // Clicks pass through the overlay and it never takes focus.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setEnabled(false);
}

TfSombra* TfSombra::Execute(QWidget* host) {
  auto* s = new TfSombra(host);
  s->setGeometry(host->rect());
  s->raise();
  s->show();
  return s;
}

TfSombra* TfSombra::Of(QWidget* host) {
  return host->findChild<TfSombra*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfSombra::Install(QWidget* host, std::function<bool()> activo, std::function<int()> alpha) {
  // The filter is parented to the host, so it is deleted along with it.
  host->installEventFilter(new SombraHost(host, std::move(activo), std::move(alpha)));
}

void TfSombra::SetAlphaBlendValue(int alpha) {
  // Clamped to 0 to 255, e.g. 300 becomes 255; update repaints with the new opacity.
  alpha_ = qBound(0, alpha, 255);
  update();
}

void TfSombra::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(128, 128, 128, alpha_));
}
