#include "visit/herramientasvisita.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include "core/comms/tfsmsuno.h"
#include "core/filehelpers.h"
#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/db/dataset.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/report/labels.h"
#include "core/syshelpers.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"
#include "patients/tfintrocp.h"
#include "visit/tfvisitas.h"

namespace {

const QString kHintFoto = QStringLiteral("Haga clic aqui para cambiar la foto");

// A grey head and shoulders on a light background, for a patient without photo.
QPixmap SinFoto(const QSize& size) {
  QPixmap p(size);
  p.fill(QColor(0xF0, 0xF0, 0xF0));
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0xB8, 0xB8, 0xB8));
  const double w = size.width(), h = size.height();
  g.drawEllipse(QPointF(w / 2, h * 0.38), w * 0.2, w * 0.2);
  g.drawChord(QRectF(w * 0.15, h * 0.62, w * 0.7, h * 0.7), 0, 180 * 16);
  return p;
}

bool Clic(QEvent* e) {
  return e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
}

QString ClaseError(QFileDevice::FileError e) {
  switch (e) {
    case QFileDevice::OpenError: return QStringLiteral("OpenError");
    case QFileDevice::PermissionsError: return QStringLiteral("PermissionsError");
    case QFileDevice::ResourceError: return QStringLiteral("ResourceError");
    default: return QStringLiteral("WriteError");
  }
}

}  // namespace

QString TextoCrearVisita() {
  return QStringLiteral("Para crear una visita clique el botón \"Nueva visita\" situado en la esquina inferior "
                        "izquierda.");
}

QString FechaLarga(const QDate& fecha) {
  return QLocale(QLocale::Spanish, QLocale::Spain).toString(fecha, QStringLiteral("dddd, d 'de' MMMM 'de' yyyy"));
}

QString TextoAInsertar(const QString& que, const QDateTime& ahora) {
  const QString fecha = FechaLarga(ahora.date());
  const QString hora = ahora.toString(QStringLiteral("hh:mm"));
  if (que == QLatin1String("F")) return fecha + QLatin1Char(' ');
  if (que == QLatin1String("H")) return hora + QLatin1Char(' ');
  if (que == QLatin1String("G")) return fecha + QLatin1Char(' ') + hora + QLatin1Char(' ');
  return que;
}

QStringList LineasLopd(db::DataSet& pac) {
  QStringList l;
  for (const char* c : {"NOMBRE", "APP1", "APP2", "FNACI", "SEXO", "DIRECCION", "DIRECCION2", "CP", "POBLACION",
                        "PROVINCIA", "DNI"}) {
    db::DsField f = pac.FieldByName(QLatin1String(c));
    if (qstrcmp(c, "FNACI") == 0)
      l << (f.IsNull() ? QString() : f.AsDate().toString(QStringLiteral("dd/MM/yyyy")));
    else
      l << f.AsString();
  }
  return l;
}

bool EscribeFicheroLopd(const QString& fichero, const QStringList& lineas, QString* clase, QString* error) {
  QByteArray bytes;
  for (const QString& l : lineas) bytes += db::ToCp1252(l) + "\r\n";
  QFile f(fichero);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush()) return true;
  if (clase) *clase = ClaseError(f.error());
  if (error) *error = FileErrorText(f, FileAccess::Write);
  return false;
}

void LlenaEtiquetaPaciente(report::MemTable& t, db::DataSet& visita, db::DataSet& pac, const QString& seguro) {
  t.Clear();
  const int r = t.Append();
  for (const char* c : {"HISTORIA", "NOMBRE", "APP1", "APP2", "APELLIDOS", "APPNOM", "FNACI", "SEXO", "GS1", "GS2",
                        "DNI", "PROFESION", "DIRECCION", "DIRECCION2", "POBLACION", "CP", "TELEFONO", "MOVIL",
                        "EMAIL", "PROVINCIA"})
    t.SetValue(r, QLatin1String(c), pac.FieldByName(QLatin1String(c)).AsVariant());
  t.SetValue(r, QStringLiteral("POLIZA"), visita.FieldByName("POLIZA").AsVariant());
  t.SetValue(r, QStringLiteral("SEGURO"), seguro);
}

// ---------------------------------------------------------------------------------------------
// The window's tools

namespace {
constexpr int kAnchoEtiqueta = 105;  // the narrowest a label button gets
}  // namespace

