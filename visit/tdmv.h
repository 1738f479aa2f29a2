#pragma once
// The visit data module: the datasets of the visit window, its journal and its report tab, the
// record rules of the visit and of the patient edited from it, the calculated columns, and the
// data operations the window calls (delete, navigation, journal, recent patients, settings).
//
// Creating it opens nothing and touches nothing outside it; the window opens the datasets. It
// shows no message box: operations return their outcome and, where the text comes from data,
// the Spanish text the window shows. What the original wrote into the window (status bar, age
// and audit labels, photo, doctor list, paragraph editor) is offered as text functions and
// signals the window connects to.
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "core/db/dataset.h"
#include "core/db/query.h"
#include "core/situacion.h"
#include "core/report/reportdata.h"


class Tdmv : public QObject {
  Q_OBJECT
 public:
  explicit Tdmv(QObject* parent = nullptr);
  ~Tdmv() override;

  // ----- Clock: "now" for every stamp and calculation; tests fix it.
  using Reloj = std::function<QDateTime()>;
  void SetReloj(Reloj reloj) { reloj_ = std::move(reloj); }
  QDateTime Ahora() const { return reloj_ ? reloj_() : QDateTime::currentDateTime(); }
  QDate Hoy() const { return Ahora().date(); }

  // ----- Window state the events read.
  // The time of the window's time picker: joined to the date of FECHA when a visit is posted
  // (invalid: FECHA keeps its time).
  void SetHora(const QTime& hora) { hora_ = hora; }
  // True while the window closes: the visit events then do nothing.
  void SetClosing(bool closing) { closing_ = closing; }
  bool Closing() const { return closing_; }
  // Patient situations (CONFIG2 "ActivarSituacionPax" = 1) and their list in SITUACION order.
  bool SituacionPax = false;
  std::vector<TSituacion> Situaciones;
  bool CargaSituaciones(QString* error = nullptr);  // reads both

  // ----- Transactions of its own (on Tdm's main connection); the rest use Tdm->Ibt.
  db::Transaction IbtRo;    // read-only: CIE-10 catalogue, lookups
  db::Transaction IbtAler;  // snapshot with wait: allergy and stress-test results
  db::Query IbSqlAler;

  // ----- Editable datasets (table, key; the key comes from its generator on insert).
  db::DataSet IbdVisitas;         // VISITAS, ID (IDVISITAS); never writes SITUACION
  db::DataSet IbdPac;             // PACIENTES, HISTORIA (IDHISTORIA)
  db::DataSet IbdResul;           // RESULTADOS, ID (IDRESULTADOS): CALCMED, CALCPAR, VACIO,
                                  //   CALCCONTENIDOMEMO, CALCFECHADISPLAY, CALCBLOQUEADO
  db::DataSet IbdFavformu;        // FAVFORMU, ID (IDFAVFORMU)
  db::DataSet IbdCiepax;          // CIEPAX, ID (IDCIEPAX): CALCDESDIA, CALCNOMUSU
  db::DataSet IbdAlerResultados;  // ALER_RESULTADOS, ID (IDALER_RESULTADOS), on IbtAler:
                                  //   CALCUSUARIO, CALCUSUARIOUPD, CALCDESCRIPCION

  // ----- Read-only queries; the window sets their select (base selects as the datasets' SelectSql).
  db::DataSet IbqVisitas;  // patient's visit list: CALCMEDICO, CALCANOS, CALCMESES, CALCDIAS
  db::DataSet IbqDiario;   // journal (CargaDiario): CALCMEDICO, CALCSEGURO, VACIO, VACIOP, CALCNUMFRA,
                           //   CALCFECHA, CALCTIEMPO, CALCDOC, CALCSITUACION, CALCSITUACIONCOLOR;
                           //   APPNOM reads "CANCELACION LOPD SOLICITADA" for a patient with LOPDNO "S"
  db::DataSet IbqPar, IbqPlan, IbqCabInf, IbqLinInf, IbqImpresosc, IbqImpresosl, IbqHistclicab, IbqHistclilin,
      IbqVisHc, IbqTeclastxt, IbqPersonalizado, IbqFormularios, IbqConfig, IbqMedico;
  db::DataSet IbqResHc;              // VACIO, LKNOMMED
  db::DataSet IbqCandidatos;         // patients a new one may duplicate (CandidatosPacienteNuevo)
  db::DataSet IbqCap, IbqSec, IbqDia;  // on IbtRo

  // ----- In-memory tables (report datasets "Cds" and "Etiquetas", the allergy view).
  report::MemTable Cds, CdsEtiVis, CdsAler;

