#include "settings/tdmconfig.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include "core/controlhelpers.h"
#include "core/db/unitofwork.h"
#include "core/dbhelpers.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"
#include "core/zipfile.h"

namespace {

const QString kConfig = QStringLiteral("Config"), kGeneral = QStringLiteral("General"),
              kSombra = QStringLiteral("Sombra"), kTablet = QStringLiteral("Tablet");

QString SN(bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); }

const char* const kSeguridad[5] = {"SEG_VISITAS_BORRAR", "SEG_VISITAS_MODIFICAR", "SEG_PARRAFO_MODIFICAR",
                                   "SEG_OBS_MODIFICAR", "SEG_DOC_BORRAR"};

// The CONFIG columns of the dialog in their stored form; no value for a column left as it is.
std::vector<std::pair<QString, QVariant>> ColumnasConfig(const TConfigValores& v, const TklEncrypt& enc) {
  std::vector<std::pair<QString, QVariant>> c;
  auto fuente = [&c](const QFont& f, const QString& prefix) {
    c.emplace_back(prefix + "FONTNAME", f.family());
    c.emplace_back(prefix + "FONTSIZE", f.pointSize() > 0 ? f.pointSize() : 10);
    c.emplace_back(prefix + "FONTBOLD", f.bold() ? 1 : 0);
    c.emplace_back(prefix + "FONTITALIC", f.italic() ? 1 : 0);
    c.emplace_back(prefix + "FONTUNDERLINE", f.underline() ? 1 : 0);
    c.emplace_back(prefix + "FONTSTRIKEOUT", f.strikeOut() ? 1 : 0);
  };
  fuente(v.fuenteParrafo, QString());
  fuente(v.fuenteTitulo, QStringLiteral("T"));
  c.emplace_back("LOGO", v.logo);
  for (int i = 0; i < 5; ++i) c.emplace_back(kSeguridad[i], v.seguridad[size_t(i)]);
  c.emplace_back("LOPD", SN(v.lopdDesactivar));
  c.emplace_back("SMSUSU", enc.Encripta(v.smsUsu));
  c.emplace_back("SMSPWD", enc.Encripta(v.smsPwd));
  c.emplace_back("PWDZIP", enc.Encripta(v.pwdZip));
  c.emplace_back("SMSPRO", v.smsIndex >= 0 ? QVariant(v.smsIndex) : QVariant());
  c.emplace_back("UACMAXTRY", v.uacMaxTry);
  c.emplace_back("UACMINLONG", v.uacMinLong);
  c.emplace_back("UACPWDTIMEOUT", v.uacPwdTimeout);
  c.emplace_back("UACSWLETRAS", SN(v.uacLetras));
  c.emplace_back("UACSWNUM", SN(v.uacNum));
  c.emplace_back("UACSWSIM", SN(v.uacSim));
  c.emplace_back("UACSWPWDNOREPEAT", SN(v.uacNoRepeat));
  return c;
}

bool AbreConfig(db::DataSet& cfg) {
  return OpenDataSet(cfg, QStringLiteral("select * from config where id=1"));
}

void RevierteConfig() {
  db::DataSet& cfg = Tdm->IbdConfig;
  try {
    if (cfg.State() == db::DsState::Edit || cfg.State() == db::DsState::Insert) cfg.Cancel();
    if (Tdm->Ibt.Active()) Tdm->Ibt.RollbackRetaining();
    AbreConfig(cfg);
  } catch (const std::exception&) {
  }
}

// The ini writes of the dialog; false at the first that fails.
bool EscribeIni(const TConfigValores& v) {
  TklIniFile f(IniFileName());
  return f.WriteInteger(kConfig, "CopiasInforme", v.copiasInforme) && f.WriteInteger(kConfig, "CopiasEtiVis", v.copiasEtiVis) &&
         f.WriteInteger(kConfig, "CopiasEtiPac", v.copiasEtiPac) && f.WriteInteger(kConfig, "ImpEtiPac", v.impEtiPac) &&
         f.WriteInteger(kConfig, "ImpEtiVis", v.impEtiVis) && f.WriteInteger(kConfig, "ImpRecetas", v.impRecetas) &&
         f.WriteString(kConfig, "PathGbk", v.pathGbk) && f.WriteString(kGeneral, "PathFbBin", v.pathFbBin) &&
         f.WriteBool(kConfig, "AutoBackupIn", v.autoBackupIn) && f.WriteBool(kConfig, "AutoBackupOut", v.autoBackupOut) &&
         f.WriteBool(kConfig, "RicheditAlt", v.richeditAlt) && f.WriteBool(kSombra, "Activo", v.sombraActivo) &&
         f.WriteInteger(kSombra, "Alpha", v.sombraAlpha) && f.WriteString(kTablet, "Exe", v.tabletExe) &&
         f.WriteString(kTablet, "DirTmp", v.tabletDirTmp) && f.WriteBool(kTablet, "Copiar", v.tabletCopiar) &&
         f.WriteString(kTablet, "DirCopiar", v.tabletDirCopiar) && f.WriteBool(kTablet, "AddDoc", v.tabletAddDoc) &&
         f.WriteBool(kTablet, "Eliminar", v.tabletEliminar) && f.WriteInteger(kTablet, "Clipboard", v.tabletClipboard) &&
         f.WriteBool(kTablet, "NoInfo", v.tabletNoInfo) && f.WriteBool(kConfig, "AgendaIndepe", v.agendaIndepe);
}