void TfVisitas::CreaHerramientas(QWidget* page) {
  PanelEtiquetas = new QWidget(page);
  PanelEtiquetas->setObjectName(QStringLiteral("PanelEtiquetas"));
  PanelEtiquetas->setFixedHeight(27);
  PanelEtiquetas->setMinimumWidth(2 * kAnchoEtiqueta + 2);  // both label buttons at their narrowest
  BbEtiquetasVisita = MakePushButton(PanelEtiquetas, "BbEtiquetasVisita", QStringLiteral("Etiquetas Visita"));
  BbEtiquetasPaciente = MakePushButton(PanelEtiquetas, "BbEtiquetasPaciente", QStringLiteral("Etiquetas Paciente"));
  BbCpVisita = MakePushButton(PanelEtiquetas, "BbCpVisita", QStringLiteral("CP Visita"));
  BbCpPaciente = MakePushButton(PanelEtiquetas, "BbCpPaciente", QStringLiteral("CP Paciente"));
  for (QPushButton* b : {BbEtiquetasVisita, BbEtiquetasPaciente, BbCpVisita, BbCpPaciente}) b->setMinimumWidth(0);
  BbCpVisita->hide();
  BbCpPaciente->hide();
  BbLopd = MakePushButton(page, "BbLopd", QStringLiteral("LOPD"));
  BbLopd->hide();
  BbEnviarSms = MakePushButton(page, "BbEnviarSms", QStringLiteral("Enviar SMS"));
  BbVerSms = MakePushButton(page, "BbVerSms", QStringLiteral("Ver SMS"));
  BbVerSms->setEnabled(false);
  BbVerSms->setToolTip(QStringLiteral("Disponible en una próxima versión"));
  ImageSinFoto = new QLabel(page);
  ImageSinFoto->setObjectName(QStringLiteral("ImageSinFoto"));
  ImageSinFoto->setFixedSize(110, 130);
  ImageSinFoto->setPixmap(SinFoto(ImageSinFoto->size()));
  LbEmail = new QLabel(QStringLiteral("Email"), page);
  LbEmail->setObjectName(QStringLiteral("LbEmail"));
  LbEdadTitulo = new QLabel(QStringLiteral("Edad V."), page);
  LbEdadTitulo->setObjectName(QStringLiteral("LbEdadTitulo"));
  for (QLabel* l : {ImageFoto, ImageSinFoto, LbEmail, LbEdad, LbEdadTitulo}) l->setCursor(Qt::PointingHandCursor);
  ImageFoto->setToolTip(kHintFoto);
  ImageSinFoto->setToolTip(kHintFoto);

  connect(BbEtiquetasVisita, &QPushButton::clicked, this, [this] { BbEtiquetasVisitaClick(); });
  connect(BbEtiquetasPaciente, &QPushButton::clicked, this, [this] { BbEtiquetasPacienteClick(); });
  connect(BbCpVisita, &QPushButton::clicked, this, [this] { BbCpVisitaClick(); });
  connect(BbCpPaciente, &QPushButton::clicked, this, [this] { BbCpPacienteClick(); });
  connect(BbLopd, &QPushButton::clicked, this, [this] { BbLopdClick(); });
  connect(BbEnviarSms, &QPushButton::clicked, this, [this] { Guarded([this] { BbEnviarSmsClick(); }); });
}

void TfVisitas::BbEnviarSmsClick() {
  if (Insertando() || IdVisita() <= 0) {
    QApplication::beep();
    ShowMessage(QStringLiteral("Debe guardar esta visita antes de poder enviar un SMS"), QStringLiteral("Info SMS"),
                MsgIcon::Information);
    return;
  }
  AbreSmsPaciente(this, DbEdMovil->text(), QStringLiteral("VIS"), Historia(), IdVisita());
}

void TfVisitas::PreparaHerramientas() {
  Guarded([this] {
    swCpVis = ExecMain(QStringLiteral("select id from cpm1 where tabla='PAX'"));
    swCpPax = ExecMain(QStringLiteral("select id from cpm1 where tabla='HIST'"));
  });
  BbCpVisita->setVisible(swCpVis);
  BbCpPaciente->setVisible(swCpPax);
  BbLopd->setVisible(klConfig && !klConfig->Lopd.Fichero.isEmpty());
  ColocaBotonesEtiquetas();
}

void TfVisitas::ColocaBotonesEtiquetas() {
  const int ancho = PanelEtiquetas->width(), alto = PanelEtiquetas->height();
  std::vector<QPushButton*> cp;
  for (QPushButton* b : {BbCpVisita, BbCpPaciente})
    if (!b->isHidden()) cp.push_back(b);
  const int n = int(cp.size());
  const int eti = std::max((ancho - (n + 1) * 2) / (n + 2), kAnchoEtiqueta);
  BbEtiquetasPaciente->setGeometry(ancho - eti, 0, eti, alto);
  BbEtiquetasVisita->setGeometry(ancho - 2 * eti - 2, 0, eti, alto);
  if (n == 0) return;
  const int cada = (ancho - 2 * eti - 4 - (n - 1) * 2) / n;
  for (int i = 0; i < n; ++i) cp[size_t(i)]->setGeometry(i * (cada + 2), 0, cada, alto);
}

