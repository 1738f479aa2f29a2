#pragma once
// The settings of the "Configuración" dialog: read from memory and their stores, checked, and
// written back to every store at once (CONFIG row, CONFIG2, "clinora.ini", then TklConfig).
#include <QByteArray>
#include <QFont>
#include <QString>
#include <array>
#include <vector>

#include "core/report/reportdata.h"

// Everything the dialog edits, in the form the controls show it.
struct TConfigValores {
  // CONFIG row
  QFont fuenteParrafo, fuenteTitulo;
  QByteArray logo;
  std::array<int, 5> seguridad{};  // days; 0 = no limit
  bool lopdDesactivar = false;     // the consent reminder switched off (CONFIG.LOPD "S")
  QString smsUsu, smsPwd, pwdZip;
  int smsIndex = 0;  // index in the provider list, -1 none
  int uacMaxTry = 0, uacMinLong = 0, uacPwdTimeout = 0;
  bool uacLetras = false, uacNum = false, uacSim = false, uacNoRepeat = false;
  // CONFIG2, global
  bool agendaPermisoUsuarios = true, agendaPermisoHorarios = true, soloAdmModHist = true;
  int numCopiasSeguridad = 10;
  QString emailOrigen, emailSmtp, emailUsuario, emailPwd;
  int emailPuerto = 0, emailTLS = 0, emailPauseSec = 0, emailPauseEmail = 0;
  bool emailSSL = false;
  QString smsRemitente;
  QString smsLogin2, smsPwd2, smsLogin3, smsPwd3, smsSufijo4;  // the reseller's accounts
  int desplaCabInfmed = 0;
  bool numerarCitasFDH = false;
  // CONFIG2, this user
  bool modoRestringido = false;
  int dobleClicDiarioVisitas = 1;
  // "clinora.ini"
  int copiasInforme = 1, copiasEtiVis = 1, copiasEtiPac = 1;
  int impEtiPac = -1, impEtiVis = -1, impRecetas = -1;
  QString pathGbk, pathFbBin;
  bool autoBackupIn = false, autoBackupOut = false, richeditAlt = false;
  bool sombraActivo = false;
  int sombraAlpha = 96;
  QString tabletExe, tabletDirTmp, tabletDirCopiar;
  bool tabletCopiar = false, tabletAddDoc = false, tabletEliminar = false, tabletNoInfo = false;
  int tabletClipboard = 1;
  bool agendaIndepe = false;
};

// The provider list of the SMS page, in list order.
const QStringList& SmsProveedores();
// The tabs a double click in the visit journal may open, in list order.
const QStringList& PestanasDiarioVisitas();

class TdmConfig {
 public:
  // The values in use: memory, the CONFIG row (reopened), CONFIG2 and "clinora.ini". Stores
  // NumCopiasSeguridad when missing, and sets a CONFIG.LOPD that is neither "S" nor "N" to "N".
  static bool Carga(TConfigValores& v, QString* error);
  // The signing program and the Firebird tools folder, when changed from `antes`, must be absolute
  // paths of an existing executable and folder (empty is allowed). "" when acceptable.
  static QString CompruebaRutas(const TConfigValores& v, const TConfigValores& antes);
  // The account suffix of provider 4 is empty or starts with "@". "" when acceptable.
  static QString CompruebaSms(const TConfigValores& v);
  // A ZIP password changed from `antes` holds printable ASCII only (what every archive tool opens).
  // One stored by an older release is left to the ZIP writer, which refuses it with its message.
  static QString CompruebaClaveZip(const TConfigValores& v, const TConfigValores& antes);
  // Writes the database stores in one transaction, then memory, then "clinora.ini". A failure of the
  // database leaves every store as it was; "clinora.ini" failing afterwards keeps the database and
  // memory saved. *error is the message to show.
  // With `antes` (the values shown) only the CONFIG2 keys changed from them are written, and one
  // that another workstation changed meanwhile is refused.
  static bool Guarda(const TConfigValores& v, QString* error, const TConfigValores* antes = nullptr);
  // A logo picture as stored: ".bmp" unchanged, ".jpg"/".jpeg" (any case) converted to a bitmap.
  static bool LeeLogo(const QString& fichero, QByteArray* bytes, QString* error);
  // Undoes a pending edit of the CONFIG row (leaving without saving).
  static void Cancela();
  // One real row for the label designer's preview: the latest visit with its patient (visit labels)
  // or the latest patient; no row when there is none.
  static bool FilaEtiquetaPrueba(bool visita, report::MemTable* fila, QString* error);
};

// The enabled test kinds (CONFIG2 rows 'configPruebas', global).
struct TPrueba {
  const char* nombre;
  const char* codigo;
};
const std::vector<TPrueba>& Pruebas();
class TdmConfigPruebas {
 public:
  // The codes stored in the rows of any user.
  static bool Carga(QStringList* codigos, QString* error);
  // Enables (one global row) or disables (the rows of every user) each kind whose state differs
  // from `antes`, the codes shown; the others stay as they are stored. Committed.
  static bool Guarda(const QStringList& codigos, const QStringList& antes, QString* error);
};
