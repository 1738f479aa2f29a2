#pragma once
// The services catalogue (SERVICIOS), the fee schedules (TARIFAS; schedule 0 of each insurer is its
// "PREDETERMINADO") and their prices (SERVICIOCIA). A service's price for an insurer and schedule is
// that schedule's row, with no fallback.
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/db/dataset.h"
#include "core/money.h"

class TdmServicios {
 public:
  TdmServicios();

  // The services list; the editor edits its current row.
  db::DataSet Ibds;
  void Cargar(const QString& buscar = {}, const QString& orden = QStringLiteral("NOMBRE"));
  void Nuevo();
  // "Guardar": a new service needs a code not used yet; every service needs a name. *foco: "CODIGO"
  // or "NOMBRE", the field to correct.
  bool Guardar(int claseIva, QString* error, QString* foco = nullptr);
  struct UsoServicio {
    int facturas = 0, pendientes = 0;
  };
  static UsoServicio Uso(const QString& codigo);
  // Deletes the service with its prices and its pending lines; refused (false, *error) once an
  // invoice holds it, checked again inside the delete.
  bool Eliminar(const QString& codigo, QString* error);

  // One row of a schedule's grid, or of one service in every schedule.
  struct Fila {
    int id = 0;  // SERVICIOCIA.ID, 0 when the schedule does not list the service
    int cia = 0, tarifa = 0;
    QString codser, nomgen, nomcom, codigo;
    Money pvp;
    int porcentaje = 0;
    bool Vacia() const { return pvp == Money() && nomcom.trimmed().isEmpty() && codigo.trimmed().isEmpty(); }
  };
  // Every service with its price row of the schedule, by service name; soloConDatos: only those with
  // a price, an insurer name or an insurer code.
  static std::vector<Fila> Baremo(int cia, int tarifa, bool soloConDatos);
  // One service in every schedule of every insurer (todos) or in those that list it; nomgen is the
  // insurer - schedule caption, with the covered percentage of co-payment schedules when copago.
  static std::vector<Fila> PreciosServicio(const QString& codigo, bool todos, bool copago);
  // The store rule: an empty row deletes its price row, any other is written (made when missing).
  static void GuardaFila(Fila& f);

  // Named schedules. The name "PREDETERMINADO" is the default schedule's.
  static bool CreaTarifa(int cia, const QString& nombre, bool copago, int porcentaje, int* id, QString* error);
  // Name, co-payment switch and percentage of a named schedule; RenombraTarifa changes the name only.
  static bool EditaTarifa(int id, const QString& nombre, bool copago, int porcentaje, QString* error);
  static bool RenombraTarifa(int id, const QString& nombre, QString* error);
  // A schedule's co-payment switch and covered percentage: the named schedule's, for schedule 0 the
  // insurer's.
  struct Copago {
    bool copago = false;
    int porcentaje = 0;
  };
  static Copago CopagoDe(int cia, int tarifa);
  static bool GuardaCopagoSeguro(int cia, bool copago, int porcentaje, QString* error);
  // "PREDETERMINADO" (key 0) and the insurer's named schedules by name; in co-payment mode a
  // schedule with co-payment reads " (copago " + percentage + "%)" after its name.
  static std::vector<std::pair<int, QString>> Baremos(int cia, bool modoCopago);
  // The refusal while visits, patients or pending lines name the schedule, empty when none does.
  static QString CompruebaBorrarTarifa(int id);
  static bool BorraTarifa(int cia, int id, QString* error);

  struct Destino {
    int cia = 0, tarifa = 0;
  };
  struct Copia {
    bool precio = true, nombre = true, codigo = true, porcentaje = false;
    bool reemplazar = false;         // false: keep a value the destination has
    bool eliminarSobrantes = false;  // delete destination rows whose service the origin lacks
  };
  static bool Copiar(const Destino& origen, const std::vector<Destino>& destinos, const Copia& c, QString* error);
  // Every price of each schedule once: price x (100 + pct) / 100, half away from zero to cents.
  static bool Aumentar(const std::vector<Destino>& baremos, Money pct, QString* error);

  // The fee look-up: the price of the service in the schedule, none when it is not listed.
  static std::optional<Money> Precio(int cia, int tarifa, const QString& codigo);
};
