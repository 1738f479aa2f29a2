#pragma once
// The template the designer edits: its file, the objects of its bands and every change to them as
// an undoable command. Pages, bands, variables and data stay as they came; only objects change.
#include <QObject>
#include <QRectF>
#include <QString>
#include <QUndoStack>
#include <vector>

#include "core/report/reportmodel.h"

namespace diseno {

// Where an object is: page, band of that page, object of that band.
struct RefObjeto {
  int pagina = -1, banda = -1, objeto = -1;
  bool Valida() const { return pagina >= 0 && banda >= 0 && objeto >= 0; }
  bool operator==(const RefObjeto&) const = default;
};

// Positions the designer writes: whole grid steps when snapping, else thousandths of a mm.
double Redondea(double mm, double rejilla);

class DisenoPlantilla : public QObject {
  Q_OBJECT
 public:
  explicit DisenoPlantilla(QObject* parent = nullptr);

  // "No se ha encontrado la plantilla " + path when the file cannot be read.
  bool Carga(const QString& path, QString* error);
  // Writes the template back to its file. Unchanged, the file keeps the bytes it was read with.
  bool Guarda(QString* error);
  bool Modificado() const { return !pila_.isClean(); }

  const QString& Fichero() const { return fichero_; }
  const report::ReportTemplate& Plantilla() const { return plantilla_; }
  QUndoStack* Pila() { return &pila_; }

  const report::ReportObject* Objeto(const RefObjeto& ref) const;
  const report::ReportBand* Banda(int pagina, int banda) const;
  // The first object of that name (case-insensitive); invalid when there is none.
  RefObjeto Busca(const QString& nombre) const;

  // The commands the view and the property panel use. Each pushes one undoable step (none when
  // nothing changes).
  void Mueve(const std::vector<RefObjeto>& refs, double dx, double dy, double rejilla = 0);
  void Redimensiona(const RefObjeto& ref, const QRectF& mm, double rejilla = 0);
  void Cambia(const RefObjeto& ref, const report::ReportObject& nuevo, const QString& texto);
  // A new object of that type with its default look at (left, top) of the band (with that text,
  // when given); its place.
  RefObjeto Anade(int pagina, int banda, report::ObjectType tipo, double left = 0, double top = 0,
                  const QString& texto = {});
  void Borra(std::vector<RefObjeto> refs);
  // Where a new object of that type fits in the band without covering another: the preferred
  // point when it is free, else the first free place under or beside the objects there, top first,
  // on the grid when there is one.
  QPointF SitioLibre(int pagina, int banda, report::ObjectType tipo, QPointF preferido, double rejilla = 0) const;

  // A free name for a new object of that type ("Memo5", "Picture2", ...).
  QString NombreLibre(report::ObjectType tipo) const;

  // Used by the commands.
  report::ReportObject& ObjetoMod(const RefObjeto& ref);
  void Inserta(const RefObjeto& ref, const report::ReportObject& o);
  void Quita(const RefObjeto& ref);
  void AvisaCambio(const RefObjeto& ref) { Q_EMIT ObjetoCambiado(ref); Q_EMIT Cambiado(); }

 Q_SIGNALS:
  void ObjetoCambiado(const diseno::RefObjeto& ref);  // geometry or look
  void EstructuraCambiada();                          // objects added or removed
  void Cambiado();                                    // any change

 private:
  QString fichero_;
  QByteArray original_;
  report::ReportTemplate plantilla_, cargada_;
  QUndoStack pila_;
};

}  // namespace diseno
