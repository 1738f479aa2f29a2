/*
 * Builds the settings dialog: a tree of Global and Local paths, each mapped to a page in a stacked
 * widget, with every control created in the constructor. On the first show, showEvent loads a
 * TConfigValores into cargado_ through TdmConfig::Carga, and MuestraValores pushes it into the
 * controls. Guardar rebuilds a copy with Valores, checks it and passes it to TdmConfig::Guarda
 * with cargado_ as the values shown. Controles is the one list that pairs controls with fields;
 * the Muestra and Lee functors drive it in each direction. Printers, fonts and the logo live in
 * members between those two steps.
 */
#include "settings/tfconfig.h"

#include <QCheckBox>
#include <array>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "core/comms/tklemail.h"
#include "core/controlhelpers.h"
#include "core/doors.h"
#include "core/filedialogs.h"
#include "core/filehelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/report/designer/disenador.h"
#include "core/report/labels.h"
#include "core/report/tklreport.h"
#include "core/startup.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tfwinmemo.h"
#include "core/zipfile.h"

namespace {

// Shown at the foot of each page whose settings belong to this computer.
const QString kNotaLocal = QStringLiteral(
    "Esta configuración es exclusiva de este ordenador. Si trabaja con varios ordenadores, puede tener una "
    "configuración distinta en cada uno de ellos.");

QSpinBox* Spin(QWidget* parent, const char* name, int min, int max) {
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(min, max);
  return s;
}

QCheckBox* Check(QWidget* parent, const char* name, const QString& text) {
  return Named(new QCheckBox(text, parent), name);
}

// A maxLength of 0 keeps the line edit's default limit.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 0) {
  auto* e = Named(new QLineEdit(parent), name);
  if (maxLength > 0) e->setMaxLength(maxLength);
  return e;
}

QLabel* Texto(QWidget* parent, const QString& text) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  return l;
}

// An edit with its button on one line.
QHBoxLayout* Linea(QWidget* a, QWidget* b, QWidget* c = nullptr) {
  auto* h = new QHBoxLayout;
  h->addWidget(a, 1);
  h->addWidget(b);
  if (c) h->addWidget(c);
  return h;
}

// Printers are stored by their index in the current list of available printers; an index outside
// it, -1 included, shows as an empty name.
QString PrinterName(int index) {
  const QStringList names = QPrinterInfo::availablePrinterNames();
  return index >= 0 && index < names.size() ? names[index] : QString();
}

// estilos adds the style words, and only the title font uses it; e.g. a bold Arial 12 gives "Arial
// 12 negrita".
QString FontText(const QFont& f, bool estilos) {
  QString t = f.family() + " " + QString::number(f.pointSize());
  if (!estilos) return t;
  if (f.bold()) t += " negrita";
  if (f.italic()) t += " cursiva";
  if (f.underline()) t += " subrayado";
  if (f.strikeOut()) t += " tachado";
  return t;
}

}  // namespace

