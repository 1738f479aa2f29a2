#pragma once
// The patient search of the visit window: the menu of the history number (by surnames, birth date,
// DNI, today's appointments, then the recent patients) and its searches. Tag 2 searches for the
// visit, 1 for the journal's filter.
#include <QObject>
#include <QPoint>
#include <functional>
#include <map>
#include <vector>

class QAction;
class QMenu;
class QWidget;

class TBuscadorHistoria : public QObject {
 public:
  explicit TBuscadorHistoria(QWidget* parent);

  QMenu* PumBuscar;
  int PumBuscarTag = 2;
  std::vector<int> Recientes;  // newest first

  std::function<QString(int historia)> TextoHistoria;  // a recent patient's name in the menu
  std::function<void(int historia, int tag)> Elegida;  // found or picked from the recent ones
  std::function<void()> AgendaHoy;                      // "Buscar en la agenda de hoy", for the visit only

  void AbreBuscar(const QPoint& pos, int tag);
  void ReconstruyeMenuRecientes();
  void AnadeHistoriaReciente(int historia, const QString& nombre = {});
  void BuscarPaciente(int comando, int tag);  // 1 F1 apellidos, 2 F2 fecha, 3 F3 DNI

 private:
  QWidget* parent_;
  QAction* actBuscar_[4] = {};
  std::map<int, QString> nombres_;
};
