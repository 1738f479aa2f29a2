#pragma once
// The shared computations of the views that answer the user (boxes owned by the view's window).
#include <QDate>

class QWidget;
class Tdma;
struct TDiaGrid;

// The second-visit warning: inserting asks "¿ Desea guardar esta cita ?" (No by default) and the result
// is false on No; otherwise the warning is shown and the result is true.
bool TestSegundaVisita(Tdma& dm, int historia, int seguro, QWidget* owner, bool insertando, const QDate& fecha,
                       int agenda);
// PosicionaEnPrincipal; says "Ha ocurrido un error inesperado." when no head row stands above.
bool PosicionaEnPrincipal(QWidget* owner, TDiaGrid& g);