TfConfig::TfConfig(QWidget* parent) : QDialog(parent) {
  setObjectName("TfConfig");
  setWindowTitle(QStringLiteral("Configuración"));
  // The fonts start from the globals; MuestraValores replaces them with the loaded ones on the
  // first show.
  FuenteParrafo = TextFont ? *TextFont : QFont();
  FuenteTitulo = TitleFont ? *TitleFont : QFont();

  TvConfig = Named(new QTreeWidget(this), "TvConfig");
  TvConfig->setHeaderHidden(true);
  TvConfig->setMinimumWidth(200);
  PcConfig = Named(new QStackedWidget(this), "PcConfig");
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar y salir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir sin guardar"));
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  // Both a click and keyboard movement switch the page; currentItemChanged can pass null, hence
  // the check.
  connect(TvConfig, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* n) { TvConfigClick(n); });
  connect(TvConfig, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* n) {
    if (n) TvConfigClick(n);
  });

  // The tree, in its order; the two roots have no page.
  for (const char* path :
       {"Global", "Global/Contraseña Zip", "Global/Control de usuarios", "Global/Correo electrónico", "Global/Etiquetas",
        "Global/Fuentes", "Global/Logotipo", "Global/Recetas", "Global/Seguridad", "Global/Sms",
        "Global/Sms/Configuración", "Global/Varios", "Local", "Local/Agenda", "Local/Copias de seguridad",
        "Local/Diario de visitas", "Local/Etiquetas", "Local/Firma digital", "Local/Informes", "Local/Recetas",
        "Local/Sombreado"}) {
    // Each node is created under the node of its prefix, so a parent must come before its children
    // in the list. The full path is kept in UserRole, and it is the key into nodes_ and pages_.
    const QString p = QString::fromUtf8(path);
    const int slash = p.lastIndexOf('/');
    QTreeWidgetItem* node = slash < 0 ? new QTreeWidgetItem(TvConfig, QStringList(p))
                                      : new QTreeWidgetItem(nodes_.at(p.left(slash)), QStringList(p.mid(slash + 1)));
    node->setData(0, Qt::UserRole, p);
    nodes_[p] = node;
  }

  // The note page has no path. showEvent shows it first to the administrator, and clicking a root,
  // which has no page, leaves the stack where it is.
  notaPage_ = new QWidget;
  notaPage_->setObjectName("TsNota");
  {
    auto* l = new QVBoxLayout(notaPage_);
    l->addWidget(Texto(notaPage_, QStringLiteral(
                                      "La configuración está dividida en dos partes:\n\n"
                                      "Global: configuración común a todos los ordenadores y usuarios. Sólo el "
                                      "administrador puede modificarla.\n\n"
                                      "Local: configuración exclusiva de este ordenador (o del usuario actual).")));
    l->addStretch();
  }
  PcConfig->addWidget(notaPage_);

  // NewPage leaves a stretch, and maybe a note, in the page layout, so each page's contents are
  // inserted from index 0 to stay above them.
  QWidget* p = NewPage("Global/Contraseña Zip");
  {
    auto* f = new QFormLayout;
    EdPwdZip = Edit(p, "EdPwdZip", 35);
    f->addRow(QStringLiteral("Contraseña de los ficheros ZIP exportados"), EdPwdZip);
    LbPwdZipRegla = Texto(p, ReglaClaveZip());
    LbPwdZipRegla->setObjectName("LbPwdZipRegla");
    EdPwdZip->setToolTip(ReglaClaveZip());
    f->addRow(QString(), LbPwdZipRegla);
    static_cast<QVBoxLayout*>(p->layout())->insertLayout(0, f);
  }

  p = NewPage("Global/Control de usuarios");
  {
    auto* f = new QFormLayout;
    SeUacMaxTry = Spin(p, "SeUacMaxTry", 0, 999);
    SeUacMinLong = Spin(p, "SeUacMinLong", 0, 15);
    SeUacPwdTimeout = Spin(p, "SeUacPwdTimeout", 0, 9999);
    // Each spin box gets its note on what 0 means on the same row.
    auto fila = [&](const QString& t, QSpinBox* s, const QString& nota) {
      auto* h = new QHBoxLayout;
      h->addWidget(s);
      h->addWidget(new QLabel(nota, p));
      h->addStretch();
      f->addRow(t, h);
    };
    fila(QStringLiteral("Nº máximo de intentos para autenticarse"), SeUacMaxTry, QStringLiteral("( 0 = ilimitado )"));
    fila(QStringLiteral("Longitud mínima de las contraseñas"), SeUacMinLong,
         QStringLiteral("( 0 = cualquiera, máximo 15 carácteres )"));
    fila(QStringLiteral("Tiempo máximo de validez de las contraseñas (en dias)"), SeUacPwdTimeout,
         QStringLiteral("( 0 = no caducan )"));
    CbUacLetras = Check(p, "CbUacLetras", QStringLiteral("Comprobar que la contraseña contiene LETRAS"));
    CbUacNum = Check(p, "CbUacNum", QStringLiteral("Comprobar que la contraseña contiene NUMEROS"));
    CbUacSim = Check(p, "CbUacSim", QStringLiteral("Comprobar que la contraseña contiene carácteres que no son ni "
                                                   "letras ni números"));
    CbUacNoRepeat = Check(p, "CbUacNoRepeat", QStringLiteral("Comprobar que las contraseñas no se repiten"));
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertLayout(0, f);
    int i = 1;
    // The check boxes go right after the form, at indices 1 to 4.
    for (QCheckBox* c : {CbUacLetras, CbUacNum, CbUacSim, CbUacNoRepeat}) l->insertWidget(i++, c);
  }

  p = NewPage("Global/Correo electrónico");
  {
    auto* f = new QFormLayout;
    EdEmailSmtp = Edit(p, "EdEmailSmtp", 100);
    EdEmailOrigen = Edit(p, "EdEmailOrigen", 100);
    EdEmailUsuario = Edit(p, "EdEmailUsuario", 100);
    EdEmailPwd = Edit(p, "EdEmailPwd", 50);  // stored encoded: twice as long
    EdEmailPwd->setEchoMode(QLineEdit::Password);
    // The port spans the full TCP range.
    SeEmailPuerto = Spin(p, "SeEmailPuerto", 0, 65535);
    CbEmailSSL = Check(p, "CbEmailSSL", QStringLiteral("SSL"));
    CoEmailTLS = Named(new QComboBox(p), "CoEmailTLS");
    // The index is the TLS setting: 0 for none, then the versions in list order.
    CoEmailTLS->addItems({QStringLiteral("No TLS"), QStringLiteral("TLS 1"), QStringLiteral("TLS 1.1"),
                          QStringLiteral("TLS 1.2")});
    SeEmailPauseSec = Spin(p, "SeEmailPauseSec", 0, 3600);
    SeEmailPauseEmail = Spin(p, "SeEmailPauseEmail", 0, 100000);
    f->addRow(QStringLiteral("Servidor smtp"), EdEmailSmtp);
    f->addRow(QStringLiteral("Email origen"), EdEmailOrigen);
    f->addRow(QStringLiteral("Usuario"), EdEmailUsuario);
    f->addRow(QStringLiteral("Contraseña"), EdEmailPwd);
    f->addRow(QStringLiteral("Puerto smtp"), SeEmailPuerto);
    f->addRow(QString(), CbEmailSSL);
    f->addRow(QStringLiteral("TLS"), CoEmailTLS);
    auto* pausa = new QHBoxLayout;
    pausa->addWidget(new QLabel(QStringLiteral("Insertar una pause de "), p));
    pausa->addWidget(SeEmailPauseSec);
    pausa->addWidget(new QLabel(QStringLiteral("segundos cada"), p));
    pausa->addWidget(SeEmailPauseEmail);
    pausa->addWidget(new QLabel(QStringLiteral("emails"), p));
    pausa->addStretch();
    BbTestEmail = MakePushButton(p, "BbTestEmail", QStringLiteral("Probar"));
    connect(BbTestEmail, &QPushButton::clicked, this, [this] { ProbarEmail(); });
    BbTestEmail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Hidden until showEvent checks for the SSL libraries.
    LbSslAviso = Named(Texto(p, QStringLiteral("Faltan unos ficheros imprescindibles para el envío de correo "
                                               "electrónico con SSL. Consulte con su distribuidor.")),
                       "LbSslAviso");
    LbSslAviso->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    LbSslAviso->setVisible(false);
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertLayout(0, f);
    l->insertLayout(1, pausa);
    l->insertLayout(2, Linea(LbSslAviso, BbTestEmail));
  }

  // On pages without a note the last layout item is the stretch, so buttons are stacked above it
  // in call order.
  auto diseno = [&](QWidget* page, const char* name, const QString& text, Plantilla plantilla) {
    QPushButton* b = MakePushButton(page, name, text);
    // The template kind is captured by value, so each button opens its own template.
    connect(b, &QPushButton::clicked, this, [this, plantilla] { DisenaPlantillaClick(plantilla); });
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(page->layout()->count() - 1, b);
    return b;
  };
  p = NewPage("Global/Etiquetas");
  BbDisEtiPac = diseno(p, "BbDisEtiPac", QStringLiteral("Diseñar plantilla de etiqueta de paciente"),
                       Plantilla::EtiquetaPaciente);
  BbDisEtiVis = diseno(p, "BbDisEtiVis", QStringLiteral("Diseñar plantilla de etiqueta de visita"),
                       Plantilla::EtiquetaVisita);

  p = NewPage("Global/Fuentes");
  {
    auto grupo = [&](const QString& titulo, QLabel*& lb, QPushButton*& bb, const char* lbName, const char* bbName) {
      auto* g = new QGroupBox(titulo, p);
      lb = Named(new QLabel(g), lbName);
      bb = MakePushButton(g, bbName, QStringLiteral("Cambiar"));
      auto* h = new QHBoxLayout(g);
      h->addWidget(lb, 1);
      h->addWidget(bb);
      return g;
    };
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, grupo(QStringLiteral(" Fuente para los títulos de los párrafos "), LbFuenteTitulo, BbFuenteTitulo,
                             "LbFuenteTitulo", "BbFuenteTitulo"));
    l->insertWidget(1, grupo(QStringLiteral(" Fuente para el contenido de los párrafos "), LbFuenteParrafo,
                             BbFuenteParrafo, "LbFuenteParrafo", "BbFuenteParrafo"));
    ReMuestra = Named(new QTextEdit(p), "ReMuestra");
    ReMuestra->setReadOnly(true);
    l->insertWidget(2, ReMuestra, 1);
    // true changes the title font, false the paragraph font.
    connect(BbFuenteTitulo, &QPushButton::clicked, this, [this] { CambiaFuente(true); });
    connect(BbFuenteParrafo, &QPushButton::clicked, this, [this] { CambiaFuente(false); });
  }

  p = NewPage("Global/Logotipo");
  {
    ImLogo = Named(new QLabel(p), "ImLogo");
    ImLogo->setMinimumSize(240, 160);
    ImLogo->setFrameShape(QFrame::StyledPanel);
    ImLogo->setAlignment(Qt::AlignCenter);
    BbSelLogo = MakePushButton(p, "BbSelLogo", QStringLiteral("Seleccionar logo"));
    BbDelLogo = MakePushButton(p, "BbDelLogo", QStringLiteral("Eliminar logo"));
    connect(BbSelLogo, &QPushButton::clicked, this, [this] { SeleccionaLogo(); });
    connect(BbDelLogo, &QPushButton::clicked, this, [this] { EliminaLogo(); });
    auto* b = new QHBoxLayout;
    b->addWidget(BbSelLogo);
    b->addWidget(BbDelLogo);
    b->addStretch();
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, ImLogo, 1);
    l->insertLayout(1, b);
  }

  p = NewPage("Global/Recetas");
  BbDisRecetas = diseno(p, "BbDisRecetas", QStringLiteral("Diseñar plantilla de recetas"), Plantilla::Recetas);

  p = NewPage("Global/Seguridad", QStringLiteral("Esta configuración se aplica a TODOS los usuarios EXCEPTO el "
                                                 "administrador"));
  {
    // Index i ties each text to its check box, its spin box and the i-th field returned by
    // Seguridad below; the five lists must stay in the same order.
    const char* const textos[5] = {"No permitir borrar una visita pasados",
                                   "No permitir modificar los datos de una visita pasados",
                                   "No permitir modificar el contenido de un párrafo/receta pasados",
                                   "No permitir modificar las observaciones de una visita pasados",
                                   "No permitir borrar documentos de una visita pasados"};
    const char* const cbNames[5] = {"CbSegVisitasBorrar", "CbSegVisitasModificar", "CbSegParrafoModificar",
                                    "CbSegObsModificar", "CbSegDocBorrar"};
    const char* const seNames[5] = {"SeSegVisitasBorrar", "SeSegVisitasModificar", "SeSegParrafoModificar",
                                    "SeSegObsModificar", "SeSegDocBorrar"};
    auto* g = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
      CbSeg[i] = Check(p, cbNames[i], QString::fromUtf8(textos[i]));
      SeSeg[i] = Spin(p, seNames[i], 0, 999);
      g->addWidget(CbSeg[i], i, 0);
      g->addWidget(SeSeg[i], i, 1);
      g->addWidget(new QLabel(QStringLiteral("días"), p), i, 2);
    }
    static_cast<QVBoxLayout*>(p->layout())->insertLayout(0, g);
  }

  p = NewPage("Global/Sms");
  {
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, Texto(p, QStringLiteral("Para enviar sms desde el programa necesita un código de usuario y una "
                                               "contraseña del proveedor de sms. Introdúzcalos en la página "
                                               "\"Configuración\".")));
    LbSmsLink = Named(new QLabel(p), "LbSmsLink");
    LbSmsLink->setText(QStringLiteral("<a href=\"contacto\">Pedir código de usuario y contraseña para el envio de sms</a>"));
    connect(LbSmsLink, &QLabel::linkActivated, this,
            [] { UrlOpener()(QUrl(klConfig->Distribuidor.UrlContacto)); });
    l->insertWidget(1, LbSmsLink);
  }

  p = NewPage("Global/Sms/Configuración");
  {
    auto* f = new QFormLayout;
    EdSmsUsu = Edit(p, "EdSmsUsu", 50);
    EdSmsPwd = Edit(p, "EdSmsPwd", 50);
    EdSmsPwd->setEchoMode(QLineEdit::Password);
    CoSmsProveedor = Named(new QComboBox(p), "CoSmsProveedor");
    // The items come from SmsProveedores; MuestraValores and Valores map between the index and the
    // stored provider.
    CoSmsProveedor->addItems(SmsProveedores());
    // The 11-character limit matches the rule in the text below.
    EdSmsRemitente = Edit(p, "EdSmsRemitente", 11);
    f->addRow(QStringLiteral("Usuario"), EdSmsUsu);
    f->addRow(QStringLiteral("Contraseña"), EdSmsPwd);
    f->addRow(QStringLiteral("Proveedor SMS"), CoSmsProveedor);
    f->addRow(QStringLiteral("Remitente"), EdSmsRemitente);
    f->addRow(QString(), Texto(p, QStringLiteral("Máximo 11 caracteres. Introduzca un nº de teléfono o un nombre. Solo "
                                                 "se aceptan letras mayúsculas, minúsculas y números. Sin espacios.")));
    GbSmsDistribuidor = Named(new QGroupBox(QStringLiteral("Cuenta del distribuidor"), p), "GbSmsDistribuidor");
    auto* fd = new QFormLayout(GbSmsDistribuidor);
    EdSmsLogin2 = Edit(GbSmsDistribuidor, "EdSmsLogin2", 60);
    EdSmsPwd2 = Edit(GbSmsDistribuidor, "EdSmsPwd2", 30);
    EdSmsLogin3 = Edit(GbSmsDistribuidor, "EdSmsLogin3", 60);
    EdSmsPwd3 = Edit(GbSmsDistribuidor, "EdSmsPwd3", 30);
    EdSmsSufijo4 = Edit(GbSmsDistribuidor, "EdSmsSufijo4", 20);
    for (QLineEdit* e : {EdSmsPwd2, EdSmsPwd3}) e->setEchoMode(QLineEdit::Password);
    fd->addRow(QStringLiteral("Usuario proveedor 2"), EdSmsLogin2);
    fd->addRow(QStringLiteral("Contraseña proveedor 2"), EdSmsPwd2);
    fd->addRow(QStringLiteral("Usuario proveedor 3"), EdSmsLogin3);
    fd->addRow(QStringLiteral("Contraseña proveedor 3"), EdSmsPwd3);
    fd->addRow(QStringLiteral("Sufijo de cuenta proveedor 4"), EdSmsSufijo4);
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertLayout(0, f);
    l->insertWidget(1, GbSmsDistribuidor);
  }

  p = NewPage("Global/Varios");
  {
    // CbLopd is the inverse of the stored switch: ticked means Avisar is false.
    CbLopd = Check(p, "CbLopd", QStringLiteral("Desactivar el aviso 'No ha firmado el consentimiento para recabar ... "
                                               "LOPD' en la pantalla de visitas."));
    CbSoloAdmModHist = Check(p, "CbSoloAdmModHist",
                             QStringLiteral("Sólo el administrador puede modificar la historia de una visita o los "
                                            "datos personales de una historia en una visita"));
    CbAgendaPermisoUsuarios = Check(p, "CbAgendaPermisoUsuarios",
                                    QStringLiteral("Sólo el administrador puede modificar los usuarios que tienen "
                                                   "acceso a las agendas."));
    CbAgendaPermisoHorarios = Check(p, "CbAgendaPermisoHorarios",
                                    QStringLiteral("Sólo el administrador puede modificar los horarios de las agendas."));
    TbDesplaCab = Named(new QSlider(Qt::Horizontal, p), "TbDesplaCab");
    TbDesplaCab->setRange(0, 100);
    LbDesplaCab = Named(new QLabel(p), "LbDesplaCab");
    connect(TbDesplaCab, &QSlider::valueChanged, this,
            [this](int v) { LbDesplaCab->setText(QString::number(v) + " pixels"); });
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    int i = 0;
    for (QCheckBox* c : {CbLopd, CbSoloAdmModHist, CbAgendaPermisoUsuarios, CbAgendaPermisoHorarios}) {
      c->setStyleSheet(QString());
      l->insertWidget(i++, c);
    }
    l->insertWidget(i++, Texto(p, QStringLiteral("Desplazamiento a la derecha de los datos de cabecera en el informe "
                                                 "médico y en la historia clínica ")));
    l->insertLayout(i, Linea(TbDesplaCab, LbDesplaCab));
  }

  p = NewPage("Local/Agenda", kNotaLocal);
  {
    LbAgendaInfo = Named(Texto(p, QStringLiteral("La agenda puede utilizarse como cualquier otra opción del menú o "
                                                 "ejecutarse como un proceso independiente.\nLa ventaja de ejecutarse "
                                                 "como un proceso independiente es que puede tener la agenda abierta y "
                                                 "seguir utilizando las otras opciones del programa simultáneamente.")),
                         "LbAgendaInfo");
    CbAgendaIndepe = Check(p, "CbAgendaIndepe", QStringLiteral("Utilizar la agenda en un proceso independiente"));
    CbNumerarCitasFDH = Check(p, "CbNumerarCitasFDH", QStringLiteral("Numerar las citas fuera de horario"));
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, CbAgendaIndepe);
    l->insertWidget(1, LbAgendaInfo);
    l->insertWidget(2, CbNumerarCitasFDH);
  }

  p = NewPage("Local/Copias de seguridad", kNotaLocal);
  {
    EdPathGbk = Edit(p, "EdPathGbk");
    BbPathGbk = MakePushButton(p, "BbPathGbk", QStringLiteral("..."));
    // At least one backup is always kept.
    SeNumCopias = Spin(p, "SeNumCopias", 1, 999);
    EdPathFbBin = Edit(p, "EdPathFbBin");
    BbPathFbBin = MakePushButton(p, "BbPathFbBin", QStringLiteral("..."));
    CbAutoBackupIn = Check(p, "CbAutoBackupIn", QStringLiteral("Ejecutar la copia de seguridad al entrar al programa"));
    CbAutoBackupOut = Check(p, "CbAutoBackupOut", QStringLiteral("Ejecutar la copia de seguridad al salir del programa"));
    // Losing the focus from either path edit runs PathGbkExit through eventFilter.
    EdPathGbk->installEventFilter(this);
    EdPathFbBin->installEventFilter(this);
    // Chosen folders are shown with native separators; cancelling the folder dialog leaves the
    // edit as it was.
    auto carpeta = [this](QLineEdit* ed, const QString& titulo) {
      const QString d = AskFolder(this, titulo, ed->text());
      if (!d.isEmpty()) ed->setText(QDir::toNativeSeparators(d));
    };
    connect(BbPathGbk, &QPushButton::clicked, this,
            [this, carpeta] { carpeta(EdPathGbk, QStringLiteral("Seleccione directorio para copias de seguridad")); });
    connect(BbPathFbBin, &QPushButton::clicked, this,
            [this, carpeta] { carpeta(EdPathFbBin, QStringLiteral("Seleccione directorio Firebird/bin")); });
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    int i = 0;
    l->insertWidget(i++, Texto(p, QStringLiteral("Directorio para copias de seguridad  (por defecto la carpeta donde está "
                                                 "instalado el programa) Debe ser una carpeta local, NO puede ser una "
                                                 "carpeta de red.")));
    l->insertLayout(i++, Linea(EdPathGbk, BbPathGbk));
    l->insertWidget(i++, Texto(p, QStringLiteral("Nº de copias de seguridad  a conservar. Cuando se sobrepase este número, "
                                                 "las más antiguas se eliminarán.")));
    auto* h = new QHBoxLayout;
    h->addWidget(SeNumCopias);
    h->addStretch();
    l->insertLayout(i++, h);
    l->insertWidget(i++, Texto(p, QStringLiteral("Directorio Firebird/bin (sólo para clientes, en el servidor no es "
                                                 "necesario)")));
    l->insertLayout(i++, Linea(EdPathFbBin, BbPathFbBin));
    l->insertWidget(i++, CbAutoBackupIn);
    l->insertWidget(i++, CbAutoBackupOut);
  }

  p = NewPage("Local/Diario de visitas", QStringLiteral("Esta configuración es exclusiva para el usuario actual."));
  {
    CoDobleClic = Named(new QComboBox(p), "CoDobleClic");
    // The combo's index is the stored setting, so its items come from PestanasDiarioVisitas in the
    // same order.
    CoDobleClic->addItems(PestanasDiarioVisitas());
    CbModoRestringido = Check(p, "CbModoRestringido", QStringLiteral("Activar el modo restringido"));
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, Texto(p, QStringLiteral("La pantalla de visitas tiene varias pestañas. Al hacer un doble clic "
                                               "sobre una visita en el Diario de Visitas, ir a la pestaña :")));
    // An empty widget takes the button's place, so the combo stretches like the other edit lines.
    l->insertLayout(1, Linea(CoDobleClic, new QWidget(p)));
    l->insertWidget(2, CbModoRestringido);
  }

  // A printer line: the name, a button that chooses it and "Eliminar".
  auto impresora = [this](QWidget* page, QLineEdit*& ed, QPushButton*& bb, QPushButton*& del, const char* edName,
                          const char* bbName, const char* delName, int& indice) {
    ed = Edit(page, edName);
    // Read-only: the name changes only by choosing or removing a printer.
    ed->setReadOnly(true);
    bb = MakePushButton(page, bbName, QStringLiteral("Impresora..."));
    del = MakePushButton(page, delName, QStringLiteral("Eliminar"));
    // indice names a member of the dialog (impEtiVis_, impEtiPac_ or impRecetas_), captured by
    // reference; AplicaImpresora recognizes it by its address.
    connect(bb, &QPushButton::clicked, this, [this, ed, &indice] { EligeImpresora(ed, indice); });
    connect(del, &QPushButton::clicked, this, [this, ed, &indice] { QuitaImpresora(ed, indice); });
    return Linea(ed, bb, del);
  };
  auto copias = [](QWidget* page, QSpinBox* s) {
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Nº de etiquetas por defecto"), page));
    h->addWidget(s);
    h->addStretch();
    return h;
  };

  p = NewPage("Local/Etiquetas", kNotaLocal);
  {
    // From 1 to 100 labels per print.
    SeCopiasEtiVis = Spin(p, "SeCopiasEtiVis", 1, 100);
    SeCopiasEtiPac = Spin(p, "SeCopiasEtiPac", 1, 100);
    // One group per label: its copies and its printer.
    auto grupo = [&](const QString& titulo, QSpinBox* spin, QHBoxLayout* linea) {
      auto* g = new QGroupBox(titulo, p);
      auto* l = new QVBoxLayout(g);
      l->addLayout(copias(g, spin));
      l->addWidget(new QLabel(QStringLiteral("Impresora predeterminada"), g));
      l->addLayout(linea);
      return g;
    };
    // The printer line is built with the page as parent, then grupo moves it into the group's
    // layout.
    QGroupBox* gv = grupo(QStringLiteral(" Etiquetas de visita "), SeCopiasEtiVis,
                          impresora(p, EdImpEtiVis, BbImpEtiVis, BbDelImpEtiVis, "EdImpEtiVis", "BbImpEtiVis",
                                    "BbDelImpEtiVis", impEtiVis_));
    QGroupBox* gp = grupo(QStringLiteral(" Etiquetas de paciente "), SeCopiasEtiPac,
                          impresora(p, EdImpEtiPac, BbImpEtiPac, BbDelImpEtiPac, "EdImpEtiPac", "BbImpEtiPac",
                                    "BbDelImpEtiPac", impEtiPac_));
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, gv);
    l->insertWidget(1, gp);
  }

  p = NewPage("Local/Firma digital", kNotaLocal);
  {
    EdTabletExe = Edit(p, "EdTabletExe");
    BbTabletExe = MakePushButton(p, "BbTabletExe", QStringLiteral("..."));
    EdTabletDirTmp = Edit(p, "EdTabletDirTmp");
    BbTabletDirTmp = MakePushButton(p, "BbTabletDirTmp", QStringLiteral("..."));
    CbTabletCopiar = Check(p, "CbTabletCopiar", QStringLiteral("Copiar el PDF a una carpeta tras su firma"));
    EdTabletDirCopiar = Edit(p, "EdTabletDirCopiar");
    BbTabletDirCopiar = MakePushButton(p, "BbTabletDirCopiar", QStringLiteral("..."));
    CbTabletAddDoc = Check(p, "CbTabletAddDoc", QStringLiteral("Añadir el PDF firmado a los documentos del paciente"));
    CbTabletEliminar = Check(p, "CbTabletEliminar",
                             QStringLiteral("Eliminar el PDF de la carpeta temporal tras su procesamiento"));
    CoTabletClipboard = Named(new QComboBox(p), "CoTabletClipboard");
    // Index 0 is an empty entry, so the stored clipboard value 0 means nothing is copied and 1 the
    // patient's full name.
    CoTabletClipboard->addItems({QString(), QStringLiteral("Nombre completo del paciente")});
    CbTabletNoInfo = Check(p, "CbTabletNoInfo", QStringLiteral("No mostrar el mensaje informativo después de procesar "
                                                               "el fichero pdf"));
    connect(BbTabletExe, &QPushButton::clicked, this, [this] {
      const QString f = AskOpenFile(this, QStringLiteral("Programa de la tableta"), {}, EdTabletExe->text());
      if (!f.isEmpty()) EdTabletExe->setText(QDir::toNativeSeparators(f));
    });
    auto carpeta = [this](QLineEdit* ed, const QString& titulo) {
      const QString d = AskFolder(this, titulo, ed->text());
      if (!d.isEmpty()) ed->setText(QDir::toNativeSeparators(d));
    };
    connect(BbTabletDirTmp, &QPushButton::clicked, this,
            [this, carpeta] { carpeta(EdTabletDirTmp, QStringLiteral("Seleccione directorio temporal para los PDF")); });
    connect(BbTabletDirCopiar, &QPushButton::clicked, this, [this, carpeta] {
      carpeta(EdTabletDirCopiar, QStringLiteral("Seleccione directorio donde copiar los PDF tras la firma"));
    });
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    int i = 0;
    l->insertWidget(i++, new QLabel(QStringLiteral("Programa de la tableta"), p));
    l->insertLayout(i++, Linea(EdTabletExe, BbTabletExe));
    l->insertWidget(i++, new QLabel(QStringLiteral("Carpeta temporal para los PDF (por defecto la carpeta de archivos "
                                                   "temporales del usuario)"),
                                    p));
    l->insertLayout(i++, Linea(EdTabletDirTmp, BbTabletDirTmp));
    l->insertWidget(i++, CbTabletCopiar);
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Carpeta"), p));
    h->addLayout(Linea(EdTabletDirCopiar, BbTabletDirCopiar), 1);
    l->insertLayout(i++, h);
    l->insertWidget(i++, CbTabletAddDoc);
    l->insertWidget(i++, CbTabletEliminar);
    auto* c = new QHBoxLayout;
    c->addWidget(new QLabel(QStringLiteral("Cargar el portapapeles con"), p));
    c->addWidget(CoTabletClipboard, 1);
    l->insertLayout(i++, c);
    l->insertWidget(i++, CbTabletNoInfo);
  }

  p = NewPage("Local/Informes", kNotaLocal);
  {
    SeCopiasInforme = Spin(p, "SeCopiasInforme", 1, 100);
    CbRicheditAlt = Check(p, "CbRicheditAlt", QStringLiteral("Usar el método alternativo en la creación de informes "
                                                             "médicos e historias clínicas"));
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("Nº de informes a imprimir por defecto"), p));
    h->addWidget(SeCopiasInforme);
    h->addStretch();
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertLayout(0, h);
    l->insertWidget(1, CbRicheditAlt);
  }

  p = NewPage("Local/Recetas", kNotaLocal);
  {
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, new QLabel(QStringLiteral("Impresora predeterminada"), p));
    l->insertLayout(1, impresora(p, EdImpRecetas, BbImpRecetas, BbDelImpRecetas, "EdImpRecetas", "BbImpRecetas",
                                 "BbDelImpRecetas", impRecetas_));
  }

  p = NewPage("Local/Sombreado", kNotaLocal);
  {
    CbSombraActivo = Check(p, "CbSombraActivo", QStringLiteral("Activar el sombreado de las ventanas inactivas"));
    TbSombraAlpha = Named(new QSlider(Qt::Horizontal, p), "TbSombraAlpha");
    // Shade alpha from 32 to 224, light to dark as the labels say.
    TbSombraAlpha->setRange(32, 224);
    BbProbarSombra = MakePushButton(p, "BbProbarSombra", QStringLiteral("Probar"));
    connect(BbProbarSombra, &QPushButton::clicked, this, [this] { ProbarSombra(); });
    auto* h = new QHBoxLayout;
    h->addWidget(new QLabel(QStringLiteral("claro"), p));
    h->addWidget(TbSombraAlpha, 1);
    h->addWidget(new QLabel(QStringLiteral("oscuro"), p));
    h->addWidget(BbProbarSombra);
    auto* l = static_cast<QVBoxLayout*>(p->layout());
    l->insertWidget(0, CbSombraActivo);
    l->insertWidget(1, new QLabel(QStringLiteral("Nivel de sombreado"), p));
    l->insertLayout(2, h);
  }
  // The dialog shades itself with the level on the page, so that "Probar" shows it.
  TfSombra::Install(this, [this] { return CbSombraActivo->isChecked(); }, [this] { return TbSombraAlpha->value(); });

  // The tree keeps its width; the page area takes the rest.
  auto* cuerpo = new QHBoxLayout;
  cuerpo->addWidget(TvConfig);
  cuerpo->addWidget(PcConfig, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(cuerpo, 1);
  lay->addLayout(pie);
  // The size is a default; no saved layout is restored for this dialog.
  resize(900, 560);
  // The pages were built after the buttons: Tab goes from the tree through the page to the buttons.
  QWidget* ultimo = previousInFocusChain();
  while (ultimo->focusPolicy() == Qt::NoFocus) ultimo = ultimo->previousInFocusChain();
  // previousInFocusChain of the dialog reaches the widgets created last; NoFocus widgets such as
  // labels are skipped, so BbGuardar follows a real field of the last page.
  setTabOrder(ultimo, BbGuardar);
  setTabOrder(BbGuardar, BbSalir);
}

