#include <gtest/gtest.h>

#include <QFont>
#include <QSet>

#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklinifile.h"
#include "core/tkllog.h"
#include "core/tklsettings.h"
#include "settings/tdmconfig.h"
#include "reportfonts.h"
#include "testenv.h"

namespace {

// A value of the setting's type that differs from `actual` (and from the default where it can).
QVariant OtroValor(const TklSetting& s, const QVariant& actual, int n) {
  switch (s.type) {
    case SettingType::Int: return actual.toInt() == 20 + n ? 40 + n : 20 + n;
    case SettingType::Bool:
    case SettingType::NotBool: return !actual.toBool();
    case SettingType::Secret: return QString::fromUtf8("clavé-%1").arg(n);
    case SettingType::SmsProvider: return actual.toInt() == 5 ? 1 : 5;
    case SettingType::Letter: return actual.toString() == QLatin1String("F") ? QStringLiteral("C") : QStringLiteral("F");
    case SettingType::Blob: return QByteArray("BM-logo-") + QByteArray::number(n);
    case SettingType::Font: {
      QFont f(QStringLiteral("Fuente %1").arg(n));
      f.setPointSize(9 + n % 7);
      f.setBold(true);
      f.setStrikeOut(true);
      return QVariant::fromValue(f);
    }
    default: return QStringLiteral("valor %1 de %2").arg(n).arg(QLatin1String(s.key));
  }
}

void ExpectIgual(const TklSetting& s, const QVariant& leido, const QVariant& guardado) {
  const std::string key = std::string(s.section ? s.section : "") + "/" + s.key;
  if (s.type != SettingType::Font) {
    EXPECT_EQ(leido, guardado) << key << ": " << leido.toString().toStdString() << " / " << guardado.toString().toStdString();
    return;
  }
  const QFont a = leido.value<QFont>(), b = guardado.value<QFont>();
  EXPECT_EQ(a.family(), b.family()) << key;
  EXPECT_EQ(a.pointSize(), b.pointSize()) << key;
  EXPECT_EQ(a.bold(), b.bold()) << key;
  EXPECT_EQ(a.italic(), b.italic()) << key;
  EXPECT_EQ(a.strikeOut(), b.strikeOut()) << key;
}

}  // namespace

TEST(TklSettings, EachSettingIsDeclaredOnceInOneStore) {
  QSet<QString> vistos;
  for (const TklSetting& s : Settings()) {
    const QString id = QStringLiteral("%1/%2/%3").arg(int(s.store)).arg(QLatin1String(s.section)).arg(QLatin1String(s.key));
    EXPECT_FALSE(vistos.contains(id)) << id.toStdString();
    vistos.insert(id);
    EXPECT_EQ(s.section != nullptr, s.store == SettingStore::Ini) << s.key;
    EXPECT_TRUE(s.def.isValid()) << s.key;
  }
}

// Memory before any store is read holds each setting's declared default, so a setting missing from
// its store reads the same as one never loaded.
TEST(TklSettings, AFreshConfigHoldsEveryDeclaredDefault) {
  TklConfig cfg;
  TklIniValues ini;
  QFont parrafo, titulo;
  TklSettingsUnkept otros;
  const TklSettingValues v{&cfg, &ini, &parrafo, &titulo, &otros};
  for (const TklSetting& s : Settings()) {
    if (s.type == SettingType::Font || !HasPlace(s, v)) continue;
    ExpectIgual(s, SettingValue(s, v), s.def);
  }
}

// Every setting of the dialog, changed, saved and read again by a new start and login, comes back
// as it was saved; the ones the dialog does not edit are read by the start-up as stored.
TEST(TklSettings, EveryDialogSettingRoundTripsThroughSaveAndANewStart) {
  TestApp app;
  ReportFonts fuentes;
  TConfigValores antes;
  QString error;
  ASSERT_TRUE(TdmConfig::Carga(antes, &error)) << error.toStdString();
  TConfigValores v = antes;
  int n = 0, dialogo = 0;
  for (const TklSetting& s : Settings()) {
    ++n;
    if (!s.dialog) continue;
    ++dialogo;
    ASSERT_TRUE(HasPlace(s, v.Vista())) << s.key;
    SetSettingValue(s, v.Vista(), OtroValor(s, SettingValue(s, v.Vista()), n));
    ASSERT_NE(SettingValue(s, v.Vista()), SettingValue(s, antes.Vista())) << s.key;
  }
  EXPECT_GT(dialogo, 50);
  app.Exec("update config set netcitaurl='https://citas.example.org/x' where id=1");
  ASSERT_TRUE(TdmConfig::Guarda(v, &error, &antes)) << error.toStdString();

  // A new start, and the login of the same user.
  *klConfig = TklConfig();
  klIni = TklIniValues();
  *TextFont = QFont();
  *TitleFont = QFont();
  ASSERT_TRUE(LeerIni(*klConfig, klIni));
  klConfig->Usuario.Id = -1;
  delete klLog;
  klLog = nullptr;
  LoadDatabaseConfig();
  LoadKeySettings(SettingStore::User, MemorySettings(), klConfig->Usuario.Id);
  TConfigValores despues;
  ASSERT_TRUE(TdmConfig::Carga(despues, &error)) << error.toStdString();
  for (const TklSetting& s : Settings())
    if (s.dialog) ExpectIgual(s, SettingValue(s, despues.Vista()), SettingValue(s, v.Vista()));
  EXPECT_EQ(klConfig->Agenda.NetcitaUrl, "https://citas.example.org/x");
}

// The ini file's settings, those the dialog does not edit as well, through the table's own save
// and the start-up's read.
TEST(TklSettings, EveryIniSettingRoundTripsThroughTheFile) {
  TestProgramFolder folder(TestDb::None);
  TklConfig cfg;
  TklIniValues ini;
  const TklSettingValues v{&cfg, &ini, nullptr, nullptr, nullptr};
  int n = 0;
  for (const TklSetting& s : Settings()) {
    ++n;
    if (s.store != SettingStore::Ini || !HasPlace(s, v)) continue;
    SetSettingValue(s, v, OtroValor(s, SettingValue(s, v), n));
  }
  ini.PathFr3 += QLatin1Char('/');  // read back with its delimiter
  TklIniFile f(IniFileName());
  ASSERT_TRUE(SaveIniSettings(f, v, false));

  TklConfig cfg2;
  TklIniValues ini2;
  ASSERT_TRUE(LeerIni(cfg2, ini2));
  const TklSettingValues leido{&cfg2, &ini2, nullptr, nullptr, nullptr};
  for (const TklSetting& s : Settings())
    if (s.store == SettingStore::Ini && HasPlace(s, v)) ExpectIgual(s, SettingValue(s, leido), SettingValue(s, v));
  EXPECT_TRUE(ini2.ClientInstall);
}
