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

// Grouped by area, so that a feature reads only what it needs (klConfig->Email.Smtp).
class TklConfig {
 public:
  TklConfig();

  struct TRutas {
    QString Exe;
    QString FbBin;
    QString NomGdb = QStringLiteral("clinora.db");
    QString NomGdb2 = QStringLiteral("clinoradoc.db");
    QString NomIni = QStringLiteral("clinora.ini");
  };
  struct TSms {
    QString Usu, Pwd, Remitente;
    int Proveedor = 0;
    // Accounts that providers 2 and 3 use whoever the practice is, and provider 4's account suffix
    // ("@" + reseller): empty until set.
    QString Login2, Pwd2, Login3, Pwd3, Sufijo4;
  };
  struct TEmail {
    QString Origen, Smtp, Usuario, Pwd;
    int Puerto = 0;
    bool SSL = false;
    int TLS = 0;
    int PauseSec = 0, PauseEmail = 0;
  };
  struct TZip {
    QString Pwd;
    QString Path;
    bool Aes = false;  // [Config] ZipAes: AES-256 instead of the classic encryption
  };
  struct TSeguridad {
    int VisitasBorrar = 0, VisitasModificar = 0, ParrafoModificar = 0, ObsModificar = 0, DocBorrar = 0;
    bool SoloAdmModHist = true;
  };
  struct TLopd {
    bool Avisar = true;
    QString Fichero;
  };
  struct TSombra {
    bool Activo = false;
    int Alpha = 96;
  };
  struct TAgenda {
    bool PermisoUsuarios = true, PermisoHorarios = true;
    bool Indepe = false;
    bool Exe = false;  // running as the agenda program
    QString NomExe = QStringLiteral("citaria.exe");
    QString NetcitaUrl;
    bool swNumerarCitasFDH = false;
  };
  struct TTablet {
    QString Exe, DirTmp;
    bool Copiar = false;
    QString DirCopiar;
    bool AddDoc = false, Eliminar = false;
    int Clipboard = 1;
    int Formulario = 0;
    bool NoInfo = false;
  };
  struct TIva {
    std::array<int, 4> Array{0, 0, 0, 0};

    // VAT percentages of classes 0 to 3 valid at the date (today when no date), read from IVA2.
    // Warns when the table does not give exactly four classes for that date.
    void Cargar(db::Transaction& tr, const QDate& fecha = {});
    void CargarArray(std::array<int, 4>& tabla, db::Transaction& tr, const QDate& fecha = {}) const;
    int Tipo2Por(int vtipo) const;  // class 0, and any class outside 1 to 3, gives 0
  };
  // The logged-in user, and the settings of that user read at login.
  struct TUsuario {
    int Id = 0;
    QString Nombre, NumColegiado, Especialidad;
    bool MedicoSw = false, SinagendaSw = false, RecetaOficialSw = false;
    bool swModoRestringido = false;
    int DobleClicDiarioVisitas = 1;
  };
  struct TConsulta {
    bool swCie = true;
    bool swCopago = false;
    QString CurrencyString;
  };
  struct TInformes {
    QString RicheditAlt = QStringLiteral("C");
    int DesplazamientoCabeceraInfmed = 0;
  };
  struct TEscritorio {
    bool ClicConfig = false;
  };
  struct TOsd {
    int Major = 0, Minor = 0;
  };

  TDistribuidor Distribuidor;
  TRutas Rutas;
  TSms Sms;
  TEmail Email;
  TZip Zip;
  TSeguridad Seguridad;
  TLopd Lopd;
  TSombra Sombra;
  TAgenda Agenda;
  TTablet Tablet;
  TIva Iva;
  TUsuario Usuario;
  TConsulta Consulta;
  TInformes Informes;
  TEscritorio Escritorio;
  TOsd Osd;

  QString GetRnom() const { return Rnom; }
  void SetRnom(const QString& v) { Rnom = v; }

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
