#pragma once
// The shared computations of the views that answer the user (boxes owned by the view's window).
#include <QDate>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

class QWidget;
class Tdma;
struct TDiaGrid;

// The second-visit warning: inserting asks "¿ Desea guardar esta cita ?" (No by default) and the result
// is false on No; otherwise the warning is shown and the result is true.
bool TestSegundaVisita(Tdma& dm, int historia, int seguro, QWidget* owner, bool insertando, const QDate& fecha,
                       int agenda);
// PosicionaEnPrincipal; says "Ha ocurrido un error inesperado." when no head row stands above.
bool PosicionaEnPrincipal(QWidget* owner, TDiaGrid& g);

// ----- What the day and the week views show alike.
class QCheckBox;
class QColor;
class QFont;
class QMenu;
class QPainter;
class QRect;
class QStyleOptionViewItem;
class QLabel;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
// A hidden icon of the view's top bar with its hint.
QLabel* IconoVista(QWidget* parent, const char* nombre, int icono, const QString& pista = {});
// How both grids paint a row: the separator crossed out; a text straight onto the row's background
// (fondo invalid: none), elided at the right.
void PintaSeparador(QPainter* p, const QRect& r);
void PintaTextoFila(QPainter* p, const QStyleOptionViewItem& opt, const QFont& fuente, const QString& texto,
                    bool seleccionada, const QColor& fondo);
// A toolbar button that drops down a menu of these items at once.
QMenu* MenuBoton(QToolButton* b, const std::vector<std::pair<QString, std::function<void()>>>& items);
// The icons' hints of the web synchronisation.
QString PistaSyncOn();
QString PistaSyncOff();
// The agenda synchronises with the web service: an address, its web user and password, switch "S".
bool SincronizaWeb(const QString& usuNetcita, const QString& pwdNetcita, const QString& swNetcita);
// The month calendar panel: the arrows around the month's name, the grid, the day counts' box.
struct TPanelCalendario {
  QToolButton* SbMesAnt;
  QLabel* LbCalendario;
  QToolButton* SbMesSig;
  QTableWidget* SgCal;
  QCheckBox* CbNumVisitas;
};
TPanelCalendario CreaPanelCalendario(QWidget* owner, QVBoxLayout* l);
// Why a user has no agenda to search or book (the administrator is told how to make one).
void AvisoSinAgendas();
// After the agendas' configuration changed something: when the open tabs see it.
void AvisoConfiguracion();
