#pragma once
// "Documentos": the practice-wide search over the documents database. The criteria window runs the
// search; TfDocumentos2 shows the rows it found and acts on them.
#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include "patients/tdmarchivos.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrFechas;

// What "Ver" searches for.
struct TCriterioDocs {
  bool Pacientes = true, Visitas = true, Seguros = true, Empresas = true;
  QString Origen;  // "" all, "Archivo", "Escaner"
  QString Archivo;      // as typed; applies when not empty
  QString Descripcion;  // applies when not blank
  bool TodasPalabras = true;
  bool PorFecha = false;
  QDate Desde, Hasta;  // both included
};

// One row found, with its owner in words, permission and lock.
struct TDocBuscado {
  TDocumento Doc;
  QString Origen;
  QString NombreEtiqueta;
  int Color = 0;
  QString CalcTipo, CalcNombre;
  bool Permitido = true;
  QString DescPermiso;
  bool Bloqueado = false;
};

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

  // Upper-cases a to z only; accented letters keep their case.
  static QString MayusculasAscii(const QString& s);
  static QStringList Palabras(const QString& descripcion);
  static bool Buscar(const TCriterioDocs& c, QList<TDocBuscado>* filas, QString* error);
  // The log comment of the result window's actions, ending in " ORI=DOC".
  static QString ComentarioLog(const TDocBuscado& f);
  static int AccionEliminar(const QString& tipo);  // 28-31

 protected:
  void done(int r) override;

 private:
  TCriterioDocs ultimo_;
};
