/*
 * Holds the program's configuration and INI values. It loads the VAT classes valid on a date from
 * the database, derives the database and report paths from the INI values, and reads the INI file.
 * LeerIni fills a TklConfig and a TklIniValues from the file and sets the decoding key before
 * loading the settings.
 */
#include "core/tklconfig.h"

#include <QStandardPaths>

#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"
#include "core/tklsettings.h"

TklConfig* klConfig = nullptr;
TklIniValues klIni;

namespace {
// The zero date. As a bound of the VAT table it means no limit, and as the date to load it means
// today.
const QDate kNoDate(1899, 12, 30);
}

TklConfig::TklConfig() {
  Distribuidor.Codigo = 1;
  Distribuidor.UrlCorta = QStringLiteral("www.kalvendra.es");
  Distribuidor.UrlLarga = QStringLiteral("https://www.kalvendra.es");
  Distribuidor.UrlContacto = QStringLiteral("https://www.kalvendra.es/contacto");
  Distribuidor.NomComercial = QStringLiteral("Kalvendra 2024");
  Distribuidor.Banner = QStringLiteral("K a l v e n d r a   2 0 2 4");
  Rutas.Exe = ProgramFolder();
  Zip.Path = DesktopFolder();
}

QString TklConfig::DesktopFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
}

void TklConfig::TIva::Cargar(db::Transaction& tr, const QDate& fecha) { CargarArray(Array, tr, fecha); }

void TklConfig::TIva::CargarArray(std::array<int, 4>& tabla, db::Transaction& tr, const QDate& fecha) const {
  // A row matches when each of ini and fin is either the zero date, meaning open, or on the right
  // side of d.
  const QDate d = (!fecha.isValid() || fecha == kNoDate) ? QDate::currentDate() : fecha;
  db::Query q(tr,
              "select codigo,iva from iva2 where (ini=? or ini<=?) and (fin=? or fin>=?) order by codigo");
  q.BindAll({kNoDate, d, kNoDate, d});
  q.Open();
  // Counts every row, even codes outside 0 to 3, and warns unless there are exactly four.
  int n = 0;
  for (; !q.Eof(); q.Next()) {
    ++n;
    const int codigo = q.FieldByName("CODIGO").AsInt();
    if (codigo < 0 || codigo > 3) continue;  // only classes 0 to 3 exist
    tabla[size_t(codigo)] = q.FieldByName("IVA").AsInt();
  }
  if (n != 4)
    MsgAtencion(QStringLiteral("Su configuración de IVA es incorrecta. Revise su configuración. Sólo se han "
                               "encontrado %1 tipos de IVA")
                    .arg(n));
}

int TklConfig::TIva::Tipo2Por(int vtipo) const {
  // Only classes 1 to 3 are looked up; any other value gives 0.
  if (vtipo < 1 || vtipo > 3) return 0;
  return Array[size_t(vtipo)];
}

// ---------------------------------------------------------------------------------------------

QString DbFolderOf(const QString& dbPath) {
  // Takes the later of the last slash and the last backslash. "D:\data\x.db" gives "D:\data\",
  // "C:x.db" gives "C:", and a bare name gives an empty folder.
  const int i = int(std::max(dbPath.lastIndexOf(QLatin1Char('/')), dbPath.lastIndexOf(QLatin1Char('\\'))));
  if (i >= 0) return dbPath.left(i + 1);
  const int colon = int(dbPath.indexOf(QLatin1Char(':')));
  return colon >= 0 ? dbPath.left(colon + 1) : QString();
}

QString TklIniValues::MainDbPath() const { return PathDb.isEmpty() ? ProgramFolder() + "clinora.db" : PathDb; }
QString TklIniValues::DocDbPath() const {
  // The document and log databases default to files beside the main one.
  return PathDbDoc.isEmpty() ? DbFolderOf(MainDbPath()) + "clinoradoc.db" : PathDbDoc;
}
QString TklIniValues::LogDbPath() const { return PathDbLog.isEmpty() ? DbFolderOf(MainDbPath()) + "logs.db" : PathDbLog; }
QString TklIniValues::Fr3Folder() const {
  QString f = PathFr3.isEmpty() ? ProgramFolder() + "fr3/" : PathFr3;
  if (!f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\'))) f += QLatin1Char('/');
  return f;
}

QString IniFileName() { return ProgramFolder() + QStringLiteral("clinora.ini"); }

bool LeerIni(TklConfig& cfg, TklIniValues& ini, QString* error) {
  TklIniFile f(IniFileName());
  // An empty [General] key is written back so that it shows in the file; PathDb always, as the test
  // that the file is writable.
  for (const TklSetting& s : Settings()) {
    if (s.store != SettingStore::Ini || qstrcmp(s.section, "General") != 0) continue;
    const QString g = QString::fromLatin1(s.section), key = QString::fromLatin1(s.key);
    const bool mustWrite = key == QLatin1String("PathDb");
    // For keys other than PathDb, the write is tried only when the key is missing, and a failed
    // write is ignored. PathDb is written whenever it is empty, and failing to write it stops the
    // reading with an error.
    if (f.ReadString(g, key).isEmpty() && (mustWrite || !f.ValueExists(g, key)) && !f.WriteString(g, key, QString()) &&
        mustWrite) {
      if (error) *error = QStringLiteral("No se puede escribir en el fichero %1").arg(f.FileName());
      return false;
    }
  }
  // The key of the stored-password encoding, a key of our own, before the secrets it decodes.
  TklEncrypt::SetKey(db::ToCp1252(f.ReadString(QStringLiteral("Seguridad"), QStringLiteral("Clave"))));
  LoadIniSettings(f, {&cfg, &ini, nullptr, nullptr, nullptr});
  // A set PathDb marks a client install.
  ini.ClientInstall = !ini.PathDb.isEmpty();
  // PathFr3 is kept with a trailing separator, as Fr3Folder also ensures.
  if (!ini.PathFr3.isEmpty() && !ini.PathFr3.endsWith(QLatin1Char('/')) && !ini.PathFr3.endsWith(QLatin1Char('\\')))
    ini.PathFr3 += QLatin1Char('/');
  return true;
}
