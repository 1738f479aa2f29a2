#pragma once
// Printing issued invoices: the patient invoice ("Factura.fr3") and the monthly insurer invoice
// ("FacturaMensual.fr3"), both carried in the program. One ImprimeFra prints one invoice, or
// gathers the pages of many (batch) until they are shown or printed together.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <memory>
#include <vector>

#include "core/money.h"
#include "core/report/reportdata.h"
#include "core/report/tklreport.h"

class QWidget;

// The four boxes of the printing windows, kept per user in CONFIG2 under prefijo + "FraObs",
// "FraLopd", "SerObs" and "SerMed" ("Impfra" for one invoice, "Impfraper" for a period).
struct OpcionesImpfra {
  bool fraObs = false, fraLopd = false, serObs = false, serMed = false;
  static OpcionesImpfra Lee(const QString& prefijo);
  void Guarda(const QString& prefijo) const;  // and commits the main transaction
};

class ImprimeFra {
 public:
  ImprimeFra();
  ~ImprimeFra();
  ImprimeFra(const ImprimeFra&) = delete;
  ImprimeFra& operator=(const ImprimeFra&) = delete;

  OpcionesImpfra opciones;
  bool swPorLote = false;
  bool swHayAlgunaFraNormal = false, swHayAlgunaFraMensual = false;

  // What the window shows of the loaded invoice.
  struct Cabecera {
    int id = 0, idVisita = 0, idSeguro = 0, idEmpresa = 0;
    QString serie;
    qint64 factura = 0;
    QDate fecha;
    Money importe;
    QString empresa, seguro, paciente;  // seguro "PRIVADO" for the patient's own invoices
    QByteArray obs;
    bool Mensual() const { return idVisita < 1; }
    QString Numero() const { return serie + QLatin1Char('-') + QString::number(factura); }
  };
  // Reads the invoice and everything it prints. A company, visit or patient that is gone prints
  // empty; false only when the invoice itself does not exist.
  bool Carga(int idFra, QString* error = nullptr);
  const Cabecera& Factura() const { return cab_; }

  // Lays the loaded invoice out on its report: afresh, or after the pages gathered so far in batch.
  bool Prepara(QString* error = nullptr);
  // The report the loaded invoice goes to.
  TklReport& Informe();
  TklReport Paciente, Mensual;

  // "V" previews (its PDF named "Factura <serie>-<n>.pdf"), "I" asks for the printer and prints.
  // False when nothing was shown or printed.
  bool Imprimir(const QString& salida, QWidget* parent = nullptr, QString* error = nullptr);
  // The prepared invoice previewed or printed, as Imprimir does.
  bool Muestra(const QString& salida, QWidget* parent = nullptr);
  // What a batch gathered: the patient invoices, then the monthly ones.
  void ImprimirLote(const QString& salida, QWidget* parent = nullptr);

 private:
  struct Datos;
  std::unique_ptr<Datos> d_;
  Cabecera cab_;
  void PonVariables(TklReport& r);
};

// Writes invoice idFra straight into a PDF file (no dialog), printed with the boxes given.
bool FacturaPdf(int idFra, const QString& archivo, QString* error, const OpcionesImpfra& opciones = {});

// The invoices "Imprimir facturas" selects for a period, in the order chosen.
struct FiltroFacturas {
  int idEmpresa = 0, idSeguro = 0;  // 0: every one
  QDate desde{}, hasta{};
  bool rectificadas = false;  // also the corrected and corrective invoices
  enum Tipo { Todas, Pacientes, Mensuales } tipo = Todas;
  enum Orden { PorNumero, PorFecha, PorEmpresa } orden = PorNumero;
};
std::vector<int> SeleccionaFacturas(const FiltroFacturas& f);