TfConfig::~TfConfig() = default;

QWidget* TfConfig::NewPage(const QString& path, const QString& nota) {
  auto* page = new QWidget;
  // The object name comes from the path with spaces removed and slashes as underscores:
  // "Global/Contraseña Zip" gives "TsGlobal_ContraseñaZip".
  page->setObjectName("Ts" + QString(path).remove(' ').replace('/', '_'));
  auto* l = new QVBoxLayout(page);
  // The stretch goes first and the note after it, so the note sits at the foot and contents
  // inserted from index 0 go above both.
  l->addStretch();
  if (!nota.isEmpty()) {
    QLabel* n = Texto(page, nota);
    n->setStyleSheet(QStringLiteral("color: #1f4e99"));
    l->addWidget(n);
  }
  PcConfig->addWidget(page);
  // Keyed by the same path the tree node keeps in UserRole.
  pages_[path] = page;
  return page;
}

QWidget* TfConfig::Page(const QString& path) const {
  const auto it = pages_.find(path);
  return it == pages_.end() ? nullptr : it->second;
}

// nullptr for an unknown path or one removed in showEvent.
QTreeWidgetItem* TfConfig::Node(const QString& path) const {
  const auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : it->second;
}

void TfConfig::TvConfigClick(QTreeWidgetItem* node) {
  QStringList texts;
  // Walks up to the root to build the title, e.g. "Configuración - Global - Sms - Configuración".
  for (QTreeWidgetItem* n = node; n; n = n->parent()) texts.prepend(n->text(0));
  setWindowTitle(QStringLiteral("Configuración - ") + texts.join(QStringLiteral(" - ")));
  // Roots have no page, so the stack keeps the previous one.
  if (QWidget* page = Page(node->data(0, Qt::UserRole).toString())) PcConfig->setCurrentWidget(page);
}