// The settings that memory holds as the dialog shows them: f(memory field, dialog value) for each.
template <class V, class F>
void Enlaza(V& v, F f) {
  TklConfig& c = *klConfig;
  f(klIni.CopiasInforme, v.copiasInforme);
  f(klIni.CopiasEtiVis, v.copiasEtiVis);
  f(klIni.CopiasEtiPac, v.copiasEtiPac);
  f(klIni.ImpEtiPac, v.impEtiPac);
  f(klIni.ImpEtiVis, v.impEtiVis);
  f(klIni.ImpRecetas, v.impRecetas);
  f(c.Seguridad.VisitasBorrar, v.seguridad[0]);
  f(c.Seguridad.VisitasModificar, v.seguridad[1]);
  f(c.Seguridad.ParrafoModificar, v.seguridad[2]);
  f(c.Seguridad.ObsModificar, v.seguridad[3]);
  f(c.Seguridad.DocBorrar, v.seguridad[4]);
  f(c.Seguridad.SoloAdmModHist, v.soloAdmModHist);
  f(c.Usuario.DobleClicDiarioVisitas, v.dobleClicDiarioVisitas);
  f(c.Usuario.swModoRestringido, v.modoRestringido);
  f(c.Sms.Usu, v.smsUsu);
  f(c.Sms.Pwd, v.smsPwd);
  f(c.Sms.Remitente, v.smsRemitente);
  f(c.Sms.Login2, v.smsLogin2);
  f(c.Sms.Pwd2, v.smsPwd2);
  f(c.Sms.Login3, v.smsLogin3);
  f(c.Sms.Pwd3, v.smsPwd3);
  f(c.Sms.Sufijo4, v.smsSufijo4);
  f(c.Zip.Pwd, v.pwdZip);
  f(c.Sombra.Activo, v.sombraActivo);
  f(c.Sombra.Alpha, v.sombraAlpha);
  f(c.Agenda.PermisoUsuarios, v.agendaPermisoUsuarios);
  f(c.Agenda.PermisoHorarios, v.agendaPermisoHorarios);
  f(c.Agenda.swNumerarCitasFDH, v.numerarCitasFDH);
  f(c.Tablet.Exe, v.tabletExe);
  f(c.Tablet.DirTmp, v.tabletDirTmp);
  f(c.Tablet.Copiar, v.tabletCopiar);
  f(c.Tablet.DirCopiar, v.tabletDirCopiar);
  f(c.Tablet.AddDoc, v.tabletAddDoc);
  f(c.Tablet.Eliminar, v.tabletEliminar);
  f(c.Tablet.Clipboard, v.tabletClipboard);
  f(c.Tablet.NoInfo, v.tabletNoInfo);
  f(c.Informes.DesplazamientoCabeceraInfmed, v.desplaCabInfmed);
  f(c.Email.Origen, v.emailOrigen);
  f(c.Email.Smtp, v.emailSmtp);
  f(c.Email.Usuario, v.emailUsuario);
  f(c.Email.Pwd, v.emailPwd);
  f(c.Email.Puerto, v.emailPuerto);
  f(c.Email.SSL, v.emailSSL);
  f(c.Email.TLS, v.emailTLS);
  f(c.Email.PauseSec, v.emailPauseSec);
  f(c.Email.PauseEmail, v.emailPauseEmail);
}

