/*
 * Keeps the template being designed and turns every edit of its objects into a command on the undo
 * stack pila_. Mueve, Redimensiona, Cambia, Anade and Borra build the before and after objects and
 * push a CmdCambia or CmdInserta. Pushing runs the command's redo, which writes through ObjetoMod,
 * Inserta or Quita and emits the signals the view listens to. Carga resets the stack and keeps
 * both the parsed template and the file's raw bytes; Guarda writes those bytes back unless the
 * template differs from what was loaded. Objects are addressed by page, band and index, so
 * commands must be undone and redone in stack order for those indices to stay right.
 */
#include "core/report/designer/disenomodelo.h"

#include <QFile>
#include <algorithm>
#include <tuple>
#include <cmath>

#include "core/filehelpers.h"
#include "core/report/reportxml.h"

namespace diseno {

using report::ObjectType;
using report::ReportObject;

// Snaps to the nearest multiple of the grid step: 13.7 mm on a 5 mm grid gives round(2.74) = 3, so
// 15. Without a grid it keeps three decimals: 13.71249 becomes 13712.49, rounded to 13712, so
// 13.712.
double Redondea(double mm, double rejilla) {
  if (rejilla > 0) return std::round(mm / rejilla) * rejilla;
  return std::round(mm * 1000) / 1000;
}

namespace {

// Objects replaced by others at the same places: moves, resizes, property changes.
class CmdCambia : public QUndoCommand {
 public:
  // refs, antes and despues are parallel: entry i of each describes the same object, and Pon reads
  // objs[i] for every ref.
  CmdCambia(DisenoPlantilla& m, std::vector<RefObjeto> refs, std::vector<ReportObject> antes, std::vector<ReportObject> despues,
            const QString& texto)
      : QUndoCommand(texto), m_(m), refs_(std::move(refs)), antes_(std::move(antes)), despues_(std::move(despues)) {}
  void redo() override { Pon(despues_); }
  void undo() override { Pon(antes_); }

 private:
  // Assigns in place without shifting any index, so the refs stay valid across undo and redo; each
  // object gets its own ObjetoCambiado plus a Cambiado.
  void Pon(const std::vector<ReportObject>& objs) {
    for (size_t i = 0; i < refs_.size(); ++i) {
      m_.ObjetoMod(refs_[i]) = objs[i];
      m_.AvisaCambio(refs_[i]);
    }
  }
  // The stack that owns this command is a member of the model it refers to.
  DisenoPlantilla& m_;
  std::vector<RefObjeto> refs_;
  std::vector<ReportObject> antes_, despues_;
};

// Objects inserted (redo) or removed (undo); a deletion is the same step the other way round.
// Places ascending: inserting in that order and removing in reverse keeps every place right.
class CmdInserta : public QUndoCommand {
 public:
  // borrar picks the direction: false for Anade, where redo inserts; true for Borra, where redo
  // removes.
  CmdInserta(DisenoPlantilla& m, std::vector<RefObjeto> refs, std::vector<ReportObject> objs, bool borrar, const QString& texto)
      : QUndoCommand(texto), m_(m), refs_(std::move(refs)), objs_(std::move(objs)), borrar_(borrar) {}
  void redo() override { borrar_ ? Quita() : Pon(); }
  void undo() override { borrar_ ? Pon() : Quita(); }

