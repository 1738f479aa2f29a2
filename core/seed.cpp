/*
 * Fills a newly created database with its first settings row and its master tables, and copies the
 * example files into the fr3 folder. The settings row is written first and is not guarded. Each
 * later table group runs inside Group, so a database error shows a message and the seed goes on
 * with the next group. Most groups return early when their rows already exist. After inserting,
 * they set the table's generator to the highest id they used, so later inserts continue after it.
 * Nothing is committed until the final CommitRetaining.
 */
#include "core/seed.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <functional>

#include "core/coreresources.h"
#include "core/dbhelpers.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/seeddata.h"
#include "core/tdm.h"

namespace {

const char* kNetcitaUrl = "https://citas.kalvendra.es/formulario.php";

// Runs body and turns a db::Error into an error box that starts with lead; other exception types
// go on to the caller.
void Group(const char* lead, const std::function<void()>& body) {
  try {
    body();
  } catch (const db::Error& e) {
    ShowMessage(QString::fromUtf8(lead) + "\n\n" + e.Message() + "\n\n", QStringLiteral("Info"), MsgIcon::Error);
  }
}

void Exec(const QString& sql, const SqlParams& params = {}) { ExecMain(sql, params); }
// Each guarded group calls this with a select on its own table and returns without inserting when
// ExecMain gives true.
bool Exists(const QString& sql) { return ExecMain(sql); }
// Passes a step of 0; the seguros group compares the result with 0 to decide whether to set the
// generator.
qint64 Generator(const char* name) { return db::GenId(Tdm->Ibt, name, 0); }
void SetGen(const char* name, qint64 v) { db::SetGenerator(Tdm->Ibt, name, v); }
void Retain() { Tdm->Ibt.CommitRetaining(); }

// Returns the whole file, or an empty array when it cannot be opened; found, when given, tells a
// missing file apart from an empty one.
QByteArray ReadFile(const QString& path, bool* found = nullptr) {
  QFile f(path);
  const bool ok = f.open(QIODevice::ReadOnly);
  if (found) *found = ok;
  return ok ? f.readAll() : QByteArray();
}

}  // namespace

// Renders the SVG logo from the resources that InitCoreResources registers, converts it to 32-bit
// RGB and returns it encoded as BMP bytes in memory, ready for the LOGO blob of the settings row.
QByteArray DefaultLogoBitmap() {
  InitCoreResources();
  const QImage img = QImage(QStringLiteral(":/icons/logo.svg")).convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  QBuffer buf(&out);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "BMP");
  return out;
}

