/*
 * Tests the service-lines report: Relser's functions that select the listed lines, group them into
 * subtotals and export them, and the TfRelser window that builds the printed listing and the
 * export from its choices. The Servicios fixture seeds a small fixed set of companies, insurers,
 * doctors, services, visits, two invoices and six lines, so each filter can be checked against an
 * exact expected list. The window tests wrap that fixture in a TfRelser set to the year 2025 and
 * read the prepared report page by page. Message and file-dialog recorders capture what the
 * buttons would show, so they can be clicked without a user.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextLayout>

#include "billing/tdmrelser.h"
#include "billing/tfrelser.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklcombobox.h"
#include "filtroservicios.h"
#include "testenv.h"
#include "textosinforme.h"

namespace {

// Companies 1 and 2, insurers 1 (PRIVADO, seeded), 5 and 6, doctors 7 and 8, services S1 and S2 (S1 with
// SANITAS's own name under tariff 0), patient 10 with visits 100 (SANITAS), 101 (PRIVADO) and 102
// (ADESLAS); invoice 1 ordinary, invoice 2 corrected. The lines:
//   1: 100 S1 2 x 50,00 to the insurer, not invoiced
//   2: 100 S2 1 x 30,00 to the patient, on invoice A-1
//   3: 101 S1 1 x 40,00 to the insurer, company 2, not invoiced
//   4: 102 S1 1 x 20,00 to the insurer, on the corrected invoice A-2: never listed
//   5: 102 S2 1 x 10,00 to the patient, doctor 8, payment method 2, not invoiced
//   6: 100 S1 of another year
struct Servicios {
  TestApp app;
  Servicios() {
    app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (1,'CLINICA SUR','A','S')");
    app.Exec("insert into empresas (id,nombre,serie,predeterminada) values (2,'DR. ALBA','B','N')");
    app.Exec("insert into medicos (id,nombre,activo,tipo,especialidad) values (7,'DR. ALBA','S','M','PEDIATRIA')");
    app.Exec("insert into medicos (id,nombre,activo,tipo,especialidad) values (8,'DRA. BRAVO','S','M','ALERGIA')");
    app.Exec("insert into seguros (id,nombre) values (5,'SANITAS')");
    app.Exec("insert into seguros (id,nombre) values (6,'ADESLAS')");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (1,'S1','CONSULTA',0)");
    app.Exec("insert into servicios (id,codigo,nombre,iva) values (2,'S2','CURA',2)");
    // Two names for S1 under insurer 5: tariff 0 and tariff 3. A line's own tariff picks the name.
    app.Exec("insert into serviciocia (id,cia,tarifa,codigo,nombre) values (1,5,0,'S1','CONSULTA SANITAS')");
    app.Exec("insert into serviciocia (id,cia,tarifa,codigo,nombre) values (2,5,3,'S1','OTRA TARIFA')");
    app.AddOwner(10);
    app.Exec("update pacientes set appnom='RUIZ, ANA' where historia=10");
    // The three visits share day, doctor 7 and policy P-9 and differ only in insurer: 5, 1 and 6.
    for (auto [id, seguro] : {std::pair{100, 5}, {101, 1}, {102, 6}})
      app.Exec("insert into visitas (id,historia,fecha,medico,seguro,poliza) values (?,10,'2025-03-01 10:00',7,?,'P-9')",
               {id, seguro});
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(1,1,5,100,'A',1,'2025-03-02',30,'N')");
    app.Exec("insert into fracab (id,idempresa,idseguro,idvisita,serie,factura,fecha,importe,rect) values "
             "(2,1,6,102,'A',2,'2025-03-02',20,'S')");
    Linea(1, 0, 100, "S1", 2, "50.00", 7, 1, "S", "2025-03-01", 1);
    Linea(2, 1, 100, "S2", 1, "30.00", 7, 1, "P", "2025-03-01", 1);
    Linea(3, 0, 101, "S1", 1, "40.00", 7, 2, "S", "2025-03-01", 1);
    Linea(4, 2, 102, "S1", 1, "20.00", 7, 1, "S", "2025-03-01", 1);
    Linea(5, 0, 102, "S2", 1, "10.00", 8, 1, "P", "2025-03-01", 2);
    Linea(6, 0, 100, "S1", 1, "99.00", 7, 1, "S", "2024-12-31", 1);
  }
  // Inserts one fralin row with an explicit id. idfra 0 leaves it uninvoiced, and facturara S
  // bills the insurer while P bills the patient.
  void Linea(int id, int idfra, int visita, const char* cod, int cant, const char* pvp, int medico, int empresa,
             const char* facturara, const char* fecha, int formap) {
    app.Exec("insert into fralin (id,idfra,idvisita,codser,cant,pvp,idmedico,idempresa,facturara,fecha,formap) "
             "values (?,?,?,?,?,?,?,?,?,?,?)",
             {id, idfra, visita, QString(cod), cant, QString(pvp), medico, empresa, QString(facturara), QString(fecha), formap});
  }
  static Relser::Filtro Anyo() {
    Relser::Filtro f;
    f.desde = QDate(2025, 1, 1);
    f.hasta = QDate(2025, 12, 31);
    return f;
  }
  // "visit service units total" of each line listed.
  static QString Lista(const Relser::Filtro& f) {
    QStringList s;
    for (const auto& l : Relser::Lineas(Tdm->Ibt, f))
      s << QStringLiteral("%1 %2 %3").arg(l.visita).arg(l.codser, l.calctotal.Texto());
    return s.join(", ");
  }
};

// Each case starts from the whole year and changes one field.
TEST(Relser, EachFilterNarrowsTheLinesAndCorrectedInvoicesNeverShow) {
  Servicios s;
  const struct {
    const char* caso;
    std::function<void(Relser::Filtro&)> pon;
    const char* lineas;
  } casos[] = {
      {"todos", [](Relser::Filtro&) {}, "100 S1 100,00, 100 S2 30,00, 101 S1 40,00, 102 S2 10,00"},
      {"sin facturar", [](Relser::Filtro& f) { f.estado = Relser::Estado::SinFacturar; }, "100 S1 100,00, 101 S1 40,00, 102 S2 10,00"},
      {"facturados", [](Relser::Filtro& f) { f.estado = Relser::Estado::Facturados; }, "100 S2 30,00"},
      {"privado", [](Relser::Filtro& f) { f.idSeguro = 1; }, "100 S2 30,00, 101 S1 40,00, 102 S2 10,00"},
      {"sanitas", [](Relser::Filtro& f) { f.idSeguro = 5; }, "100 S1 100,00"},
      {"adeslas", [](Relser::Filtro& f) { f.idSeguro = 6; }, ""},
      {"empresa", [](Relser::Filtro& f) { f.idEmpresa = 2; }, "101 S1 40,00"},
      {"medico", [](Relser::Filtro& f) { f.idMedico = 8; }, "102 S2 10,00"},
      {"especialidad", [](Relser::Filtro& f) { f.especialidad = "PEDIATRIA"; }, "100 S1 100,00, 100 S2 30,00, 101 S1 40,00"},
      {"forma de pago", [](Relser::Filtro& f) { f.formap = 2; }, "102 S2 10,00"},
      {"servicio", [](Relser::Filtro& f) { f.codser = "S2"; }, "100 S2 30,00, 102 S2 10,00"},
      {"fechas", [](Relser::Filtro& f) { f.desde = f.hasta = QDate(2024, 12, 31); }, "100 S1 99,00"},
  };
  for (const auto& c : casos) {
    Relser::Filtro f = Servicios::Anyo();
    c.pon(f);
    EXPECT_EQ(Servicios::Lista(f), c.lineas) << c.caso;
  }
}

TEST(Relser, ALineCarriesTheInsurersNameOfItsServiceAndPrivadoForWhatThePatientPays) {
  Servicios s;
  const auto l = Relser::Lineas(Tdm->Ibt, Servicios::Anyo());
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].calcnomser, "CONSULTA SANITAS");  // the line's tariff 0, not tariff 3's name
  EXPECT_EQ(l[0].calcnomseg, "SANITAS");
  EXPECT_EQ(l[0].Factura(), "");
  EXPECT_EQ(l[1].calcnomser, "CURA");
  EXPECT_EQ(l[1].calcnomseg, "PRIVADO (*)");
  EXPECT_EQ(l[1].nombreseguro, "SANITAS");
  EXPECT_EQ(l[1].Factura(), "A-1");
  // The service's VAT class, 2 for S2.
  EXPECT_EQ(l[1].iva, 2);
  EXPECT_EQ(l[2].calcnomser, "CONSULTA");
  EXPECT_EQ(l[2].calcnomseg, "PRIVADO");
  EXPECT_EQ(l[3].lkfp, "TARJETA SEGURO");
  EXPECT_EQ(l[3].medico, "DRA. BRAVO");
  EXPECT_EQ(l[3].paciente, "RUIZ, ANA");

  QString codigo;
  // Looks up a service's code by its id; an unknown id returns false.
  EXPECT_TRUE(Relser::CodigoServicio(Tdm->Ibt, 2, &codigo));
  EXPECT_EQ(codigo, "S2");
  EXPECT_FALSE(Relser::CodigoServicio(Tdm->Ibt, 99, &codigo));
}

TEST(Relser, SubtotalsByInsurerPutWhatThePatientPaysUnderPrivadoAndAddUpToTheTotal) {
  Servicios s;
  const auto l = Relser::Lineas(Tdm->Ibt, Servicios::Anyo());
  int pasos = 0;
  // The groupings are bit flags. The callback last reported 4 with four groupings chosen.
  const auto sub = Relser::Subtotales(l, Relser::PorSeguro | Relser::PorEmpresa | Relser::PorEspecialidad | Relser::PorServicio,
                                      [&](int n) { pasos = n; });
  EXPECT_EQ(pasos, 4);
  QStringList filas;
  Money seguros;
  for (const auto& r : sub) {
    filas << QStringLiteral("%1/%2/%3/%4 %5 %6").arg(r.tipo).arg(r.id).arg(r.codigo, r.nombre).arg(r.numero).arg(r.valor.Texto());
    if (r.tipo == "Seguro") seguros += r.valor;
  }
  // The PRIVADO row is named by the line that opened it, billed to the patient.
  EXPECT_EQ(filas.join('\n').toStdString(),
            "Empresa/1//CLINICA SUR 4 140,00\n"
            "Empresa/2//DR. ALBA 1 40,00\n"
            "Especialidad/0//ALERGIA 1 10,00\n"
            "Especialidad/0//PEDIATRIA 4 170,00\n"
            "Seguro/1//PRIVADO (*) 3 80,00\n"
            "Seguro/5//SANITAS 2 100,00\n"
            "Servicio/0/S1/CONSULTA 3 140,00\n"
            "Servicio/0/S2/CURA 2 40,00");
  // The insurer rows add up to 180,00, the listing's total, so each listed line falls in exactly
  // one insurer row.
  EXPECT_EQ(seguros.Texto(), "180,00");
  // With no grouping chosen there are no rows.
  EXPECT_TRUE(Relser::Subtotales(l, 0).empty());
}

TEST(Relser, TheExportWritesEveryColumnOfTheListedLines) {
  Servicios s;
  const QString fichero = s.app.folder.File("relser.csv");
  Relser::Filtro f = Servicios::Anyo();
  f.idSeguro = 1;
  QString error;
  ASSERT_TRUE(Relser::Exporta(Tdm->Ibt, f, fichero, TTipoExportacion::Csv, &error)) << error.toStdString();
  QFile in(fichero);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  // Fields end in ';' and rows in CRLF, so splitting on '\n' leaves a trailing '\r' on each row
  // and an empty piece after the last one.
  const QList<QByteArray> lineas = in.readAll().split('\n');
  ASSERT_EQ(lineas.size(), 5);  // the heading, three lines and the end
  EXPECT_TRUE(lineas[0].startsWith("IdFRA;VISITA;CODSER;CANT;PVP;")) << lineas[0].constData();
  EXPECT_TRUE(lineas[0].endsWith("CALCNOMSEG;NOMBRESEGURO;IVA;\r")) << lineas[0].constData();
  EXPECT_TRUE(lineas[1].startsWith("1;100;S2;1;30;")) << lineas[1].constData();
  EXPECT_TRUE(lineas[1].contains(";30;CURA;1;CONTADO;PRIVADO (*);SANITAS;2;")) << lineas[1].constData();
}

// Saves a screenshot only when KL_SHOTS names a folder; otherwise it does nothing.
void Grab(QWidget* w, const char* file) {
  const QByteArray dir = qgetenv("KL_SHOTS");
  if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + "/" + file);
}

struct VentanaRelser {
  // Declared before the window, so the data is already in place when the window is built and fills
  // its lists.
  Servicios db;
  TfRelser w;
  VentanaRelser() {
    w.Fechas->Dtp1->setDate(QDate(2025, 1, 1));
    w.Fechas->Dtp2->setDate(QDate(2025, 12, 31));
    w.show();
  }
};

TEST(TfRelser, TheListingPrintsEveryLineTheTotalsAndTheSubtotalsOnPagesOfTheirOwn) {
  VentanaRelser v;
  TfRelser& w = v.w;
  EXPECT_EQ(w.CbEmp->itemText(0), "TODAS");
  EXPECT_EQ(w.CbSeg->itemText(0), "TODOS");
  EXPECT_EQ(w.CbSer->itemText(0), "TODOS");
  EXPECT_EQ(w.CbEspe->itemText(0), "TODAS");
  // The TODAS entry plus the two specialities of the seeded doctors.
  EXPECT_EQ(w.CbEspe->count(), 3);  // ALERGIA, PEDIATRIA
  w.CbSubSeg->setChecked(true);
  w.CbSubSer->setChecked(true);
  Grab(&w, "relser.png");
  {
    TklReport r;
    QString error;
    ASSERT_TRUE(w.PreparaListado(r, &error)) << error.toStdString();
    const QStringList p = Paginas(r);
    ASSERT_EQ(p.size(), 2);
    EXPECT_TRUE(p[0].contains("|Relación de servicios|De 01/01/2025 a 31/12/2025 / Facturación : Todos")) << p[0].toStdString();
    EXPECT_TRUE(p[0].contains("|Seguro|Médico|Especialidad|Póliza|F.P.|Factura|")) << p[0].toStdString();
    EXPECT_TRUE(p[0].contains("100|01/03/2025|RUIZ, ANA|CURA|1|30 (2)|30,00|PRIVADO (*)|DR. ALBA|PEDIATRIA|P-9|CONTADO|A-1"))
        << p[0].toStdString();
    // 100+30+40+10 = 180,00 over 4 lines with 2+1+1+1 = 5 units.
    EXPECT_TRUE(p[0].contains("Importe Total : 180,00 €|Nº de servicios : 4    Total unidades : 5")) << p[0].toStdString();
    EXPECT_TRUE(p[0].contains("1 / 1")) << p[0].toStdString();
    // The subtotals: groups by type, rows by name; the insurers' total is the listing's.
    EXPECT_TRUE(p[1].contains("Relación de servicios : subtotales")) << p[1].toStdString();
    EXPECT_TRUE(p[1].contains("1 / 1")) << p[1].toStdString();
    // Each subtotal group closes with its own total, and both match the listing: 5 units and
    // 180,00.
    EXPECT_TRUE(p[1].contains("Subtotal por Seguro|Unidades|Importe|PRIVADO (*)|3|80,00|SANITAS|2|100,00|Total Seguro|5|180,00|"
                              "Subtotal por Servicio|Unidades|Importe|CONSULTA|3|140,00|CURA|2|40,00|Total Servicio|5|180,00"))
        << p[1].toStdString();
  }
  // A chosen insurer, doctor, speciality and payment method leave their columns out; no subtotals.
  w.CbSeg->setCurrentIndex(w.CbSeg->findText("PRIVADO"));
  w.CbMed->setCurrentIndex(w.CbMed->findText("DRA. BRAVO"));
  w.CbEspe->setCurrentIndex(w.CbEspe->findText("ALERGIA"));
  w.CbFp->setCurrentIndex(w.CbFp->findText("TARJETA SEGURO"));
  w.CbSer->setCurrentIndex(w.CbSer->findText("CURA"));
  w.RbSinFacturar->setChecked(true);
  w.CbSubSeg->setChecked(false);
  w.CbSubSer->setChecked(false);
  TklReport r;
  QString error;
  ASSERT_TRUE(w.PreparaListado(r, &error)) << error.toStdString();
  const QStringList p = Paginas(r);
  ASSERT_EQ(p.size(), 1);
  EXPECT_TRUE(p[0].contains("De 01/01/2025 a 31/12/2025 / PRIVADO / DRA. BRAVO / ALERGIA / TARJETA SEGURO / CURA / Sin facturar"))
      << p[0].toStdString();
  // The chosen insurer, doctor, speciality and payment method drop their columns from the heading.
  EXPECT_TRUE(p[0].contains("|Total|Póliza|Factura|")) << p[0].toStdString();
  EXPECT_TRUE(p[0].contains("102|01/03/2025|RUIZ, ANA|CURA|1|10 (2)|10,00|P-9|")) << p[0].toStdString();
  // The chosen payment method appears only in the title, not as a column value.
  EXPECT_FALSE(p[0].contains("TARJETA SEGURO|")) << p[0].toStdString();
}

// The window's own texts, where the fees listing writes "PRIVADOS" and has no service or subtotals.
TEST(TfRelser, TheNotesTheStateGroupAndTheTitleAreTheReportsOwn) {
  VentanaRelser v;
  TfRelser& w = v.w;
  EXPECT_EQ(w.GbEstado->title(), " Seleccione el estado de los servicios ");
  const QStringList notas = Notas(w);
  ASSERT_EQ(notas.size(), 1);
  EXPECT_EQ(notas[0],
            "Los servicios pertenecientes a facturas rectificadas o rectificativas NO aparecen en el listado.\n"
            "Si selecciona el seguro PRIVADO también se incluirán en el listado los servicios de pacientes de seguros que "
            "se facturan al paciente. Recíprocamente, si selecciona un seguro distinto de Privado,  NO se incluirán los "
            "servicios que se facturan al paciente.");
  // Every choice that has items set, in the window's order of the title.
  int puestas = 0;
  // The text of the choices currently set, built from the window's lists in the order they appear
  // in the title.
  const QString texto = EligeFiltros({w.CbEmp, w.CbSeg, w.CbMed, w.CbEspe, w.CbFp, w.CbSer}, &puestas);
  ASSERT_GE(puestas, 3);
  w.RbFacturados->setChecked(true);
  // The window's title text is the choices' text followed by the chosen state.
  EXPECT_EQ(w.Texto().toStdString(), (texto + " / Facturados").toStdString());
}

TEST(TfRelser, AServiceGoneSinceItWasChosenStopsTheListingWithAWarning) {
  VentanaRelser v;
  v.w.CbSer->setCurrentIndex(v.w.CbSer->findText("CURA"));
  // Deletes the chosen service after it was picked, so the lookup by id at click time fails.
  v.db.app.Exec("delete from servicios where id=2");
  MessageRecorder rec;
  FileDialogRecorder dialogs;
  // Both buttons check the chosen service first: each shows the same warning, no file dialog
  // opens, and the window stays usable.
  for (QPushButton* b : {v.w.BbVer, v.w.BbExportar}) {
    b->click();
    EXPECT_TRUE(v.w.BbVer->isEnabled());
  }
  EXPECT_EQ(rec.Texts(), QStringList({"No se ha encontrado el servicio seleccionado.", "No se ha encontrado el servicio seleccionado."}));
  EXPECT_EQ(rec.messages[0].title, "¡ Atención !");
  EXPECT_TRUE(dialogs.requests.empty());
}

TEST(TfRelser, ExportarWritesTheChosenLinesToTheFileTheUserNames) {
  VentanaRelser v;
  v.w.RbFacturados->setChecked(true);
  FileDialogRecorder dialogs;
  const QString fichero = v.db.app.folder.File("servicios.xml");
  // The recorder answers the save dialog with this file and the XML filter, so the export writes
  // XML there.
  dialogs.Answer(fichero, "Fichero XML (*.xml)");
  v.w.BbExportar->click();
  ASSERT_EQ(dialogs.requests.size(), 1u);
  EXPECT_EQ(dialogs.requests[0].fileName, "Relacion de servicios");
  QFile f(fichero);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray xml = f.readAll();
  EXPECT_EQ(xml.count("<REGISTRO>"), 1);
  EXPECT_TRUE(xml.contains("<CALCNOMSEG>PRIVADO (*)</CALCNOMSEG>")) << xml.constData();
  // The button is enabled again after the export finishes.
  EXPECT_TRUE(v.w.BbExportar->isEnabled());
}

}  // namespace
