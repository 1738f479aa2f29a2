/*
 * Data access behind the settings dialog. Carga gathers a working copy from memory, the ini file
 * and the CONFIG row. The Comprueba functions check values that changed. Guarda writes the CONFIG
 * row and the CONFIG2 keys in one unit of work, then copies them into memory and the ini file. The
 * shared dataset Tdm->IbdConfig holds the CONFIG row between these calls; RevierteConfig and
 * Cancela take it out of edit after a failure or an exit without saving. The file also serves the
 * test-kind list, the preview row for label templates and logo conversion.
 */
#include "settings/tdmconfig.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include "core/controlhelpers.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"
#include "core/zipfile.h"

namespace {

// Only the row with id 1 holds the configuration.
bool AbreConfig(db::DataSet& cfg) {
  return OpenDataSet(cfg, QStringLiteral("select * from config where id=1"));
}

// Cancels a pending edit or insert, rolls back while keeping the transaction, and reopens the row.
// An exception here is swallowed, so the caller's own message is the one shown.
void RevierteConfig() {
  db::DataSet& cfg = Tdm->IbdConfig;
  try {
    if (cfg.State() == db::DsState::Edit || cfg.State() == db::DsState::Insert) cfg.Cancel();
    if (Tdm->Ibt.Active()) Tdm->Ibt.RollbackRetaining();
    AbreConfig(cfg);
  } catch (const std::exception&) {
  }
}

// The CONFIG2 keys of the dialog of one store, each with its value as stored.
std::vector<std::pair<const TklSetting*, QVariant>> Claves(SettingStore store, const TklSettingValues& v) {
  std::vector<std::pair<const TklSetting*, QVariant>> c;
  // The order follows Settings(), so two calls for the same store give vectors aligned index by
  // index, which Guarda relies on.
  for (const TklSetting& s : Settings())
    if (s.store == store && s.dialog) c.emplace_back(&s, StoredValue(s, v));
  return c;
}

}  // namespace

TklSettingValues TConfigValores::Vista() const {
  // The const_cast lets a const copy hand out the mutable pointers that TklSettingValues holds;
  // through a const copy they are only read.
  auto& v = const_cast<TConfigValores&>(*this);
  return {&v.cfg, &v.ini, &v.fuenteParrafo, &v.fuenteTitulo, &v.otros};
}

const QStringList& PestanasDiarioVisitas() {
  // A position in this list is what the double-click setting stores, as the index of CoDobleClic.
  static const QStringList l{QStringLiteral("Visita"),     QStringLiteral("Informe"),     QStringLiteral("Servicios"),
                             QStringLiteral("Observaciones"), QStringLiteral("Documentos"), QStringLiteral("Formularios"),
                             QStringLiteral("Historia Clínica")};
  return l;
}

bool TdmConfig::Carga(TConfigValores& v, QString* error) {
  v.cfg = *klConfig;
  v.ini = klIni;
  // A null font global gives a default QFont.
  v.fuenteParrafo = TextFont ? *TextFont : QFont();
  v.fuenteTitulo = TitleFont ? *TitleFont : QFont();
  // Only the otros slot is set, so these loaders fill v.otros and leave the copy of memory in
  // v.cfg and v.ini as copied.
  const TklSettingValues otros{nullptr, nullptr, nullptr, nullptr, &v.otros};
  LoadIniSettings(TklIniFile(IniFileName()), otros);

  try {
    db::DataSet& cfg = Tdm->IbdConfig;
    if (!AbreConfig(cfg)) {
      if (error) *error = QStringLiteral("No se encuentra la configuración de la consulta (CONFIG).");
      return false;
    }
    LoadRowSettings(cfg, otros);
    const QString lopd = cfg.FieldByName("LOPD").AsString();
    // Any value other than S or N, empty included, is written back as N in its own unit of work.
    if (lopd != QLatin1String("S") && lopd != QLatin1String("N")) {
      db::InUnit(Tdm->Ibt, [&cfg] {
        cfg.Edit();
        cfg.FieldByName("LOPD").SetString(QStringLiteral("N"));
        cfg.Post();
      });
    }
    // lopd is the value read before that repair, so a repaired row gives Avisar true, the same as
    // N.
    v.cfg.Lopd.Avisar = lopd != QLatin1String("S");  // the switch as the row holds it now
    // Global keys are read for user 0.
    LoadKeySettings(SettingStore::Global, otros, 0);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    // Leaves the dataset browsing a freshly reopened row.
    RevierteConfig();
    return false;
  }
}