void SeedNewDatabase() {
  const QString ejemplos = ProgramFolder() + "ejemplos/";

  // 1. Settings row (not guarded: a failure ends the start).
  db::DataSet& cfg = Tdm->IbdConfig;
  // Every field below is set by name through the lambda, and Post then writes the row in one step.
  cfg.Append();
  auto set = [&](const char* f, const QVariant& v) { cfg.FieldByName(f).SetValue(v); };
  set("ID", 1);
  set("LOPD", "N");
  set("FONTNAME", "Arial");
  set("FONTSIZE", 10);
  set("FONTBOLD", 0);
  set("FONTITALIC", 0);
  set("FONTUNDERLINE", 0);
  set("FONTSTRIKEOUT", 0);
  set("TFONTNAME", "Arial");
  set("TFONTSIZE", 10);
  set("TFONTBOLD", 1);
  set("TFONTITALIC", 0);
  set("TFONTUNDERLINE", 1);
  set("TFONTSTRIKEOUT", 0);
  set("LOGO", DefaultLogoBitmap());
  // PIE is left unset when the example footer is missing, rather than being written as an empty
  // blob.
  bool found = false;
  const QByteArray pie = ReadFile(ejemplos + "PiePagina.rtf", &found);
  if (found) set("PIE", pie);
  set("UACMAXTRY", 0);
  set("UACMINLONG", 6);
  set("UACPWDTIMEOUT", 0);
  set("UACSWLETRAS", "N");
  set("UACSWNUM", "N");
  set("UACSWSIM", "N");
  set("UACSWPWDNOREPEAT", "N");
  set("NETCITAURL", kNetcitaUrl);
  // The start-up opens config row 1 and seeds only when it cannot, so this row is what marks the
  // database as seeded.
  cfg.Post();

  Group("Ha ocurrido un error al crear las formas de pago.", [] {
    if (Exists("select * from formaspago where id=1")) return;
    Exec("insert into formaspago (id,nombre,tipo) values (1,'CONTADO','P')");
    Exec("insert into formaspago (id,nombre,tipo) values (2,'TARJETA SEGURO','S')");
    Exec("insert into formaspago (id,nombre,tipo) values (3,'TALON','S')");
    // The generator is set to 3, the highest id inserted, so the next payment method added gets an
    // id after it.
    SetGen("IDFORMASPAGO", 3);
  });

  Group("Ha ocurrido un error al crear los seguros.", [] {
    if (Exists("select * from seguros where id=1")) return;
    Exec("insert into seguros (id,nombre,formap) values (1,'PRIVADO',1)");
    // The generator is raised to 1 only while it still reads 0, so a higher value already in place
    // is kept.
    if (Generator("IDSEGUROS") == 0) SetGen("IDSEGUROS", 1);
  });

  Group("Ha ocurrido un error al crear la plantilla de SMS.", [] {
    if (Exists("select * from smsplan where id=1")) return;
    Exec("insert into smsplan (id,nombre,texto) values (1,'Ejemplo',?)",
         {QStringLiteral("El [Medico] le recuerda que tiene cita el [DiaDeLaSemana] [Fecha] a las [Hora] Para mas "
                         "informacion llame al 987654321")});
    SetGen("IDSMSPLAN", 1);
  });

  // This group has no existence check: each example file that is found adds a new row with a
  // generator-drawn id, and a missing file is skipped.
  Group("Ha ocurrido un error al crear los formularios de ejemplo.", [&] {
    struct Form {
      const char* file;
      const char* nombre;
      const char* tipo;
    };
    const Form forms[] = {{"FormJust.rtf", "JUSTIFICANTE DE ASISTENCIA A CONSULTA", "JUSTIFICANTES"},
                          {"lopd.rtf", "LOPD", "LOPD"},
                          {"ficha.rtf", "FICHA DE VISITA", "FICHA"}};
    for (const Form& f : forms) {
      bool exists = false;
      const QByteArray text = ReadFile(ejemplos + f.file, &exists);
      if (!exists) continue;
      db::DataSet ds(Tdm->Ibt, "FORMULARIOS", "ID");
      // Opening on id -1 gives an empty result with the table's columns, which Append then fills
      // as a new row.
      ds.Open("select * from formularios where id=-1");
      ds.Append();
      ds.FieldByName("ID").SetInt(db::GenId(Tdm->Ibt, "IDFORMULARIOS"));
      ds.FieldByName("NOMBRE").SetString(QString::fromUtf8(f.nombre));
      ds.FieldByName("TEXTO").SetBytes(text);
      // Here PIE and LOGO are S flags, unlike the blobs of the same names in the settings row.
      ds.FieldByName("PIE").SetString("S");
      ds.FieldByName("TIPO").SetString(QString::fromUtf8(f.tipo));
      ds.FieldByName("LOGO").SetString("S");
      ds.Post();
    }
  });

  Group("Ha ocurrido un error al crear los párrafos de ejemplo.", [] {
    if (Exists("select * from parrafos")) return;
    // Each row holds nombre, recupera and aler; the paragraph ids are index + 1, from 1 to 9, and
    // the layout rows below point at them.
    const char* parrafos[9][3] = {{"MOTIVO DE CONSULTA", ".", "."},    {"ANTECEDENTES CLINICOS", "S", "."},
                                  {"ALERGIAS", "S", "S"},              {"ANAMNESIS", ".", "."},
                                  {"EXPLORACION", ".", "."},           {"PRUEBAS COMPLEMENTARIAS", ".", "."},
                                  {"DIAGNOSTICO", ".", "."},           {"TRATAMIENTO", ".", "."},
                                  {"RECOMENDACIONES", ".", "."}};
    for (int i = 0; i < 9; ++i)
      Exec("insert into parrafos (id,nombre,recupera,aler) values (?,?,?,?)",
           {i + 1, parrafos[i][0], parrafos[i][1], parrafos[i][2]});
    SetGen("IDPARRAFOS", 9);
    Exec("insert into informescab (id,nombre) values (1,'INFORME BASICO')");
    SetGen("IDCABINFORMES", 1);
    // Line i of the basic report points at paragraph i with orden i - 1. Paragraph 1 comes first
    // at orden 0 and paragraph 9 comes last at orden 8.
    for (int i = 1; i <= 9; ++i) Exec("insert into informeslin (id,idcab,parrafo,orden) values (?,1,?,?)", {i, i, i - 1});
    SetGen("IDLININFORMES", 9);
    Exec("insert into impresoscab (id,nombre) values (1,'IMPRESO BASICO')");
    SetGen("IDCABIMPRESOS", 1);
    for (int i = 1; i <= 9; ++i)
      Exec("insert into impresoslin (id,idcab,parrafo,orden,npage) values (?,1,?,?,'N')", {i, i, i - 1});
    SetGen("IDLINIMPRESOS", 9);
    Exec("insert into histclicab (id,nombre) values (1,'HISTORIA CLINICA BASICA')");
    SetGen("IDHISTCLICAB", 1);
    const int lin[3][3] = {{3, 0, 3}, {2, 1, 3}, {7, 2, 2}};
    for (int i = 0; i < 3; ++i)
      Exec("insert into histclilin (id,idcab,parrafo,orden,tipo) values (?,1,?,?,?)",
           {i + 1, lin[i][0], lin[i][1], lin[i][2]});
    SetGen("IDHISTCLILIN", 3);
  });

  Group("Ha ocurrido un error al crear el escritorio inicial.", [] {
    const std::pair<int, const char*> tiles[] = {{1, "miVisitas"}, {5, "miConfiguracion"}, {7, "miSalir"},
                                                 {8, "miAgenda"},  {15, "miMedicos"},      {21, "miAyuda"}};
    // One step of the generator takes every id the tiles need.
    qint64 id = db::GenId(Tdm->Ibt, "IDCONFIG", std::size(tiles)) - qint64(std::size(tiles)) + 1;
    // For example, with six tiles and the generator at 10, GenId returns 16, id starts at 11 and
    // the tiles get ids 11 to 16. Each tile stores user -1 and its position in opcioni.
    for (const auto& [pos, item] : tiles)
      Exec("insert into config2 (id,usu,opcioni,opcion,valorc) values (?,-1,?,'ESCRITORIO',?)", {id++, pos, item});
  });

  QDir().mkpath(ProgramFolder() + "fr3");
  for (const char* f : {"logo-clinora.png", "AnularCita.html", "RecordatorioCita.html"}) {
    const QString src = ejemplos + f, dst = ProgramFolder() + "fr3/" + f;
    if (!QFile::exists(src)) continue;
    // The example files replace any earlier copy. The old file is removed first because
    // QFile::copy does not overwrite an existing target.
    QFile::remove(dst);
    QFile::copy(src, dst);
  }

  // An older database brought up to date by the upgrade already holds these rows.
  Group("Ha ocurrido un error al crear los tipos de IVA.", [] {
    if (Exists("select * from iva2")) return;
    for (const IvaSeedRow& r : kIvaSeed)
      Exec("insert into iva2 (id,codigo,ini,fin,iva) values (?,?,?,?,?)", {r.id, r.codigo, r.ini, r.fin, r.iva});
    // The rows of kIvaSeed use ids 0 to 15, so 15 is the highest id taken.
    SetGen("IDIVA2", 15);
  });

  Group("Ha ocurrido un error al crear las plantillas de alergología.", [] {
    if (Exists("select * from aler_prick")) return;
    Exec("insert into aler_prick (id,nombre) values (1,'ESTANDAR')");
    SetGen("IDALER_PRICK", 1);
    // Each group's id doubles as its orden, from 1 to 5, under prick template 1.
    for (const PrickGroupSeedRow& g : kPrickGroupSeed)
      Exec("insert into aler_prick_grupos (id,idprick,orden,nombre) values (?,1,?,?)",
           {g.id, g.id, QString::fromUtf8(g.nombre)});
    SetGen("IDALER_PRICK_GRUPOS", 5);
    for (const PrickTestSeedRow& t : kPrickTestSeed)
      Exec("insert into aler_prick_pruebas (id,idgrupo,orden,tipo,nombre) values (?,?,?,'B',?)",
           {t.id, t.grupo, t.orden, QString::fromUtf8(t.nombre)});
    SetGen("IDALER_PRICK_PRUEBAS", 21);
    for (int i = 0; i < 31; ++i)
      Exec("insert into aler_epicutaneas (id,orden,tipo,nombre) values (?,?,'B',?)",
           {i + 1, i + 1, QString::fromUtf8(kPatchTestSeed[i])});
    SetGen("IDALER_EPICUTANEAS", 31);
  });
  // One commit for the whole seed: a start ended half-way leaves no settings row, so the next start
  // seeds again.
  Retain();
}
