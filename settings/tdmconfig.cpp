#include "settings/tdmconfig.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tklencrypt.h"
#include "core/tklinifile.h"

namespace {

const QString kConfig = QStringLiteral("Config"), kGeneral = QStringLiteral("General"),
              kSombra = QStringLiteral("Sombra"), kTablet = QStringLiteral("Tablet");

QString SN(bool v) { return v ? QStringLiteral("S") : QStringLiteral("N"); }

void LeeFuente(QFont& f, db::DataSet& cfg, const QString& prefix) {
  f = QFont(cfg.FieldByName(prefix + "FONTNAME").AsString());
  const int size = cfg.FieldByName(prefix + "FONTSIZE").AsInt();
  if (size > 0) f.setPointSize(size);
  f.setBold(cfg.FieldByName(prefix + "FONTBOLD").AsInt() == 1);
  f.setItalic(cfg.FieldByName(prefix + "FONTITALIC").AsInt() == 1);
  f.setUnderline(cfg.FieldByName(prefix + "FONTUNDERLINE").AsInt() == 1);
  f.setStrikeOut(cfg.FieldByName(prefix + "FONTSTRIKEOUT").AsInt() == 1);
}

void EscribeFuente(const QFont& f, db::DataSet& cfg, const QString& prefix) {
  cfg.FieldByName(prefix + "FONTNAME").SetString(f.family());
  cfg.FieldByName(prefix + "FONTSIZE").SetInt(f.pointSize() > 0 ? f.pointSize() : 10);
  cfg.FieldByName(prefix + "FONTBOLD").SetInt(f.bold() ? 1 : 0);
  cfg.FieldByName(prefix + "FONTITALIC").SetInt(f.italic() ? 1 : 0);
  cfg.FieldByName(prefix + "FONTUNDERLINE").SetInt(f.underline() ? 1 : 0);
  cfg.FieldByName(prefix + "FONTSTRIKEOUT").SetInt(f.strikeOut() ? 1 : 0);
}

const char* const kSeguridad[5] = {"SEG_VISITAS_BORRAR", "SEG_VISITAS_MODIFICAR", "SEG_PARRAFO_MODIFICAR",
                                   "SEG_OBS_MODIFICAR", "SEG_DOC_BORRAR"};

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

void EscribeMemoria(const TConfigValores& v) {
  TklConfig& c = *klConfig;
  if (TextFont) *TextFont = v.fuenteParrafo;
  if (TitleFont) *TitleFont = v.fuenteTitulo;
  klIni.CopiasInforme = v.copiasInforme;
  klIni.CopiasEtiVis = v.copiasEtiVis;
  klIni.CopiasEtiPac = v.copiasEtiPac;
  klIni.ImpEtiPac = v.impEtiPac;
  klIni.ImpEtiVis = v.impEtiVis;
  klIni.ImpRecetas = v.impRecetas;
  c.Seguridad.VisitasBorrar = v.seguridad[0];
  c.Seguridad.VisitasModificar = v.seguridad[1];
  c.Seguridad.ParrafoModificar = v.seguridad[2];
  c.Seguridad.ObsModificar = v.seguridad[3];
  c.Seguridad.DocBorrar = v.seguridad[4];
  c.Seguridad.SoloAdmModHist = v.soloAdmModHist;
  c.Lopd.Avisar = !v.lopdDesactivar;
  c.Usuario.DobleClicDiarioVisitas = v.dobleClicDiarioVisitas;
  c.Usuario.swModoRestringido = v.modoRestringido;
  c.Sms.Usu = v.smsUsu;
  c.Sms.Pwd = v.smsPwd;
  if (v.smsIndex >= 0) c.Sms.Proveedor = SmsProviderFromIndex(v.smsIndex);
  c.Sms.Remitente = v.smsRemitente;
  c.Zip.Pwd = v.pwdZip;
  c.Sombra.Activo = v.sombraActivo;
  c.Sombra.Alpha = v.sombraAlpha;
  c.Agenda.PermisoUsuarios = v.agendaPermisoUsuarios;
  c.Agenda.PermisoHorarios = v.agendaPermisoHorarios;
  c.Agenda.Indepe = v.agendaIndepe;
  c.Agenda.swNumerarCitasFDH = v.numerarCitasFDH;
  c.Tablet.Exe = v.tabletExe;
  c.Tablet.DirTmp = v.tabletDirTmp;
  c.Tablet.Copiar = v.tabletCopiar;
  c.Tablet.DirCopiar = v.tabletDirCopiar;
  c.Tablet.AddDoc = v.tabletAddDoc;
  c.Tablet.Eliminar = v.tabletEliminar;
  c.Tablet.Clipboard = v.tabletClipboard;
  c.Tablet.NoInfo = v.tabletNoInfo;
  c.Informes.RicheditAlt = v.richeditAlt ? QStringLiteral("F") : QStringLiteral("C");
  c.Informes.DesplazamientoCabeceraInfmed = v.desplaCabInfmed;
  c.Email.Origen = v.emailOrigen;
  c.Email.Smtp = v.emailSmtp;
  c.Email.Usuario = v.emailUsuario;
  c.Email.Pwd = v.emailPwd;
  c.Email.Puerto = v.emailPuerto;
  c.Email.SSL = v.emailSSL;
  c.Email.TLS = v.emailTLS;
  c.Email.PauseSec = v.emailPauseSec;
  c.Email.PauseEmail = v.emailPauseEmail;
  c.Rutas.FbBin = v.pathFbBin;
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
  const TklConfig& c = *klConfig;
  v.fuenteParrafo = TextFont ? *TextFont : QFont();
  v.fuenteTitulo = TitleFont ? *TitleFont : QFont();
  v.seguridad = {c.Seguridad.VisitasBorrar, c.Seguridad.VisitasModificar, c.Seguridad.ParrafoModificar,
                 c.Seguridad.ObsModificar, c.Seguridad.DocBorrar};
  v.smsUsu = c.Sms.Usu;
  v.smsPwd = c.Sms.Pwd;
  v.smsIndex = SmsProviderToIndex(c.Sms.Proveedor);
  if (v.smsIndex < 0 || v.smsIndex >= SmsProveedores().size()) v.smsIndex = -1;
  v.smsRemitente = c.Sms.Remitente;
  v.pwdZip = c.Zip.Pwd;
  v.agendaPermisoUsuarios = c.Agenda.PermisoUsuarios;
  v.agendaPermisoHorarios = c.Agenda.PermisoHorarios;
  v.soloAdmModHist = c.Seguridad.SoloAdmModHist;
  v.emailOrigen = c.Email.Origen;
  v.emailSmtp = c.Email.Smtp;
  v.emailUsuario = c.Email.Usuario;
  v.emailPwd = c.Email.Pwd;
  v.emailPuerto = c.Email.Puerto;
  v.emailSSL = c.Email.SSL;
  v.emailTLS = c.Email.TLS;
  v.emailPauseSec = c.Email.PauseSec;
  v.emailPauseEmail = c.Email.PauseEmail;
  v.desplaCabInfmed = c.Informes.DesplazamientoCabeceraInfmed;
  v.numerarCitasFDH = c.Agenda.swNumerarCitasFDH;
  v.modoRestringido = c.Usuario.swModoRestringido;
  v.dobleClicDiarioVisitas = c.Usuario.DobleClicDiarioVisitas;
  v.copiasInforme = klIni.CopiasInforme;
  v.copiasEtiVis = klIni.CopiasEtiVis;
  v.copiasEtiPac = klIni.CopiasEtiPac;
  v.impEtiPac = klIni.ImpEtiPac;
  v.impEtiVis = klIni.ImpEtiVis;
  v.impRecetas = klIni.ImpRecetas;
  v.sombraActivo = c.Sombra.Activo;
  v.sombraAlpha = c.Sombra.Alpha;
  v.tabletExe = c.Tablet.Exe;
  v.tabletDirTmp = c.Tablet.DirTmp;
  v.tabletCopiar = c.Tablet.Copiar;
  v.tabletDirCopiar = c.Tablet.DirCopiar;
  v.tabletAddDoc = c.Tablet.AddDoc;
  v.tabletEliminar = c.Tablet.Eliminar;
  v.tabletClipboard = c.Tablet.Clipboard;
  v.tabletNoInfo = c.Tablet.NoInfo;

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

bool TdmConfig::Guarda(const TConfigValores& v, QString* error) {
  const TklEncrypt enc;
  db::DataSet& cfg = Tdm->IbdConfig;
  try {
    // What was pending before (the defaults stored on opening) is kept apart from the save.
    Tdm->Ibt.StartIfNeeded();
    Tdm->Ibt.CommitRetaining();
    if (!cfg.Active() || cfg.IsEmpty()) AbreConfig(cfg);
    if (cfg.State() == db::DsState::Browse) cfg.Edit();
    EscribeFuente(v.fuenteParrafo, cfg, QString());
    EscribeFuente(v.fuenteTitulo, cfg, QStringLiteral("T"));
    if (v.logo.isEmpty())
      cfg.FieldByName("LOGO").Clear();
    else
      cfg.FieldByName("LOGO").SetBytes(v.logo);
    for (int i = 0; i < 5; ++i) cfg.FieldByName(kSeguridad[i]).SetInt(v.seguridad[size_t(i)]);
    cfg.FieldByName("LOPD").SetString(SN(v.lopdDesactivar));
    cfg.FieldByName("SMSUSU").SetString(enc.Encripta(v.smsUsu));
    cfg.FieldByName("SMSPWD").SetString(enc.Encripta(v.smsPwd));
    cfg.FieldByName("PWDZIP").SetString(enc.Encripta(v.pwdZip));
    cfg.FieldByName("SMSPRO").SetInt(v.smsIndex);
    cfg.FieldByName("UACMAXTRY").SetInt(v.uacMaxTry);
    cfg.FieldByName("UACMINLONG").SetInt(v.uacMinLong);
    cfg.FieldByName("UACPWDTIMEOUT").SetInt(v.uacPwdTimeout);
    cfg.FieldByName("UACSWLETRAS").SetString(SN(v.uacLetras));
    cfg.FieldByName("UACSWNUM").SetString(SN(v.uacNum));
    cfg.FieldByName("UACSWSIM").SetString(SN(v.uacSim));
    cfg.FieldByName("UACSWPWDNOREPEAT").SetString(SN(v.uacNoRepeat));
    cfg.Post();

    TTdm& d = *Tdm;
    d.SaveCfgStr(QStringLiteral("AgendaPermisoUsuarios"), SN(v.agendaPermisoUsuarios), 0);
    d.SaveCfgStr(QStringLiteral("AgendaPermisoHorarios"), SN(v.agendaPermisoHorarios), 0);
    d.SaveCfgStr(QStringLiteral("SoloAdmModHist"), SN(v.soloAdmModHist), 0);
    d.SaveCfgInt(QStringLiteral("NumCopiasSeguridad"), v.numCopiasSeguridad, 0);
    d.SaveCfgStr(QStringLiteral("EmailOrigen"), v.emailOrigen, 0);
    d.SaveCfgStr(QStringLiteral("EmailSmtp"), v.emailSmtp, 0);
    d.SaveCfgInt(QStringLiteral("EmailPuerto"), v.emailPuerto, 0);
    d.SaveCfgStr(QStringLiteral("EmailUsuario"), v.emailUsuario, 0);
    d.SaveCfgStr(QStringLiteral("EmailPwd"), enc.Encripta(v.emailPwd), 0);
    d.SaveCfgStr(QStringLiteral("EmailSSL"), SN(v.emailSSL), 0);
    d.SaveCfgInt(QStringLiteral("EmailTLS"), v.emailTLS, 0);
    d.SaveCfgInt(QStringLiteral("EmailPauseSec"), v.emailPauseSec, 0);
    d.SaveCfgInt(QStringLiteral("EmailPauseEmail"), v.emailPauseEmail, 0);
    d.SaveCfgStr(QStringLiteral("SmsRemitente"), v.smsRemitente, 0);
    d.SaveCfgInt(QStringLiteral("DesplaCabInfmed"), v.desplaCabInfmed, 0);
    d.SaveCfgStr(QStringLiteral("NumerarCitasFDH"), SN(v.numerarCitasFDH), 0);
    const int usu = klConfig->Usuario.Id;
    d.SaveCfgStr(QStringLiteral("ModoRestringido"), SN(v.modoRestringido), usu);
    d.SaveCfgInt(QStringLiteral("DobleClicDiarioVisitas"), v.dobleClicDiarioVisitas, usu);
    d.Ibt.CommitRetaining();
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    RevierteConfig();
    return false;
  }
  if (!EscribeIni(v)) {
    if (error)
      *error = QStringLiteral("Se ha guardado la configuración en la base de datos, pero no se ha podido escribir en el "
                              "fichero\n\n%1\n\nCompruebe que tiene permisos de escritura.")
                   .arg(IniFileName());
    return false;
  }
  EscribeMemoria(v);
  return true;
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

bool TdmConfigPruebas::Guarda(const QStringList& codigos, QString* error) {
  try {
    Tdm->Ibt.StartIfNeeded();
    Tdm->Ibt.CommitRetaining();
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
  try {
    const QString opcion = QStringLiteral("configPruebas");
    ExecMain(QStringLiteral("delete from config2 where opcion=?"), {opcion});
    for (const QString& c : codigos)
      ExecMain(QStringLiteral("insert into config2 (id,emp,usu,opcion,valorc) values (gen_id(idconfig,1),0,0,?,?)"),
               {opcion, c});
    Tdm->Ibt.CommitRetaining();
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    try {
      if (Tdm->Ibt.Active()) Tdm->Ibt.RollbackRetaining();
    } catch (const std::exception&) {
    }
    return false;
  }
}
