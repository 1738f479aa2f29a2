#pragma once
// Every setting of the program, declared once: where it is stored, its key, the form it takes there,
// its default and its place in memory. The start-up, the login and the "Configuración" dialog read
// and write the stores only through this table.
#include <QByteArray>
#include <QFont>
#include <QString>
#include <QVariant>
#include <utility>
#include <variant>
#include <vector>

#include "core/tklconfig.h"

namespace db {
class DataSet;
}
class TklIniFile;

enum class SettingStore {
  Config,  // a column of the CONFIG row
  Global,  // a CONFIG2 key of every user (usu 0)
  User,    // a CONFIG2 key of the logged-in user
  Ini,     // a key of "clinora.ini": this computer only
};

enum class SettingType {
  Text,
  Int,
  Bool,         // "S"/"N" in the database, 1/0 in the ini file
  NotBool,      // stored "S" when the value in memory is false
  Secret,       // text stored encoded with TklEncrypt
  Font,         // six CONFIG columns: key + FONTNAME, FONTSIZE, FONTBOLD, FONTITALIC, FONTUNDERLINE, FONTSTRIKEOUT
  Blob,
  SmsProvider,  // the index in the dialog's provider list stored, the gateway's number in memory
  Letter,       // a 1/0 of the ini file kept in memory as "F"/"C"
};

// Settings that are read where they are used, not kept in memory: only the dialog holds them.
struct TklSettingsUnkept {
  QByteArray Logo;
  int UacMaxTry = 0, UacMinLong = 0, UacPwdTimeout = 0;
  bool UacLetras = false, UacNum = false, UacSim = false, UacNoRepeat = false;
  int NumCopiasSeguridad = 10;
  QString PathGbk;
  bool AutoBackupIn = false, AutoBackupOut = false;
};

// Where the values of the settings are: memory, or a copy the dialog edits. A setting whose place
// is missing (a null pointer) is left out of every operation.
struct TklSettingValues {
  TklConfig* cfg = nullptr;
  TklIniValues* ini = nullptr;
  QFont* fuenteParrafo = nullptr;
  QFont* fuenteTitulo = nullptr;
  TklSettingsUnkept* otros = nullptr;
};
// klConfig, klIni and the two report fonts.
TklSettingValues MemorySettings();

using SettingRef = std::variant<std::monostate, QString*, int*, bool*, QFont*, QByteArray*>;

struct TklSetting {
  SettingStore store;
  const char* section;  // of the ini file; nullptr for the database
  const char* key;      // CONFIG column (the column prefix of a font), CONFIG2 option or ini key
  SettingType type;
  QVariant def;         // in memory form: what a store without the setting gives
  SettingRef (*field)(const TklSettingValues&);
  bool dialog;          // edited and saved by "Configuración"
};

const std::vector<TklSetting>& Settings();

bool HasPlace(const TklSetting& s, const TklSettingValues& v);
// The value in memory form; invalid when the setting has no place in `v`.
QVariant SettingValue(const TklSetting& s, const TklSettingValues& v);
void SetSettingValue(const TklSetting& s, const TklSettingValues& v, const QVariant& value);

// The value in the form its store keeps it ("S"/"N", encoded, the list index); for a font, the
// six column values. An invalid QVariant leaves the store as it is.
QVariant StoredValue(const TklSetting& s, const TklSettingValues& v);
std::vector<std::pair<QString, QVariant>> RowColumns(const TklSettingValues& v, bool dialogOnly);
QVariant StoredDefault(const TklSetting& s);
const char* KeyColumn(const TklSetting& s);  // "VALORI" or "VALORC"
// One CONFIG2 key in its stored form (the text of VALORC or the number of VALORI); `crear` stores
// `def` when it is missing.
QVariant LoadKeyValue(const TklSetting& s, const QVariant& def, int usu, bool crear);
void SaveKeyValue(const TklSetting& s, const QVariant& stored, int usu);

// Reads the settings of the CONFIG row, of one CONFIG2 store (creating missing global keys with their
// default) and of the ini file. The key of the secrets' encoding must be set before.
void LoadRowSettings(db::DataSet& row, const TklSettingValues& v);
void LoadKeySettings(SettingStore store, const TklSettingValues& v, int usu);
void LoadIniSettings(const TklIniFile& f, const TklSettingValues& v);
// Loads one CONFIG2 setting from a value already read (its VALORC or VALORI).
void LoadKeySetting(const TklSetting& s, const QVariant& stored, const TklSettingValues& v);
// Writes the ini keys in table order; false at the first that fails.
bool SaveIniSettings(TklIniFile& f, const TklSettingValues& v, bool dialogOnly);
// A setting read where it is used (TklSettingsUnkept) by its key, from its store now; invalid for a
// key that is not one of them.
QVariant ReadUnkeptSetting(const char* key);
// Copies the values from one place to the other.
void CopySettings(const TklSettingValues& from, const TklSettingValues& to, bool dialogOnly);
