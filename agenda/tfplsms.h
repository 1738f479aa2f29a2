#pragma once
// "Plantillas SMS": keeps the SMS templates, with marker insertion; in choice mode it also returns the
// text the user continues with.
#include <QDialog>
#include <vector>

#include "agenda/tdmsms.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class Tfplsms : public QDialog {
  Q_OBJECT
 public:
  explicit Tfplsms(QWidget* parent = nullptr);
  bool pswModoMant = true;
  bool pswSeleccionado = false;
  QString ptxtSeleccionado;

  void Carga(int idActual = 0);
  void InsertaMarcador(int indice);  // 0 Medico ... 3 Hora
  void Nueva();
  void GuardarCambios();
  void GuardarComo();
  void Renombrar();
  void Eliminar();

  QLabel* LbExplicacion = nullptr;
  QTableWidget* DBGrid1 = nullptr;
  QGroupBox* GbTexto = nullptr;
  QPlainTextEdit* MeTexto = nullptr;
  QComboBox* CbMarcador = nullptr;
  QPushButton *BbLimpiar = nullptr, *BbNueva = nullptr, *BbGuardar = nullptr, *BbGuardarComo = nullptr,
              *BbRenombrar = nullptr, *BbEliminar = nullptr, *BbContinuar = nullptr, *BbSalir = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Muestra();
  void Estado();
  bool PreguntaGuardar();  // before leaving an edited template; false keeps the user on it
  int Actual() const;      // the current template's index, -1 none
  QString PideNombre(const QString& caption, const QString& prompt, const QString& valor);
  std::vector<TPlantillaSms> plantillas_;
  bool cambiado_ = false;
  bool cargando_ = false;
  int filaMostrada_ = -1;
  int posicion_ = 0;  // the caret, kept while the focus is elsewhere
};
