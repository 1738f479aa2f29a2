/*
 * Describes every persisted setting once, as a table of TklSetting rows, and moves values between
 * that table's stores (CONFIG row columns, CONFIG2 keys for all users or the logged-in one, and
 * the ini file) and the memory holders a TklSettingValues points to. Each row's field accessor
 * yields an empty SettingRef when its holder is null, so every loop skips settings the caller gave
 * no holder for. FromStored and StoredFrom convert by SettingType; the Load functions read a store
 * into memory, while RowColumns and SaveIniSettings write back.
 */
#include "core/tklsettings.h"

#include "core/controlhelpers.h"
#include "core/db/dataset.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"

namespace {

// Each macro builds a field accessor: a pointer to member m of one holder in TklSettingValues, or
// monostate when that holder is null. FUENTE's member is already a pointer and is passed as it is.
#define CFG(m) [](const TklSettingValues& v) -> SettingRef { return v.cfg ? SettingRef(&v.cfg->m) : SettingRef(); }
#define INI(m) [](const TklSettingValues& v) -> SettingRef { return v.ini ? SettingRef(&v.ini->m) : SettingRef(); }
#define OTRO(m) [](const TklSettingValues& v) -> SettingRef { return v.otros ? SettingRef(&v.otros->m) : SettingRef(); }
#define FUENTE(m) [](const TklSettingValues& v) -> SettingRef { return v.m ? SettingRef(v.m) : SettingRef(); }

using S = SettingStore;
using T = SettingType;
// The last column of each row: whether the settings dialog edits the value, which is what
// dialogOnly filters on.
constexpr bool kDialogo = true, kNoDialogo = false;

// The order of the rows is the order RowColumns lists columns and the loaders read values.
std::vector<TklSetting> Tabla() {
  // Rows outside the ini file pass a null section; only Ini rows read it.
  const char* const bd = nullptr;  // no ini section
  return {
      // CONFIG row
      {S::Config, bd, "", T::Font, QVariant::fromValue(QFont()), FUENTE(fuenteParrafo), kDialogo},
      {S::Config, bd, "T", T::Font, QVariant::fromValue(QFont()), FUENTE(fuenteTitulo), kDialogo},
      {S::Config, bd, "LOGO", T::Blob, QByteArray(), OTRO(Logo), kDialogo},
      {S::Config, bd, "SEG_VISITAS_BORRAR", T::Int, 0, CFG(Seguridad.VisitasBorrar), kDialogo},
      {S::Config, bd, "SEG_VISITAS_MODIFICAR", T::Int, 0, CFG(Seguridad.VisitasModificar), kDialogo},
      {S::Config, bd, "SEG_PARRAFO_MODIFICAR", T::Int, 0, CFG(Seguridad.ParrafoModificar), kDialogo},
      {S::Config, bd, "SEG_OBS_MODIFICAR", T::Int, 0, CFG(Seguridad.ObsModificar), kDialogo},
      {S::Config, bd, "SEG_DOC_BORRAR", T::Int, 0, CFG(Seguridad.DocBorrar), kDialogo},
      {S::Config, bd, "LOPD", T::NotBool, true, CFG(Lopd.Avisar), kDialogo},
      {S::Config, bd, "SMSUSU", T::Secret, QString(), CFG(Sms.Usu), kDialogo},
      {S::Config, bd, "SMSPWD", T::Secret, QString(), CFG(Sms.Pwd), kDialogo},
      {S::Config, bd, "PWDZIP", T::Secret, QString(), CFG(Zip.Pwd), kDialogo},
      {S::Config, bd, "SMSPRO", T::SmsProvider, 0, CFG(Sms.Proveedor), kDialogo},
      {S::Config, bd, "UACMAXTRY", T::Int, 0, OTRO(UacMaxTry), kDialogo},
      {S::Config, bd, "UACMINLONG", T::Int, 0, OTRO(UacMinLong), kDialogo},
      {S::Config, bd, "UACPWDTIMEOUT", T::Int, 0, OTRO(UacPwdTimeout), kDialogo},
      {S::Config, bd, "UACSWLETRAS", T::Bool, false, OTRO(UacLetras), kDialogo},
      {S::Config, bd, "UACSWNUM", T::Bool, false, OTRO(UacNum), kDialogo},
      {S::Config, bd, "UACSWSIM", T::Bool, false, OTRO(UacSim), kDialogo},
      {S::Config, bd, "UACSWPWDNOREPEAT", T::Bool, false, OTRO(UacNoRepeat), kDialogo},
      {S::Config, bd, "NETCITAURL", T::Text, QString(), CFG(Agenda.NetcitaUrl), kNoDialogo},
      // CONFIG2, every user
      {S::Global, bd, "AgendaPermisoUsuarios", T::Bool, true, CFG(Agenda.PermisoUsuarios), kDialogo},
      {S::Global, bd, "AgendaPermisoHorarios", T::Bool, true, CFG(Agenda.PermisoHorarios), kDialogo},
      {S::Global, bd, "SoloAdmModHist", T::Bool, true, CFG(Seguridad.SoloAdmModHist), kDialogo},
      {S::Global, bd, "NumCopiasSeguridad", T::Int, 10, OTRO(NumCopiasSeguridad), kDialogo},
      {S::Global, bd, "EmailOrigen", T::Text, QString(), CFG(Email.Origen), kDialogo},
      {S::Global, bd, "EmailSmtp", T::Text, QString(), CFG(Email.Smtp), kDialogo},
      {S::Global, bd, "EmailPuerto", T::Int, 0, CFG(Email.Puerto), kDialogo},
      {S::Global, bd, "EmailUsuario", T::Text, QString(), CFG(Email.Usuario), kDialogo},
      {S::Global, bd, "EmailPwd", T::Secret, QString(), CFG(Email.Pwd), kDialogo},
      {S::Global, bd, "EmailSSL", T::Bool, false, CFG(Email.SSL), kDialogo},
      {S::Global, bd, "EmailTLS", T::Int, 0, CFG(Email.TLS), kDialogo},
      {S::Global, bd, "EmailPauseSec", T::Int, 0, CFG(Email.PauseSec), kDialogo},
      {S::Global, bd, "EmailPauseEmail", T::Int, 0, CFG(Email.PauseEmail), kDialogo},
      {S::Global, bd, "SmsRemitente", T::Text, QString(), CFG(Sms.Remitente), kDialogo},
      {S::Global, bd, "SmsLogin2", T::Text, QString(), CFG(Sms.Login2), kDialogo},
      {S::Global, bd, "SmsPwd2", T::Secret, QString(), CFG(Sms.Pwd2), kDialogo},
      {S::Global, bd, "SmsLogin3", T::Text, QString(), CFG(Sms.Login3), kDialogo},
      {S::Global, bd, "SmsPwd3", T::Secret, QString(), CFG(Sms.Pwd3), kDialogo},
      {S::Global, bd, "SmsSufijo4", T::Text, QString(), CFG(Sms.Sufijo4), kDialogo},
      {S::Global, bd, "DesplaCabInfmed", T::Int, 0, CFG(Informes.DesplazamientoCabeceraInfmed), kDialogo},
      {S::Global, bd, "NumerarCitasFDH", T::Bool, false, CFG(Agenda.swNumerarCitasFDH), kDialogo},
      // CONFIG2, the logged-in user
      {S::User, bd, "ModoRestringido", T::Bool, false, CFG(Usuario.swModoRestringido), kDialogo},
      {S::User, bd, "DobleClicDiarioVisitas", T::Int, 1, CFG(Usuario.DobleClicDiarioVisitas), kDialogo},
      // "clinora.ini"; an empty [General] path is written back by the start-up
      {S::Ini, "General", "PathDb", T::Text, QString(), INI(PathDb), kNoDialogo},
      {S::Ini, "General", "PathDbDoc", T::Text, QString(), INI(PathDbDoc), kNoDialogo},
      {S::Ini, "General", "PathDbLog", T::Text, QString(), INI(PathDbLog), kNoDialogo},
      {S::Ini, "General", "PathFr3", T::Text, QString(), INI(PathFr3), kNoDialogo},
      {S::Ini, "General", "PathFbBin", T::Text, QString(), CFG(Rutas.FbBin), kDialogo},
      {S::Ini, "Config", "CopiasInforme", T::Int, 1, INI(CopiasInforme), kDialogo},
      {S::Ini, "Config", "CopiasEtiVis", T::Int, 1, INI(CopiasEtiVis), kDialogo},
      {S::Ini, "Config", "CopiasEtiPac", T::Int, 1, INI(CopiasEtiPac), kDialogo},
      {S::Ini, "Config", "ImpEtiPac", T::Int, -1, INI(ImpEtiPac), kDialogo},
      {S::Ini, "Config", "ImpEtiVis", T::Int, -1, INI(ImpEtiVis), kDialogo},
      {S::Ini, "Config", "ImpRecetas", T::Int, -1, INI(ImpRecetas), kDialogo},
      {S::Ini, "Config", "MemoColor", T::Int, 0xFFFFFF, INI(MemoColor), kNoDialogo},
      {S::Ini, "Config", "PathGbk", T::Text, QString(), OTRO(PathGbk), kDialogo},
      {S::Ini, "Config", "AutoBackupIn", T::Bool, false, OTRO(AutoBackupIn), kDialogo},
      {S::Ini, "Config", "AutoBackupOut", T::Bool, false, OTRO(AutoBackupOut), kDialogo},
      {S::Ini, "Config", "RicheditAlt", T::Letter, QStringLiteral("C"), CFG(Informes.RicheditAlt), kDialogo},
      {S::Ini, "Sombra", "Activo", T::Bool, false, CFG(Sombra.Activo), kDialogo},
      {S::Ini, "Sombra", "Alpha", T::Int, 96, CFG(Sombra.Alpha), kDialogo},
      {S::Ini, "Tablet", "Exe", T::Text, QString(), CFG(Tablet.Exe), kDialogo},
      {S::Ini, "Tablet", "DirTmp", T::Text, QString(), CFG(Tablet.DirTmp), kDialogo},
      {S::Ini, "Tablet", "Copiar", T::Bool, false, CFG(Tablet.Copiar), kDialogo},
      {S::Ini, "Tablet", "DirCopiar", T::Text, QString(), CFG(Tablet.DirCopiar), kDialogo},
      {S::Ini, "Tablet", "AddDoc", T::Bool, false, CFG(Tablet.AddDoc), kDialogo},
      {S::Ini, "Tablet", "Eliminar", T::Bool, false, CFG(Tablet.Eliminar), kDialogo},
      {S::Ini, "Tablet", "Clipboard", T::Int, 1, CFG(Tablet.Clipboard), kDialogo},
      {S::Ini, "Tablet", "Formulario", T::Int, 0, CFG(Tablet.Formulario), kNoDialogo},
      {S::Ini, "Tablet", "NoInfo", T::Bool, false, CFG(Tablet.NoInfo), kDialogo},
      {S::Ini, "Config", "AgendaIndepe", T::Bool, false, CFG(Agenda.Indepe), kDialogo},
      {S::Ini, "Config", "ZipAes", T::Bool, false, CFG(Zip.Aes), kNoDialogo},
      {S::Ini, "LOPD", "Fichero", T::Text, QString(), CFG(Lopd.Fichero), kNoDialogo},
      // The database server's login; the embedded engine does not check it.
      {S::Ini, "Servidor", "Usuario", T::Text, QStringLiteral("SYSDBA"), INI(FbUser), kNoDialogo},
      {S::Ini, "Servidor", "Clave", T::Secret, QStringLiteral("masterkey"), INI(FbPassword), kNoDialogo},
  };
}

#undef CFG
#undef INI
#undef OTRO
#undef FUENTE

// The six column suffixes of a Font setting, in the order RowColumns fills them: key "T" gives
// TFONTNAME and so on, while the empty key gives plain FONTNAME.
const char* const kFontColumns[6] = {"FONTNAME", "FONTSIZE", "FONTBOLD", "FONTITALIC", "FONTUNDERLINE", "FONTSTRIKEOUT"};

// The form Bool and NotBool settings take in the database.
QString SN(bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); }