QString TdmConfig::CompruebaRutas(const TConfigValores& v, const TConfigValores& antes) {
  const QString& exe = v.cfg.Tablet.Exe;
  const QString& fbBin = v.cfg.Rutas.FbBin;
  // Only non-empty paths that differ from the loaded ones are checked, so an unchanged path that
  // no longer exists does not stop the save.
  if (!exe.isEmpty() && exe != antes.cfg.Tablet.Exe) {
    const QFileInfo fi(exe);
    if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable())
      return QStringLiteral("El programa de la tableta debe ser la ruta completa de un programa ejecutable que exista:\n\n") +
             exe;
  }
  if (!fbBin.isEmpty() && fbBin != antes.cfg.Rutas.FbBin) {
    const QFileInfo fi(fbBin);
    if (!fi.isAbsolute() || !fi.isDir())
      return QStringLiteral("El directorio Firebird/bin debe ser la ruta completa de una carpeta que exista:\n\n") +
             fbBin;
  }
  return {};
}

QString TdmConfig::CompruebaSms(const TConfigValores& v) {
  const QString& sufijo = v.cfg.Sms.Sufijo4;
  if (!sufijo.isEmpty() && !sufijo.startsWith(QLatin1Char('@')))
    return QStringLiteral("El sufijo de la cuenta debe empezar por @.");
  return {};
}

QString TdmConfig::CompruebaClaveZip(const TConfigValores& v, const TConfigValores& antes) {
  // An unchanged password passes even if it breaks the rule.
  if (v.cfg.Zip.Pwd == antes.cfg.Zip.Pwd) return {};
  const QString fuera = ClaveZipNoAdmitida(v.cfg.Zip.Pwd);
  if (fuera.isEmpty()) return {};
  return QStringLiteral("La contraseña de los ficheros zip no admite estos caracteres: ") + fuera + QStringLiteral("\n\n") +
         ReglaClaveZip();
}

bool TdmConfig::Guarda(const TConfigValores& v, QString* error, const TConfigValores* antes) {
  db::DataSet& cfg = Tdm->IbdConfig;
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    // The row is reopened if the dataset is closed or empty, then put into edit unless it is
    // already editing.
    if (!cfg.Active() || cfg.IsEmpty()) AbreConfig(cfg);
    if (cfg.State() == db::DsState::Browse) cfg.Edit();
    // Memory holds what this workstation read at its start: with `antes` only the columns changed in
    // the dialog (or still empty) are written, so that a setting another workstation changed since
    // then stays.
    const auto columnas = RowColumns(v.Vista(), true);
    // Without antes, previas equals columnas and every valid column is written.
    const auto previas = RowColumns((antes ? *antes : v).Vista(), true);
    for (size_t i = 0; i < columnas.size(); ++i) {
      const auto& [columna, valor] = columnas[i];
      db::DsField f = cfg.FieldByName(columna);
      // A column is skipped when its value is invalid, or when, with antes, the value equals what
      // was shown and the stored field is not null. Example: port 25 was shown and kept while
      // another workstation stored 587; the field is not null, so 587 stays.
      if (!valor.isValid() || (antes && valor == previas[i].second && !f.IsNull())) continue;
      // An empty byte array, such as a removed logo, sets the field to null instead of storing
      // zero bytes.
      if (valor.typeId() == QMetaType::QByteArray && valor.toByteArray().isEmpty())
        f.Clear();
      else
        f.SetValue(valor);
    }
    cfg.Post();

    const int usu = klConfig->Usuario.Id;
    // Per key: if it is unchanged from what was shown, it is skipped. Otherwise the stored value
    // is read again. If that value differs from both the shown value and the new one, the whole
    // unit fails. Example: shown 3, new 5, stored 4 throws; stored 3 or 5 is written.
    auto guarda = [&](SettingStore store, int usuario) {
      const auto claves = Claves(store, v.Vista());
      const auto previas = Claves(store, (antes ? *antes : v).Vista());
      for (size_t i = 0; i < claves.size(); ++i) {
        const auto& [s, valor] = claves[i];
        if (antes) {
          const QVariant& previo = previas[i].second;
          if (valor == previo) continue;
          const QVariant guardado = LoadKeyValue(*s, previo, usuario, false);
          if (guardado != previo && guardado != valor) throw db::ConflictError();
        }
        SaveKeyValue(*s, valor, usuario);
      }
    };
    // Global keys go with user 0, user keys with the current user's id.
    guarda(SettingStore::Global, 0);
    guarda(SettingStore::User, usu);
    // Nothing is committed until the row and every key are written. An exception leaves the unit
    // uncommitted, and RevierteConfig resets the dataset.
    unit.Commit();
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("No se ha podido guardar la configuración.\n\n") + QString::fromUtf8(e.what());
    RevierteConfig();
    return false;
  }
  // The program goes on with what the database now holds, whatever becomes of the ini file.
  CopySettings(v.Vista(), MemorySettings(), true);
  TklIniFile ini(IniFileName());
  // A false return here comes after the database and memory were saved, so the caller cannot read
  // it as nothing saved.
  if (!SaveIniSettings(ini, v.Vista(), true)) {
    if (error)
      *error = QStringLiteral("Se ha guardado la configuración en la base de datos, pero no se ha podido escribir en el "
                              "fichero\n\n%1\n\nCompruebe que tiene permisos de escritura.")
                   .arg(IniFileName());
    return false;
  }
  return true;
}

