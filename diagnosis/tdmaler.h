#pragma once
// Allergy tests: the prick panels with their groups and tests, the patch-test allergens and the
// immunotherapy vaccines (written on the main transaction), and the results of a patient
// (ALER_RESULTADOS and the prick rows, on a transaction of their own that never waits for long on
// another workstation's lock). Outcomes only.
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <vector>

#include "core/db/database.h"
#include "core/db/dataset.h"
#include "core/dbhelpers.h"
#include "core/report/reportdata.h"

namespace aler {

struct Item {
  int id = 0;
  QString nombre;
  bool opcional = false;  // TIPO "O"
  int orden = 0;
  int grupo = 0;  // prick tests: IDGRUPO
};

struct Vacuna {
  int id = 0;
  QString nombre;
  QString brazoInicial = QStringLiteral("Ninguno");  // "Ninguno", "Izquierdo", "Derecho"
  bool alternar = false;
  std::array<QString, 9> dosis;
};

// One line of the prick result list: a group heading (idPrueba 0) or a test with its readings.
struct FilaPrick {
  int idPrueba = 0;
  QString texto;
  bool opcional = false;
  int papula = 0, eritema = 0;
  QString cruces, cap;
  bool Titulo() const { return idPrueba == 0; }
  bool ConLectura() const { return papula > 0 || eritema > 0 || !cruces.trimmed().isEmpty() || !cap.trimmed().isEmpty(); }
  // What the list shows with the filter on: headings, basic tests and tests with a reading.
  bool Visible() const { return Titulo() || !opcional || ConLectura(); }
};

struct Resultado {
  bool ok = false;
  QString aviso;  // a refusal to show ("¡ Atención !")
  QString error;
  int id = 0;     // the row written
};

// One allergen of the patch-test list with its readings.
struct FilaEpicutanea {
  int idPrueba = 0;
  QString texto;
  bool opcional = false;
  QString h24, h48, h72, h96, obs;
  bool ConLectura() const {
    return !h24.trimmed().isEmpty() || !h48.trimmed().isEmpty() || !h72.trimmed().isEmpty() || !h96.trimmed().isEmpty() ||
           !obs.trimmed().isEmpty();
  }
  bool Visible() const { return !opcional || ConLectura(); }
};

// A stress test: its fields by column name (PRUEBAS_ESFUERZO), numbers for the six measures and
// texts for the rest.
struct Esfuerzo {
  QString fecha;  // "Fecha : " + this on the form: the test's date
  std::map<QString, QString> campos;
};
// The columns of a stress test the form edits, in its order.
const QStringList& ColumnasEsfuerzo();
const QStringList& ColumnasEsfuerzoNumericas();

// A dose of a vaccine course (ALER_RESULTADOS_VACUNAS).
struct Dosis {
  int id = 0;  // 0: new
  int idResultado = 0;
  QDateTime fecha;
  QString dosis, brazo, fev1, obs, obsInternas;
};

// The dose label proposed for the next dose: the schedule's label at the position of the doses
// already entered, the last one once the schedule has run out; "" without a schedule.
QString DosisPropuesta(const Vacuna& v, int introducidas);
// The arm proposed for the next dose, from the vaccine's starting arm and alternation and the newest
// dose's arm (hayDosis false: none yet). False when the newest arm tells neither side (*brazo "").
bool BrazoPropuesto(const Vacuna& v, bool hayDosis, const QString& brazoUltima, QString* brazo);

// A test of the patient as the visit's tests tab lists it.
struct Cabecera {
  int id = 0, idVisita = 0, idPrick = 0, idVacuna = 0;
  QString tipo;         // TIPO: "Prick", "Epicutaneas", "Vacuna", "Esfuerzo"
  QString descripcion;  // the vaccine's or panel's name, or TIPO
  QString composicion;
  QString creada, creadaPor, modificado, modificadoPor;
};

// " (opcional)" after an optional test's name.
QString TextoItem(const Item& i);

}  // namespace aler

class Tdmaler {
 public:
  // Asked after a delete's checks pass: false stops it (the result then has neither aviso nor error).
  using Confirma = std::function<bool()>;

  Tdmaler();
  ~Tdmaler();  // commits IbtAler

  // Results: snapshot with a lock time-out.
  db::Transaction IbtAler;

  // What a catalogue window leaves when it closes: the main transaction committed.
  static void CierraCatalogo();