// An empty reference gives an invalid QVariant, which StoredValue passes on as invalid.
QVariant Get(const SettingRef& r) {
  if (auto p = std::get_if<QString*>(&r)) return **p;
  if (auto p = std::get_if<int*>(&r)) return **p;
  if (auto p = std::get_if<bool*>(&r)) return **p;
  if (auto p = std::get_if<QFont*>(&r)) return QVariant::fromValue(**p);
  if (auto p = std::get_if<QByteArray*>(&r)) return **p;
  return {};
}

// An empty reference is left alone; otherwise the QVariant is converted to the pointed type.
void Set(const SettingRef& r, const QVariant& value) {
  if (auto p = std::get_if<QString*>(&r)) **p = value.toString();
  if (auto p = std::get_if<int*>(&r)) **p = value.toInt();
  if (auto p = std::get_if<bool*>(&r)) **p = value.toBool();
  if (auto p = std::get_if<QFont*>(&r)) **p = value.value<QFont>();
  if (auto p = std::get_if<QByteArray*>(&r)) **p = value.toByteArray();
}

// The memory form of a value read from the database.
QVariant FromStored(const TklSetting& s, const QVariant& stored) {
  switch (s.type) {
    case T::Int: return stored.toInt();
    case T::Bool: return stored.toString() == QLatin1String("S");
    case T::NotBool: return stored.toString() != QLatin1String("S");
    case T::SmsProvider: return SmsProviderFromIndex(stored.toInt());
    case T::Blob: return stored.toByteArray();
    case T::Secret: {
      const QString text = stored.toString();
      // An empty stored secret gives the row's default without decrypting.
      if (text.isEmpty()) return s.def;
      const QString plain = TklEncrypt().DesEncripta(text);
      // CONFIG2 secrets of an older database are kept as typed.
      return plain.isEmpty() && s.store != S::Config ? text : plain;
    }
    // Text, Letter and any type not listed stay strings.
    default: return stored.toString();
  }
}

