#pragma once
// The list windows of billing's master tables: a read-only grid over the list's dataset and the
// buttons "Nuevo", "Editar", the delete button and "Salir"; Insert, Delete, Enter and Escape act as
// them, a double click edits.
#include <QDialog>
#include <functional>
#include <initializer_list>

class QHBoxLayout;
class QToolButton;
class TklDBGrid;
namespace db {
class DataSet;
}

class TfListaMaestro : public QDialog {
  Q_OBJECT
 public:
  TfListaMaestro(QWidget* parent, const char* name, const QString& caption,
                 const QString& borrar = QStringLiteral("Borrar"));

  QToolButton *SbNuevo, *SbEditar, *SbBorrar, *SbSalir;
  TklDBGrid* DBGrid1;

  // The buttons' work, guarded by the caller.
  virtual void Nuevo() = 0;
  virtual void Editar() = 0;
  virtual void Borrar() = 0;
  virtual void Cargar() = 0;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  // The list's dataset, once the window's data module exists.
  void Lista(db::DataSet& ds);
  QHBoxLayout* barra_;

  // Runs the row's editor titled `caption`; a row it leaves unsaved is cancelled, then TrasEditor
  // runs, guarded.
  template <class Editor, class Dm>
  void AbreEditor(Dm& dm, const QString& caption) {
    Editor ed(dm, this);
    EjecutaEditor(ed, caption);
  }
  virtual void TrasEditor() {}

 private:
  void EjecutaEditor(QDialog& ed, const QString& caption);
  db::DataSet* lista_ = nullptr;
  bool shown_ = false;
};

// The colour integers the database stores (red in the lowest byte).
class QColor;
QColor ColorDeEntero(int c);
int EnteroDeColor(const QColor& c);

// The editors' pieces.
class QFormLayout;
class QLabel;
class TklDBEdit;
class MarcoDocumentos;
// A text field of the row, its label and its length in the form.
TklDBEdit* CampoTexto(QFormLayout* form, QWidget* parent, db::DataSet& ds, const char* field, const QString& label,
                      int maxLength, bool upper = false);
// The address fields shared by insurers and companies: DIRECCION, DIRECCION2, POBLACION, CP,
// PROVINCIA, TELEFONO, FAX; then an "Email" label that opens a new mail to the address.
void CamposDireccion(QFormLayout* form, QWidget* parent, db::DataSet& ds);
// The documents frame of an owner kind ("SEG", "EMP"); a delete logs `accion` with prefix + name.
// Null when the program has no documents frame.
MarcoDocumentos* MarcoDocumentosDe(QWidget* parent, int accion, const std::function<QString()>& prefijo);
// The editors' button row, on the right.
class QHBoxLayout;
class QPushButton;
QHBoxLayout* FilaBotones(std::initializer_list<QPushButton*> botones);
// Writes what the data-aware controls of the window hold but have not yet written to their rows.
void EscribeControles(QWidget* window);