 private:
  void Pon() {
    // Ascending insertion restores the original places: after deleting indices 0 and 2 from
    // [A,B,C] the band is [B]; inserting A at 0 gives [A,B], then C at 2 gives [A,B,C].
    for (size_t i = 0; i < refs_.size(); ++i) m_.Inserta(refs_[i], objs_[i]);
  }
  void Quita() {
    // Highest index first: for refs {0,2} on [A,B,C], erasing 2 then 0 leaves [B]; erasing 0 first
    // would leave [B,C], where index 2 points past the end.
    for (size_t i = refs_.size(); i-- > 0;) m_.Quita(refs_[i]);
  }
  DisenoPlantilla& m_;
  std::vector<RefObjeto> refs_;
  std::vector<ReportObject> objs_;
  bool borrar_;
};

// Name stems for NombreLibre; a type outside the switch gets the generic stem.
const char* Prefijo(ObjectType t) {
  switch (t) {
    case ObjectType::Text: return "Memo";
    case ObjectType::RichText: return "Rich";
    case ObjectType::Picture: return "Picture";
    case ObjectType::Line: return "Line";
    case ObjectType::Shape: return "Shape";
    case ObjectType::Barcode: return "Barcode";
    case ObjectType::Chart: return "Chart";
  }
  return "Objeto";
}

}  // namespace

DisenoPlantilla::DisenoPlantilla(QObject* parent) : QObject(parent) {}

// Nothing is replaced until the file is read and parsed, so on failure the current template, file
// name and undo history stay; a parse error keeps the message ReadTemplate wrote.
bool DisenoPlantilla::Carga(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("No se ha encontrado la plantilla ") + path;
    return false;
  }
  const QByteArray bytes = f.readAll();
  report::ReportTemplate t;
  if (!report::ReadTemplate(bytes, t, error)) return false;
  fichero_ = path;
  original_ = bytes;
  // plantilla_ is the copy edited; cargada_ keeps the state as read, which Guarda compares
  // against.
  plantilla_ = t;
  cargada_ = std::move(t);
  // Old commands refer to objects of the previous template, so the history goes; a cleared stack
  // is clean, so Modificado is false.
  pila_.clear();
  // The scene rebuilds all its items on EstructuraCambiada; Cambiado tells listeners of any
  // change.
  Q_EMIT EstructuraCambiada();
  Q_EMIT Cambiado();
  return true;
}

bool DisenoPlantilla::Guarda(QString* error) {
  bool ok;
  if (plantilla_ == cargada_) {
    // A file written by hand or by an older program stays as it was when nothing changed.
    ok = WriteWholeFile(fichero_, original_, error);
  } else {
    ok = report::SaveTemplateFile(fichero_, plantilla_, error);
  }
  // Marks the current undo index as the saved one; undoing or redoing away from it makes
  // Modificado true again.
  if (ok) pila_.setClean();
  return ok;
}

// Null for any out-of-range ref, so callers use it to check a ref first. The pointer is into
// plantilla_ and is stale after an insertion or removal in that band.
const ReportObject* DisenoPlantilla::Objeto(const RefObjeto& ref) const {
  const report::ReportBand* b = Banda(ref.pagina, ref.banda);
  if (!b || ref.objeto < 0 || ref.objeto >= int(b->objects.size())) return nullptr;
  return &b->objects[ref.objeto];
}

const report::ReportBand* DisenoPlantilla::Banda(int pagina, int banda) const {
  if (pagina < 0 || pagina >= int(plantilla_.pages.size())) return nullptr;
  const auto& bandas = plantilla_.pages[pagina].bands;
  if (banda < 0 || banda >= int(bandas.size())) return nullptr;
  return &bandas[banda];
}

// Searches pages, then bands, then objects in order; the default RefObjeto, all -1, means not
// found.
RefObjeto DisenoPlantilla::Busca(const QString& nombre) const {
  for (int p = 0; p < int(plantilla_.pages.size()); ++p)
    for (int b = 0; b < int(plantilla_.pages[p].bands.size()); ++b) {
      const auto& objs = plantilla_.pages[p].bands[b].objects;
      for (int o = 0; o < int(objs.size()); ++o)
        if (objs[o].name.compare(nombre, Qt::CaseInsensitive) == 0) return {p, b, o};
    }
  return {};
}

// No bounds check: meant for refs already checked, as the commands' are when they are pushed.
ReportObject& DisenoPlantilla::ObjetoMod(const RefObjeto& ref) {
  return plantilla_.pages[ref.pagina].bands[ref.banda].objects[ref.objeto];
}

// ref.objeto may equal the band's object count to append; objects after it move up one index.
void DisenoPlantilla::Inserta(const RefObjeto& ref, const ReportObject& o) {
  auto& objs = plantilla_.pages[ref.pagina].bands[ref.banda].objects;
  objs.insert(objs.begin() + ref.objeto, o);
  Q_EMIT EstructuraCambiada();
  Q_EMIT Cambiado();
}

void DisenoPlantilla::Quita(const RefObjeto& ref) {
  auto& objs = plantilla_.pages[ref.pagina].bands[ref.banda].objects;
  objs.erase(objs.begin() + ref.objeto);
  Q_EMIT EstructuraCambiada();
  Q_EMIT Cambiado();
}