QVariant StoredFrom(const TklSetting& s, const QVariant& value) {
  switch (s.type) {
    case T::Int: return value.toInt();
    case T::Bool: return SN(value.toBool());
    // NotBool stores the negation: a true in memory is written as "N".
    case T::NotBool: return SN(!value.toBool());
    case T::Secret: return TklEncrypt().Encripta(value.toString());
    case T::Blob: return value.toByteArray();
    case T::SmsProvider: {
      // A provider the list does not show leaves the column as it is.
      const int index = SmsProviderToIndex(value.toInt());
      // A position outside 0 to size - 1 of SmsProveedores gives an invalid QVariant.
      return index >= 0 && index < int(SmsProveedores().size()) ? QVariant(index) : QVariant();
    }
    default: return value.toString();
  }
}

}  // namespace

// True when the caller supplied the holder this setting lives in.
bool HasPlace(const TklSetting& s, const TklSettingValues& v) {
  return !std::holds_alternative<std::monostate>(s.field(v));
}

// The live holders: the config, the ini image and the two fonts; no unkept holder is given, so
// every OTRO row is skipped with these.
TklSettingValues MemorySettings() { return {klConfig, &klIni, TextFont, TitleFont, nullptr}; }

const std::vector<TklSetting>& Settings() {
  // Built once, on first use; a function-local static is initialized only once, even across
  // threads.
  static const std::vector<TklSetting> t = Tabla();
  return t;
}

