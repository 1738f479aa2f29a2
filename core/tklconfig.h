#pragma once
// The one configuration object of both programs, and the machine's ini file "clinora.ini".
#include <QDate>
#include <QString>
#include <array>

namespace db {
class Transaction;
}

struct TDistribuidor {
  int Codigo = 1;
  QString UrlCorta, UrlLarga, UrlContacto, InstallDir, NomComercial, Banner;
};

class TklConfig {
 public:
  TklConfig();

  TDistribuidor Distribuidor;
  QString PathExe;
  QString NomGdb = QStringLiteral("clinora.db");
  QString NomGdb2 = QStringLiteral("clinoradoc.db");
  QString NomIni = QStringLiteral("clinora.ini");
  QString SmsUsu, SmsPwd, SmsRemitente;
  int SmsProveedor = 0;
  QString Pwdzip;
  QString PathZip;
  int SeguridadVisitasBorrar = 0, SeguridadVisitasModificar = 0, SeguridadParrafoModificar = 0,
      SeguridadObsModificar = 0, SeguridadDocBorrar = 0;
  bool LopdAvisar = true;
  bool SombraActivo = false;
  int SombraAlpha = 128;
  QString NetcitaUrl;
  bool AgendaPermisoUsuarios = true, AgendaPermisoHorarios = true;
  QString TabletExe, TabletDirTmp;
  bool TabletCopiar = false;
  QString TableDirCopiar;
  bool TabletAddDoc = false, TabletEliminar = false;
  int TabletClipboard = 1;
  int TabletFormulario = 0;
  bool TabletNoInfo = false;
  bool SoloAdmModHist = false;
  bool ClicConfigEscritorio = false;
  QString RicheditAlt = QStringLiteral("C");
  QString EmailOrigen, EmailSmtp, EmailUsuario, EmailPwd;
  int EmailPuerto = 0;
  bool EmailSSL = false;
  int EmailTLS = 0;
  int EmailPauseSec = 0, EmailPauseEmail = 0;
  bool swCie = true;
  bool swCopago = false;
  bool AgendaIndepe = false;
  bool AgendaExe = false;
  QString AgendaNomExe = QStringLiteral("citaria.exe");
  QString CurrencyString;
  std::array<int, 4> IvaArray{0, 0, 0, 0};
  QString FicheroLopd;
  int DesplazamientoCabeceraInfmed = 0;
  bool swNumerarCitasFDH = false;
  QString PathFbBin;
  int OsdMajor = 0, OsdMinor = 0;
  bool swModoRestringido = false;
  int DobleClicDiarioVisitas = 0;
  int UsuarioId = 0;
  QString UsuarioNombre, UsuarioNumColegiado, UsuarioEspecialidad;
  bool UsuarioMedicoSw = false, UsuarioSinagendaSw = false, UsuarioRecetaOficialSw = false;

  QString GetRnom() const { return Rnom; }
  void SetRnom(const QString& v) { Rnom = v; }

  // VAT percentages of classes 0 to 3 valid at the date (today when no date), read from IVA2.
  // Warns when the table does not give exactly four classes for that date.
  void IvaCargar(db::Transaction& tr, const QDate& fecha = {});
  void IvaCargarArray(std::array<int, 4>& tabla, db::Transaction& tr, const QDate& fecha = {}) const;
  int IvaTipo2Por(int vtipo) const;  // class 0, and any class outside 1 to 3, gives 0

  // The user's desktop folder, or "" when there is none.
  static QString DesktopFolder();

 private:
  QString Rnom;
};

// Program-wide values of the ini file beside TklConfig.
struct TklIniValues {
  QString PathDb, PathDbDoc, PathDbLog, PathFr3;
  bool ClientInstall = false;
  int CopiasInforme = 1, CopiasEtiVis = 1, CopiasEtiPac = 1;
  int ImpEtiPac = -1, ImpEtiVis = -1, ImpRecetas = -1;
  int MemoColor = 0xFFFFFF;
  // The database server's login ([Servidor] Usuario and Clave, the password encoded); the
  // embedded engine does not check them.
  QString FbUser = QStringLiteral("SYSDBA");
  QString FbPassword = QStringLiteral("masterkey");

  // Paths as used: the defaults in the program folder when the keys are empty.
  QString MainDbPath() const;
  QString DocDbPath() const;
  QString LogDbPath() const;
  QString Fr3Folder() const;  // with trailing "/"
};

extern TklConfig* klConfig;
extern TklIniValues klIni;

// Reads "clinora.ini" of the program folder into the config and the ini values, in the order of
// its keys, writing back the five [General] path keys when empty. False when PathDb could not be
// written back; *error then says why.
bool LeerIni(TklConfig& cfg, TklIniValues& ini, QString* error = nullptr);
QString IniFileName();  // program folder + "clinora.ini"

// The folder part of a database path ("host:/d/clinora.db" -> "host:/d/"), with its delimiter.
QString DbFolderOf(const QString& dbPath);