void EscribeMemoria(const TConfigValores& v) {
  Enlaza(v, [](auto& memoria, const auto& valor) { memoria = valor; });
  TklConfig& c = *klConfig;
  if (TextFont) *TextFont = v.fuenteParrafo;
  if (TitleFont) *TitleFont = v.fuenteTitulo;
  c.Lopd.Avisar = !v.lopdDesactivar;
  if (v.smsIndex >= 0) c.Sms.Proveedor = SmsProviderFromIndex(v.smsIndex);
  c.Agenda.Indepe = v.agendaIndepe;
  c.Informes.RicheditAlt = v.richeditAlt ? QStringLiteral("F") : QStringLiteral("C");
  c.Rutas.FbBin = v.pathFbBin;
}

// The CONFIG2 keys of the dialog with their values: texts go to VALORC, integers to VALORI.
using TClave = std::pair<const char*, QVariant>;
std::vector<TClave> ClavesGlobales(const TConfigValores& v, const TklEncrypt& enc) {
  return {
      {"AgendaPermisoUsuarios", SN(v.agendaPermisoUsuarios)},
      {"AgendaPermisoHorarios", SN(v.agendaPermisoHorarios)},
      {"SoloAdmModHist", SN(v.soloAdmModHist)},
      {"NumCopiasSeguridad", v.numCopiasSeguridad},
      {"EmailOrigen", v.emailOrigen},
      {"EmailSmtp", v.emailSmtp},
      {"EmailPuerto", v.emailPuerto},
      {"EmailUsuario", v.emailUsuario},
      {"EmailPwd", enc.Encripta(v.emailPwd)},
      {"EmailSSL", SN(v.emailSSL)},
      {"EmailTLS", v.emailTLS},
      {"EmailPauseSec", v.emailPauseSec},
      {"EmailPauseEmail", v.emailPauseEmail},
      {"SmsRemitente", v.smsRemitente},
      {"SmsLogin2", v.smsLogin2},
      {"SmsPwd2", enc.Encripta(v.smsPwd2)},
      {"SmsLogin3", v.smsLogin3},
      {"SmsPwd3", enc.Encripta(v.smsPwd3)},
      {"SmsSufijo4", v.smsSufijo4},
      {"DesplaCabInfmed", v.desplaCabInfmed},
      {"NumerarCitasFDH", SN(v.numerarCitasFDH)},
  };
}
std::vector<TClave> ClavesUsuario(const TConfigValores& v) {
  return {{"ModoRestringido", SN(v.modoRestringido)}, {"DobleClicDiarioVisitas", v.dobleClicDiarioVisitas}};
}

}  // namespace

const QStringList& SmsProveedores() {
  static const QStringList l{QStringLiteral("Ficticio (pruebas)"), QStringLiteral("Mensatek (V4)"),
                             QStringLiteral("LabsMobile")};
  return l;
}

const QStringList& PestanasDiarioVisitas() {
  static const QStringList l{QStringLiteral("Visita"),     QStringLiteral("Informe"),     QStringLiteral("Servicios"),
                             QStringLiteral("Observaciones"), QStringLiteral("Documentos"), QStringLiteral("Formularios"),
                             QStringLiteral("Historia Clínica")};
  return l;
}

bool TdmConfig::Carga(TConfigValores& v, QString* error) {
  Enlaza(v, [](auto& memoria, auto& valor) { valor = memoria; });
  v.fuenteParrafo = TextFont ? *TextFont : QFont();
  v.fuenteTitulo = TitleFont ? *TitleFont : QFont();
  v.smsIndex = SmsProviderToIndex(klConfig->Sms.Proveedor);
  if (v.smsIndex < 0 || v.smsIndex >= SmsProveedores().size()) v.smsIndex = -1;

  const TklIniFile ini(IniFileName());
  v.pathGbk = ini.ReadString(kConfig, "PathGbk");
  v.pathFbBin = ini.ReadString(kGeneral, "PathFbBin");
  v.autoBackupIn = ini.ReadBool(kConfig, "AutoBackupIn", false);
  v.autoBackupOut = ini.ReadBool(kConfig, "AutoBackupOut", false);
  v.richeditAlt = ini.ReadBool(kConfig, "RicheditAlt", false);
  v.agendaIndepe = ini.ReadBool(kConfig, "AgendaIndepe", false);

  try {
    db::DataSet& cfg = Tdm->IbdConfig;
    if (!AbreConfig(cfg)) {
      if (error) *error = QStringLiteral("No se encuentra la configuración de la consulta (CONFIG).");
      return false;
    }
    v.logo = cfg.FieldByName("LOGO").AsBytes();
    v.uacMaxTry = cfg.FieldByName("UACMAXTRY").AsInt();
    v.uacMinLong = cfg.FieldByName("UACMINLONG").AsInt();
    v.uacPwdTimeout = cfg.FieldByName("UACPWDTIMEOUT").AsInt();
    v.uacLetras = cfg.FieldByName("UACSWLETRAS").AsString() == QLatin1String("S");
    v.uacNum = cfg.FieldByName("UACSWNUM").AsString() == QLatin1String("S");
    v.uacSim = cfg.FieldByName("UACSWSIM").AsString() == QLatin1String("S");
    v.uacNoRepeat = cfg.FieldByName("UACSWPWDNOREPEAT").AsString() == QLatin1String("S");
    const QString lopd = cfg.FieldByName("LOPD").AsString();
    if (lopd != QLatin1String("S") && lopd != QLatin1String("N")) {
      cfg.Edit();
      cfg.FieldByName("LOPD").SetString(QStringLiteral("N"));
      cfg.Post();
    }
    v.lopdDesactivar = lopd == QLatin1String("S");
    v.numCopiasSeguridad = Tdm->LoadCfgInt(QStringLiteral("NumCopiasSeguridad"), 10, 0, true);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    RevierteConfig();
    return false;
  }
}

