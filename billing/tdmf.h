#pragma once
// The invoicing data module: invoice-number generators, the VAT rates of a date, and the writes of
// service lines and invoices. Each window that invoices makes its own.
#include <QDate>
#include <QString>
#include <array>
#include <utility>
#include <vector>
#include <optional>

#include "core/db/dataset.h"
#include "core/money.h"


// The VAT rates of classes 0 to 3 on one date, and which classes IVA2 defines then.
struct TiposIva {
  QDate fecha;
  std::array<int, 4> por{0, 0, 0, 0};
  std::array<bool, 4> definido{true, false, false, false};  // class 0 is always exempt
  // False, with the text naming the class and the date, when the class has no rate then.
  bool Comprueba(int clase, QString* error) const;
};

class Tdmf {
 public:
  Tdmf();
  ~Tdmf();
  Tdmf(const Tdmf&) = delete;
  Tdmf& operator=(const Tdmf&) = delete;

  // All invoice writing (read-committed, record versions, no wait) and reading.
  db::Transaction IbtFactRw;
  db::Transaction IbtFactRo;

  // A series as stored in EMPRESAS.SERIE (or a corrective one, with its "R"): one to five letters
  // A-Z or digits, and an optional final "R". Checked before any generator name is built from it.
  static bool SerieSegura(const QString& serie);
  // A series a user types for a company: empty when accepted, else the refusal to show.
  static QString CompruebaSerieNueva(const QString& serie);
  // "FRA" + the company in six digits + the series (+ "R" for the corrective one). Raises db::Error
  // for a series that is not safe in a statement.
  static QString NombreGenerador(int idEmpresa, const QString& serie, bool rectificativa = false);
  // The generator's value, 0 when the series has no generator.
  static qint64 ValorGenerador(db::Transaction& tr, int idEmpresa, const QString& serie, bool rectificativa = false);
  static bool ExisteGenerador(db::Transaction& tr, const QString& nombre);
  // After a failed issue: the numbers (ultimo - k, ultimo] go back to the series' generator when it
  // still stands at ultimo; otherwise the text that names them as lost, else empty.
  static QString DevuelveNumeros(db::Transaction& tr, int idEmpresa, const QString& serie, qint64 ultimo, qint64 k = 1);

  // Issuing the invoice of a visit: what the "Facturar" window chose.
  enum class Modo {
    Normal,      // VAT per class, the lines taken by the invoice
    ModoCopago,  // co-payment mode, insurer or schedule without co-payment: copies of the lines, no VAT
    Copago,      // co-payment split: copies at each payer's share, no VAT
  };
  struct DatosFactura {
    QString nombre, direccion, direccion2, cp, poblacion, provincia, nif;
  };
  struct Emision {
    Modo modo = Modo::Normal;
    int idVisita = 0;
    int historia = 0;                 // with visitasAnteriores: the patient's earlier visits too
    bool visitasAnteriores = false;
    int idEmpresa = 0;
    int idSeguro = 1;                 // the addressee: 1 the patient, else the insurer
    QString letra;                    // FACTURARA of the lines taken; "T" every line (co-payment)
    bool irpf = false;                // withhold the company's IRPF
    QDate fecha;
    QByteArray obs;                   // observations (rich text), empty for none
    std::optional<DatosFactura> datos;  // another addressee than the patient
    // Co-payment split: the visit's insurer and schedule, the schedule's percentage, the kind of
    // invoice (1 the insurer's share, 2 the co-payer's rest, 3 the patient's lines) and the co-payer.
    int idSeguroVisita = 0, idTarifa = 0, porCopago = 0, tipo = 0, idSeguro2 = 0;
  };
  struct Emitida {
    int id = 0;
    QString serie;
    qint64 factura = 0;
  };
  // The refusal to show before anything is written, empty when the invoice may be issued: the
  // company without a series, the next number already stored, a line whose VAT class has no rate.
  QString CompruebaEmision(const Emision& e);
  // Issues the invoice in one transaction: the pending lines are claimed one by one (a line another
  // workstation took meanwhile stops the issue), the number is taken, the header, lines and the
  // alternative addressee written, and the activity log gets action 12. A failure writes nothing and
  // gives the number back when it is still the generator's last one.
  bool Emitir(const Emision& e, Emitida* hecha, QString* error);
  // The text that refuses an invoice number already stored.
  static QString TextoContadores(const QString& empresa);

  // A service line of a visit (FRALIN), pending while IDFRA is 0.
  struct LineaServicio {
    int id = 0;  // 0: not stored yet
    int idVisita = 0;
    QDate fecha;
    QString codser;
    int cant = 1;
    Money pvp;
    int idMedico = 0, idEmpresa = 0, formap = 0, baremo = 0, tarifa = 0;
    QString obs, facturara = QStringLiteral("P");
  };
  // What "Guardar" of the line editor refuses, one line each; empty when the line may be saved.
  static QString CompruebaLinea(const LineaServicio& l);
  // Stores a new line, or changes a pending one; a line invoiced or deleted meanwhile is refused.
  bool GuardaLinea(LineaServicio& l, QString* error);
  bool BorraLinea(int id, QString* error);
  LineaServicio LeeLinea(int id);
  // The pending lines' bill-to letters of one company (0: any) in the visit, or in the patient's
  // visits up to it: "P" the patient's exist, "S" the insurer's.
  QString LetrasPendientes(int idVisita, int idEmpresa, int historia = 0, bool anteriores = false);
  // The companies (id, name) with pending lines there, by name.
  std::vector<std::pair<int, QString>> EmpresasPendientes(int idVisita, int historia = 0, bool anteriores = false);

  // One group of the services' total: the lines of a company billed to one payer.
  struct TotalServicios {
    QString empresa, paxSeg;
    Money importe, importeIva;
  };
  static QString TextoTotal(const std::vector<TotalServicios>& grupos);

  // The services tab's visit; insurer 1 and schedule 0 when the visit names none.
  struct DatosVisita {
    int id = 0, historia = 0, medico = 0, seguro = 1, tarifa = 0, copagoCia = 0;
    QDate fecha;
  };
  DatosVisita LeeVisita(int id);
  // The invoices of the visit: its own and those holding its lines, newest first.
  void AbreFacturasVisita(db::DataSet& ds, int idVisita);
  // The visit's lines, or (anteriores) those of the patient's visits up to it, with the names they show.
  void AbreServiciosVisita(db::DataSet& ds, const DatosVisita& v, bool anteriores);

  // The amounts of an invoice with VAT per class from its bases per class (summed in double
  // precision with SumaBase): VAT per class rounded to cents, IRPF on the whole base.
  struct Importes {
    std::array<double, 4> base{0, 0, 0, 0};
    std::array<Money, 4> iva;
    Money bimp, irpf, importe;
  };
  static Importes CalculaImportes(const std::array<double, 4>& base, const TiposIva& tipos, bool irpf, Money irpfPor);
  // Writes them into the header.
  static void GuardaImportes(db::Transaction& tr, int idFra, const Importes& i, const TiposIva& tipos, bool irpf, Money irpfPor);
  // The same on the caller's statement, prepared by its first use and reused by the next.
  static void GuardaImportes(db::Query& q, int idFra, const Importes& i, const TiposIva& tipos, bool irpf, Money irpfPor);

  // The VAT rates valid on the date (one period per class; on a day two periods share, the one that begins then).
  static TiposIva IvaEnFecha(db::Transaction& tr, const QDate& fecha);
  static TiposIva IvaEnFecha(db::Query& q, const QDate& fecha);
};