void TfConfig::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Loading runs once, on the first show, not in the constructor.
  if (shown_) return;
  shown_ = true;
  const bool admin = klConfig->Usuario.Id == -1;
  PcConfig->setCurrentWidget(admin ? notaPage_ : Page(QStringLiteral("Local/Copias de seguridad")));
  QString error;
  {
    HourGlass hg;
    // The hourglass is scoped so the error box appears without it.
    cargadoOk_ = TdmConfig::Carga(cargado_, &error);
  }
  if (!cargadoOk_) {
    MsgError(error);
    // After a failed load the controls still show what was read, but saving is disabled so those
    // values are never written.
    BbGuardar->setEnabled(false);
  }
  HourGlass hg;
  MuestraValores();
  // Signals are blocked while nodes are removed and the first item is set. TvConfigClick therefore
  // does not run on a node being deleted, and it does not move the stack from the page chosen
  // above.
  TvConfig->blockSignals(true);
  if (!admin) {
    // Global settings and the paths of programs that run are the administrator's.
    QTreeWidgetItem* global = Node(QStringLiteral("Global"));
    // The Global entries leave nodes_ before the root is deleted; deleting the root deletes its
    // children, which would leave stale pointers in the map.
    std::erase_if(nodes_, [](const auto& n) { return n.first.startsWith(QLatin1String("Global")); });
    delete global;
    for (QWidget* w : {static_cast<QWidget*>(EdTabletExe), static_cast<QWidget*>(EdPathFbBin)})
      static_cast<QLineEdit*>(w)->setReadOnly(true);
    BbTabletExe->setEnabled(false);
    BbPathFbBin->setEnabled(false);
    EdTabletExe->setToolTip(QStringLiteral("Sólo el administrador puede cambiar el programa de la tableta."));
    EdPathFbBin->setToolTip(QStringLiteral("Sólo el administrador puede cambiar el directorio Firebird/bin."));
  }
  // For users other than the administrator the first top-level item is now Local.
  TvConfig->setCurrentItem(TvConfig->topLevelItem(0));
  TvConfig->blockSignals(false);
  TvConfig->expandAll();
  TvConfig->setFocus();
  // The SSL warning shows only when the libraries are missing.
  LbSslAviso->setVisible(!SslLibrariesPresent());
}

