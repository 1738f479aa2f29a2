#pragma once
// The main window of clinora: the login, the main menu with the user's rights, the shared notepad
// and the status bar. The feature folders' menu handlers and desktop tiles come in a ShellRegistry.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>

#include "core/shellregistry.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTextEdit;

struct TSync {
  bool swSyncing = false;
  bool swRestart = false;
  QStringList slError;
  QString mError;
};

class TfMenu : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfMenu(const ShellRegistry& features, QWidget* parent = nullptr);
  ~TfMenu() override;

  bool swMedicoOk = false;
  TSync sync;

  QLabel* LbBanner;
  QTabWidget* PageControl1;
  QTextEdit* MemoNotas;
  QLabel* StatusPanel[4];

  // The menu item (or top menu / submenu) with that component name.
  QAction* Item(const QString& name) const;
  void ApplyMenuRights();
  // Runs a menu item as a click would (tiles run items this way); an error shows its box.
  void RunItem(const QString& name);

  // Notepad actions.
  bool GuardarNotas();
  void ImprimirNotas();
  void ColorDeFondo();

  void FormShow();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildMenu();
  void BuildHandlers(const ShellRegistry& features);
  void LoadNotas();
  std::map<QString, QAction*> items_;
  std::map<QString, MenuHandler> handlers_;
  bool shown_ = false;
};

extern TfMenu* fMenu;
// Cleared when the user's menu rights hide "Diagnósticos codificados" / "Facturación mensual".
extern bool swAccesoCieMant;
extern bool swAccesoFactMensual;