  // ----- Prick panels (ALER_PRICK, _GRUPOS, _PRUEBAS)
  IdNombres Plantillas();
  aler::Resultado NuevaPlantilla(const QString& nombre);
  aler::Resultado RenombraPlantilla(int id, const QString& nombre);
  // "Esta plantilla prick no se puede eliminar porque hay N resultados introducidos." when results use it.
  aler::Resultado BorraPlantilla(int id, const Confirma& confirma = {});
  std::vector<aler::Item> Grupos(int idPrick);
  // A new group sorts first (ORDEN 0) until it is moved.
  aler::Resultado NuevoGrupo(int idPrick, const QString& nombre);
  aler::Resultado RenombraGrupo(int id, const QString& nombre);
  // Its tests go with it; refused while results use them.
  aler::Resultado BorraGrupo(int id, const Confirma& confirma = {});
  std::vector<aler::Item> Pruebas(int idGrupo);
  // A new test takes the ORDEN after the last test of the group it is saved into.
  aler::Resultado GuardaPrueba(const aler::Item& p);
  aler::Resultado BorraPrueba(int id, const Confirma& confirma = {});
  // The items of the list (ids in list order) from position `desde` on get ORDEN = position + 1.
  // tabla: "aler_prick_grupos", "aler_prick_pruebas" or "aler_epicutaneas".
  bool Renumera(const QString& tabla, const std::vector<int>& ids, int desde, QString* error);
  // The preview: per group in its order, its name and its tests (basic ones only unless opcional).
  struct GrupoPlantilla {
    QString nombre;
    QStringList pruebas;
  };
  std::vector<GrupoPlantilla> Plantilla(int idPrick, bool opcional);

  // ----- Patch-test allergens (ALER_EPICUTANEAS)
  std::vector<aler::Item> Epicutaneas();
  aler::Resultado GuardaEpicutanea(const aler::Item& p);
  aler::Resultado BorraEpicutanea(int id, const Confirma& confirma = {});

  // ----- Vaccines (ALER_VACUNAS)
  std::vector<aler::Vacuna> Vacunas();
  bool LeeVacuna(int id, aler::Vacuna* v);
  aler::Resultado GuardaVacuna(const aler::Vacuna& v);
  // "Esta vacuna no se puede eliminar porque hay N resultados introducidos." when results use it.
  aler::Resultado BorraVacuna(int id, const Confirma& confirma = {});

  // ----- The tests of a patient
  // Newest first.
  std::vector<aler::Cabecera> Resultados(int historia);
  // The kinds of test the practice uses ('configPruebas'): the menu items' names.
  QStringList PruebasActivas();
  // The panel's name; false when it is gone.
  bool LeePlantilla(int id, QString* nombre);
  // The details by the test's kind, then the header, in one unit.
  aler::Resultado BorraResultado(int id);

  // ----- Vaccine courses
  // A new course's header, committed at once; its id in the result.
  aler::Resultado NuevaVacuna(int historia, int idVisita, int idVacuna, const QString& composicion);
  QString Composicion(int idResultado);
  aler::Resultado CambiaComposicion(int idResultado, const QString& composicion);
  // An existing course changed: FECHA_UPD and IDUSUARIO_UPD.
  aler::Resultado MarcaModificada(int idResultado);
  // Newest first, or oldest first (ascendente) for printing.
  std::vector<aler::Dosis> DosisCurso(int idResultado, bool ascendente = false);
  // "Introduzca la dosis" for a blank dose.
  aler::Resultado GuardaDosis(const aler::Dosis& d);
  aler::Resultado BorraDosis(int id);

  // ----- Patch tests and stress tests of a patient
  std::vector<aler::FilaEpicutanea> CargaEpicutaneas(int idResultado);
  aler::Resultado GuardaEpicutaneas(int idResultado, int historia, int idVisita, const std::vector<aler::FilaEpicutanea>& filas);
  aler::Esfuerzo CargaEsfuerzo(int idResultado);
  // RESULTADO goes into the header's COMPOSICION too.
  aler::Resultado GuardaEsfuerzo(int idResultado, int historia, int idVisita, const aler::Esfuerzo& e);

  // ----- Reports of a test
  struct DatosInforme {
    bool medico = false;  // the doctor who created the test exists
    QString tipo;
    int historia = 0, idVisita = 0, idPrick = 0, idVacuna = 0;
    QString nomPrueba, composicion;
    QString paciente, sexo;
    QDate fnaci;
    QString colegiado;
    bool swFirma = false;
  };
  // The header, the patient and the creating doctor of test id. Opens the report datasets
  // (IbqConfig: LOGO, PIE; Medico: NOMBRE, IMGFIRMA) and fills Coletilla (TEXTO: the doctor's
  // own data-protection footnote when LOPDSW is "S", else the practice's, the hidden paragraph's
  // template) and Cds with the test's rows as its report lists them.
  bool DatosInformePrueba(int id, DatosInforme* d, QString* error);
  db::DataSet IbqConfig, Medico;
  report::MemTable Cds, Coletilla;

  // ----- Prick results
  // The list of the panel: each group's heading and its tests, with the saved readings of
  // idResultado (0: none).
  std::vector<aler::FilaPrick> CargaDatosPrick(int idPrick, int idResultado);
  // A new test (idResultado 0) writes its header; an edit stamps it and replaces its rows. Headings
  // are never written. Returns the header's id.
  aler::Resultado GuardaPrick(int idResultado, int historia, int idVisita, int idPrick,
                              const std::vector<aler::FilaPrick>& filas);
};