  // ----- Texts of the current visit for the window (after VisitaCambiada).
  struct BarraEstado {
    QString paneles[5];
  };
  BarraEstado StatusTexts();
  QString EdadText();  // "Edad visita : " + the age at the visit date
  struct Auditoria {
    bool visible = false;  // hidden while the visit is new
    QString ins, mod;
  };
  Auditoria AuditTexts();
  QByteArray FotoPaciente();  // the patient's JPEG; empty: no photo (hide the picture)
  // A user's name: NOMBRE of MEDICOS, "Administrador" for -1, else "usuario desconocido (id)".
  QString NombreUsuario(int id);

  // Fills the one row of the visit labels (CdsEtiVis) from the current visit and patient; MEDICO
  // and SEGURO take the doctor's and insurer's names. False without a stored visit.
  bool CargaEtiquetaVisita();

  // ----- Pure rules.
  struct Transcurrido {
    QString anos, meses, dias;
  };
  // Years, months and days from the visit date to today (a borrowed month counts 30 days);
  // "?" three times for a future visit, empty for today.
  static Transcurrido TiempoTranscurrido(const QDate& visita, const QDate& hoy);
  // The journal's waiting time: "h:mm", "mm" or empty.
  static QString TiempoEspera(const QDateTime& fecha, const QDateTime& ahora, bool espera);
  // Whole days between the visit's date and today, without sign.
  static int EdadVisitaDias(const QDate& fecha, const QDate& hoy);
  // A limit of 0 or less locks nothing; the administrator (-1) is never locked.
  static bool Bloqueada(int limite, int edadDias, int usuarioId);
  // PERMISOS of older databases: 8 characters -> 1-3, 3, 4-8; then 9 -> + character 3.
  static QString AmpliaPermisos(const QString& permisos);
  static bool PestanaVisible(const QString& permisos, int page);  // page 0-9 after widening

  // The lock limits (days) of the settings.
  static int LimiteVisitasBorrar();
  static int LimiteVisitasModificar();
  static int LimiteObsModificar();
  static int LimiteDocBorrar();
  static int LimiteParrafoModificar();
  static int UsuarioId();
  static bool EsAdministrador() { return UsuarioId() == -1; }

  // ----- Tab rights of a user (MEDICOS row): PERMISOS already widened.
  struct DatosUsuario {
    QString permisos;
    int idInforme = 0, idImpreso = 1, idHistcli = 1;
  };
  bool CargaDatosUsuario(int usuario, DatosUsuario* datos, QString* error = nullptr);

  // ----- The visit and patient shown.
  bool Insertando() const { return IbdVisitas.State() == db::DsState::Insert; }  // a new visit is entered
  int IdVisita();  // 0 without a visit
  int Historia();  // the visit's history number; 0 without a visit
  bool HayPaciente() const;  // a patient row is shown or being entered
  void EditaVisita();        // the stored visit shown goes into edit

  // ----- Opening.
  bool AbreVisita(int id, QString* error = nullptr);  // 0 or unknown: no visit
  bool ExisteVisita(int id);
  // The patient's visit list, newest first, positioned on idActual when present.
  bool CargaVisitasPaciente(int historia, bool soloMias, int idActual, QString* error = nullptr);

  // ----- Saving the record: the visit, the patient edited from it and the report paragraph being
  // edited. *error holds the text of the box to show when the outcome is not Hecho.
  enum class Guardado {
    Hecho,
    SinCopiaSeguro,  // stored; copying the insurer to the patient failed
    Fallo,           // refused: what was typed stays entered
  };
  // The stored visit shown: a new patient typed for it is stored with it (GuardaVisitaPacienteNuevo);
  // else the patient's changes (stamping the visit's FECMOD) and the visit's. Then the insurer goes
  // to the patient when this is its latest visit (CopiaSeguroAPaciente).
  Guardado GuardaVisita(QString* error);
  // The new visit entered, with the patient it names (its changes too) or with the new patient
  // typed, who gets the next history number; then reopened as stored, and the insurer copied.
  Guardado GuardaVisitaNueva(QString* error);
  // Leaving the visit: the paragraph's, the patient's and the visit's pending edits posted.
  bool GuardaCambios(QString* error);
  bool GuardaParrafo(QString* error);  // the paragraph's pending edit posted
  // Drops what is being typed: the paragraph's edit (with parrafo), the patient's, the visit's.
  void CancelaEdicion(bool parrafo = false);
  // Closing: what is pending on both databases and on its own transactions is committed; each
  // commit is tried, *error holds what failed.
  bool CierraTransacciones(QString* error);