namespace {

// Copies values into the controls that show them.
struct Muestra {
  void operator()(QLineEdit* e, const QString& v) const { e->setText(v); }
  void operator()(QCheckBox* c, bool v) const { c->setChecked(v); }
  void operator()(QSpinBox* s, int v) const { s->setValue(v); }
  void operator()(QSlider* s, int v) const { s->setValue(v); }
  // A stored index outside the list shows no selection.
  void operator()(QComboBox* c, int v) const { c->setCurrentIndex(v >= 0 && v < c->count() ? v : -1); }
};

// Takes the values back; a list without a selection keeps the value it was given.
struct Lee {
  void operator()(const QLineEdit* e, QString& v) const { v = e->text(); }
  void operator()(const QCheckBox* c, bool& v) const { v = c->isChecked(); }
  void operator()(const QSpinBox* s, int& v) const { v = s->value(); }
  void operator()(const QSlider* s, int& v) const { v = s->value(); }
  void operator()(const QComboBox* c, int& v) const {
    // A list with no selection keeps the field as it was, so a stored 7 on the four-item TLS list,
    // shown as no selection, is saved back as 7.
    if (c->currentIndex() >= 0) v = c->currentIndex();
  }
};

// The five limits of the "Seguridad" page, in page order.
template <class V>
auto Seguridad(V& v) {
  auto& s = v.cfg.Seguridad;
  // Pointers into v, const when v is const, so MuestraValores reads and Valores writes through the
  // same five fields.
  return std::array{&s.VisitasBorrar, &s.VisitasModificar, &s.ParrafoModificar, &s.ObsModificar, &s.DocBorrar};
}

}  // namespace