QVariant SettingValue(const TklSetting& s, const TklSettingValues& v) { return Get(s.field(v)); }
void SetSettingValue(const TklSetting& s, const TklSettingValues& v, const QVariant& value) { Set(s.field(v), value); }

QVariant StoredValue(const TklSetting& s, const TklSettingValues& v) {
  const QVariant value = Get(s.field(v));
  // Invalid when the setting has no holder in v.
  return value.isValid() ? StoredFrom(s, value) : QVariant();
}

// A Secret default is handed over unencrypted; every other default goes through StoredFrom, so a
// NotBool true becomes "N".
QVariant StoredDefault(const TklSetting& s) { return s.type == T::Secret ? s.def : StoredFrom(s, s.def); }

// Int settings use the numeric column of CONFIG2, every other type the text one.
const char* KeyColumn(const TklSetting& s) { return s.type == T::Int ? "VALORI" : "VALORC"; }

// usu selects whose key is read (0 in ReadUnkeptSetting's global reads); crear lets Tdm create a
// missing key holding def.
QVariant LoadKeyValue(const TklSetting& s, const QVariant& def, int usu, bool crear) {
  const QString key = QString::fromLatin1(s.key);
  if (s.type == T::Int) return Tdm->LoadCfgInt(key, def.toInt(), usu, crear);
  return Tdm->LoadCfgStr(key, def.toString(), usu, crear);
}