// Each object moves by (dx, dy), is rounded, and is kept at 0 or more: left 3 with dx -5 gives
// max(0, -2) = 0. Stale refs and objects that end up unchanged are skipped, so pushing against the
// top-left corner records nothing.
void DisenoPlantilla::Mueve(const std::vector<RefObjeto>& refs, double dx, double dy, double rejilla) {
  std::vector<RefObjeto> cuales;
  std::vector<ReportObject> antes, despues;
  for (const RefObjeto& r : refs) {
    const ReportObject* o = Objeto(r);
    if (!o) continue;
    ReportObject n = *o;
    n.left = std::max(0.0, Redondea(o->left + dx, rejilla));
    n.top = std::max(0.0, Redondea(o->top + dy, rejilla));
    if (n == *o) continue;
    cuales.push_back(r);
    antes.push_back(*o);
    despues.push_back(std::move(n));
  }
  if (cuales.empty()) return;
  // One command for the whole set, so a single undo moves them all back.
  pila_.push(new CmdCambia(*this, std::move(cuales), std::move(antes), std::move(despues), QStringLiteral("Mover")));
}

void DisenoPlantilla::Redimensiona(const RefObjeto& ref, const QRectF& mm, double rejilla) {
  const ReportObject* o = Objeto(ref);
  if (!o) return;
  ReportObject n = *o;
  // What does not change keeps its exact value.
  auto pon = [rejilla](double& v, double nuevo) {
    // Only values that really change are rounded; an untouched width of 12.34567 is not snapped to
    // the grid.
    if (std::abs(nuevo - v) > 1e-9) v = Redondea(nuevo, rejilla);
  };
  pon(n.left, std::max(0.0, mm.left()));
  pon(n.top, std::max(0.0, mm.top()));
  pon(n.width, mm.width());
  pon(n.height, mm.height());
  // Lines keep their direction; boxes never turn inside out.
  if (o->type != ObjectType::Line) {
    // Boxes get at least one grid step per side, or 1 mm without a grid: a height of 0.2 on a 5 mm
    // grid becomes 5.
    n.width = std::max(n.width, rejilla > 0 ? rejilla : 1.0);
    n.height = std::max(n.height, rejilla > 0 ? rejilla : 1.0);
  }
  Cambia(ref, n, QStringLiteral("Cambiar tamaño"));
}

void DisenoPlantilla::Cambia(const RefObjeto& ref, const ReportObject& nuevo, const QString& texto) {
  const ReportObject* o = Objeto(ref);
  // A stale ref or an identical object pushes nothing, so the history holds no empty steps.
  if (!o || *o == nuevo) return;
  pila_.push(new CmdCambia(*this, {ref}, {*o}, {nuevo}, texto));
}

namespace {

// The size a new object of that type starts with, in mm.
QSizeF TamanoNuevo(ObjectType tipo) {
  switch (tipo) {
    case ObjectType::Line: return {50, 0};
    case ObjectType::Picture: return {30, 30};
    case ObjectType::Shape: return {30, 15};
    case ObjectType::Barcode: return {50, 15};
    default: return {50, 6};
  }
}

}  // namespace

// The new object goes at the end of the band, so its index is the current object count; an invalid
// ref comes back when the band does not exist.
RefObjeto DisenoPlantilla::Anade(int pagina, int banda, ObjectType tipo, double left, double top, const QString& texto) {
  const report::ReportBand* b = Banda(pagina, banda);
  if (!b) return {};
  ReportObject o;
  o.type = tipo;
  o.name = NombreLibre(tipo);
  o.left = left;
  o.top = top;
  const QSizeF s = TamanoNuevo(tipo);
  o.width = s.width();
  o.height = s.height();
  // Barcodes get a sample number and text-like types a placeholder; lines, pictures and shapes get
  // no text, and a non-empty texto overrides either.
  if (tipo == ObjectType::Barcode) o.text = QStringLiteral("123456789012");
  else if (tipo != ObjectType::Line && tipo != ObjectType::Picture && tipo != ObjectType::Shape) o.text = QStringLiteral("Texto");
  if (!texto.isEmpty()) o.text = texto;
  const RefObjeto ref{pagina, banda, int(b->objects.size())};
  // Pushing runs the insertion at once, so the returned ref already names the new object.
  pila_.push(new CmdInserta(*this, {ref}, {o}, false, QStringLiteral("Añadir %1").arg(o.name)));
  return ref;
}