// Pairs each control that maps one to one onto a field; MuestraValores runs it with Muestra on a
// const copy, and Valores with Lee on a mutable one. A pair added here is both shown and read
// back. Settings that need a conversion (provider, LOPD, report method, limits, agenda
// permissions, printers, fonts, logo) are handled by hand in those two methods.
template <class V, class F>
void TfConfig::Controles(V& v, F f) const {
  auto& c = v.cfg;
  auto& o = v.otros;
  f(EdPwdZip, c.Zip.Pwd);
  f(SeUacMaxTry, o.UacMaxTry);
  f(SeUacMinLong, o.UacMinLong);
  f(SeUacPwdTimeout, o.UacPwdTimeout);
  f(CbUacLetras, o.UacLetras);
  f(CbUacNum, o.UacNum);
  f(CbUacSim, o.UacSim);
  f(CbUacNoRepeat, o.UacNoRepeat);
  f(EdEmailSmtp, c.Email.Smtp);
  f(EdEmailOrigen, c.Email.Origen);
  f(EdEmailUsuario, c.Email.Usuario);
  f(EdEmailPwd, c.Email.Pwd);
  f(SeEmailPuerto, c.Email.Puerto);
  f(CbEmailSSL, c.Email.SSL);
  f(CoEmailTLS, c.Email.TLS);
  f(SeEmailPauseSec, c.Email.PauseSec);
  f(SeEmailPauseEmail, c.Email.PauseEmail);
  f(EdSmsUsu, c.Sms.Usu);
  f(EdSmsPwd, c.Sms.Pwd);
  f(EdSmsRemitente, c.Sms.Remitente);
  f(EdSmsLogin2, c.Sms.Login2);
  f(EdSmsPwd2, c.Sms.Pwd2);
  f(EdSmsLogin3, c.Sms.Login3);
  f(EdSmsPwd3, c.Sms.Pwd3);
  f(EdSmsSufijo4, c.Sms.Sufijo4);
  f(CbSoloAdmModHist, c.Seguridad.SoloAdmModHist);
  f(TbDesplaCab, c.Informes.DesplazamientoCabeceraInfmed);
  f(CbAgendaIndepe, c.Agenda.Indepe);
  f(CbNumerarCitasFDH, c.Agenda.swNumerarCitasFDH);
  f(EdPathGbk, o.PathGbk);
  f(SeNumCopias, o.NumCopiasSeguridad);
  f(EdPathFbBin, c.Rutas.FbBin);
  f(CbAutoBackupIn, o.AutoBackupIn);
  f(CbAutoBackupOut, o.AutoBackupOut);
  f(CoDobleClic, c.Usuario.DobleClicDiarioVisitas);
  f(CbModoRestringido, c.Usuario.swModoRestringido);
  f(SeCopiasEtiVis, v.ini.CopiasEtiVis);
  f(SeCopiasEtiPac, v.ini.CopiasEtiPac);
  f(SeCopiasInforme, v.ini.CopiasInforme);
  f(EdTabletExe, c.Tablet.Exe);
  f(EdTabletDirTmp, c.Tablet.DirTmp);
  f(CbTabletCopiar, c.Tablet.Copiar);
  f(EdTabletDirCopiar, c.Tablet.DirCopiar);
  f(CbTabletAddDoc, c.Tablet.AddDoc);
  f(CbTabletEliminar, c.Tablet.Eliminar);
  f(CoTabletClipboard, c.Tablet.Clipboard);
  f(CbTabletNoInfo, c.Tablet.NoInfo);
  f(CbSombraActivo, c.Sombra.Activo);
  f(TbSombraAlpha, c.Sombra.Alpha);
}

