/*
 * Supplies the desktop's tile pictures and two small widgets. TileIcon turns a menu item into a
 * picture name by walking up its menu parents until one has an entry in ItemPictures. It then
 * loads that SVG from the shell resources, caching one QIcon per picture name. TTileImage redraws
 * its icon whenever the icon or its size changes. TBalloonHint shows a title and escaped text near
 * a screen point, kept inside that screen.
 */
#include "shell/escritorio.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <algorithm>
#include <map>

#include "core/menumap.h"

void InitShellResources() {
  // The static initializer registers the resources once per process, however often this is called.
  [[maybe_unused]] static const bool registered = [] {
    Q_INIT_RESOURCE(shell);
    return true;
  }();
}

namespace {

// The picture of the items that have one of their own; the others take their top menu's.
const std::map<QString, const char*>& ItemPictures() {
  static const std::map<QString, const char*> pictures = {
      {"miVisitas", "visitas"},
      {"miAgenda", "agenda"},
      {"miAgendas", "agenda"},
      {"miPacientes", "pacientes"},
      {"miListadoPacientes", "pacientes"},
      {"miListPaxVisitados", "pacientes"},
      {"miDocumentos", "documentos"},
      {"miEtiquetasDoc", "documentos"},
      {"miImpresos", "documentos"},
      {"miInformes", "documentos"},
      {"miCambiarmicontrasea", "clave"},
      {"miCambiocontraseaadministrador", "clave"},
      {"miEnviarSMS", "mensajes"},
      {"miSMSEnviados", "mensajes"},
      {"miEmailEnviados", "mensajes"},
      {"miAyuda", "ayuda"},
      {"miSalir", "salir"},
      {"miMedicos", "usuarios"},
      {"miAccesoamenu", "usuarios"},
      {"miCopiadeseguridad", "copia"},
      {"miRestaurarCopiadeseguridad", "copia"},
      {"miAcercade", "acerca"},
      {"miVerLog", "listados"},
      // top menus
      {"miMenu", "visitas"},
      {"ablas1", "maestros"},
      {"Facturacin1", "facturacion"},
      {"miCobrosPrincipal", "cobros"},
      {"Listados1", "listados"},
      {"miEstadisticas", "estadisticas"},
      {"miAlergologia", "pruebas"},
      {"Configuracion1", "configuracion"},
      {"miAdministrador", "clave"},
  };
  return pictures;
}

QString PictureOf(const QString& item) {
  // For example, an item under "Listados1" without its own entry gets "listados". The loop ends
  // when MenuParent gives an empty name, and "maestros" is the fallback when no ancestor matches.
  for (QString name = item; !name.isEmpty(); name = MenuParent(name)) {
    auto it = ItemPictures().find(name);
    if (it != ItemPictures().end()) return QString::fromLatin1(it->second);
  }
  return QStringLiteral("maestros");
}

}  // namespace

QIcon TileIcon(const QString& item) {
  InitShellResources();
  // The cache is keyed by picture name, not by item, so items sharing a picture share one QIcon.
  static std::map<QString, QIcon> cache;
  const QString picture = item.isEmpty() ? QStringLiteral("escritorio") : PictureOf(item);
  auto it = cache.find(picture);
  if (it == cache.end())
    it = cache.emplace(picture, QIcon(QStringLiteral(":/shell/icons/%1.svg").arg(picture))).first;
  return it->second;
}

TTileImage::TTileImage(int tag, int maxSide, QWidget* parent) : QLabel(parent), Tag(tag), maxSide_(maxSide) {
  setAlignment(Qt::AlignCenter);
  setMinimumSize(24, 24);
  // With an Ignored policy the pixmap does not set the label's size; the layout does, and Render
  // follows it.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void TTileImage::SetIcon(const QIcon& icon) {
  icon_ = icon;
  Render();
}

void TTileImage::resizeEvent(QResizeEvent* e) {
  QLabel::resizeEvent(e);
  Render();
}

void TTileImage::Render() {
  if (icon_.isNull()) {
    clear();
    return;
  }
  // The smallest of width, height and maxSide_, but at least 16. For example, a 200×90 label with
  // maxSide_ 128 draws at 90.
  const int side = std::max(16, std::min({width(), height(), maxSide_}));
  setPixmap(icon_.pixmap(QSize(side, side), devicePixelRatioF()));
}

TBalloonHint::TBalloonHint(QWidget* owner) : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName("BalloonHint1");
  setStyleSheet("QLabel { background: #ffffe1; color: black; border: 1px solid #767676; border-radius: 6px; "
                "padding: 8px; }");
  setTextFormat(Qt::RichText);
  hide();
}

void TBalloonHint::ShowAt(const QPoint& global, const QString& title, const QString& text) {
  Title = title;
  Text = text;
  // Escaping first makes the text show literally. "\r\n" is replaced before the lone '\r' and
  // '\n', so a CRLF becomes one break rather than two.
  QString lines = text.toHtmlEscaped();
  lines.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\r'), QLatin1String("<br>"));
  lines.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  setText(QStringLiteral("<b>%1</b><br>%2").arg(title.toHtmlEscaped(), lines));
  adjustSize();
  // The balloon's corner points at the place, the whole balloon on the screen.
  QPoint at(global.x() - width() + 16, global.y() - height());
  const QScreen* screen = QGuiApplication::screenAt(global);
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) {
    const QRect r = screen->availableGeometry();
    // The max() keeps the clamp valid when the balloon is larger than the screen, pinning it to
    // the left or top edge.
    at.setX(std::clamp(at.x(), r.left(), std::max(r.left(), r.right() + 1 - width())));
    at.setY(std::clamp(at.y(), r.top(), std::max(r.top(), r.bottom() + 1 - height())));
  }
  move(at);
  show();
  raise();
}
