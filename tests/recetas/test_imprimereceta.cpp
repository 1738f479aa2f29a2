/*
 * Checks the prescription sheet end to end. Prescriptions saved through TdmRecetas::Guarda are
 * either printed, to the test queue or through the print dialog, or prepared into a TklReport
 * whose variables and page items are inspected. The printed PDF is read back for its page count,
 * its text and its two barcodes, the barcodes through Code128EnPdf with the boxes in kCodigos.
 * Every test starts from ImpresionReceta's doctor 7, visit 1234 and the built-in template copied
 * into the template folder. Per-doctor settings are written with Config before the report is
 * prepared.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "code128.h"
#include "core/builtintemplates.h"
#include "core/doors.h"
#include "core/msgbox.h"
#include "core/report/reportoutput.h"
#include "core/report/tfklpreview.h"
#include "core/report/tklreport.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "printqueue.h"
#include "recetas/imprimereceta.h"
#include "recetas/tdmrecetas.h"
#include "recetas/tfrecetasof.h"
#include "testenv.h"
#include "widgettools.h"

namespace {

// Fixed save time. The own number asserted below, 240305090703001234, is this moment as
// yyMMddHHmmss followed by the visit 1234 padded to six digits.
const QDateTime kMomento(QDate(2024, 3, 5), QTime(9, 7, 3));
// The two barcodes of the sheet, in millimetres from the page's corner (the margins added).
const QList<QRectF> kCodigos = {QRectF(7.9375 + 52.917, 7.9375 + 116.417, 78.052, 21.167),
                                QRectF(7.9375 + 52.917, 7.9375 + 256.117, 78.052, 21.167)};

// Doctor 7 gets the college number, speciality, address and contact fields that the sheet's
// prescriber block prints.
struct ImpresionReceta : ::testing::Test {
  TestApp app{7};
  MessageRecorder mensajes;
  void SetUp() override {
    app.AddUser(7, "DR. LUNA", "x");
    app.AddOwner(100, 1234);
    app.Exec("update pacientes set appnom='RUIZ ANA', dni='123X', fnaci='1980-02-01' where historia=100");
    app.Exec(
        "update medicos set colegiado='2828', especialidad='ALERGOLOGIA', direccion='C/ MAYOR 1', cp='28001', "
        "poblacion='MADRID', email='luna@x.es', telefono='910000000' where id=7");
    // Printing and preparing load Recetasof.fr3 from this folder.
    // ImpresoraFueraDeLaListaPreguntaYSinPlantillaAvisa removes the file to get the
    // missing-template warning.
    QDir().mkpath(klIni.Fr3Folder());
    QFile f(klIni.Fr3Folder() + "Recetasof.fr3");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(BuiltInTemplateContent("Recetasof.fr3"));
  }
  // Saves at kMomento a two-line text with an apostrophe, to check that texts print unchanged.
  // With oficial, the prescription takes its number and CVE from the imported pool instead of the
  // own number.
  TReceta Guarda(bool oficial = false) {
    TReceta r = TdmRecetas::Nueva(1234, 7, kMomento.date());
    r.prescripcion = "IBUPROFENO 600 MG\nD'ANGELO 20 COMPRIMIDOS";
    r.duracion = "7 DIAS";
    r.posologia = "1-1-1";
    r.posUni = "1";
    r.posPauta = "8 H";
    r.infoPax = "TOMAR CON COMIDA";
    r.diagnostico = "LUMBALGIA";
    QString error;
    EXPECT_TRUE(TdmRecetas::Guarda(r, oficial, kMomento, &error)) << error.toStdString();
    return r;
  }
  // Ints are stored with SaveCfgInt and everything else as a string, for user 7. The value is
  // committed so the next preparation reads it.
  static void Config(const char* clave, const QVariant& valor) {
    if (valor.typeId() == QMetaType::Int)
      Tdm->SaveCfgInt(clave, valor.toInt(), 7);
    else
      Tdm->SaveCfgStr(clave, valor.toString(), 7);
    CommitMain();
  }
};

// The own number is the sheet's number line and both barcodes; texts print as stored.
TEST_F(ImpresionReceta, PropiaEnLaColaConSuNumeroEnAmbasMitadesYCodigos) {
  TestPrintQueue& cola = TestPrintQueue::Get();
  ASSERT_TRUE(cola.Running());
  ASSERT_EQ(QPrinterInfo::availablePrinterNames(), QStringList({TestPrintQueue::Name()}));
  const TReceta r = Guarda();
  ASSERT_EQ(r.numero, "240305090703001234");
  // Index 0 is the queue's only printer, so the sheet goes straight there and no dialog opens.
  klIni.ImpRecetas = 0;
  DialogoImpresion dialogo;
  cola.Clear();
  EXPECT_TRUE(ImprimirReceta(nullptr, r.id, 1234, "I"));
  EXPECT_EQ(dialogo.veces, 0);
  EXPECT_TRUE(mensajes.messages.empty()) << mensajes.Texts().join('|').toStdString();
  const QString pdf = cola.WaitForOutput();
  const PdfFacts hechos = ReadPdf(pdf);
  EXPECT_EQ(hechos.pages, 1);
  EXPECT_TRUE(hechos.pageSize.endsWith("(A4)")) << hechos.pageSize.toStdString();
  const QString t = PdfTextInOrder(pdf);
  // The sheet repeats every block in both halves, hence the count of 2.
  EXPECT_EQ(t.count("Nº receta : 240305090703001234"), 2) << t.toStdString();
  // Two lines, the apostrophe once, no quotes added; in both halves.
  EXPECT_EQ(t.count("IBUPROFENO 600 MG\nD'ANGELO 20 COMPRIMIDOS"), 2) << t.toStdString();
  EXPECT_FALSE(t.contains("'IBUPROFENO"));
  EXPECT_EQ(t.count("RUIZ ANA\n1980\n123X"), 2);
  EXPECT_EQ(
      t.count(
          "DR. LUNA\nNúm. Colegiado 2828\nALERGOLOGIA\nC/ MAYOR 1\n28001 MADRID\nEmail : luna@x.es\nTel. 910000000"),
      2)
      << t.toStdString();
  EXPECT_EQ(t.count("05/03/2024"), 2);
  EXPECT_TRUE(t.contains("TOMAR CON COMIDA"));
  EXPECT_TRUE(t.contains("LUMBALGIA"));
  EXPECT_EQ(Code128EnPdf(pdf, 1, kCodigos), QStringList({"240305090703001234", "240305090703001234"}));
}

// The batch's prescriber and its CVE as the barcode; the doctor's switches empty the blocks.
TEST_F(ImpresionReceta, OficialConElPrescriptorDelLoteYLosInterruptoresDelMedico) {
  app.Exec(
      "insert into recetas_imp (id,lote,nombre,apellido1,apellido2,sexo,numerocolegiado,nombreespecialidad,"
      "tipovia,direccionpostal,codigopostal,municipio,correoelectronico,telefono) values "
      "(3,'L1','ANA','LUNA','PAZ','M','282800','PEDIATRIA','CALLE','SOL 2','08001','BARCELONA','a@b.es','93')");
  // Doctor 7's pool entry under header 3; Guarda(true) takes this number, and the barcode carries
  // its CVE.
  app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (3,7,'0012345','CVE-0012345')");
  const TReceta r = Guarda(true);
  ASSERT_EQ(r.numero, "0012345");
  const struct {
    const char* pax;
    const char* pres;
    const char* datospax;
    const char* datospres;
    const char* presnom;
  } casos[] = {
      {"S", "S", "RUIZ ANA\r\n1980\r\n123X",
       "Dra. ANA LUNA PAZ\r\nNúm. Colegiado 282800\r\nPEDIATRIA\r\nCALLE SOL 2\r\n08001 BARCELONA\r\nEmail : "
       "a@b.es\r\nTel. 93",
       "ANA LUNA PAZ"},
      {"N", "S", "", "Dra. ANA", "ANA LUNA PAZ"},
      {"S", "N", "RUIZ ANA", "", ""},
      {"X", "n", "", "", ""},  // anything but "S" is "N"
  };
  // Each case sets the patient and prescriber switches and compares only the start of each block.
  // With the prescriber switch on, the block opens with "Dra." for sexo M. presnom and prescp
  // follow that switch alone, while codigo and codigobarras stay the same in every case.
  for (const auto& c : casos) {
    Config("RecetasImpPax", c.pax);
    Config("RecetasImpPrescriptor", c.pres);
    TklReport informe;
    report::MemTable firmas;
    ASSERT_TRUE(PreparaReceta(informe, firmas, r.id, 1234));
    const QString pax = informe.Variable("datospax").toString(), pres = informe.Variable("datospres").toString();
    // An empty expected string means the variable must be empty; otherwise a prefix match is
    // enough.
    EXPECT_TRUE(*c.datospax ? pax.startsWith(c.datospax) : pax.isEmpty()) << c.pax << c.pres << pax.toStdString();
    EXPECT_TRUE(*c.datospres ? pres.startsWith(c.datospres) : pres.isEmpty()) << c.pax << c.pres << pres.toStdString();
    EXPECT_EQ(informe.Variable("presnom").toString(), c.presnom);
    EXPECT_EQ(informe.Variable("prescp").toString(), QString(c.presnom).isEmpty() ? "" : "08001");
    EXPECT_EQ(informe.Variable("codigo").toString(), "0012345");
    EXPECT_EQ(informe.Variable("codigobarras").toString(), "CVE-0012345");
  }
  // The CVE is what the barcodes carry.
  TklReport informe;
  report::MemTable firmas;
  ASSERT_TRUE(PreparaReceta(informe, firmas, r.id, 1234));
  QTemporaryDir dir;
  // The report is exported to a file instead of printed, then read back; both barcodes carry the
  // CVE, not the number.
  ASSERT_TRUE(informe.ExportPdfTo(dir.filePath("o.pdf")));
  EXPECT_EQ(Code128EnPdf(dir.filePath("o.pdf"), 1, kCodigos), QStringList({"CVE-0012345", "CVE-0012345"}));
  EXPECT_TRUE(mensajes.messages.empty()) << mensajes.Texts().join('|').toStdString();
}

// Never, always or asked at every run; a wanted signature without a picture prints nothing.
TEST_F(ImpresionReceta, LaFirmaSegunElMedicoYSuImagen) {
  const TReceta r = Guarda();
  const QByteArray png = ImageBytes(40, 20, "PNG");
  const struct {
    int ajuste;
    bool imagen;
    int respuesta;  // 0: no question expected
    bool firma;
  } casos[] = {
      {0, true, 0, false},    {1, true, 0, true},       {1, false, 0, false}, {2, true, mbYes, true},
      {2, true, mbNo, false}, {2, false, mbYes, false}, {7, true, 0, false},
  };
  // Setting 0 never prints the signature, 1 always does, 2 asks and follows the answer, and any
  // other value never prints it. With 2 the question is still asked without a picture, but a yes
  // then prints nothing.
  for (const auto& c : casos) {
    Config("RecetasImpFirma", c.ajuste);
    // A null QVariant clears the stored picture.
    app.Exec("update medicos set imgfirma=? where id=7", {c.imagen ? QVariant(png) : QVariant()});
    MessageRecorder preguntas;
    if (c.respuesta) preguntas.Answer(c.respuesta);
    TklReport informe;
    report::MemTable firmas;
    ASSERT_TRUE(PreparaReceta(informe, firmas, r.id, 1234));
    // Exactly one question when the case supplies an answer, none otherwise.
    ASSERT_EQ(preguntas.messages.size(), c.respuesta ? 1u : 0u) << c.ajuste;
    if (c.respuesta) {
      EXPECT_EQ(preguntas.messages[0].text, "¿ Desea imprimir la firma ?");
      EXPECT_EQ(preguntas.messages[0].title, "Imprimir la firma");
      EXPECT_EQ(preguntas.messages[0].buttons, mbYes | mbNo);
    }
    EXPECT_EQ(informe.Variable("swFirma").toBool(), c.firma) << c.ajuste << c.imagen;
    int imagenes = 0;
    // The signature is the only picture on the first prepared page, so the number of image items
    // must equal swFirma.
    for (const auto& item : informe.Prepared().pages.at(0).items)
      imagenes += std::holds_alternative<report::ImageItem>(item);
    EXPECT_EQ(imagenes, c.firma ? 1 : 0) << c.ajuste << c.imagen;
  }
}

// A printer index outside the list, or -1, asks for the printer; no template says so.
TEST_F(ImpresionReceta, ImpresoraFueraDeLaListaPreguntaYSinPlantillaAvisa) {
  const TReceta r = Guarda();
  // With no printers, -1, 0 and 3 all fall outside the list, and each opens the dialog once.
  NoPrinters();
  for (int indice : {-1, 0, 3}) {
    klIni.ImpRecetas = indice;
    DialogoImpresion dialogo;
    EXPECT_TRUE(ImprimirReceta(nullptr, r.id, 1234, "I")) << indice;
    EXPECT_EQ(dialogo.veces, 1) << indice;
    // The PDF printed from the dialog still carries the own number in its first barcode.
    EXPECT_EQ(Code128EnPdf(dialogo.Pdf(), 1, kCodigos).value(0), "240305090703001234");
  }
  // A prescription id of 0 fails without any message.
  EXPECT_FALSE(ImprimirReceta(nullptr, 0, 1234, "I"));
  EXPECT_TRUE(mensajes.messages.empty());
  QFile::remove(klIni.Fr3Folder() + "Recetasof.fr3");
  // With the template gone, printing fails and warns exactly once.
  EXPECT_FALSE(ImprimirReceta(nullptr, r.id, 1234, "I"));
  ASSERT_EQ(mensajes.messages.size(), 1u);
  EXPECT_EQ(mensajes.messages[0].text, "No dispone de la plantilla de recetas.");
  EXPECT_EQ(mensajes.messages[0].title, "¡ Atención !");
}

// The settings' designer shows the newest prescription on the template.
TEST_F(ImpresionReceta, ElDisenadorMuestraLaUltimaReceta) {
  ASSERT_TRUE(Prescriptions().DatosDePrueba);
  TklReport vacia;
  QString error;
  // With no prescription saved, the test data still succeeds but leaves codigo unset.
  EXPECT_TRUE(Prescriptions().DatosDePrueba(vacia, &error)) << error.toStdString();
  EXPECT_FALSE(vacia.Variable("codigo").isValid());
  // Two saves, so the check below can tell the newest prescription from an older one.
  Guarda();
  TReceta ultima = Guarda();
  TklReport informe;
  ASSERT_TRUE(informe.LoadFromFile(klIni.Fr3Folder() + "Recetasof.fr3"));
  ASSERT_TRUE(Prescriptions().DatosDePrueba(informe, &error)) << error.toStdString();
  EXPECT_EQ(informe.Variable("codigo").toString(), ultima.numero);
  EXPECT_EQ(informe.Variable("datospax").toString(), "RUIZ ANA\r\n1980\r\n123X");
  ASSERT_TRUE(informe.PrepareReport());
}

// The window's "Ver" previews its selected prescription, "Imprimir" prints it; an empty list neither.
TEST_F(ImpresionReceta, VerEImprimirDesdeLaVentana) {
  NoPrinters();
  klIni.ImpRecetas = -1;
  {
    // With an empty list, neither button opens a preview or a dialog.
    TfRecetasOf vacia(nullptr, 1234, 100);
    DialogoImpresion dialogo;
    vacia.SbVer->click();
    vacia.SbImprimir->click();
    EXPECT_EQ(dialogo.veces, 0);
  }
  const TReceta r = Guarda();
  TfRecetasOf w(nullptr, 1234, 100);
  int paginas = 0;
  // The preview is modal; the handler records its page count and rejects it so that the click
  // returns.
  WhenModal<TfklPreview>([&](TfklPreview* p) {
    paginas = p->PageCount();
    p->reject();
  });
  w.SbVer->click();
  EXPECT_EQ(paginas, 1);
  DialogoImpresion dialogo;
  w.SbImprimir->click();
  EXPECT_EQ(dialogo.veces, 1);
  // value(1) is the second box in kCodigos, the one lower on the page.
  EXPECT_EQ(Code128EnPdf(dialogo.Pdf(), 1, kCodigos).value(1), r.numero);
  EXPECT_TRUE(mensajes.messages.empty()) << mensajes.Texts().join('|').toStdString();
}

}  // namespace
