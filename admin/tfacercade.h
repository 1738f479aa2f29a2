#pragma once
// "Acerca de": the version and support end, the installation's folders, databases, system, database
// server and TLS libraries and the whole ini file (copyable), the server connections to the main
// database (the administrator may end another one), and the hidden "Varios" tab with the invoice repair.
#include <QDialog>

#include "core/db/dataset.h"
#include "core/tdm.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TklDBGrid;

class TfAcercade : public QDialog {
  Q_OBJECT
 public:
  explicit TfAcercade(QWidget* parent = nullptr);
  ~TfAcercade() override;

  QTabWidget* PageControl1;
  QWidget* TabAcercade;
  QWidget* TabInfo;
  QWidget* TabUsuarios;   // older servers
  QWidget* TabUsuarios4;  // newer servers (MON$REMOTE_HOST)
  QWidget* TabVarios;
  QWidget* TabNoVisible;
  QLabel* LbVersion;
  QLabel* LbRegistro;
  QLabel* LbSoporte;
  QLabel* Image1;
  QTreeWidget* TreeView1;
  QPushButton* BtCopiar;
  QPlainTextEdit* MemoNoVisible;
  TklDBGrid* DBGridUsuarios;
  TklDBGrid* DBGridUsuarios4;
  QPushButton* BtFinalizar;
  QPushButton* BtFinalizar4;
  QPushButton* BtActualizar;
  QPushButton* BtActualizar4;
  QPushButton* BtArreglarFacturas;

  db::DataSet IbqUsuarios{Tdm->Ibt};
  db::DataSet IbqUsuarios4{Tdm->Ibt};
  bool swServidorNuevo = false;  // on-disk structure 13 or above

  void CopiarAlPortapapeles();
  void Actualizar();
  void FinalizarProceso();
  void ActivarVarios();  // Ctrl+Alt+F
  void ClicLogo();

 protected:
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void LlenaArbol();
  QWidget* CreaUsuarios(bool nuevo, TklDBGrid** grid, QPushButton** finalizar, QPushButton** actualizar);
  db::DataSet& Conexiones() { return swServidorNuevo ? IbqUsuarios4 : IbqUsuarios; }
};