QString TdmConfig::CompruebaRutas(const TConfigValores& v, const TConfigValores& antes) {
  if (!v.tabletExe.isEmpty() && v.tabletExe != antes.tabletExe) {
    const QFileInfo fi(v.tabletExe);
    if (!fi.isAbsolute() || !fi.isFile() || !fi.isExecutable())
      return QStringLiteral("El programa de la tableta debe ser la ruta completa de un programa ejecutable que exista:\n\n") +
             v.tabletExe;
  }
  if (!v.pathFbBin.isEmpty() && v.pathFbBin != antes.pathFbBin) {
    const QFileInfo fi(v.pathFbBin);
    if (!fi.isAbsolute() || !fi.isDir())
      return QStringLiteral("El directorio Firebird/bin debe ser la ruta completa de una carpeta que exista:\n\n") +
             v.pathFbBin;
  }
  return {};
}

QString TdmConfig::CompruebaSms(const TConfigValores& v) {
  if (!v.smsSufijo4.isEmpty() && !v.smsSufijo4.startsWith(QLatin1Char('@')))
    return QStringLiteral("El sufijo de la cuenta debe empezar por @.");
  return {};
}

QString TdmConfig::CompruebaClaveZip(const TConfigValores& v, const TConfigValores& antes) {
  if (v.pwdZip == antes.pwdZip) return {};
  const QString fuera = ClaveZipNoAdmitida(v.pwdZip);
  if (fuera.isEmpty()) return {};
  return QStringLiteral("La contraseña de los ficheros zip no admite estos caracteres: ") + fuera + QStringLiteral("\n\n") +
         ReglaClaveZip();
}