bool TfVisitas::ExigeVisitaGuardada(const QString& nueva, const QString& sinVisita) {
  if (Insertando()) {
    MsgInfo(nueva);
    return false;
  }
  if (IdVisita() == 0) {
    MsgInfo(sinVisita + QLatin1Char('\n') + TextoCrearVisita());
    return false;
  }
  return true;
}

void TfVisitas::BbEtiquetasVisitaClick() {
  if (ExigeVisitaGuardada(QStringLiteral("Para poder imprimir etiquetas, antes debe guardar la visita."),
                          QStringLiteral("Para poder imprimir las etiquetas debe introducir una visita.")))
    ImprimeEtiquetas(true);
}

void TfVisitas::BbEtiquetasPacienteClick() {
  if (ExigeVisitaGuardada(QStringLiteral("Para poder imprimir etiquetas, antes debe guardar la visita."),
                          QStringLiteral("Para poder imprimir las etiquetas debe introducir una visita.")))
    ImprimeEtiquetas(false);
}

void TfVisitas::ImprimeEtiquetas(bool deVisita) {
  const int copias = PideNumeroEtiquetas(this, deVisita ? klIni.CopiasEtiVis : klIni.CopiasEtiPac);
  if (copias == 0) return;
  report::MemTable paciente = NewCdsEtiPac();
  if (!Guarded([&] {
        EscribePendientes();
        if (deVisita)
          dm->CargaEtiquetaVisita();
        else
          LlenaEtiquetaPaciente(paciente, dm->IbdVisitas, dm->IbdPac, CbSeguros->currentText());
      }))
    return;
  // A printer of the list prints without asking; any other index asks with the print dialog.
  report::PrintOptions o;
  o.copies = copias;
  o.printerIndex = deVisita ? klIni.ImpEtiVis : klIni.ImpEtiPac;
  o.docName = QStringLiteral("Etiquetas");
  const QString plantilla = deVisita ? QStringLiteral("EtiquetaVisita.fr3") : QStringLiteral("EtiquetaPaciente.fr3");
  ImprimirEtiquetas(klIni.Fr3Folder() + plantilla, deVisita ? dm->CdsEtiVis : paciente, o, this);
}

void TfVisitas::BbCpVisitaClick() { AbreCamposPersonalizados(true); }

void TfVisitas::BbCpPacienteClick() { AbreCamposPersonalizados(false); }

void TfVisitas::AbreCamposPersonalizados(bool deVisita) {
  if (!ExigeVisitaGuardada(
          QStringLiteral("Debe guardar la visita antes de poder introducir los campos personalizados."),
          QStringLiteral("Para poder introducir los campos personalizados, antes debe introducir una visita.")))
    return;
  TfIntrocp cp(this);
  if (deVisita) {
    cp.setWindowTitle(QStringLiteral("Campos personalizados de la visita nº %1").arg(IdVisita()));
    cp.FiltroTabla = QStringLiteral("PAX");
    cp.ParamId1 = IdVisita();
  } else {
    cp.setWindowTitle(QStringLiteral("Campos personalizados de ") +
                      (HayPaciente() ? dm->IbdPac.FieldByName("APPNOM").AsString() : QString()));
    cp.FiltroTabla = QStringLiteral("HIST");
    cp.ParamId1 = Historia();
  }
  cp.exec();
}

void TfVisitas::BbLopdClick() {
  const QString fichero = klConfig ? klConfig->Lopd.Fichero : QString();
  if (fichero.isEmpty() || !HayPaciente()) return;
  QString clase, error;
  bool fallo = false;
  {
    HourGlass wait;
    BbLopd->setEnabled(false);
    QStringList lineas;
    if (Guarded([&] {
          EscribePendientes();
          lineas = LineasLopd(dm->IbdPac);
        }))
      fallo = !EscribeFicheroLopd(fichero, lineas, &clase, &error);
    BbLopd->setEnabled(true);
  }
  if (fallo)
    ShowMessage(QStringLiteral("Ha ocurrido un error al crear el fichero ") + fichero + QStringLiteral("\n\nClase : ") +
                    clase + QStringLiteral("\n\nError : ") + error,
                QStringLiteral("Error"), MsgIcon::Error);
}