  // ----- Delete.
  // The visit has an invoice or a billed service line.
  bool TieneFacturas(int id);
  QDate FechaVisita(int id);  // invalid when the visit is not there
  enum class Borrado {
    Hecho,
    SinDocumentos,  // the visit went, its documents could not be deleted (*error says why)
    Rechazado,      // nothing deleted: the visit is not there or has invoices (*error says which)
    Fallo,          // nothing deleted: a database error (*error)
  };
  // Deletes the visit's unbilled service lines, custom-field values, prescriptions and the visit
  // (its paragraphs by cascade) in one main transaction; only after that commit its documents.
  // Coded diagnoses and test results stay. Logs action 10 once the visit went.
  Borrado BorraVisita(int id, QString* error = nullptr);

  // ----- Navigation.
  enum class Extremo { Ninguno, Primera, Ultima };
  struct Movimiento {
    int id = 0;                       // visit found; 0: stay
    int ocultas = 0;                  // visits skipped for data protection
    Extremo extremo = Extremo::Ninguno;  // no more visits that way
    QString mensaje;                  // "Está en la última visita" ...; empty when found
    QString MensajeOcultas() const;   // "Se ha(n) ocultado n visita(s) debido a la LOPD"; empty for 0
  };
  // direccion -1 "Anterior", +1 "Siguiente".
  Movimiento VisitaAnteriorSiguiente(int idActual, int direccion, bool soloMias);
  // modo -1 "<", +1 ">", 2 ">>".
  Movimiento VisitaPaciente(int historia, int idActual, int modo, bool soloMias);
  int UltimaVisita(bool soloMias);  // 0: none
  int UltimaVisitaPaciente(int historia, bool soloMias);

  // ----- Journal.
  // The journal select with its parameters; 0 means no filter.
  static QString SqlDiario(int medico, int historia, bool soloHoy, bool ordenarHora, const QDate& hoy,
                           std::vector<QVariant>* params);
  // Opens IbqDiario on its first row, reading rows as its fetch-on-demand setting says; only today
  // reads them all, for TotalHoy.
  bool CargaDiario(int medico, int historia, bool soloHoy, bool ordenarHora, QString* error = nullptr);
  int TotalHoy() const { return totalHoy_; }
  QString TotalHoyTexto() const { return QStringLiteral("Total visitas hoy : %1").arg(totalHoy_); }
  // Writes VISTO / SITUACION of the visit and commits; no statement when the journal row already
  // holds the value (*cambiado false). A visit deleted elsewhere, or given another value by another
  // workstation since the journal read it, is refused with the conflict message. The caller reloads
  // the journal.
  bool MarcaVisto(int id, const QString& visto, QString* error = nullptr, bool* cambiado = nullptr);
  bool CambiaSituacion(int id, int situacion, QString* error = nullptr, bool* cambiado = nullptr);
  struct FiltroHistoria {
    bool existe = false;
    QString etiqueta;      // the filter label, or "La historia nº n no existe" when not found
    bool reciente = false;  // add to the recent patients
  };
  FiltroHistoria BuscaHistoria(int historia);

  // ----- Save helpers.
  static bool EsUltimaVisitaPaciente(int historia, int id);
  // Copies SEGURO, POLIZA and TARIFA of the current visit to its patient when this visit is the
  // patient's latest and they differ; posts the patient.
  bool CopiaSeguroAPaciente(QString* error = nullptr, bool* copiado = nullptr);
  // Stores the new patient entered in IbdPac and binds the stored visit of IbdVisitas to it, as one
  // unit: when either write is refused neither is stored, the patient stays entered as typed and
  // the visit in edit with its history number as it was.
  bool GuardaVisitaPacienteNuevo(QString* error = nullptr);
  // Candidates for a new patient with the same e-mail (active, not cancelled) open in IbqCandidatos.
  bool CandidatosPacienteNuevo(int historia, const QString& email, QString* error = nullptr);