void TfConfig::MuestraValores() {
  const TConfigValores& v = cargado_;
  Controles(v, Muestra());
  // The stored provider becomes a combo index; a provider with no index leaves no selection.
  const int sms = SmsProviderToIndex(v.cfg.Sms.Proveedor);
  CoSmsProveedor->setCurrentIndex(sms >= 0 && sms < CoSmsProveedor->count() ? sms : -1);
  CbLopd->setChecked(!v.cfg.Lopd.Avisar);
  // "F" ticks the alternative method; any other value leaves it unticked.
  CbRicheditAlt->setChecked(v.cfg.Informes.RicheditAlt == QLatin1String("F"));
  FuenteParrafo = v.fuenteParrafo;
  FuenteTitulo = v.fuenteTitulo;
  MuestraFuentes();
  logo_ = v.otros.Logo;
  MuestraLogo();
  const auto seguridad = Seguridad(v);
  for (int i = 0; i < 5; ++i) {
    // A limit of 0 shows unticked; e.g. 30 shows ticked with 30 days.
    CbSeg[i]->setChecked(*seguridad[size_t(i)] > 0);
    SeSeg[i]->setValue(*seguridad[size_t(i)]);
  }
  // The boxes say "only the administrator": ticked when users may not.
  CbAgendaPermisoUsuarios->setChecked(!v.cfg.Agenda.PermisoUsuarios);
  CbAgendaPermisoHorarios->setChecked(!v.cfg.Agenda.PermisoHorarios);
  // Set directly because setValue with an unchanged value emits no valueChanged.
  LbDesplaCab->setText(QString::number(TbDesplaCab->value()) + " pixels");
  // The printer indices live in members, so EligeImpresora and QuitaImpresora can change them by
  // reference.
  impEtiVis_ = v.ini.ImpEtiVis;
  impEtiPac_ = v.ini.ImpEtiPac;
  impRecetas_ = v.ini.ImpRecetas;
  EdImpEtiVis->setText(PrinterName(impEtiVis_));
  EdImpEtiPac->setText(PrinterName(impEtiPac_));
  EdImpRecetas->setText(PrinterName(impRecetas_));
}

TConfigValores TfConfig::Valores() const {
  // Starts from the loaded copy, so fields without a control, and those a list left unselected,
  // keep their loaded values.
  TConfigValores v = cargado_;
  Controles(v, Lee());
  // A list without a selection keeps the provider it was given.
  if (CoSmsProveedor->currentIndex() >= 0) v.cfg.Sms.Proveedor = SmsProviderFromIndex(CoSmsProveedor->currentIndex());
  v.cfg.Lopd.Avisar = !CbLopd->isChecked();
  // An unticked box stores "C".
  v.cfg.Informes.RicheditAlt = CbRicheditAlt->isChecked() ? QStringLiteral("F") : QStringLiteral("C");
  v.fuenteParrafo = FuenteParrafo;
  v.fuenteTitulo = FuenteTitulo;
  v.otros.Logo = logo_;
  const auto seguridad = Seguridad(v);
  // An unticked limit saves 0 whatever the spin box shows; e.g. unticked with 30 gives 0.
  for (int i = 0; i < 5; ++i) *seguridad[size_t(i)] = CbSeg[i]->isChecked() ? SeSeg[i]->value() : 0;
  v.cfg.Agenda.PermisoUsuarios = !CbAgendaPermisoUsuarios->isChecked();
  v.cfg.Agenda.PermisoHorarios = !CbAgendaPermisoHorarios->isChecked();
  // Paths are trimmed so that surrounding spaces neither fail CompruebaRutas nor reach the stores.
  for (QString* path : {&v.otros.PathGbk, &v.cfg.Rutas.FbBin, &v.cfg.Tablet.Exe, &v.cfg.Tablet.DirTmp, &v.cfg.Tablet.DirCopiar})
    *path = path->trimmed();
  v.ini.ImpEtiVis = impEtiVis_;
  v.ini.ImpEtiPac = impEtiPac_;
  v.ini.ImpRecetas = impRecetas_;
  return v;
}

bool TfConfig::BbGuardarClick() {
  const TConfigValores v = Valores();
  // The checks run in order and only the first rejection is shown; the dialog stays open.
  QString rechazo = TdmConfig::CompruebaRutas(v, cargado_);
  if (rechazo.isEmpty()) rechazo = TdmConfig::CompruebaSms(v);
  if (rechazo.isEmpty()) rechazo = TdmConfig::CompruebaClaveZip(v, cargado_);
  if (!rechazo.isEmpty()) {
    MsgAtencion(rechazo);
    return false;
  }
  QString error;
  bool guardado;
  {
    HourGlass hg;
    // cargado_ is passed as the values shown, so only what changed is written and keys changed
    // elsewhere meanwhile are refused.
    guardado = TdmConfig::Guarda(v, &error, &cargado_);
  }
  if (!guardado) MsgError(error);
  accept();
  return true;
}

void TfConfig::MuestraFuentes() {
  LbFuenteTitulo->setText(FontText(FuenteTitulo, true));
  LbFuenteTitulo->setFont(FuenteTitulo);
  LbFuenteParrafo->setText(FontText(FuenteParrafo, false));
  LbFuenteParrafo->setFont(FuenteParrafo);
  // The sample takes only the family and the size of the paragraph font. A point size of 0 or
  // less, as a pixel-sized font reports, keeps the default size.
  QFont muestra(FuenteParrafo.family());
  if (FuenteParrafo.pointSize() > 0) muestra.setPointSize(FuenteParrafo.pointSize());
  ReMuestra->document()->setDefaultFont(muestra);
  ReMuestra->setPlainText(QStringLiteral(
      "Título de los párrafos\n\n"
      "Este texto es un ejemplo de la fuente seleccionada para el contenido de los párrafos.\n\n"
      "Al imprimir un informe médico, el tipo y tamaño de fuente será el que tiene seleccionado aquí, "
      "independientemente del utilizado en el contenido del párrafo.\n\n"
      "Sin embargo, si se respetarán los estilos que haya utilizado : negrita, cursiva, subrayado y tachado.\n\n"
      "También se respetará el color y la alineación (izquierda, centrado y derecha)."));
}

void TfConfig::CambiaFuente(bool titulo) {
  QFont& f = titulo ? FuenteTitulo : FuenteParrafo;
  bool ok = false;
  const QFont elegida = QFontDialog::getFont(&ok, f, this);
  // Cancelling the font dialog keeps the font.
  if (!ok) return;
  f = elegida;
  MuestraFuentes();
}