void TfVisitas::ImageFotoClick(const QString& fichero) {
  if (!HayPaciente()) {
    MsgInfo(QStringLiteral("Para seleccionar una foto debe estar en una visita o creando una."));
    return;
  }
  if (Insertando() || IdVisita() == 0) {
    MsgInfo(QStringLiteral("Para poder añadir una foto, antes debe guardar la visita."));
    return;
  }
  QString f = fichero;
  if (f.isEmpty())
    f = QFileDialog::getOpenFileName(this, QStringLiteral("Seleccione foto"), QString(),
                                     QStringLiteral("All (*.jpg *.jpeg *.bmp *.png);;JPEG Image File (*.jpg);;"
                                                    "JPEG Image File (*.jpeg);;Bitmaps (*.bmp);;PNG (*.png)"));
  if (f.isEmpty() || !LoadImageFile(ImageFoto, f)) return;
  ImageFoto->show();
  ImageSinFoto->hide();
  Guarded([this] {
    db::DataSet& p = dm->IbdPac;
    if (p.State() == db::DsState::Browse) p.Edit();
    SaveImageToBlob(ImageFoto, p.FieldByName("FOTO"));
  });
}

void TfVisitas::LbEmailClick() {
  QString email;
  Guarded([&] {
    EscribePendientes();
    if (HayPaciente()) email = dm->IbdPac.FieldByName("EMAIL").AsString().trimmed();
  });
  if (email.isEmpty()) {
    MsgInfo(QStringLiteral("Debe introducir el correo electrónico del paciente."));
    return;
  }
  if (!AbreCorreo(email)) MsgInfo(QStringLiteral("La dirección de correo electrónico del paciente no es válida."));
}

void TfVisitas::LbEdadClick() {
  MsgInfo(QStringLiteral("Este dato muestra la edad del paciente en el momento de la visita.\nNo la edad actual."));
}

// ---------------------------------------------------------------------------------------------
// Observations

void TfVisitas::ObsAyudaClick() {
  MsgInfo(QStringLiteral("Cuando el cursor está situado en el cuadro de observaciones puede utilizar las siguientes "
                         "teclas:\n\nCtrl+F : Insertar Fecha\nCtrl+H : Insertar Hora\nCtrl+G : Insertar Fecha y "
                         "Hora\n"));
}

void TfVisitas::InsertaTexto(QWidget* destino, const QString& que) {
  const QString texto = TextoAInsertar(que, dm->Ahora());
  destino->setFocus();
  if (auto* p = qobject_cast<QPlainTextEdit*>(destino)) {
    if (!p->isReadOnly()) p->insertPlainText(texto);
  } else if (auto* r = qobject_cast<QTextEdit*>(destino)) {
    if (!r->isReadOnly()) r->insertPlainText(texto);
  }
}

bool TfVisitas::EventoHerramientas(QObject* o, QEvent* e) {
  if (o == PanelEtiquetas && e->type() == QEvent::Resize) {
    ColocaBotonesEtiquetas();
    return false;
  }
  if ((o == ImageFoto || o == ImageSinFoto) && Clic(e)) {
    ImageFotoClick();
    return true;
  }
  if (o == LbEmail && Clic(e)) {
    LbEmailClick();
    return true;
  }
  if ((o == LbEdad || o == LbEdadTitulo) && Clic(e)) {
    LbEdadClick();
    return true;
  }
  if (o != DbMemoObsVisita && o != DbMemoObsPaciente) return false;
  auto* memo = static_cast<QPlainTextEdit*>(o);
  const bool guardada = IdVisita() != 0 && !Insertando();
  if (e->type() == QEvent::FocusIn) {
    obsAlEntrar_ = memo->toPlainText();
    if (!guardada) {
      MsgInfo(TextoCrearVisita());
      BbNuevo->setFocus();
    }
  } else if (e->type() == QEvent::FocusOut) {
    // A menu or another window taking the focus is no leaving.
    const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
    if (r == Qt::PopupFocusReason || r == Qt::ActiveWindowFocusReason) return false;
    if (guardada && memo->toPlainText() != obsAlEntrar_) {
      obsAlEntrar_ = memo->toPlainText();
      BbGuardarClick();
      MarcaRecargaDiario();
    }
  } else if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const int key = k->key();
    if ((k->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier &&
        (key == Qt::Key_F || key == Qt::Key_H || key == Qt::Key_G)) {
      InsertaTexto(memo, QString(QChar(key)));
      return true;
    }
  }
  return false;
}