bool TdmConfig::Guarda(const TConfigValores& v, QString* error, const TConfigValores* antes) {
  const TklEncrypt enc;
  db::DataSet& cfg = Tdm->IbdConfig;
  try {
    db::UnitOfWork unit(Tdm->Ibt);
    if (!cfg.Active() || cfg.IsEmpty()) AbreConfig(cfg);
    if (cfg.State() == db::DsState::Browse) cfg.Edit();
    // Memory holds what this workstation read at its start: with `antes` only the columns changed in
    // the dialog (or still empty) are written, so that a setting another workstation changed since
    // then stays.
    const auto columnas = ColumnasConfig(v, enc);
    const auto previas = ColumnasConfig(antes ? *antes : v, enc);
    for (size_t i = 0; i < columnas.size(); ++i) {
      const auto& [columna, valor] = columnas[i];
      db::DsField f = cfg.FieldByName(columna);
      if (!valor.isValid() || (antes && valor == previas[i].second && !f.IsNull())) continue;
      if (valor.typeId() == QMetaType::QByteArray && valor.toByteArray().isEmpty())
        f.Clear();
      else
        f.SetValue(valor);
    }
    cfg.Post();

    const int usu = klConfig->Usuario.Id;
    auto guarda = [&](const std::vector<TClave>& claves, const std::vector<TClave>& previas, int usuario) {
      for (size_t i = 0; i < claves.size(); ++i) {
        const auto& [opcion, valor] = claves[i];
        const QString o = QString::fromLatin1(opcion);
        const bool entero = valor.typeId() == QMetaType::Int;
        if (antes) {
          const QVariant& previo = previas[i].second;
          if (valor == previo) continue;
          const QVariant guardado = entero ? QVariant(Tdm->LoadCfgInt(o, previo.toInt(), usuario, false))
                                           : QVariant(Tdm->LoadCfgStr(o, previo.toString(), usuario, false));
          if (guardado != previo && guardado != valor)
            throw db::ConflictError();
        }
        if (entero)
          Tdm->SaveCfgInt(o, valor.toInt(), usuario);
        else
          Tdm->SaveCfgStr(o, valor.toString(), usuario);
      }
    };
    const TConfigValores& previo = antes ? *antes : v;
    guarda(ClavesGlobales(v, enc), ClavesGlobales(previo, enc), 0);
    guarda(ClavesUsuario(v), ClavesUsuario(previo), usu);
    unit.Commit();
  } catch (const std::exception& e) {
    if (error) *error = QStringLiteral("No se ha podido guardar la configuración.\n\n") + QString::fromUtf8(e.what());
    RevierteConfig();
    return false;
  }
  // The program goes on with what the database now holds, whatever becomes of the ini file.
  EscribeMemoria(v);
  if (!EscribeIni(v)) {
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
    ExecSql(q, visita ? QStringLiteral("select first 1 v.id as visita, v.fecha, v.poliza, m.nombre as medico, "
                                       "s.nombre as seguro, p.* from visitas v left join pacientes p on p.historia=v.historia "
                                       "left join medicos m on m.id=v.medico left join seguros s on s.id=v.seguro "
                                       "order by v.id desc")
                      : QStringLiteral("select first 1 s.nombre as seguro, p.* from pacientes p "
                                       "left join seguros s on s.id=p.seguro order by p.historia desc"),
            {});
    if (q.Eof()) return true;
    const int r = fila->Append();
    // The first column of a name wins: the visit's policy and the insurer's name over the patient's.
    for (const report::MemField& f : fila->Fields()) {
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
  if (ext != QLatin1String("bmp") && ext != QLatin1String("jpg") && ext != QLatin1String("jpeg")) {
    if (error) *error = QStringLiteral("El logo debe ser un fichero .jpg, .jpeg o .bmp.");
    return false;
  }
  if (!img.load(fichero)) {
    if (error) *error = QStringLiteral("No se ha podido leer la imagen\n\n") + fichero;
    return false;
  }
  if (ext == QLatin1String("bmp")) {
    QFile f(fichero);
    if (!f.open(QIODevice::ReadOnly)) {
      if (error) *error = QStringLiteral("No se ha podido leer la imagen\n\n") + fichero;
      return false;
    }
    *bytes = f.readAll();
    return true;
  }
  QBuffer buf(bytes);
  buf.open(QIODevice::WriteOnly);
  return img.save(&buf, "BMP");
}

void TdmConfig::Cancela() {
  db::DataSet& cfg = Tdm->IbdConfig;
  if (cfg.State() == db::DsState::Edit) cfg.Cancel();
}

const std::vector<TPrueba>& Pruebas() {
  static const std::vector<TPrueba> l{{"Prick", "miAlerPrick"},
                                      {"Epicutáneas", "miAlerEpicutaneas"},
                                      {"Vacunas", "miAlerVacunas"},
                                      {"Prueba de esfuerzo", "miEsfuerzo"}};
  return l;
}

bool TdmConfigPruebas::Carga(QStringList* codigos, QString* error) {
  try {
    db::Query q(Tdm->Ibt);
    for (OpenQuery(q, QStringLiteral("select valorc from config2 where opcion=?"), {QStringLiteral("configPruebas")});
         !q.Eof(); q.Next())
      *codigos << q.Fields(0).AsString();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

bool TdmConfigPruebas::Guarda(const QStringList& codigos, const QStringList& antes, QString* error) {
  return MainUnit(
      [&] {
        const QString opcion = QStringLiteral("configPruebas");
        for (const TPrueba& p : Pruebas()) {
          const QString codigo = QString::fromUtf8(p.codigo);
          const bool activa = codigos.contains(codigo);
          if (activa == antes.contains(codigo)) continue;  // as another workstation may have left it
          ExecMain(QStringLiteral("delete from config2 where opcion=? and valorc=?"), {opcion, codigo});
          if (activa)
            ExecMain(QStringLiteral("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,?,?)"),
                     {opcion, codigo});
        }
      },
      error);
}
