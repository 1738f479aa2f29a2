#pragma once
// "Documentos": the practice-wide search over the documents database. The criteria window runs the
// search; TfDocumentos2 shows the rows it found and acts on them.
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include "patients/tdmdocumentos.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrFechas;

class TfDocumentos : public QDialog {
  Q_OBJECT
 public:
  explicit TfDocumentos(QWidget* parent = nullptr);
  ~TfDocumentos() override;

  QCheckBox* CbPacientes;
  QCheckBox* CbVisitas;
  QCheckBox* CbSeguros;
  QCheckBox* CbEmpresas;
  QButtonGroup* RgOrigen;  // 0 Todos, 1 Archivo, 2 Escaner
  QLineEdit* EdArchivo;
  QLineEdit* EdDescripcion;
  QRadioButton* RbTodas;
  QRadioButton* RbAlguna;
  QRadioButton* RbFechaTodos;
  QRadioButton* RbFechaSeleccionar;
  TfrFechas* FrFechas;
  QPushButton* BbVer;
  QPushButton* BbSalir;

  TCriterioDocs Criterio() const;
  // The found rows the result window shows and patches.
  QList<TDocBuscado> Filas;
  // Searches with the criteria shown.
  bool Busca(QString* error);
  // Runs the last search again (after a permission change).
  bool Recarga(QString* error);
  void BbVerClick();

  // The log comment of the result window's actions, ending in " ORI=DOC".
  static QString ComentarioLog(const TDocBuscado& f);
  static int AccionEliminar(const QString& tipo);  // 28-31

 protected:
  void done(int r) override;

 private:
  TCriterioDocs ultimo_;
};
