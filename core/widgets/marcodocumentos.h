#pragma once
// The document frame as a window of another folder sees it: one owner's documents ("PAX", "VIS",
// "EMP", "SEG" and up to three ids) with their buttons. patients/ provides it through its door.
#include <QStringList>
#include <QWidget>
#include <functional>

class QDateTime;

class MarcoDocumentos : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;

  // What "Eliminar", "Añadir archivo" (and a drop) and "Añadir escáner" run; a host replaces them
  // with its own checks around AnadeArchivos, AnadeEscaneo and EliminaBloqueable.
  std::function<void()> OnDelDoc;
  std::function<void(const QStringList& files)> OnAddArch;
  std::function<void()> OnAddScan;

  // The patient editor and the visit window show "Visita" in front and "B" after "Archivo".
  virtual void ColumnasVisita() = 0;
  virtual void CargaEtiquetas() = 0;
  // Shows the owner's documents, read again.
  virtual void Muestra(const QString& tipo, int id1, int id2, int id3) = 0;
  // Paints the list again without reading it.
  virtual void Repinta() = 0;
  // The last add, scan or delete went through.
  virtual bool UltimaAccionOk() const = 0;
  // files: already chosen (a drop); empty: the dialog asks.
  virtual void AnadeArchivos(const QStringList& files) = 0;
  virtual void AnadeEscaneo() = 0;
  // Deletes the selected document, a locked one only for the administrator, and logs accionLog with
  // the comment made from the document's date (dd/mm/yy hh:nn), file name and description.
  virtual void EliminaBloqueable(
      int accionLog, const std::function<QString(const QString& fecha, const QString& archivo, const QString& descripcion)>& comentario) = 0;
  // Stores a file as a document of the owner shown.
  virtual bool GuardarArchivo(const QString& archivo, const QString& descripcion) = 0;
};