bool TdmConfig::FilaEtiquetaPrueba(bool visita, report::MemTable* fila, QString* error) {
  fila->Clear();
  try {
    db::Query q(Tdm->Ibt);
    // first 1 with descending ids takes the latest visit or the latest patient.
    ExecSql(q, visita ? QStringLiteral("select first 1 v.id as visita, v.fecha, v.poliza, m.nombre as medico, "
                                       "s.nombre as seguro, p.* from visitas v left join pacientes p on p.historia=v.historia "
                                       "left join medicos m on m.id=v.medico left join seguros s on s.id=v.seguro "
                                       "order by v.id desc")
                      : QStringLiteral("select first 1 s.nombre as seguro, p.* from pacientes p "
                                       "left join seguros s on s.id=p.seguro order by p.historia desc"),
            {});
    // No visit or patient gives success with an empty table.
    if (q.Eof()) return true;
    const int r = fila->Append();
    // The first column of a name wins: the visit's policy and the insurer's name over the patient's.
    for (const report::MemField& f : fila->Fields()) {
      // A column of the memory table with no query column of that name stays unset.
      const int i = q.FieldIndex(f.name);
      if (i >= 0) fila->SetValue(r, f.name, q.Fields(i).AsVariant());
    }
    q.Close();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool TdmConfig::LeeLogo(const QString& fichero, QByteArray* bytes, QString* error) {
  const QString ext = QFileInfo(fichero).suffix().toLower();
  QImage img;
  // The extension is checked before loading, by its lowercase suffix only.
  if (ext != QLatin1String("bmp") && ext != QLatin1String("jpg") && ext != QLatin1String("jpeg")) {
    if (error) *error = QStringLiteral("El logo debe ser un fichero .jpg, .jpeg o .bmp.");
    return false;
  }
  if (!img.load(fichero)) {
    if (error) *error = QStringLiteral("No se ha podido leer la imagen\n\n") + fichero;
    return false;
  }
  // Bitmaps are stored byte for byte from the file; the load above only checks that they can be
  // read.
  if (ext == QLatin1String("bmp")) {
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("No se ha podido leer la imagen\n\n") + fichero;
      return false;
    }
    *bytes = f.readAll();
    return true;
  }
  // JPEG files are re-encoded as BMP into bytes, and the result of that save is returned.
  QBuffer buf(bytes);
  buf.open(QIODevice::WriteOnly);
  return img.save(&buf, "BMP");
}

void TdmConfig::Cancela() {
  db::DataSet& cfg = Tdm->IbdConfig;
  // Cancels only when the row is in edit.
  if (cfg.State() == db::DsState::Edit) cfg.Cancel();
}

const std::vector<TPrueba>& Pruebas() {
  // The second field is the code stored as CONFIG2.valorc for the kind.
  static const std::vector<TPrueba> l{{"Prick", "miAlerPrick"},
                                      {"Epicutáneas", "miAlerEpicutaneas"},
                                      {"Vacunas", "miAlerVacunas"},
                                      {"Prueba de esfuerzo", "miEsfuerzo"}};
  return l;
}

bool TdmConfigPruebas::Carga(QStringList* codigos, QString* error) {
  return Try(error, [&] {
    db::Query q(Tdm->Ibt);
    // Reads every configPruebas row, whatever its user, appending the codes as they come,
    // duplicates included.
    for (OpenQuery(q, QStringLiteral("select valorc from config2 where opcion=?"), {QStringLiteral("configPruebas")});
         !q.Eof(); q.Next())
      *codigos << q.Fields(0).AsString();
  });
}

bool TdmConfigPruebas::Guarda(const QStringList& codigos, const QStringList& antes, QString* error) {
  return MainUnit(
      [&] {
        const QString opcion = QStringLiteral("configPruebas");
        for (const TPrueba& p : Pruebas()) {
          const QString codigo = QString::fromUtf8(p.codigo);
          const bool activa = codigos.contains(codigo);
          // A kind whose state matches what was shown is not touched.
          if (activa == antes.contains(codigo)) continue;  // as another workstation may have left it
          // A changed kind first loses all its rows, whatever their user. It then gets a single
          // row with emp 0 and usu 0 only when it is now enabled.
          ExecMain(QStringLiteral("delete from config2 where opcion=? and valorc=?"), {opcion, codigo});
          if (activa)
            ExecMain(QStringLiteral("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,?,?)"),
                     {opcion, codigo});
        }
      },
      error);
}