void SaveKeyValue(const TklSetting& s, const QVariant& stored, int usu) {
  const QString key = QString::fromLatin1(s.key);
  if (s.type == T::Int)
    Tdm->SaveCfgInt(key, stored.toInt(), usu);
  else
    Tdm->SaveCfgStr(key, stored.toString(), usu);
}

// Only collects the column and value pairs for CONFIG row 1; nothing is written here.
std::vector<std::pair<QString, QVariant>> RowColumns(const TklSettingValues& v, bool dialogOnly) {
  std::vector<std::pair<QString, QVariant>> c;
  for (const TklSetting& s : Settings()) {
    if (s.store != S::Config || (dialogOnly && !s.dialog) || !HasPlace(s, v)) continue;
    const QString key = QString::fromLatin1(s.key);
    if (s.type != T::Font) {
      c.emplace_back(key, StoredValue(s, v));
      continue;
    }
    const QFont f = Get(s.field(v)).value<QFont>();
    // pointSize is -1 for a font sized in pixels, so 10 is written then; the four flags are stored
    // as 1 or 0.
    const QVariant valores[6] = {f.family(), f.pointSize() > 0 ? f.pointSize() : 10, f.bold() ? 1 : 0,
                                 f.italic() ? 1 : 0, f.underline() ? 1 : 0, f.strikeOut() ? 1 : 0};
    for (int i = 0; i < 6; ++i) c.emplace_back(key + QLatin1String(kFontColumns[i]), valores[i]);
  }
  return c;
}

// Reads from the current record of cfg and, unlike RowColumns, ignores the dialog flag.
void LoadRowSettings(db::DataSet& cfg, const TklSettingValues& v) {
  for (const TklSetting& s : Settings()) {
    if (s.store != S::Config || !HasPlace(s, v)) continue;
    const QString key = QString::fromLatin1(s.key);
    if (s.type == T::Font) {
      QFont font(cfg.FieldByName(key + "FONTNAME").AsString());
      const int size = cfg.FieldByName(key + "FONTSIZE").AsInt();
      // A size of 0 or less leaves the font at QFont's default; each flag is set only by a stored
      // 1.
      if (size > 0) font.setPointSize(size);
      font.setBold(cfg.FieldByName(key + "FONTBOLD").AsInt() == 1);
      font.setItalic(cfg.FieldByName(key + "FONTITALIC").AsInt() == 1);
      font.setUnderline(cfg.FieldByName(key + "FONTUNDERLINE").AsInt() == 1);
      font.setStrikeOut(cfg.FieldByName(key + "FONTSTRIKEOUT").AsInt() == 1);
      Set(s.field(v), QVariant::fromValue(font));
      continue;
    }
    const db::DsField f = cfg.FieldByName(key);
    // The field is read in the form FromStored expects: bytes for Blob, an int for Int and
    // SmsProvider, text for the rest.
    const QVariant stored = s.type == T::Blob                                  ? QVariant(f.AsBytes())
                            : (s.type == T::Int || s.type == T::SmsProvider) ? QVariant(f.AsInt())
                                                                             : QVariant(f.AsString());
    Set(s.field(v), FromStored(s, stored));
  }
}

void LoadKeySetting(const TklSetting& s, const QVariant& stored, const TklSettingValues& v) {
  Set(s.field(v), FromStored(s, stored));
}

