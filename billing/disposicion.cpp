/*
 * Keeps the billing windows' geometry and grid columns in the forms ini file, and colours lookups
 * by whether something is chosen. Restaura loads the window's position and, for each grid, a
 * stored column stream. A grid whose columns load is marked with the klAnchosFijos property. That
 * mark stops AjustaColumnas from ever sizing the grid to its contents.
 */
#include "billing/disposicion.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QTableView>

#include "core/filehelpers.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tklformutils.h"

namespace {

// Passed both when saving and when loading grid columns, so the two uses always agree.
constexpr int kVersionRejilla = 1;
constexpr char kAnchosFijos[] = "klAnchosFijos";

void Colorea(QComboBox* c, bool rojo) {
  // An empty palette gives the combo the inherited colours again.
  if (!rojo) return c->setPalette(QPalette());  // the window's colours again
  QPalette p = c->palette();
  for (QPalette::ColorRole r : {QPalette::Button, QPalette::Base}) p.setColor(r, Qt::red);
  c->setPalette(p);
}

// Opening the list: its view is shown.
class AlAbrir : public QObject {
 public:
  explicit AlAbrir(QComboBox* c) : QObject(c), c_(c) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) Colorea(c_, false);
    return false;
  }

 private:
  QComboBox* c_;
};

}  // namespace

namespace Disposicion {

void Restaura(QWidget* ventana, std::initializer_list<QTableView*> rejillas) {
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(ventana, 0);
  for (QTableView* g : rejillas) {
    QByteArray columnas;
    if (fu.LoadGridStream(ventana->objectName(), g->objectName(), kVersionRejilla, columnas) &&
        TklFormUtils::LoadColumns(g, columnas))
      g->setProperty(kAnchosFijos, true);
  }
}

void Guarda(QWidget* ventana, std::initializer_list<QTableView*> rejillas) {
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(ventana, 0);
  for (QTableView* g : rejillas) fu.SaveGridColumns(ventana, g, kVersionRejilla);
}

void AjustaColumnas(QTableView* rejilla) {
  // Skips grids that already have stored or fitted widths and grids with no rows, so an empty
  // first fill never fixes narrow columns.
  if (rejilla->property(kAnchosFijos).toBool() || !rejilla->model() || rejilla->model()->rowCount() == 0) return;
  rejilla->resizeColumnsToContents();
  rejilla->setProperty(kAnchosFijos, true);
}

void RojoSiVacio(TklComboBox* lookup) {
  QObject::connect(lookup, &TklComboBox::OnCloseUp, lookup, [lookup] { Colorea(lookup, !lookup->Selected()); });
  QObject::connect(lookup, &QComboBox::currentIndexChanged, lookup, [lookup](int i) {
    if (i >= 0) Colorea(lookup, false);
  });
  // The filter is parented to the lookup, so it is deleted together with it.
  lookup->view()->installEventFilter(new AlAbrir(lookup));
}

}  // namespace Disposicion