// Tries the preferred point, then candidates: (0,0), (2,2), and for each object the point 1 mm
// below it, 1 mm to its right, and at the left edge 1 mm below it. Sorted by y then x and snapped
// up to the grid, the first that fits the band's printable width and height without overlap wins.
QPointF DisenoPlantilla::SitioLibre(int pagina, int banda, ObjectType tipo, QPointF preferido, double rejilla) const {
  const report::ReportBand* b = Banda(pagina, banda);
  if (!b) return preferido;
  const report::ReportPage& pg = plantilla_.pages[pagina];
  const double ancho = pg.width - pg.leftMargin - pg.rightMargin;
  const QSizeF s = TamanoNuevo(tipo);
  std::vector<QRectF> ocupados;
  for (const ReportObject& o : b->objects) ocupados.push_back(QRectF(o.left, o.top, o.width, o.height).normalized());
  // A line or an edge shared with a neighbour does not count as covering it.
  const auto libre = [&](const QPointF& p) {
    // The 0.01 mm minimum keeps a 50 x 0 line's rectangle from being empty, so it still tests for
    // overlap.
    const QRectF r = QRectF(p, QSizeF(std::max(s.width(), 0.01), std::max(s.height(), 0.01))).adjusted(0.01, 0.01, -0.01, -0.01);
    // Positions are relative to the band, so the width limit is the page width less both margins;
    // 0.01 mm of excess is tolerated.
    if (p.x() < 0 || p.y() < 0 || p.x() + s.width() > ancho + 0.01 || p.y() + s.height() > b->height + 0.01) return false;
    for (const QRectF& o : ocupados)
      if (r.intersects(o.adjusted(-0.01, -0.01, 0.01, 0.01))) return false;
    return true;
  };
  if (libre(preferido)) return preferido;
  std::vector<QPointF> sitios{{0, 0}, {2, 2}};
  for (const QRectF& o : ocupados) {
    sitios.push_back({o.left(), o.bottom() + 1});
    sitios.push_back({o.right() + 1, o.top()});
    sitios.push_back({0, o.bottom() + 1});
  }
  std::sort(sitios.begin(), sitios.end(), [](const QPointF& a, const QPointF& c) {
    return std::pair(a.y(), a.x()) < std::pair(c.y(), c.x());
  });
  for (QPointF p : sitios) {
    // Snaps up with 1e-9 of slack: 10.0000000001 on a 5 mm grid gives ceil(1.99999...) = 2, so 10,
    // while 11 gives 3, so 15; rounding up keeps a candidate below or right of the object it came
    // from.
    if (rejilla > 0) p = QPointF(std::ceil(p.x() / rejilla - 1e-9) * rejilla, std::ceil(p.y() / rejilla - 1e-9) * rejilla);
    if (libre(p)) return p;
  }
  return preferido;  // the band is full: the user moves it
}

void DisenoPlantilla::Borra(std::vector<RefObjeto> refs) {
  // Stale refs are dropped, then the rest sorted and deduplicated, giving CmdInserta the
  // ascending, distinct places it needs; an object listed twice is deleted once.
  std::erase_if(refs, [this](const RefObjeto& r) { return !Objeto(r); });
  if (refs.empty()) return;
  std::sort(refs.begin(), refs.end(), [](const RefObjeto& a, const RefObjeto& b) {
    return std::tie(a.pagina, a.banda, a.objeto) < std::tie(b.pagina, b.banda, b.objeto);
  });
  refs.erase(std::unique(refs.begin(), refs.end()), refs.end());
  std::vector<ReportObject> objs;
  // Copies taken before the push, since redo removes them and undo must put them back.
  for (const RefObjeto& r : refs) objs.push_back(*Objeto(r));
  pila_.push(new CmdInserta(*this, std::move(refs), std::move(objs), true, QStringLiteral("Borrar")));
}

// Counts up from 1 and returns the first stem+n that FindObject does not find: with Memo1 and
// Memo3 present it returns Memo2.
QString DisenoPlantilla::NombreLibre(ObjectType tipo) const {
  const QString prefijo = QString::fromLatin1(Prefijo(tipo));
  for (int n = 1;; ++n) {
    const QString nombre = prefijo + QString::number(n);
    if (!plantilla_.FindObject(nombre)) return nombre;
  }
}

}  // namespace diseno
