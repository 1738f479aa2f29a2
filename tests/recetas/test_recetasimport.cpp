/*
 * Tests reading a college batch file of prescription numbers and importing it into the pool. Lote
 * builds the XML with each part replaceable, and ParseConjuntoRecetas and LoadConjuntoRecetas must
 * accept or refuse it. TdmRecetas::Importa writes one recetas_imp header plus one recetas_imp2 row
 * per number, and BuscaMedicoImport picks the doctor. The TfRecetasImport wizard is then driven
 * page by page: file, summary, doctor match and result. Its messages are caught by MessageRecorder
 * and its file choices by FileDialogRecorder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "recetas/conjuntorecetas.h"
#include "recetas/tdmrecetas.h"
#include "recetas/tfrecetasimport.h"
#include "testenv.h"

namespace {

// Import time passed to every Importa call.
const QDateTime kAhora(QDate(2024, 3, 5), QTime(10, 0));

// A batch file as the college writes it, its parts replaceable.
struct Lote {
  // The defaults make a valid batch that matches doctor 7 of Asistente; tests change one field to
  // break it or to point at another doctor.
  QString raiz = "ConjuntoRecetas", ns = "urn:colegio:recetas", lote = "L-0001", dni = "12345678Z",
          colegiado = "282812345", cp = "08001";
  QStringList numeros = {"000500", "000501", "000502"};
  // Raw markup inserted at the end of Colegiado; the refusal cases use it to make the XML
  // malformed.
  QString extraColegiado;
  QByteArray Xml() const {
    QString recetas;
    for (const QString& n : numeros)
      recetas += "<c:Receta><c:CVE>C" + n + "</c:CVE><c:Numero>" + n + "</c:Numero></c:Receta>";
    // A null QString leaves the element out, while an empty or blank one writes it with that
    // content; the refusal cases rely on both forms.
    auto valor = [](const char* e, const QString& v) {
      return v.isNull() ? QString() : QString("<c:%1>%2</c:%1>").arg(e, v);
    };
    return QString(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<c:" + raiz + " xmlns:c=\"" + ns + "\">" +
               // the children in another order than the binding's
               "<c:Colegiado><c:Nombre>ANA</c:Nombre><c:Apellido1>LUNA</c:Apellido1><c:Apellido2>PAZ</c:Apellido2>" +
               valor("NumeroColegiado", colegiado) +
               "<c:DocumentoIdentificacionTipo>NIF</c:DocumentoIdentificacionTipo>" + "<c:DocumentoIdentificacion>" +
               dni + "</c:DocumentoIdentificacion>" +
               "<c:Especialidad><c:IdEspecialidad>7</c:IdEspecialidad><c:NombreEspecialidad>PEDIATRÍA</"
               "c:NombreEspecialidad></c:Especialidad>" +
               "<c:DireccionOcupacion>" + valor("CodigoPostal", cp) +
               "<c:DireccionPostal>SOL 2</c:DireccionPostal><c:Municipio>BARCELONA</c:Municipio><c:Pais>ESPAÑA</c:Pais>"
               "<c:Provincia>8</c:Provincia><c:TipoVia>CALLE</c:TipoVia></c:DireccionOcupacion>"
               "<c:Sexo>M</c:Sexo><c:CorreoElectronico>a@b.es</c:CorreoElectronico><c:Telefono>93</c:Telefono>"
               "<c:CentroTrabajo>CAP</c:CentroTrabajo>" +
               extraColegiado + "</c:Colegiado>" + recetas + "<c:Idioma>1</c:Idioma>" + valor("NumeroLote", lote) +
               "</c:" + raiz + ">")
        .toUtf8();
  }
  // Writes the batch into dir under nombre and returns the full path, as the wizard's file field
  // expects.
  QString Escribe(const QTemporaryDir& dir, const QString& nombre = "lote.xml") const {
    QFile f(dir.filePath(nombre));
    f.open(QIODevice::WriteOnly);
    f.write(Xml());
    return f.fileName();
  }
};

TEST(ConjuntoRecetas, LeeLosDatosPorSuNombreEnCualquierEspacioDeNombres) {
  Lote l;
  // A namespace other than the default shows that elements are found by local name, not by
  // namespace.
  l.ns = "urn:otro";
  TConjuntoRecetas c;
  QString error;
  ASSERT_TRUE(ParseConjuntoRecetas(l.Xml(), &c, &error)) << error.toStdString();
  EXPECT_EQ(c.NumeroLote, "L-0001");
  EXPECT_EQ(c.DocumentoIdentificacion, "12345678Z");
  EXPECT_EQ(c.DocumentoIdentificacionTipo, "NIF");
  EXPECT_EQ(c.NumeroColegiado, "282812345");
  EXPECT_EQ(c.NombreEspecialidad, "PEDIATRÍA");
  // CodigoPostal is kept as text, so 08001 keeps its leading zero.
  EXPECT_EQ(c.CodigoPostal, "08001");  // leading zero kept
  EXPECT_EQ(c.Pais, "ESPAÑA");
  EXPECT_EQ(c.CentroTrabajo, "CAP");
  ASSERT_EQ(c.Recetas.size(), 3u);
  EXPECT_EQ(c.Recetas[1].Numero, "000501");
  EXPECT_EQ(c.Recetas[1].CVE, "C000501");
  // Primero and Ultimo follow file order: the first and last numbers listed.
  EXPECT_EQ(c.Primero(), "000500");
  EXPECT_EQ(c.Ultimo(), "000502");
  // Without a namespace too.
  QByteArray sin = l.Xml();
  // Dropping every c: prefix and the xmlns declaration gives the same document without a
  // namespace. Reusing c also checks that the second parse does not add to the first parse's three
  // recetas.
  sin.replace("c:", "").replace(" xmlns:c=\"urn:otro\"", "");
  ASSERT_TRUE(ParseConjuntoRecetas(sin, &c, &error)) << error.toStdString();
  EXPECT_EQ(c.Recetas.size(), 3u);
}

TEST(ConjuntoRecetas, RechazaLoQueNoEsUnLoteCompleto) {
  // Builds the default batch with one change applied.
  auto con = [](auto cambia) {
    Lote l;
    cambia(l);
    return l.Xml();
  };
  const struct {
    QByteArray xml;
    const char* error;  // a fragment of the reason
  } casos[] = {
      {con([](Lote& l) { l.raiz = "Otro"; }), "Otro"},
      {"esto no es XML", ""},
      {con([](Lote& l) { l.lote = QString(); }), "NumeroLote"},
      {con([](Lote& l) { l.lote = " "; }), "NumeroLote"},
      {con([](Lote& l) { l.colegiado = QString(); }), "NumeroColegiado"},
      {con([](Lote& l) { l.cp = ""; }), "CodigoPostal"},
      {con([](Lote& l) { l.numeros.clear(); }), "Receta"},
      {con([](Lote& l) { l.extraColegiado = "<c:Roto>"; }), ""},
      // No entity is ever resolved: a document type is refused before anything is read.
      {"<?xml version=\"1.0\"?><!DOCTYPE ConjuntoRecetas [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<ConjuntoRecetas><NumeroLote>&b;</NumeroLote></ConjuntoRecetas>",
       "tipo de documento"},
      {"<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"file:///etc/passwd\"><ConjuntoRecetas/>", "tipo de documento"},
  };
  // An empty fragment only requires some error text, since every string contains the empty one. A
  // blank NumeroLote counts as missing, just like an absent one.
  for (const auto& c : casos) {
    TConjuntoRecetas r;
    QString error;
    EXPECT_FALSE(ParseConjuntoRecetas(c.xml, &r, &error)) << c.xml.left(80).toStdString();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
  }
}

// resize pads the file past kMaxFicheroRecetas. LoadConjuntoRecetas refuses it by size alone, with
// the 20 MB message.
TEST(ConjuntoRecetas, UnFicheroDeMasDe20MBNiSeLee) {
  QTemporaryDir dir;
  QFile f(dir.filePath("grande.xml"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Lote().Xml());
  ASSERT_TRUE(f.resize(kMaxFicheroRecetas + 1));
  f.close();
  TConjuntoRecetas c;
  QString error;
  EXPECT_FALSE(LoadConjuntoRecetas(f.fileName(), &c, &error));
  EXPECT_EQ(error, "El fichero ocupa más de 20 MB.");
}

struct Importacion : ::testing::Test {
  TestApp app;
  // Parses a Lote, recording a test failure if it is refused.
  TConjuntoRecetas Lee(const Lote& l) {
    TConjuntoRecetas c;
    QString error;
    EXPECT_TRUE(ParseConjuntoRecetas(l.Xml(), &c, &error)) << error.toStdString();
    return c;
  }
  int Cuenta(const QString& t) { return app.Count("select count(*) from " + t); }
};

TEST_F(Importacion, UnaCabeceraYUnNumeroPorRecetaEnUnaSolaConfirmacion) {
  Lote l;
  l.numeros.clear();
  // 25 numbers padded to 8 digits, 00000001 to 00000025; numprimero and numultimo must be the ends
  // of this list.
  for (int i = 1; i <= 25; ++i) l.numeros << QString::number(i).rightJustified(8, '0');
  int idImp = 0;
  QString error;
  ASSERT_TRUE(TdmRecetas::Importa(Lee(l), 7, kAhora, &idImp, &error)) << error.toStdString();
  // Nothing is left pending, so the whole batch went out in one commit.
  EXPECT_FALSE(Tdm->Ibt.HasPendingWrites());
  EXPECT_EQ(app.Count("select count(*) from recetas_imp2 where idimp=? and idmed=7", {idImp}), 25);
  EXPECT_EQ(TestApp::Text("select cve from recetas_imp2 where numero='00000007'"), "C00000007");
  EXPECT_EQ(
      TestApp::Text("select lote||'/'||codigopostal||'/'||numprimero||'/'||numultimo||'/'||nombre||' '||apellido1||"
                    "' '||apellido2||'/'||sexo||'/'||documentoidentificacion||'/'||nombreespecialidad||'/'||tipovia"
                    " from recetas_imp where id=?",
                    {idImp}),
      "L-0001/08001/00000001/00000025/ANA LUNA PAZ/M/12345678Z/PEDIATRÍA/CALLE");
  // Another workstation sees it at once.
  OtroPuesto otro;
  // A second connection deletes a row, and the count here drops to 24, which shows the import was
  // already committed.
  otro.Exec("delete from recetas_imp2 where numero='00000025'");
  EXPECT_EQ(Cuenta("recetas_imp2"), 24);

  // The same batch again adds nothing.
  EXPECT_FALSE(TdmRecetas::Importa(Lee(l), 7, kAhora, nullptr, &error));
  // The repeated file is refused with one fixed message, and neither table gains a row.
  EXPECT_EQ(error, "Este fichero ya ha sido importado.");
  EXPECT_EQ(Cuenta("recetas_imp"), 1);
  EXPECT_EQ(Cuenta("recetas_imp2"), 24);
}

// Every number is checked before anything is written; each fault is named.
TEST_F(Importacion, NingunNumeroDudosoYNadaEscrito) {
  // A pool number under doctor 8 with no header row, so recetas_imp stays at 0 and recetas_imp2 at
  // 1 in every case below.
  app.Exec("insert into recetas_imp2 (idimp,idmed,numero,cve) values (1,8,'EN-POOL','X')");
  app.AddUser(7, "DR. LUNA", "x");
  app.AddOwner(100, 1234);
  // A saved prescription already using the number USADA.
  app.Exec("insert into recetas (id,idvisita,idmedico,codigo,numero,cve) values (1,1234,7,' ','USADA','USADA')");
  // 26 characters, one over the limit.
  const QString largo = QString("1").repeated(26);
  const struct {
    QStringList numeros;
    QString aviso;
  } casos[] = {
      {{"A1", "A2", "A1"}, "El número de receta A1 está repetido en el fichero."},
      {{"A1", "EN-POOL"}, "El número de receta EN-POOL ya está entre las recetas disponibles."},
      {{"USADA", "A2"}, "El número de receta USADA ya se ha utilizado en una receta."},
      {{"A1", largo}, "El número de receta " + largo + " tiene más de 25 caracteres."},
      {{"A1", ""}, "Una receta del fichero no tiene número."},
  };
  // Each faulty list fails with the common prefix plus its own message, and leaves both tables as
  // they were.
  for (const auto& c : casos) {
    Lote l;
    l.numeros = c.numeros;
    QString error;
    EXPECT_FALSE(TdmRecetas::Importa(Lee(l), 7, kAhora, nullptr, &error));
    EXPECT_TRUE(error.startsWith("No se ha importado nada:\r\n")) << error.toStdString();
    EXPECT_TRUE(error.contains(c.aviso)) << error.toStdString();
    EXPECT_FALSE(Tdm->Ibt.HasPendingWrites());
    EXPECT_EQ(Cuenta("recetas_imp"), 0);
    EXPECT_EQ(Cuenta("recetas_imp2"), 1);
  }
  // 25 characters fit.
  Lote l;
  // Exactly 25 characters is accepted.
  l.numeros = {QString("2").repeated(25)};
  QString error;
  EXPECT_TRUE(TdmRecetas::Importa(Lee(l), 7, kAhora, nullptr, &error)) << error.toStdString();
}

TEST_F(Importacion, ElMedicoPorDniYLuegoPorColegiadoEntreLosActivosDeTipoM) {
  // Inserts a doctor; activo and tipo default to an active doctor of type M.
  auto medico = [&](int id, const char* nombre, const char* dni, const char* col, const char* activo = "S",
                    const char* tipo = "M") {
    app.Exec("insert into medicos (id,nombre,activo,tipo,dni,colegiado) values (?,?,?,?,?,?)",
             {id, nombre, activo, tipo, dni, col});
  };
  // Doctors 3 and 4 match both fields but are inactive or not type M, and doctor 5's DNI has a
  // trailing space, so none of these three is ever returned.
  medico(1, "B POR COLEGIADO", "X", "282812345");
  medico(2, "C POR DNI", "12345678Z", "999");
  medico(3, "A INACTIVO", "12345678Z", "282812345", "N");
  medico(4, "A ADMINISTRATIVO", "12345678Z", "282812345", "S", "A");
  medico(5, "D DNI CON ESPACIO", "12345678Z ", "1");
  std::vector<TMedicoImport> m;
  QString error;
  ASSERT_TRUE(TdmRecetas::CandidatosImport(&m, &error));
  const struct {
    const char* dni;
    const char* colegiado;
    int id;
    bool porDni;
  } casos[] = {
      {"12345678Z", "282812345", 2, true},  {"12345678z", "282812345", 1, false},  // case counts
      {"00000000T", "282812345", 1, false}, {"00000000T", "999", 2, false},       {"00000000T", "0", 0, false},
  };
  // DNI is tried first and compared exactly, so 12345678Z finds doctor 2 while 12345678z falls
  // back to colegiado and finds doctor 1. Colegiado 999 finds doctor 2, and 0 finds nobody.
  for (const auto& c : casos) {
    // Starts at the opposite of the expected value, so the check shows that BuscaMedicoImport set
    // it.
    bool porDni = !c.porDni;
    const TMedicoImport* hallado = TdmRecetas::BuscaMedicoImport(m, c.dni, c.colegiado, &porDni);
    EXPECT_EQ(hallado ? hallado->id : 0, c.id) << c.dni << " " << c.colegiado;
    if (hallado) {
      EXPECT_EQ(porDni, c.porDni) << c.dni;
    }
  }
}

struct Asistente : Importacion {
  MessageRecorder mensajes;
  QTemporaryDir dir;
  // Doctor 7 matches the default batch by DNI, and its colegiado 1 lets another file match by
  // number.
  void SetUp() override {
    app.Exec(
        "insert into medicos (id,nombre,activo,tipo,dni,colegiado) values (7,'DRA. LUNA','S','M','12345678Z','1')");
  }
  // Wizard page index: 0 file, 1 summary, 2 doctor, 3 result.
  static int Pagina(const TfRecetasImport& w) { return w.PageControl1->currentIndex(); }
};

TEST_F(Asistente, DelFicheroAlPoolYElMismoFicheroDosVeces) {
  const QString fichero = Lote().Escribe(dir);
  // The same file twice. The second run reaches the result page with the refusal and one warning,
  // and writes nothing more.
  for (int vez = 0; vez < 2; ++vez) {
    TfRecetasImport w(nullptr);
    EXPECT_EQ(w.windowTitle(), "Importar fichero XML de recetas");
    EXPECT_FALSE(w.BbAnterior->isEnabled());
    FileDialogRecorder dialogos;
    // The file dialog is answered with the batch path, and the click fills EdFichero with it.
    dialogos.Answer(fichero);
    w.SbFichero->click();
    ASSERT_EQ(dialogos.requests.size(), 1u);
    EXPECT_EQ(dialogos.requests[0].filters.value(0), "Fichero XML (*.xml)");
    EXPECT_EQ(w.EdFichero->text(), fichero);
    w.BbSiguiente->click();
    ASSERT_EQ(Pagina(w), 1);
    EXPECT_EQ(
        w.MeResumen->toPlainText(),
        "Nº de lote : L-0001\n\nDr. ANA LUNA PAZ\nColegiado : 282812345\nEspecialidad : PEDIATRÍA\nDirección :\n"
        "CALLE SOL 2\n08001 BARCELONA (ESPAÑA)\nNIF : 12345678Z\n\nNº de recetas : 3\nNº primera receta : 000500\n"
        "Nº última receta : 000502");
    w.BbSiguiente->click();
    ASSERT_EQ(Pagina(w), 2);
    EXPECT_EQ(w.LbBusqueda->text(), "Se ha encontrado un médico con DNI coincidente");
    EXPECT_EQ(w.LbMedico->text(), "DRA. LUNA");
    w.BbSiguiente->click();
    ASSERT_EQ(Pagina(w), 3);
    // The result page is the last one, so there is no next step.
    EXPECT_FALSE(w.BbSiguiente->isEnabled());
    if (vez == 0) {
      EXPECT_EQ(w.LbResultado->text(), "Importación finalizada correctamente.");
      EXPECT_TRUE(mensajes.messages.empty()) << mensajes.Texts().join('|').toStdString();
    } else {
      EXPECT_EQ(w.LbResultado->text(), "Este fichero ya ha sido importado.");
      ASSERT_EQ(mensajes.messages.size(), 1u);
      EXPECT_EQ(mensajes.messages[0].text, "Este fichero ya ha sido importado.");
      EXPECT_EQ(mensajes.messages[0].title, "¡ Atención !");
      EXPECT_EQ(mensajes.messages[0].icon, MsgIcon::Warning);
    }
  }
  // After both runs there is one header and three numbers for doctor 7.
  EXPECT_EQ(Cuenta("recetas_imp"), 1);
  EXPECT_EQ(app.Count("select count(*) from recetas_imp2 where idmed=7"), 3);
}

// Each refusal of page 0 keeps the wizard there.
TEST_F(Asistente, LaPrimeraPaginaRechazaSinAvanzar) {
  Lote otro;
  otro.raiz = "Otro";
  Lote sinCp;
  sinCp.cp = QString();
  const struct {
    QString fichero;
    QString mensaje;
  } casos[] = {
      {"  ", "Seleccione el fichero XML"},
      {dir.filePath("no-esta.xml"), "El fichero seleccionado no existe."},
      {otro.Escribe(dir, "otro.xml"), "Ha ocurrido un error al procesar el fichero XML."},
      {sinCp.Escribe(dir, "sincp.xml"), "Ha ocurrido un error al procesar el fichero XML."},
  };
  // A fresh wizard per case, and each refusal shows one message and stays on page 0. A blank path
  // and a missing file give Info notes; parse failures give warnings that end with the hint about
  // the file type.
  for (const auto& c : casos) {
    TfRecetasImport w(nullptr);
    mensajes.messages.clear();
    w.EdFichero->setText(c.fichero);
    w.BbSiguiente->click();
    EXPECT_EQ(Pagina(w), 0) << c.fichero.toStdString();
    ASSERT_EQ(mensajes.messages.size(), 1u);
    EXPECT_TRUE(mensajes.messages[0].text.startsWith(c.mensaje)) << mensajes.messages[0].text.toStdString();
    if (c.mensaje.startsWith("Ha ocurrido")) {
      EXPECT_TRUE(mensajes.messages[0].text.endsWith("\r\n\r\nProbablemente este fichero no sea un XML de recetas."));
      EXPECT_EQ(mensajes.messages[0].title, "¡ Atención !");
    } else {
      EXPECT_EQ(mensajes.messages[0].title, "Info");
    }
  }
  EXPECT_EQ(Cuenta("recetas_imp"), 0);
}

// No doctor matches: the wizard cannot go on; back, another file, and it is matched again.
TEST_F(Asistente, SinMedicoNoSigueYAlVolverSeBuscaDeNuevo) {
  // A DNI and a colegiado that no active doctor has.
  Lote ajeno;
  ajeno.dni = "00000000T";
  ajeno.colegiado = "5";
  TfRecetasImport w(nullptr);
  w.EdFichero->setText(ajeno.Escribe(dir, "ajeno.xml"));
  w.BbSiguiente->click();
  // Next twice to reach the doctor page.
  w.BbSiguiente->click();
  ASSERT_EQ(Pagina(w), 2);
  EXPECT_TRUE(w.NoSePuedeSeguir);
  EXPECT_TRUE(w.LbBusqueda->text().endsWith("La importación no puede continuar."));
  EXPECT_FALSE(w.BbSiguiente->isEnabled());
  // Back twice to the file page; advancing again repeats the doctor search for the new file.
  w.BbAnterior->click();
  w.BbAnterior->click();
  ASSERT_EQ(Pagina(w), 0);
  Lote propio;
  // DNI X matches nobody, so doctor 7 is found by colegiado 1.
  propio.dni = "X";
  propio.colegiado = "1";
  w.EdFichero->setText(propio.Escribe(dir, "propio.xml"));
  w.BbSiguiente->click();
  w.BbSiguiente->click();
  EXPECT_FALSE(w.NoSePuedeSeguir);
  EXPECT_EQ(w.LbBusqueda->text(), "Se ha encontrado un médico con nº de colegiado coincidente");
  EXPECT_TRUE(w.BbSiguiente->isEnabled());
  EXPECT_TRUE(mensajes.messages.empty());
}

}  // namespace