  // ----- Recent patients and per-user switches.
  static constexpr int kMaxRecientes = 10;
  std::vector<int> CargaHistoriasRecientes();  // newest first
  bool GuardaHistoriasRecientes(const std::vector<int>& historias, QString* error = nullptr);
  static void AnadeHistoriaReciente(std::vector<int>& historias, int historia);
  QString TextoHistoriaReciente(int historia);  // APPNOM, masked, or "PACIENTE NO ENCONTRADO"
  struct Interruptores {
    bool soloHoy = false, ordenarHora = false, soloMisVisitas = false, cbCieIconos = false;
  };
  Interruptores CargaInterruptores();
  void GuardaInterruptores(const Interruptores& i);
  // Custom fields are defined for tabla ("PAX": the visit's, "HIST": the patient's).
  bool HayCamposPersonalizados(const QString& tabla);
  bool SeguroConCopago(int seguro);  // the insurer's COPAGO is "S"
  // IbdPac on the patient; historia 0: empty.
  void AbrePaciente(int historia);
  // The record tab's choices, by name: doctors (type "M"), insurers, tariffs; and the province
  // suggestions, the most frequent among the 200 newest patients with a province, looked for among the
  // 1,000 newest, so that opening the window does not read every patient.
  struct Medico {
    int id = 0;
    QString nombre;
    bool activo = false;
  };
  struct Tarifa {
    int id, cia;
    QString nombre;
    bool copago;
  };
  static std::vector<Medico> Medicos();
  static std::vector<std::pair<int, QString>> Seguros();
  static std::vector<Tarifa> Tarifas();
  static QStringList Provincias();
  // The appointments of the agenda on the day, by time, with their insurer's name and colour, in
  // Tdm->IbqApuntes.
  static void AbreCitas(int agenda, const QDate& fecha);
  // The favourite-form tab's forms (IbqFormularios), by type and name, all fetched.
  void AbreFormularios();
  // The page footer and logo the clinical history prints (IbqConfig).
  void AbrePieLogo();

  // ----- Report paragraphs (tdmvinforme.cpp). The paragraph dataset is IbdResul; each post and
  // delete is a unit of its own.
  struct ParrafoAlergia {
    int id = 0;
    QString nombre;
  };
  // The catalogue: IbqPar (ids above 0, by name), the report definitions and print layouts.
  bool CargaCatalogo(QString* error = nullptr);
  // The report definition offered first: idInforme when above 1 and it exists, else 1.
  int InformePredeterminado(int idInforme);
  // Ids of the objects of type tipo ("PAR", "HC") the user has hidden.
  std::set<int> Ocultos(int usuario, const QString& tipo);
  // The catalogue's allergy paragraphs in its order.
  std::vector<ParrafoAlergia> ParrafosAlergia();
  // The visit's paragraphs in IbdResul, the first one current.
  bool AbreParrafos(int visita, QString* error = nullptr);
  // The patient's other visit with the latest date; 0 when there is none.
  int UltimaOtraVisita(int historia, int visita);
  enum class Anadido { NoExiste, YaEstaba, Vacio, Recuperado, PorDefecto };
  // Adds one paragraph of type parrafo to the visit, prefilled from the latest other visit (RECUPERA
  // "S") or else the catalogue's default text. A type the visit has already only becomes current.
  bool AnadeParrafo(int visita, int historia, int parrafo, Anadido* resultado, QString* error = nullptr);
  // Deletes the current paragraph and then logs action 15; nothing is logged when the delete failed.
  bool BorraParrafo(int historia, int visita, QString* error = nullptr);
  // Deletes each unlocked paragraph as BorraParrafo does; counts the deleted and the locked ones.
  bool BorraTodosParrafos(int historia, int visita, int* borrados, int* saltados, QString* error = nullptr);
  // ACTIVO "S" <-> "N" on the current paragraph, locked or not.
  bool ActivaDesactivaParrafo(QString* error = nullptr);
  // Appends every paragraph of visit desde to visita (same type, ACTIVO and text; now; doctor
  // medico), types already present included; then reopens visita's paragraphs.
  bool RecuperaParrafos(int desde, int visita, int medico, QString* error = nullptr);
  // Fills CdsAler (NOMBRE, MEMO): the visit's allergy paragraphs, or else those of the patient's
  // latest other visit.
  bool CargaAlergias(int visita, int historia, const std::vector<ParrafoAlergia>& alergias,
                     QString* error = nullptr);
  int CuentaRecetas(int visita);
  static int CuentaParrafosCatalogo();  // types with an ID above 0
  // The paragraph types of a report definition, in its order.
  static std::vector<int> ParrafosInforme(int idInforme);
  // The dataset the user ticks objects of tipo in ("PAR": IbqPar, else IbqHistclicab), opened by name
  // when it is not.
  db::DataSet& ObjetosPersonalizables(const QString& tipo);
  // The user's text keys (IbqTeclastxt) and the text of one key ("" when none).
  bool CargaTeclas(int usuario, QString* error = nullptr);
  QString TextoTecla(QChar tecla);
  // The templates of a paragraph type in IbqPlan, by ORDEN; their count.
  int AbrePlantillas(int parrafo);
  QByteArray TextoPlantilla(int id);  // TEXTO of a template of IbqPlan
  // Appends the text of template idPlantilla of IbqPlan to the end of the current paragraph's MEMO,
  // leaving the row in edit; false when there is no paragraph or no such template.
  bool AnadePlantillaParrafo(int idPlantilla, QString* error = nullptr);
  void LogPestanaInforme(int historia, int visita);  // logs action 6: the report tab was shown
  // ----- Clinical history (tdmvhistcli.cpp).
  struct EntradaHc {  // one counting paragraph row
    int visita = 0;
    QDateTime fecha;  // when the paragraph was added
    QString medico;   // its doctor's name
    QByteArray memo;
  };
  struct SeccionHc {  // one layout line with at least one entry
    int parrafo = 0;
    QString titulo;  // the catalogue's name, or "Parrafo no encontrado"
    std::vector<EntradaHc> entradas;
  };
  struct HistoriaClinica {
    bool ok = false;      // false: show mensaje (titulo, an error when error) and stop
    bool error = false;
    QString titulo, mensaje;
    QString nombre;       // the layout's name
    std::vector<SeccionHc> secciones;
  };
  // The patient's history by the layout's lines in ORDEN: TIPO 1 the oldest visit's counting row, 2
  // every counting row oldest first, 3 the latest; other TIPO values are skipped. A row counts when
  // ACTIVO is "S" and it has text; soloMedico (0: everyone's) keeps the rows of that user only.
  // idHistcli 0: no layout selected, ok and empty. Reads only; runs no event loop.
  HistoriaClinica ComponeHistoriaClinica(int idHistcli, int historia, int soloMedico);
  struct PacienteHc {
    bool existe = false;
    QString appnom, sexo;
    QDate fnaci;
  };
  PacienteHc PacienteHistoria(int historia);
  // The layouts by name that the user has not hidden (PERSONALIZADO "HC").
  std::vector<std::pair<int, QString>> HistoriasClinicas(int usuario, QString* error = nullptr);

