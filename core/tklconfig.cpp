#include "core/tklconfig.h"

#include <QStandardPaths>

#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"

TklConfig* klConfig = nullptr;
TklIniValues klIni;

namespace {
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
  const QDate d = (!fecha.isValid() || fecha == kNoDate) ? QDate::currentDate() : fecha;
  db::Query q(tr,
              "select codigo,iva from iva2 where (ini=? or ini<=?) and (fin=? or fin>=?) order by codigo");
  q.BindAll({kNoDate, d, kNoDate, d});
  q.Open();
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
  if (vtipo < 1 || vtipo > 3) return 0;
  return Array[size_t(vtipo)];
}

// ---------------------------------------------------------------------------------------------

QString DbFolderOf(const QString& dbPath) {
  const int i = int(std::max(dbPath.lastIndexOf(QLatin1Char('/')), dbPath.lastIndexOf(QLatin1Char('\\'))));
  if (i >= 0) return dbPath.left(i + 1);
  const int colon = int(dbPath.indexOf(QLatin1Char(':')));
  return colon >= 0 ? dbPath.left(colon + 1) : QString();
}

QString TklIniValues::MainDbPath() const { return PathDb.isEmpty() ? ProgramFolder() + "clinora.db" : PathDb; }
QString TklIniValues::DocDbPath() const {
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
  const QString g = QStringLiteral("General"), c = QStringLiteral("Config"), s = QStringLiteral("Sombra"),
                t = QStringLiteral("Tablet");
  bool ok = true;
  auto path = [&](const QString& key, QString& into, bool mustWrite) {
    into = f.ReadString(g, key, QString());
    // Written back so that it shows in the file; PathDb always, as the test that the file is writable.
    if (into.isEmpty() && (mustWrite || !f.ValueExists(g, key)) && !f.WriteString(g, key, QString()) && mustWrite) {
      ok = false;
      if (error) *error = QStringLiteral("No se puede escribir en el fichero %1").arg(f.FileName());
    }
  };
  path(QStringLiteral("PathDb"), ini.PathDb, true);
  if (!ok) return false;
  ini.ClientInstall = !ini.PathDb.isEmpty();
  path(QStringLiteral("PathDbDoc"), ini.PathDbDoc, false);
  path(QStringLiteral("PathDbLog"), ini.PathDbLog, false);
  path(QStringLiteral("PathFr3"), ini.PathFr3, false);
  path(QStringLiteral("PathFbBin"), cfg.Rutas.FbBin, false);
  ini.CopiasInforme = f.ReadInteger(c, QStringLiteral("CopiasInforme"), 1);
  ini.CopiasEtiVis = f.ReadInteger(c, QStringLiteral("CopiasEtiVis"), 1);
  ini.CopiasEtiPac = f.ReadInteger(c, QStringLiteral("CopiasEtiPac"), 1);
  ini.ImpEtiPac = f.ReadInteger(c, QStringLiteral("ImpEtiPac"), -1);
  ini.ImpEtiVis = f.ReadInteger(c, QStringLiteral("ImpEtiVis"), -1);
  ini.ImpRecetas = f.ReadInteger(c, QStringLiteral("ImpRecetas"), -1);
  ini.MemoColor = f.ReadInteger(c, QStringLiteral("MemoColor"), 0xFFFFFF);
  cfg.Sombra.Activo = f.ReadBool(s, QStringLiteral("Activo"), false);
  cfg.Sombra.Alpha = f.ReadInteger(s, QStringLiteral("Alpha"), 96);
  cfg.Tablet.Exe = f.ReadString(t, QStringLiteral("Exe"));
  cfg.Tablet.DirTmp = f.ReadString(t, QStringLiteral("DirTmp"));
  cfg.Tablet.Copiar = f.ReadBool(t, QStringLiteral("Copiar"), false);
  cfg.Tablet.DirCopiar = f.ReadString(t, QStringLiteral("DirCopiar"));
  cfg.Tablet.AddDoc = f.ReadBool(t, QStringLiteral("AddDoc"), false);
  cfg.Tablet.Eliminar = f.ReadBool(t, QStringLiteral("Eliminar"), false);
  cfg.Tablet.Clipboard = f.ReadInteger(t, QStringLiteral("Clipboard"), 1);
  cfg.Tablet.Formulario = f.ReadInteger(t, QStringLiteral("Formulario"), 0);
  cfg.Tablet.NoInfo = f.ReadBool(t, QStringLiteral("NoInfo"), false);
  cfg.Informes.RicheditAlt =
      f.ReadBool(c, QStringLiteral("RicheditAlt"), false) ? QStringLiteral("F") : QStringLiteral("C");
  cfg.Agenda.Indepe = f.ReadBool(c, QStringLiteral("AgendaIndepe"), false);
  cfg.Zip.Aes = f.ReadBool(c, QStringLiteral("ZipAes"), false);
  cfg.Lopd.Fichero = f.ReadString(QStringLiteral("LOPD"), QStringLiteral("Fichero"));
  // Keys of our own: the key of the stored-password encoding and the server login.
  const QString key = f.ReadString(QStringLiteral("Seguridad"), QStringLiteral("Clave"));
  TklEncrypt::SetKey(db::ToCp1252(key));
  ini.FbUser = f.ReadString(QStringLiteral("Servidor"), QStringLiteral("Usuario"), QStringLiteral("SYSDBA"));
  const QString pwd = f.ReadString(QStringLiteral("Servidor"), QStringLiteral("Clave"));
  ini.FbPassword = pwd.isEmpty() ? QStringLiteral("masterkey") : TklEncrypt().DesEncripta(pwd);
  if (!ini.PathFr3.isEmpty() && !ini.PathFr3.endsWith(QLatin1Char('/')) && !ini.PathFr3.endsWith(QLatin1Char('\\')))
    ini.PathFr3 += QLatin1Char('/');
  return true;
}
