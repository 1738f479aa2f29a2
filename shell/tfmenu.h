#pragma once
// The main window of clinora: the login, the main menu with the user's rights, the desktop tiles,
// the shared notepad and the status bar. The feature folders' menu handlers come in a ShellRegistry.
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

#include "core/shellregistry.h"
#include "core/tsync.h"
#include "shell/escritorio.h"
#include "shell/novedades.h"
#include "shell/webview.h"

class QAction;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QGridLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QTextEdit;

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
  // Runs a menu item as a click would; an error shows its box.
  void RunItem(const QString& name);
  // The item exists, has a handler and neither it nor a menu above it is hidden for the user.
  bool ItemUsable(const QString& name) const;

  // Desktop: positions 1 to 27 of the user's tiles (the editor TfMetro edits them in place).
  TConfigEscritorio arConfigEscritorio;
  bool swCargadoConfigEscritorio = false;
  QWidget* PanelEscritorio;
  TTileImage* imConfigEsc = nullptr;
  TBalloonHint* BalloonHint1;
  void LoadDesktop();
  void TileClick(int k);
  TTileImage* Tile(int k) const;  // 1 to 28
  void ShowDesktopBalloon();

  // Notepad actions.
  bool GuardarNotas();
  void ImprimirNotas();
  void ColorDeFondo();

  void FormShow();

  // "Novedades": the news view (none until the page is first opened, or when web views cannot run).
  std::unique_ptr<TWebView> WebNovedades;
  // Showing the window opens the news page; the test programs clear it, their web tests set it.
  static inline bool swAbrirNovedades = true;
  QLabel* LbEnlace = nullptr;  // "Abrir esta página en mi navegador"
  void AbreNovedades();
  // "Navegador": the small browser, its view made on its first navigation.
  std::unique_ptr<TWebView> WebNavegador;
  QComboBox* CbUrl = nullptr;
  QPushButton *BbAnterior = nullptr, *BbSiguiente = nullptr, *BbStop = nullptr, *BbRefrescar = nullptr;
  TBrowserHistory Historial;
  void NavigateToUrl(bool updateCombo);
  void PaginaAnterior();
  void PaginaSiguiente();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildMenu();
  void BuildHandlers(const ShellRegistry& features);
  void LoadNotas();
  bool VisitasPermitidas();
  void BuildWebTabs();
  std::unique_ptr<TWebView> NewTabView(QStackedWidget* stack);
  void NovedadesCargada(bool ok);
  void AvisoNovedades(const QString& url, const QString& html);
  void NavegadorNavega(const QUrl& url);
  void UpdateBrowserButtons();
  QStackedWidget *StackNovedades = nullptr, *StackNavegador = nullptr;
  std::map<QString, QAction*> items_;
  QGridLayout* GridEscritorio;
  std::map<QString, MenuHandler> handlers_;
  bool shown_ = false;
  bool paginaLocal_ = false;
};