  // Replaces the user's PERSONALIZADO rows of tipo by one per unticked name, resolved by name in
  // objetos (first match); names not found go to *noEncontrados. Its own transaction.
  static bool GuardaPersonalizado(const QString& tipo, int usuario,
                                  const std::vector<std::pair<int, QString>>& objetos,
                                  const QStringList& desmarcados, QStringList* noEncontrados,
                                  QString* error = nullptr);

 Q_SIGNALS:
  void VisitaCambiada();            // the visit record changed: refresh texts, combos, photo, time
  void InsertandoVisita(bool activos);  // true: the doctor combo lists active doctors only
  void ParrafoBloqueado(bool bloqueado);  // the paragraph editor is read-only exactly when true

 private:
  void IbdVisitasBeforeEdit(db::DataSet& ds);
  void IbdVisitasBeforePost(db::DataSet& ds);
  void IbdVisitasAfterScroll(db::DataSet& ds);
  void IbdPacBeforePost(db::DataSet& ds);
  void IbdPacAfterPost(db::DataSet& ds);
  void IbdResulCalcFields(db::DataSet& ds);
  void IbqVisitasCalcFields(db::DataSet& ds);
  void IbqDiarioBeforeOpen(db::DataSet& ds);
  void IbqDiarioCalcFields(db::DataSet& ds);
  void IbdCiepaxCalcFields(db::DataSet& ds);
  void IbdAlerResultadosCalcFields(db::DataSet& ds);
  void LogBorradoParrafo(int historia, int visita, const QString& nombre);
  Guardado CopiaSeguro(QString* error);  // CopiaSeguroAPaciente, then the commit
  const std::map<int, QString>& Nombres(std::map<int, QString>& cache, const QString& sql);
  QString NombreMedico(int id);
  QString NombreSeguro(int id);
  QString NombreTarifa(int id);
  QString BuscaTexto(db::Query& q, const QVariant& id, const QString& noEncontrado);
  bool Actualiza(const char* columna, int id, const QVariant& valor, QString* error, bool* cambiado);

  Reloj reloj_;
  QTime hora_;
  bool closing_ = false;
  int totalHoy_ = 0;
  std::vector<QVariant> editado_;  // the visit's values when its edit began
  std::map<int, QString> usuarios_, medicos_, seguros_, tarifas_, parrafos_;
  // The journal's per-row statement, prepared once per open, and its column positions.
  std::unique_ptr<db::Query> qDocumentos_;
  std::vector<int> camposDiario_;
  std::unique_ptr<db::Query> qDiagnostico_, qUsuario_, qVacuna_, qPrick_;
};

extern Tdmv* dmv;