// User keys are read without being created, so a user who never changed one keeps the default in
// memory only.
void LoadKeySettings(SettingStore store, const TklSettingValues& v, int usu) {
  for (const TklSetting& s : Settings()) {
    if (s.store != store || !HasPlace(s, v)) continue;
    // A global key missing is stored with its default, so that it shows in the table.
    LoadKeySetting(s, LoadKeyValue(s, StoredDefault(s), usu, store == S::Global), v);
  }
}

void LoadIniSettings(const TklIniFile& f, const TklSettingValues& v) {
  for (const TklSetting& s : Settings()) {
    if (s.store != S::Ini || !HasPlace(s, v)) continue;
    const QString section = QString::fromLatin1(s.section), key = QString::fromLatin1(s.key);
    QVariant value;
    switch (s.type) {
      case T::Int: value = f.ReadInteger(section, key, s.def.toInt()); break;
      case T::Bool: value = f.ReadBool(section, key, s.def.toBool()); break;
      case T::Letter:
        // Letter is kept as a boolean whose true means "F": a missing key with default "C" reads
        // false and gives "C".
        value = f.ReadBool(section, key, s.def.toString() == QLatin1String("F")) ? QStringLiteral("F") : QStringLiteral("C");
        break;
      case T::Secret: {
        const QString stored = f.ReadString(section, key);
        // An empty value gives the row's default; any other is decrypted.
        value = stored.isEmpty() ? s.def : QVariant(TklEncrypt().DesEncripta(stored));
        break;
      }
      default: value = f.ReadString(section, key, s.def.toString());
    }
    Set(s.field(v), value);
  }
}

// Stops at the first write that fails and returns false; the settings written before it stay
// written.
bool SaveIniSettings(TklIniFile& f, const TklSettingValues& v, bool dialogOnly) {
  for (const TklSetting& s : Settings()) {
    if (s.store != S::Ini || (dialogOnly && !s.dialog) || !HasPlace(s, v)) continue;
    const QString section = QString::fromLatin1(s.section), key = QString::fromLatin1(s.key);
    const QVariant value = Get(s.field(v));
    bool ok;
    switch (s.type) {
      case T::Int: ok = f.WriteInteger(section, key, value.toInt()); break;
      case T::Bool: ok = f.WriteBool(section, key, value.toBool()); break;
      // Letter goes back as the same boolean LoadIniSettings reads, true for "F".
      case T::Letter: ok = f.WriteBool(section, key, value.toString() == QLatin1String("F")); break;
      case T::Secret: ok = f.WriteString(section, key, TklEncrypt().Encripta(value.toString())); break;
      default: ok = f.WriteString(section, key, value.toString());
    }
    if (!ok) return false;
  }
  return true;
}

// A setting is copied only when both sides have a holder for it, whatever its store.
void CopySettings(const TklSettingValues& from, const TklSettingValues& to, bool dialogOnly) {
  for (const TklSetting& s : Settings()) {
    if (dialogOnly && !s.dialog) continue;
    const SettingRef a = s.field(from), b = s.field(to);
    if (!std::holds_alternative<std::monostate>(a) && !std::holds_alternative<std::monostate>(b)) Set(b, Get(a));
  }
}

// Reads one setting held by TklSettingsUnkept straight from its store, without touching klConfig;
// a key that is unknown or held elsewhere gives an invalid QVariant.
QVariant ReadUnkeptSetting(const char* key) {
  TklSettingsUnkept otros;
  TklSettingValues v;
  v.otros = &otros;
  for (const TklSetting& s : Settings()) {
    if (qstrcmp(s.key, key) != 0 || !HasPlace(s, v)) continue;
    switch (s.store) {
      // The whole ini section list is read, but only the unkept holder receives values, since
      // every other row has no holder in v.
      case SettingStore::Ini: LoadIniSettings(TklIniFile(IniFileName()), v); break;
      // Global keys are read for user 0 and created when missing, as LoadKeySettings does.
      case SettingStore::Global: LoadKeySetting(s, LoadKeyValue(s, StoredDefault(s), 0, true), v); break;
      default: LoadKeySetting(s, LoadKeyValue(s, StoredDefault(s), klConfig->Usuario.Id, false), v); break;
    }
    return SettingValue(s, v);
  }
  return {};
}
