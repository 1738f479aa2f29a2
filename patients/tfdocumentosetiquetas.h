#pragma once
// "Etiquetas de documentos": the document labels and their colours.
#include <QColor>
#include <QDialog>
#include <functional>

#include "core/db/dataset.h"

class QToolButton;
class TklDBGrid;

class TfDocumentosEtiquetas : public QDialog {
  Q_OBJECT
 public:
  explicit TfDocumentosEtiquetas(QWidget* parent = nullptr);
  ~TfDocumentosEtiquetas() override;

  db::DataSet IbqEtiquetas;
  TklDBGrid* DbGrid;
  QToolButton* SbNuevo;
  QToolButton* SbEditar;
  QToolButton* SbEliminar;
  QToolButton* SbSalir;
  QToolButton* SbColor;

  // The input box and the colour dialog (tests replace them). Input: the answer, or "" when cancelled.
  static std::function<QString(QWidget*, const QString& caption, const QString& texto)>& PideNombre();
  static std::function<QColor(QWidget*, const QColor& actual)>& PideColor();

  void Carga(const QString& seleccion = {});
  void SbNuevoClick();
  void SbEditarClick();
  void SbEliminarClick();
  void SbColorClick();

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int IdActual();
};
