#pragma once
// Doctors' fees: whole percentages of a service line's amount, kept in HONORARIOS at three levels —
// every doctor (doctor 0, insurer 0), one doctor (insurer 0), one doctor and one insurer. The most
// specific level that has the service wins. Fees are worked out when listed, never stored.
#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

#include "billing/tdmrelser.h"
#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/dbhelpers.h"
#include "core/money.h"

class TdmHonorarios {
 public:
  TdmHonorarios();
  ~TdmHonorarios();
  TdmHonorarios(const TdmHonorarios&) = delete;
  TdmHonorarios& operator=(const TdmHonorarios&) = delete;

  db::Transaction Ibt;  // read committed, no wait

  struct Nivel {
    int idMed = 0, idSeg = 0;
    int Numero() const { return idMed == 0 ? 1 : idSeg == 0 ? 2 : 3; }
  };
  // Every service, by code: code and name.
  std::vector<std::pair<QString, QString>> Servicios();
  // The refusal of a percentage outside 0-100, empty when it may be stored.
  static QString CompruebaPorcentaje(int por);
  // The level's percentages by service code.
  std::map<QString, int> Porcentajes(const Nivel& n);
  // Sets the service's percentage of the level; 0 removes it.
  bool PonPorcentaje(const Nivel& n, const QString& codigo, int por, QString* error);
  // The same percentage for every service, in one transaction.
  bool PonATodos(const Nivel& n, int por, QString* error);

  enum class Marca { Info, Ninguna, Ok, Error };
  using Log = std::function<void(Marca, const QString&)>;
  // Insurers: none for every insurer (level 3), else those listed.
  struct Copia {
    int origen = 0;
    QString nombreOrigen;
    std::vector<std::pair<int, QString>> destinos;  // doctor, name
    bool nivel2 = false, nivel3 = false;
    std::optional<std::vector<std::pair<int, QString>>> seguros;
  };
  // Replaces the destinations' percentages of the levels copied by the origin's. One transaction:
  // a failure keeps nothing and says so in the log.
  bool Copiar(const Copia& c, const Log& log, QString* error);
  struct Borrado {
    std::vector<std::pair<int, QString>> medicos;
    bool nivel2 = false, nivel3 = false;
    std::optional<std::vector<std::pair<int, QString>>> seguros;
  };
  bool Borrar(const Borrado& b, const Log& log, QString* error);

  // The fee of a line: the percentage of the most specific level and its number ("" when none).
  struct Honorario {
    int por = 0;
    QString nivel;
    Money importe;
  };
  // Every percentage, to work out many lines' fees.
  class Tabla {
   public:
    explicit Tabla(db::Transaction& tr);
    Honorario Calcula(int idMed, int idSeg, const QString& codigo, int cant, Money pvp) const;

   private:
    std::map<std::tuple<int, int, QString>, int> por_;
  };

  // The fees listing: the services report's lines, each with its fee.
  using Estado = Relser::Estado;
  struct FiltroListado : Relser::Filtro {
    bool ocultarSinHonorarios = false;
  };
  struct FilaListado : Relser::Fila {
    Honorario honorario;
    bool valido = true;
  };
  std::vector<FilaListado> Listado(const FiltroListado& f);
  // The same lines as a dataset for the exporter, with the calculated PORCENTAJE, NIVEL, HONORARIO
  // and VALIDO (0 for a line the listing hides).
  std::unique_ptr<db::DataSet> AbreListado(const FiltroListado& f);
  static Money Total(const std::vector<FilaListado>& filas);

  // The percentages as the level reports list them: level 1, or the doctors' (one doctor, 0 for
  // every doctor) level 2 and, when asked, level 3; services by code or by name.
  struct FilaNivel {
    int idMed = 0, idSeg = 0, por = 0;
    QString medico, seguro, codigo, servicio;
  };
  std::vector<FilaNivel> Nivel1(bool porNombre);
  std::vector<FilaNivel> Niveles23(int idMed, bool conNivel3, bool porNombre);

 private:
  QString SqlListado(const FiltroListado& f, SqlParams* p) const;
  std::vector<FilaNivel> LeeNiveles(const QString& where, const SqlParams& p, const QString& orden);
  void Guarda(const Nivel& n, const QString& codigo, int por);
};