void TfConfig::MuestraLogo() {
  QPixmap pm;
  // Empty or unreadable bytes clear the picture; a readable one is scaled to the label's size at
  // that moment, keeping its proportions.
  if (!logo_.isEmpty() && pm.loadFromData(logo_))
    ImLogo->setPixmap(pm.scaled(ImLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  else
    ImLogo->clear();
}

void TfConfig::SeleccionaLogo() {
  const QString f = AskOpenFile(this, QStringLiteral("Seleccione logo"),
                                QStringLiteral("Imágenes (*.jpg *.jpeg *.bmp *.JPG *.JPEG *.BMP)"));
  if (f.isEmpty()) return;
  QByteArray bytes;
  QString error;
  if (!TdmConfig::LeeLogo(f, &bytes, &error)) {
    MsgAtencion(error);
    return;
  }
  // Only the member changes; Guarda stores it, and an empty logo there clears the column.
  logo_ = bytes;
  MuestraLogo();
}

void TfConfig::EliminaLogo() {
  // With no logo there is nothing to ask.
  if (logo_.isEmpty()) return;
  if (MsgAtencionPregunta(QStringLiteral("¿ Seguro que quiere eliminar el logo actual ?"), mbYes | mbNo) != mbYes)
    return;
  logo_.clear();
  MuestraLogo();
}

void TfConfig::EligeImpresora(QLineEdit* ed, int& indice) {
  const QStringList names = QPrinterInfo::availablePrinterNames();
  QPrinter printer;
  // Preselects the stored printer when its index is still in the list.
  if (indice >= 0 && indice < names.size()) printer.setPrinterName(names[indice]);
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return;
  // The choice is stored by its position in the list read before the dialog; a name not in that
  // list gives -1, shown as no printer.
  indice = int(names.indexOf(printer.printerName()));
  AplicaImpresora(ed, indice);
}

void TfConfig::QuitaImpresora(QLineEdit* ed, int& indice) {
  // -1 means no printer.
  indice = -1;
  AplicaImpresora(ed, indice);
}

void TfConfig::AplicaImpresora(QLineEdit* ed, int& indice) {
  ed->setText(PrinterName(indice));
  // A printer takes effect at once; "clinora.ini" gets it with "Guardar y salir".
  if (&indice == &impEtiPac_) klIni.ImpEtiPac = indice;
  if (&indice == &impEtiVis_) klIni.ImpEtiVis = indice;
  if (&indice == &impRecetas_) klIni.ImpRecetas = indice;
}

bool TfConfig::eventFilter(QObject* o, QEvent* e) {
  // Runs when either path edit loses the focus; the filter never consumes the event.
  if (e->type() == QEvent::FocusOut && (o == EdPathGbk || o == EdPathFbBin)) PathGbkExit();
  return QDialog::eventFilter(o, e);
}

void TfConfig::PathGbkExit() {
  const QString d = EdPathGbk->text().trimmed();
  // Empty is accepted, and so is an existing folder.
  if (d.isEmpty() || QDir(d).exists()) return;
  // A missing folder is cleared, reported, and the focus is put back on the edit.
  EdPathGbk->clear();
  MsgAtencion(QStringLiteral("El directorio ") + d + QStringLiteral(" no existe."));
  EdPathGbk->setFocus();
}

void TfConfig::ProbarSombra() {
  // The Install call in the constructor shades the dialog with the page's current values, so this
  // message over it shows that level.
  ShowMessage(CbSombraActivo->isChecked()
                  ? QStringLiteral("Puede comprobar el nivel de sombreado activo en la ventana de Configuración")
                  : QStringLiteral("No tiene activado el sombreado."),
              QStringLiteral("Info"), MsgIcon::Information);
}

void TfConfig::ProbarEmail() {
  QString destino;
  {
    TfInputbox box(this);
    box.setWindowTitle(QStringLiteral("Test SMTP"));
    box.Label1->setText(QStringLiteral("Introduzca el email de destino"));
    box.SetCharCase(TEditCharCase::Normal);
    // Offers the address of the previous test made in this dialog.
    box.Edit1->setText(emailPrueba_);
    if (box.exec() != QDialog::Accepted) return;
    destino = box.Edit1->text().trimmed();
  }
  // A blank address cancels the test.
  if (destino.isEmpty()) return;
  emailPrueba_ = destino;
  TfWinmemo log(this);
  log.setWindowTitle(QStringLiteral("Probando configuración SMTP"));
  // The log covers the dialog and is shown modeless so lines appear during the send; afterwards it
  // is hidden and run modally so the result can be read.
  log.setGeometry(geometry());
  log.show();
  bool ok;
  {
    HourGlass hg;
    TklEmail e;
    e.OnLogEvent = [&log](TklEmail*, const QString& linea) { log.Memo1->appendPlainText(linea); };
    // The test uses the values on the page, not the saved ones, so a configuration can be tried
    // before saving.
    e.Host = EdEmailSmtp->text().trimmed();
    e.Port = SeEmailPuerto->value();
    e.UserName = EdEmailUsuario->text().trimmed();
    e.Password = EdEmailPwd->text();
    e.FromEmail = EdEmailOrigen->text().trimmed();
    e.FromName = QStringLiteral("Clinora");
    e.Subject = QStringLiteral("Probando smtp desde Clinora");
    e.DestEmail = QStringList{destino};
    e.SSL = CbEmailSSL->isChecked();
    // The TLS combo index is passed as it stands.
    e.TLS = CoEmailTLS->currentIndex();
    e.Body = QStringList{QStringLiteral("Si recibe este email significa que su configuración SMTP es correcta."),
                         QStringLiteral("Ya puede enviar correos electrónicos desde Kalvendra."), QString()};
    ok = e.EnviarFull();
  }
  log.Memo1->appendPlainText(QString());
  if (ok) {
    log.Memo1->appendPlainText(QStringLiteral("Ok -> Email enviado correctamente."));
  } else {
    log.Memo1->appendPlainText(QStringLiteral("ERROR -> No se ha podido enviar el email."));
    log.Memo1->appendPlainText(
        QStringLiteral("ERROR -> Compruebe que tiene conexión a Internet y revise su configuración SMTP"));
  }
  log.hide();
  log.exec();
}

void TfConfig::done(int r) {
  // Any close but accept drops a pending edit of the CONFIG row; ReleaseMain runs on every close,
  // and its exception is shown without stopping the close.
  if (r != QDialog::Accepted) TdmConfig::Cancela();
  try {
    ReleaseMain();
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  QDialog::done(r);
}

std::function<bool(QWidget*, const QString&, TklReport*, QString*)>& TfConfig::Disenador() {
  // A replaceable designer hook that starts as DisenaPlantilla; it is returned by reference so it
  // can be reassigned.
  static std::function<bool(QWidget*, const QString&, TklReport*, QString*)> f = DisenaPlantilla;
  return f;
}

void TfConfig::DisenaPlantillaClick(Plantilla p) {
  // Templates are read from the folder given by the in-memory ini values.
  const QString carpeta = klIni.Fr3Folder();
  const QString archivo = p == Plantilla::EtiquetaPaciente ? QStringLiteral("EtiquetaPaciente.fr3")
                          : p == Plantilla::EtiquetaVisita ? QStringLiteral("EtiquetaVisita.fr3")
                                                           : QStringLiteral("Recetasof.fr3");
  TklReport informe;
  // Visit labels get the visit table; every other kind gets the patient table.
  report::MemTable fila = p == Plantilla::EtiquetaVisita ? NewCdsEtiVis() : NewCdsEtiPac();
  bool cargada;
  QString error;
  {
    HourGlass hg;
    cargada = informe.LoadFromFile(carpeta + archivo);
    // Preview data is attached only once the template has loaded. Labels get the latest real row;
    // a failed query sets error and the designer is not opened.
    if (cargada && p != Plantilla::Recetas && TdmConfig::FilaEtiquetaPrueba(p == Plantilla::EtiquetaVisita, &fila, &error))
      informe.SetDataSet(QStringLiteral("Etiquetas"), fila);
    // Prescription preview data comes from a hook that may be unset, and then the template opens
    // without it.
    if (cargada && p == Plantilla::Recetas && Prescriptions().DatosDePrueba) Prescriptions().DatosDePrueba(informe, &error);
  }
  if (!cargada) {
    MsgAtencion(QStringLiteral("No se ha encontrado la plantilla ") + carpeta + archivo);
    return;
  }
  if (!error.isEmpty()) {
    MsgError(error);
    return;
  }
  // The user is told where to save the template and must answer Ok before the designer opens.
  if (MsgAtencionPregunta(
          QStringLiteral("Si modifica esta plantilla debe guardarla en la\ncarpeta donde están las plantillas, en "
                         "este caso:\n\n") +
              carpeta + QStringLiteral("\n\ny reemplazar el archivo ") + archivo,
          mbOk | mbCancel) != mbOk)
    return;
  // A designer failure is shown as a warning with the designer's message.
  if (!Disenador()(this, carpeta + archivo, &informe, &error)) MsgAtencion(error);
}
