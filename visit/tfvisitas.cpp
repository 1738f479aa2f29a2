#include "visit/tfvisitas.h"

#include <QCheckBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScreen>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <tuple>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/db/cp1252.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/imagehelpers.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/startup.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/buscapaciente.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfbrowseb.h"
#include "core/widgets/tfbrowsef.h"
#include "core/widgets/tfsombra.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldatalink.h"
#include "core/widgets/tkldbedfecha.h"
#include "core/widgets/tkldbeditnum.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "patients/tfpacientescheck.h"
#include "patients/tfrarchivos.h"
#include "visit/herramientasvisita.h"
#include "visit/informeimpreso.h"
#include "visit/tfagbrowse.h"
#include "visit/tfwinplan.h"

#include "visit/tfrdiagnosticos.h"
#include "visit/tfrdiario.h"
#include "visit/tfrdocvisita.h"
#include "visit/tfrformvisita.h"
#include "visit/tfrhistcli.h"
#include "visit/tfrinforme.h"

TfVisitas* fVisitas = nullptr;

namespace {

const QString kProximaVersion = QStringLiteral("Disponible en una próxima versión");
const QString kGuardarAntes = QStringLiteral("Antes debe guardar o eliminar la visita actual.");
const QColor kObsBloqueadas(0xFF, 0xCC, 0xCC);  // 13421823 as the original's colour value
const QColor kVisitaActual(0xA6, 0xCA, 0xF0);   // sky blue

bool FechaVacia(db::DsField f) { return f.IsNull() || !f.AsDate().isValid() || f.AsDate() == QDate(1899, 12, 30); }

// Binds a control's link to a field: show writes the field into the control, write the control
// into the field. Lists and boxes have no read-only state of their own.
void Vincula(TklDataLink& l, db::DataSet* ds, const char* field, std::function<void()> show,
             std::function<void()> write, bool sinSoloLectura = true) {
  l.OnDataChange = std::move(show);
  l.OnUpdateData = std::move(write);
  if (sinSoloLectura) l.OnReadOnlyChange = [](bool) {};
  l.SetDataSet(ds);
  l.SetDataField(QString::fromUtf8(field));
}

// A choice made in the control goes into the record at once.
void Elegido(TklDataLink& l) {
  if (l.Modified()) l.UpdateRecord();
}

// The field's text; empty text writes null.
void EscribeTexto(TklDataLink& l, const QString& t) {
  if (t.isEmpty())
    l.Field().Clear();
  else
    l.Field().SetString(t);
}

// A line edit bound to a text field of a dataset.
class TDbEdit : public QLineEdit {
 public:
  TDbEdit(QWidget* parent, db::DataSet* ds, const char* field, int forceCase = 0) : QLineEdit(parent) {
    Vincula(
        link_, ds, field, [this] { setText(link_.HasField() ? link_.Field().AsString() : QString()); },
        [this] { EscribeTexto(link_, text()); }, false);
    connect(this, &QLineEdit::textEdited, this, [this] { link_.Modified(); });
    if (forceCase != 0) ForceEditCase(this, forceCase > 0);
  }
  TklDataLink link_{this};
};

// A list of fixed values ("H", "M" ...) bound to a text field.
class TDbLista : public QComboBox {
 public:
  TDbLista(QWidget* parent, db::DataSet* ds, const char* field, const QStringList& valores) : QComboBox(parent) {
    for (const QString& v : valores) addItem(v.trimmed(), v);
    Vincula(
        link_, ds, field,
        [this] {
          const QString v = link_.HasField() ? link_.Field().AsString().trimmed() : QString();
          int i = -1;
          for (int k = 0; k < count() && !v.isEmpty(); ++k)
            if (itemData(k).toString().trimmed() == v) i = k;
          setCurrentIndex(i);
        },
        [this] { EscribeTexto(link_, currentIndex() < 0 ? QString() : currentData().toString()); });
    connect(this, &QComboBox::activated, this, [this] { Elegido(link_); });
  }
  TklDataLink link_{this};
};

// "S" checked, "N" unchecked.
class TDbCheck : public QCheckBox {
 public:
  TDbCheck(const QString& text, QWidget* parent, db::DataSet* ds, const char* field) : QCheckBox(text, parent) {
    Vincula(
        link_, ds, field, [this] { setChecked(link_.HasField() && link_.Field().AsString() == QLatin1String("S")); },
        [this] { link_.Field().SetString(isChecked() ? QStringLiteral("S") : QStringLiteral("N")); });
    connect(this, &QCheckBox::clicked, this, [this] { Elegido(link_); });
  }
  TklDataLink link_{this};
};

// Plain text over a memo blob; a rich text shows its plain text.
class TDbMemo : public QPlainTextEdit {
 public:
  TDbMemo(QWidget* parent, db::DataSet* ds, const char* field) : QPlainTextEdit(parent) {
    Vincula(
        link_, ds, field,
        [this] {
          const QByteArray b = link_.HasField() ? link_.Field().AsBytes() : QByteArray();
          setPlainText(b.startsWith("{\\rtf") ? RtfPlainText(b) : db::FromCp1252(b));
        },
        [this] { EscribeTexto(link_, toPlainText()); }, false);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      if (!link_.Filling() && hasFocus()) link_.Modified();
    });
  }
  TklDataLink link_{this};
};

// The doctor list bound to VISITAS.MEDICO.
class TDbMedico : public TklComboBox {
 public:
  TDbMedico(QWidget* parent, db::DataSet* ds) : TklComboBox(parent) {
    Vincula(
        link_, ds, "MEDICO",
        [this] {
          if (!link_.HasField() || !SetKeyInt(link_.Field().AsInt())) setCurrentIndex(-1);
        },
        [this] { link_.Field().SetInt(Selected() ? GetKeyInt() : 0); });
    connect(this, &TklComboBox::OnSelect, this, [this] { Elegido(link_); });
  }
  TklDataLink link_{this};
};

template <class W>
W* Nombra(W* w, const char* name) {
  w->setObjectName(QString::fromUtf8(name));
  return w;
}

// Sky blue for the visit shown; red doctor names for visits of other doctors.
class TVisitasDelegate : public QStyledItemDelegate {
 public:
  TVisitasDelegate(TfVisitas* w, QObject* parent) : QStyledItemDelegate(parent), w_(w) {}
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    if (index.column() == 0) o->text = o->text.left(10);  // the day: its column has no room for the time
    db::DataSet& ds = w_->dm->IbqVisitas;
    if (!ds.Active() || index.row() >= ds.RecordCount()) return;
    const int id = ds.RowValue(index.row(), ds.FieldIndex(QStringLiteral("ID"))).toInt();
    o->backgroundBrush = id == w_->IdVisita() ? QBrush(kVisitaActual) : o->palette.base();
    if (index.column() == 4 && !w_->CbMisVisitas->isChecked() &&
        ds.RowValue(index.row(), ds.FieldIndex(QStringLiteral("MEDICO"))).toInt() != Tdmv::UsuarioId())
      o->palette.setColor(QPalette::Text, Qt::red);
  }

 private:
  TfVisitas* w_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Creation

TfVisitas::TfVisitas(QWidget* parent) : QDialog(parent) {
  HourGlass wait;
  setObjectName(QStringLiteral("fVisitas"));
  setWindowTitle(QStringLiteral("Visitas"));
  fVisitas = this;
  dm = std::make_unique<Tdmv>();
  dmv = dm.get();
  connect(dm.get(), &Tdmv::VisitaCambiada, this, &TfVisitas::VisitaCambiada);
  connect(dm.get(), &Tdmv::InsertandoVisita, this, [this](bool activos) { CargaMedicos(activos); });

  Pc1 = Nombra(new QTabWidget(this), "Pc1");
  const struct {
    const char* name;
    const char* caption;
  } paginas[pgTotal] = {{"TsDiario", "Diario de visitas    "}, {"TsVisita", "Visita    "},
                        {"TsInforme", "Informe    "},         {"TsCie", "Diagnósticos"},
                        {"TsServicios", "Servicios"},         {"TsObs", "Observaciones"},
                        {"TsDoc", "Documentos    "},          {"TsForm", "Formularios"},
                        {"TsHc", "Historia Clínica"},         {"TSAler", "Pruebas"},
                        {"TsNovisible", "NoVisible"}};
  for (int i = 0; i < pgTotal; ++i) {
    QWidget* w = i == pgDiario ? (Diario = new TfrDiario(*dm))
                 : i == pgInforme ? (Informe = new TfrInforme(*dm))
                 : i == pgCie     ? (Diagnosticos = new TfrDiagnosticos(*dm))
                 : i == pgHc      ? (Histcli = new TfrHistcli(*dm))
                 : i == pgDoc     ? (Documentos = new TfrDocVisita)
                 : i == pgForm    ? (Formularios = new TfrFormVisita(*dm))
                                  : new QWidget;
    Paginas[i] = Nombra(w, paginas[i].name);
    Pc1->addTab(Paginas[i], QString::fromUtf8(paginas[i].caption));
  }
  for (int i : {pgServicios, pgAler}) {
    Pc1->setTabEnabled(i, false);
    Pc1->setTabToolTip(i, kProximaVersion);
    Paginas[i]->setToolTip(kProximaVersion);
  }
  Pc1->setTabVisible(pgNoVisible, false);
  Informe->ImprimeParrafo = [this](QChar modo) { ImprimeParrafo(modo); };
  Informe->ImprimeImpreso = [this](QChar modo, int id) { ImprimeImpreso(modo, id); };
  Informe->ActualizaImpresion();
  CreaPaginaVisita(Paginas[pgVisita]);
  CreaPaginaObs(Paginas[pgObs]);
  CreaBarraInferior();
  ConectaDiario();
  connect(Pc1, &QTabWidget::currentChanged, this, [this](int i) { PaginaCambiada(i); });

  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 0);
  lay->setSpacing(2);
  // Pages wider than a small screen scroll instead of pushing the buttons off it.
  auto* desplazable = new QScrollArea(this);
  desplazable->setFrameShape(QFrame::NoFrame);
  desplazable->setWidgetResizable(true);
  desplazable->setWidget(Pc1);
  lay->addWidget(desplazable, 1);
  lay->addWidget(PanelBotones);
  lay->addWidget(Sb1);
  ResizeWithinScreen(this, {1180, 720});

  fWinplan = new TfWinplan(dm->IbqPlan, this);
  fagBrowse = new TfagBrowse(this);
  Informe->fWinplan = fWinplan;
  Informe->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Informe->Historia = [this] { return Historia(); };
  Informe->ClicDesdeBuscador = [this](int idVisita, int idRes) { ClicDesdeBuscador(idVisita, idRes); };
  Informe->MedicoVisita = [this] { return dm->IbdVisitas.Active() ? dm->IbdVisitas.FieldByName("MEDICO").AsInt() : 0; };
  Diagnosticos->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Diagnosticos->Historia = [this] { return Historia(); };
  Histcli->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Histcli->Historia = [this] { return Historia(); };
  Histcli->HistoriaPredeterminada = [this] { return idHistcliPredeterminada; };
  Documentos->IdVisita = [this] { return Insertando() ? 0 : IdVisita(); };
  Documentos->Historia = [this] { return Historia(); };
  Documentos->RecargaDiario = [this] { MarcaRecargaDiario(); };
  Formularios->IdVisita = Documentos->IdVisita;
  Formularios->Historia = Documentos->Historia;
  Formularios->Seguro = [this] { return CbSeguros->currentText(); };
  Formularios->Medico = [this] { return DbLcbVisitaMedico->currentText(); };
  Formularios->GuardaDocumento = [this](const QString& f, const QString& d) { return Documentos->GuardaDocumento(f, d); };

  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 1);
  fu.LoadGridColumns(this, DbGridVisitas, 1);
  fu.LoadGridColumns(this, Informe->DbGridRes, 1);
  Diagnosticos->RestauraLayout(this, FormsIniPath());
  if (const QScreen* s = QGuiApplication::primaryScreen(); s && MaximizaPantalla(s->size()))
    setWindowState(windowState() | Qt::WindowMaximized);

  PumBuscar = Nombra(new QMenu(this), "PumBuscar");
  ReconstruyeMenuRecientes();
  Guarded([this] {
    const Tdmv::Interruptores i = dm->CargaInterruptores();
    swSoloHoy = i.soloHoy;
    swOrdenarHora = i.ordenarHora;
    swCbCieIconos = i.cbCieIconos;
    Diagnosticos->SetIconos(swCbCieIconos);
    Diagnosticos->SbCieMant->setVisible(cie::AccesoMantenimiento(Tdmv::UsuarioId()));
    const bool medico = klConfig && klConfig->Usuario.MedicoSw;
    CbMisVisitas->setEnabled(medico);
    QSignalBlocker b(CbMisVisitas);
    CbMisVisitas->setChecked(medico && i.soloMisVisitas);
    for (int h : dm->CargaHistoriasRecientes()) Recientes.push_back(h);
    ReconstruyeMenuRecientes();
    dm->CargaSituaciones();
  });
  TfSombra::Install(this);
}

TfVisitas::~TfVisitas() {
  swClosing = true;
  if (dm) dm->SetClosing(true);
  delete fagBrowse;
  delete fWinplan;
  fagBrowse = nullptr;
  fWinplan = nullptr;
  // The controls' links go before the datasets they watch.
  delete Pc1;
  Pc1 = nullptr;
  dm.reset();
  if (fVisitas == this) fVisitas = nullptr;
}

bool TfVisitas::MaximizaPantalla(const QSize& pantalla) { return pantalla == QSize(1366, 768); }

void TfVisitas::CreaPaginaVisita(QWidget* page) {
  db::DataSet* vis = &dm->IbdVisitas;
  db::DataSet* pac = &dm->IbdPac;
  const auto edit = [&](const char* name, db::DataSet* ds, const char* field, int forceCase = 0) {
    auto* e = Nombra(new TDbEdit(page, ds, field, forceCase), name);
    links_.push_back(&e->link_);
    return static_cast<QLineEdit*>(e);
  };
  DbEdIdVisita = Nombra(new QLineEdit(page), "DbEdIdVisita");
  DbEdIdVisita->setEnabled(false);
  DbEdIdVisita->setMaximumWidth(90);
  klDBEdFecha2 = Nombra(new TklDBEdFecha(page), "klDBEdFecha2");
  klDBEdFecha2->SetDataSource(vis);
  klDBEdFecha2->SetDataField(QStringLiteral("FECHA"));
  links_.push_back(&klDBEdFecha2->DataLink());
  DtpHora = Nombra(new QLineEdit(page), "DtpHora");
  DtpHora->setMaximumWidth(60);
  DtpHora->setInputMask(QString());
  auto* medico = new TDbMedico(page, vis);
  links_.push_back(&medico->link_);
  DbLcbVisitaMedico = Nombra(static_cast<TklComboBox*>(medico), "DbLcbVisitaMedico");
  DbEdHistoria = Nombra(new TklDBEditNum(page), "DbEdHistoria");
  DbEdHistoria->SetDataSource(vis);
  DbEdHistoria->SetDataField(QStringLiteral("HISTORIA"));
  DbEdHistoria->setMaximumWidth(90);
  links_.push_back(&DbEdHistoria->DataLink());
  SbBuscar = MakeToolButton(page, "SbBuscar", QStringLiteral("..."));
  SbBuscar->setToolTip(QStringLiteral("Buscar paciente"));
  BbModHist = MakePushButton(page, "BbModHist", QStringLiteral("Editar datos de la historia"));
  BbModHist->hide();
  DbEdNombre = edit("DbEdNombre", pac, "NOMBRE", 1);
  DbEdApp1 = edit("DbEdApp1", pac, "APP1", 1);
  DbEdApp2 = edit("DbEdApp2", pac, "APP2", 1);
  klDBEdFecNac = Nombra(new TklDBEdFecha(page), "klDBEdFecNac");
  klDBEdFecNac->SetDataSource(pac);
  klDBEdFecNac->SetDataField(QStringLiteral("FNACI"));
  links_.push_back(&klDBEdFecNac->DataLink());
  LbEdad = Nombra(new QLabel(page), "LbEdad");
  DbEdDni = edit("DbEdDni", pac, "DNI", 1);
  auto* sexo = new TDbLista(page, pac, "SEXO", {QStringLiteral("H"), QStringLiteral("M")});
  auto* gs1 = new TDbLista(page, pac, "GS1", {QStringLiteral("A "), QStringLiteral("B "), QStringLiteral("AB"),
                                              QStringLiteral("O ")});
  auto* gs2 = new TDbLista(page, pac, "GS2", {QStringLiteral("+"), QStringLiteral("-")});
  for (TDbLista* l : {sexo, gs1, gs2}) links_.push_back(&l->link_);
  DbCbSexo = Nombra(static_cast<QComboBox*>(sexo), "DbCbSexo");
  DbCbGs1 = Nombra(static_cast<QComboBox*>(gs1), "DbCbGs1");
  DbCbGs2 = Nombra(static_cast<QComboBox*>(gs2), "DbCbGs2");
  DbEdProfesion = edit("DbEdProfesion", pac, "PROFESION", 1);
  DbEdDireccion = edit("DbEdDireccion", pac, "DIRECCION", 1);
  DbEdDireccion2 = edit("DbEdDireccion2", pac, "DIRECCION2", 1);
  DbEdCp = edit("DbEdCp", pac, "CP");
  DbEdPoblacion = edit("DbEdPoblacion", pac, "POBLACION", 1);
  DbCbProvincia = edit("DbCbProvincia", pac, "PROVINCIA", 1);
  DbEdTelefono = edit("DbEdTelefono", pac, "TELEFONO");
  DbEdMovil = edit("DbEdMovil", pac, "MOVIL");
  DbEdEmail = edit("DbEdEmail", pac, "EMAIL", -1);
  LbSeguro = new QLabel(QStringLiteral("Seguro"), page);
  CbSeguros = Nombra(new TklComboBox(page), "CbSeguros");
  LbTarifa = Nombra(new QLabel(QStringLiteral("Baremo"), page), "LbTarifa");
  CbTarifas = Nombra(new TklComboBox(page), "CbTarifas");
  LbPoliza = new QLabel(QStringLiteral("Póliza"), page);
  DbEdPoliza = edit("DbEdPoliza", vis, "POLIZA");
  LbCopago = Nombra(new QLabel(QStringLiteral("Copago"), page), "LbCopago");
  CbCopago = Nombra(new TklComboBox(page), "CbCopago");
  LbCopagoPoliza = Nombra(new QLabel(QStringLiteral("Póliza"), page), "LbCopagoPoliza");
  DbEdCopagoPoliza = edit("DbEdCopagoPoliza", vis, "COPAGOPOLIZA");
  for (QWidget* w : std::initializer_list<QWidget*>{LbTarifa, CbTarifas, LbCopago, CbCopago, LbCopagoPoliza,
                                                    DbEdCopagoPoliza})
    w->hide();
  DbEdMotivoc = edit("DbEdMotivoc", vis, "MOTIVOC");
  auto* lopd = new TDbCheck(
      QStringLiteral("Ha firmado el consentimiento para recabar sus datos en cumplimiento de la LOPD"), page, pac,
      "LOPD");
  links_.push_back(&lopd->link_);
  DbCbLopd = Nombra(static_cast<QCheckBox*>(lopd), "DbCbLopd");
  ImageFoto = Nombra(new QLabel(page), "ImageFoto");
  ImageFoto->setFixedSize(110, 130);
  ImageFoto->setScaledContents(true);
  ImageFoto->hide();
  CreaHerramientas(page);

  auto* g = new QGridLayout;
  int r = 0;
  const auto fila = [&](const QString& caption, std::initializer_list<QWidget*> ws) {
    g->addWidget(new QLabel(caption, page), r, 0);
    auto* h = new QHBoxLayout;
    for (QWidget* w : ws) h->addWidget(w);
    h->addStretch();
    g->addLayout(h, r++, 1);
  };
  fila(QStringLiteral("Nº Visita"), {DbEdIdVisita});
  fila(QStringLiteral("Fecha"), {klDBEdFecha2, new QLabel(QStringLiteral("Hora"), page), DtpHora});
  fila(QStringLiteral("Médico"), {DbLcbVisitaMedico});
  DbLcbVisitaMedico->setMinimumWidth(260);
  fila(QStringLiteral("Historia"), {DbEdHistoria, SbBuscar, BbModHist});
  fila(QStringLiteral("Nombre"), {DbEdNombre});
  fila(QStringLiteral("1º Apellido"), {DbEdApp1});
  fila(QStringLiteral("2º Apellido"), {DbEdApp2});
  for (QLineEdit* e : {DbEdNombre, DbEdApp1, DbEdApp2}) e->setMinimumWidth(260);
  fila(QStringLiteral("F.Nacimiento"), {klDBEdFecNac, LbEdadTitulo, LbEdad});
  fila(QStringLiteral("DNI"), {DbEdDni, new QLabel(QStringLiteral("Sexo"), page), DbCbSexo,
                               new QLabel(QStringLiteral("Gr."), page), DbCbGs1, new QLabel(QStringLiteral("Rh"), page),
                               DbCbGs2});
  fila(QStringLiteral("Profesión"), {DbEdProfesion});
  fila(QStringLiteral("Dirección"), {DbEdDireccion});
  fila(QString(), {DbEdDireccion2});
  for (QLineEdit* e : {DbEdProfesion, DbEdDireccion, DbEdDireccion2}) e->setMinimumWidth(360);
  fila(QStringLiteral("CP"), {DbEdCp, new QLabel(QStringLiteral("Población"), page), DbEdPoblacion,
                              new QLabel(QStringLiteral("Provincia"), page), DbCbProvincia});
  DbEdCp->setMaximumWidth(70);
  fila(QStringLiteral("Teléfono"), {DbEdTelefono, new QLabel(QStringLiteral("Móvil"), page), DbEdMovil, BbEnviarSms,
                                    BbVerSms});
  // The e-mail has a row of its own: beside the phones the page was wider than a 1024-pixel screen.
  g->addWidget(LbEmail, r, 0);
  {
    auto* h = new QHBoxLayout;
    h->addWidget(DbEdEmail);
    h->addStretch();
    g->addLayout(h, r++, 1);
  }
  DbEdEmail->setMinimumWidth(360);
  g->addWidget(LbSeguro, r, 0);
  {
    auto* h = new QHBoxLayout;
    CbSeguros->setMinimumWidth(220);
    for (QWidget* w : std::initializer_list<QWidget*>{CbSeguros, LbTarifa, CbTarifas}) h->addWidget(w);
    h->addStretch();
    g->addLayout(h, r++, 1);
  }
  g->addWidget(LbPoliza, r, 0);
  {
    auto* h = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{DbEdPoliza, LbCopago, CbCopago, LbCopagoPoliza,
                                                      DbEdCopagoPoliza})
      h->addWidget(w);
    h->addStretch();
    g->addLayout(h, r++, 1);
  }
  fila(QStringLiteral("Motivo cons."), {DbEdMotivoc});
  DbEdMotivoc->setMinimumWidth(500);
  {
    auto* h = new QHBoxLayout;
    h->addWidget(DbCbLopd);
    h->addWidget(BbLopd);
    h->addStretch();
    g->addLayout(h, r++, 0, 1, 2);
  }
  g->setRowStretch(r, 1);

  // Right column: photo, the patient's visits, audit and security.
  auto* gbVisitas = new QGroupBox(QStringLiteral(" Visitas de este paciente "), page);
  DbGridVisitas = Nombra(new TklDBGrid(gbVisitas), "DbGridVisitas");
  DbGridVisitas->SetDataSource(&dm->IbqVisitas);
  DbGridVisitas->DataModel()->SetColumns({{QStringLiteral("FECHA"), QStringLiteral("Fecha")},
                                          {QStringLiteral("CALCANOS"), QStringLiteral("A")},
                                          {QStringLiteral("CALCMESES"), QStringLiteral("M")},
                                          {QStringLiteral("CALCDIAS"), QStringLiteral("D")},
                                          {QStringLiteral("CALCMEDICO"), QStringLiteral("Medico")}});
  DbGridVisitas->verticalHeader()->hide();
  for (int c = 0; c < 4; ++c) DbGridVisitas->setColumnWidth(c, AnchoVisitas(c));
  DbGridVisitas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DbGridVisitas->setItemDelegate(new TVisitasDelegate(this, DbGridVisitas));
  DbGridVisitas->viewport()->installEventFilter(this);
  DbGridVisitas->setMouseTracking(true);
  CbMisVisitas = Nombra(new QCheckBox(QStringLiteral("Mostrar únicamente mis visitas"), gbVisitas), "CbMisVisitas");
  auto* vv = new QVBoxLayout(gbVisitas);
  vv->addWidget(DbGridVisitas, 1);
  vv->addWidget(CbMisVisitas);
  LbIns = Nombra(new QLabel(page), "LbIns");
  LbMod = Nombra(new QLabel(page), "LbMod");
  PanelSeguridad = Nombra(new QFrame(page), "PanelSeguridad");
  PanelSeguridad->setToolTip(QStringLiteral("Configuración de seguridad"));
  auto* vs = new QVBoxLayout(PanelSeguridad);
  LbNoBorrar = Nombra(new QLabel(QStringLiteral("Esta visita no se puede borrar"), PanelSeguridad), "LbNoBorrar");
  LbNoModificar =
      Nombra(new QLabel(QStringLiteral("Esta visita no se puede modificar"), PanelSeguridad), "LbNoModificar");
  LbObsNoModificar = Nombra(
      new QLabel(QStringLiteral("Las observaciones de esta visita no se pueden modificar"), PanelSeguridad),
      "LbObsNoModificar");
  LbDocNoBorrar = Nombra(
      new QLabel(QStringLiteral("Probablemente algunos documentos de esta visita no se puedan borrar"), PanelSeguridad),
      "LbDocNoBorrar");
  for (QLabel* l : {LbNoBorrar, LbNoModificar, LbObsNoModificar, LbDocNoBorrar}) {
    l->setStyleSheet(QStringLiteral("color: #B00000;"));
    l->hide();
    vs->addWidget(l);
  }
  PanelSeguridad->hide();
  auto* derecha = new QVBoxLayout;
  derecha->addWidget(ImageFoto, 0, Qt::AlignHCenter);
  derecha->addWidget(ImageSinFoto, 0, Qt::AlignHCenter);
  derecha->addWidget(PanelEtiquetas);
  derecha->addWidget(gbVisitas, 1);
  derecha->addWidget(LbIns);
  derecha->addWidget(LbMod);
  derecha->addWidget(PanelSeguridad);
  auto* h = new QHBoxLayout(page);
  h->addLayout(g, 3);
  h->addLayout(derecha, 2);

  connect(BbModHist, &QPushButton::clicked, this, [this] { BbModHistClick(); });
  connect(SbBuscar, &QToolButton::clicked, this, [this] { SbBuscarClick(); });
  connect(CbSeguros, &TklComboBox::OnSelect, this, [this] { CbSegurosSelect(true); });
  connect(CbTarifas, &TklComboBox::OnSelect, this, [this] { CbTarifasSelect(true); });
  connect(CbCopago, &TklComboBox::OnSelect, this, [this] { CbCopagoSelect(); });
  connect(CbMisVisitas, &QCheckBox::clicked, this, [this] { CbMisVisitasClick(); });
  connect(DbGridVisitas, &QAbstractItemView::clicked, this, [this] { DbGridVisitasClick(); });
  for (QWidget* w : std::initializer_list<QWidget*>{DbEdHistoria, DtpHora, DbEdIdVisita, klDBEdFecNac, DbCbProvincia,
                                                    DbCbLopd, DbLcbVisitaMedico, PanelEtiquetas, ImageFoto,
                                                    ImageSinFoto, LbEmail, LbEdad, LbEdadTitulo})
    w->installEventFilter(this);
}

void TfVisitas::CreaPaginaObs(QWidget* page) {
  GbObsVisita = Nombra(new QGroupBox(QStringLiteral("Observaciones exclusivas de esta visita"), page), "GbObsVisita");
  auto* mv = new TDbMemo(GbObsVisita, &dm->IbdVisitas, "OBS");
  links_.push_back(&mv->link_);
  linkObsVisita_ = &mv->link_;
  DbMemoObsVisita = Nombra(static_cast<QPlainTextEdit*>(mv), "DbMemoObsVisita");
  GbObsPaciente = Nombra(
      new QGroupBox(QStringLiteral("Observaciones del paciente - Visibles en todas las visitas"), page), "GbObsPaciente");
  auto* mp = new TDbMemo(GbObsPaciente, &dm->IbdPac, "OBS");
  links_.push_back(&mp->link_);
  DbMemoObsPaciente = Nombra(static_cast<QPlainTextEdit*>(mp), "DbMemoObsPaciente");
  SbAyudaObsVisita = MakeToolButton(GbObsVisita, "SbAyudaObsVisita", QStringLiteral("?"));
  SbAyudaObsPaciente = MakeToolButton(GbObsPaciente, "SbAyudaObsPaciente", QStringLiteral("?"));
  for (auto [gb, memo, ayuda] : {std::tuple{GbObsVisita, DbMemoObsVisita, SbAyudaObsVisita},
                                 std::tuple{GbObsPaciente, DbMemoObsPaciente, SbAyudaObsPaciente}}) {
    auto* v = new QVBoxLayout(gb);
    v->addWidget(ayuda, 0, Qt::AlignRight);
    v->addWidget(memo, 1);
    memo->installEventFilter(this);
    connect(ayuda, &QToolButton::clicked, this, [this] { ObsAyudaClick(); });
  }
  auto* h = new QHBoxLayout(page);
  h->addWidget(GbObsVisita);
  h->addWidget(GbObsPaciente);
}

void TfVisitas::CreaBarraInferior() {
  PanelBotones = Nombra(new QWidget(this), "PanelBotones");
  PanelBotones->setFixedHeight(34);
  const struct {
    QPushButton** b;
    const char* name;
    const char* text;
  } botones[] = {{&BbNuevo, "BbNuevo", "Nueva visita"},    {&BbGuardar, "BbGuardar", "Guardar"},
                 {&BbBorrar, "BbBorrar", "Eliminar"},      {&BbAnterior, "BbAnterior", "Anterior"},
                 {&BbSiguiente, "BbSiguiente", "Siguiente"}, {&BbUltima, "BbUltima", "Ultima"},
                 {&BbPacAnterior, "BbPacAnterior", "<"},   {&BbPacSiguiente, "BbPacSiguiente", ">"},
                 {&BbPacUltima, "BbPacUltima", ">>"},      {&BbSalir, "BbSalir", "Salir"}};
  for (const auto& b : botones) *b.b = MakePushButton(PanelBotones, b.name, QString::fromUtf8(b.text));
  connect(BbNuevo, &QPushButton::clicked, this, [this] { BbNuevoClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbBorrar, &QPushButton::clicked, this, [this] { BbBorrarClick(); });
  connect(BbAnterior, &QPushButton::clicked, this, [this] { VisitaAnteriorSiguiente(-1); });
  connect(BbSiguiente, &QPushButton::clicked, this, [this] { VisitaAnteriorSiguiente(1); });
  connect(BbUltima, &QPushButton::clicked, this, [this] { BbUltimaClick(); });
  connect(BbPacAnterior, &QPushButton::clicked, this, [this] { VisitaPacienteAnteriorSiguiente(-1); });
  connect(BbPacSiguiente, &QPushButton::clicked, this, [this] { VisitaPacienteAnteriorSiguiente(1); });
  connect(BbPacUltima, &QPushButton::clicked, this, [this] { VisitaPacienteAnteriorSiguiente(2); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  Sb1 = Nombra(new QStatusBar(this), "Sb1");
  Sb1->setSizeGripEnabled(false);
  for (int i = 0; i < 5; ++i) {
    Paneles[i] = new QLabel(Sb1);
    Paneles[i]->setObjectName(QStringLiteral("Panel%1").arg(i));
    Paneles[i]->setFrameShape(QFrame::StyledPanel);
    if (i >= 2) Paneles[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Sb1->addWidget(Paneles[i], i >= 2 ? 1 : 0);  // the last three share the rest equally
  }
  Paneles[0]->setFixedWidth(190);
  Paneles[1]->setFixedWidth(120);
}

// The journal tab's widget is the first page.
void TfVisitas::ConectaDiario() {
  TfrDiario* fr = Diario;
  fr->PestanaVisible = [this](int page) { return Pc1->isTabVisible(page); };
  connect(fr, &TfrDiario::AbrirVisita, this, [this](int id, int pagina) {
    if (!GuardaPendientes()) return;
    if (Guarded([&] { dm->AbreVisita(id); })) CargaVisita();
    if (pagina >= 0 && pagina < pgNoVisible && Pc1->isTabVisible(pagina) && Pc1->isTabEnabled(pagina))
      Pc1->setCurrentIndex(pagina);
  });
  connect(fr, &TfrDiario::RestaurarPestanas, this, [this] { RestauraPestanas(); });
  connect(fr, &TfrDiario::BuscarHistoria, this, [this](QPoint pos, int comando) {
    if (comando == 0)
      AbreBuscar(pos, 1);
    else
      BuscarPaciente(comando, 1);
  });
  connect(fr, &TfrDiario::HistoriaReciente, this,
          [this](int historia, const QString& nombre) { AnadeHistoriaReciente(historia, nombre); });
}

void TfVisitas::MarcaRecargaDiario() {
  Diario->Recargar = true;
}

// ---------------------------------------------------------------------------------------------
// Showing

void TfVisitas::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  HourGlass wait;
  Guarded([this] {
    Tdmv::DatosUsuario datos;
    QString error;
    if (!dm->CargaDatosUsuario(Tdmv::UsuarioId(), &datos, &error)) throw std::runtime_error(error.toStdString());
    Permisos = datos.permisos;
    idImpresoPredeterminado = Tdmv::EsAdministrador() ? 1 : datos.idImpreso;
    idHistcliPredeterminada = Tdmv::EsAdministrador() ? 1 : datos.idHistcli;
    const bool medico = klConfig && klConfig->Usuario.MedicoSw;
    Informe->Prepara(medico ? datos.idInforme : 0, idImpresoPredeterminado);
  });
  for (int i = 0; i < pgNoVisible; ++i) Pc1->setTabVisible(i, PestanaPermitida(i));
  Pc1->setTabVisible(pgNoVisible, false);
  Diario->Recargar = false;
  setWindowTitle(QStringLiteral("Visitas ") + (klConfig ? klConfig->Usuario.Nombre : QString()));
  BbNuevo->setEnabled(PestanaPermitida(pgVisita));
  CargaListas();
  PreparaHerramientas();
  Documentos->FrArchivos->CargaEtiquetas();
  Diario->Prepara();
  Guarded([this] { UltimaVisita(); });
  Diario->CargaDiario();
  for (int i = 0; i < pgNoVisible; ++i)
    if (Pc1->isTabVisible(i) && Pc1->isTabEnabled(i)) {
      cambiandoPagina_ = true;
      Pc1->setCurrentIndex(i);
      cambiandoPagina_ = false;
      break;
    }
  paginaActual_ = Pc1->currentIndex();
  Pc1Change();
  if (pubIdVisita > 0) ClicDesdeBuscador(pubIdVisita, 0);
  OcultaPestanas();
  ColocaBotones();
  QMetaObject::invokeMethod(this, [this] { WMUser(); }, Qt::QueuedConnection);
}

void TfVisitas::CargaListas() {
  Guarded([this] {
    medicos_.clear();
    medicosActivos_.clear();
    seguros_.clear();
    tarifas_.clear();
    db::Query q(Tdm->Ibt, QStringLiteral("select id,nombre,activo from medicos where tipo='M' order by nombre"));
    for (q.Open(); !q.Eof(); q.Next()) {
      medicos_.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString());
      if (q.Fields(2).AsString() == QLatin1String("S")) medicosActivos_.emplace_back(q.Fields(0).AsInt(), q.Fields(1).AsString());
    }
    q.Close();
    db::Query s(Tdm->Ibt, QStringLiteral("select id,nombre from seguros order by nombre"));
    for (s.Open(); !s.Eof(); s.Next()) seguros_.emplace_back(s.Fields(0).AsInt(), s.Fields(1).AsString());
    s.Close();
    db::Query t(Tdm->Ibt, QStringLiteral("select id,nombre,cia,copago from tarifas order by nombre"));
    for (t.Open(); !t.Eof(); t.Next())
      tarifas_.push_back({t.Fields(0).AsInt(), t.Fields(2).AsInt(), t.Fields(1).AsString(),
                          t.Fields(3).AsString() == QLatin1String("S")});
    t.Close();
    for (TklComboBox* c : {CbSeguros, CbCopago}) {
      QSignalBlocker b(c);
      c->Zap();
      for (const auto& [id, nombre] : seguros_) c->LoadInt(nombre, id);
      c->setCurrentIndex(-1);
    }
    // The province suggestions: the most frequent among the 200 newest patients with a province, looked
    // for among the 1,000 newest, so that opening the window does not read every patient.
    QStringList provincias;
    db::Query p(Tdm->Ibt, QStringLiteral("select provincia,count(1) from (select provincia from (select provincia "
                                         "from pacientes order by historia desc rows 1000) where provincia is not "
                                         "null rows 200) group by provincia order by 2 desc"));
    for (p.Open(); !p.Eof(); p.Next()) provincias << p.Fields(0).AsString().trimmed();
    auto* c = new QCompleter(provincias, DbCbProvincia);
    c->setCaseSensitivity(Qt::CaseInsensitive);
    DbCbProvincia->setCompleter(c);
  });
  CargaMedicos(Insertando());
}

void TfVisitas::CargaMedicos(bool activos) {
  QSignalBlocker b(DbLcbVisitaMedico);
  DbLcbVisitaMedico->Zap();
  for (const auto& [id, nombre] : activos ? medicosActivos_ : medicos_) DbLcbVisitaMedico->LoadInt(nombre, id);
  const int medico = dm->IbdVisitas.Active() && (dm->IbdVisitas.RecNo() >= 0 || Insertando())
                         ? dm->IbdVisitas.FieldByName("MEDICO").AsInt()
                         : 0;
  if (!DbLcbVisitaMedico->SetKeyInt(medico)) DbLcbVisitaMedico->setCurrentIndex(-1);
}

void TfVisitas::WMUser() {
  int parrafos = 0;
  Guarded([&] {
    db::Query q(Tdm->Ibt, QStringLiteral("select count(*) from parrafos where id>0"));
    q.Open();
    parrafos = q.Fields(0).AsInt();
  });
  if (parrafos == 0)
    MsgInfo(QStringLiteral("No tiene definido ningún párrafo.\n\nSin párrafos no podrá introducir el informe médico."
                           "\n\nPara crear párrafos vaya al menú Maestros -> Párrafos"));
  if (IdVisita() == 0 && !Insertando())
    MsgInfo(TextoCrearVisita());
}

// ---------------------------------------------------------------------------------------------
// Tabs

bool TfVisitas::PestanaPermitida(int page) const {
  if (page == pgCie && klConfig && !klConfig->Consulta.swCie) return false;
  return Tdmv::PestanaVisible(Permisos, page);
}

void TfVisitas::OcultaPestanas() {
  if (!klConfig || !klConfig->Usuario.swModoRestringido || !Pc1->isTabVisible(pgDiario)) return;
  if (ListaNumeroPestanasVisibles.isEmpty())
    for (int i = 0; i < pgTotal; ++i) ListaNumeroPestanasVisibles += Pc1->isTabVisible(i) ? QLatin1Char('S') : QLatin1Char('N');
  for (int i = 0; i < pgTotal; ++i)
    if (i != pgDiario && i != pgVisita) Pc1->setTabVisible(i, false);
}

void TfVisitas::RestauraPestanas() {
  for (int i = 0; i < pgTotal && i < ListaNumeroPestanasVisibles.size(); ++i)
    if (i != pgDiario && i != pgVisita) Pc1->setTabVisible(i, ListaNumeroPestanasVisibles.at(i) == QLatin1Char('S'));
}

void TfVisitas::PaginaCambiada(int index) {
  if (cambiandoPagina_ || index == paginaActual_ || index < 0) return;
  if (Insertando()) {
    cambiandoPagina_ = true;
    Pc1->setCurrentIndex(paginaActual_);
    cambiandoPagina_ = false;
    MsgInfo(kGuardarAntes);
    return;
  }
  paginaActual_ = index;
  Pc1Change();
}

void TfVisitas::Pc1Change() {
  const int page = Pc1->currentIndex();
  BotonesPagina(page);
  if (page == pgDiario) {
    OcultaPestanas();
    if (Diario->Recargar) Diario->CargaDiario();  // the load clears it
  } else if (page == pgInforme) {
    Guarded([this] { Informe->CargaParrafos(); });
  } else if (page == pgCie) {
    Diagnosticos->CargaDiagnosticosPaciente();
  } else if (page == pgHc) {
    Guarded([this] { Histcli->Muestra(); });
  } else if (page == pgDoc) {
    Documentos->Muestra();
  } else if (page == pgForm) {
    Formularios->Muestra();
  } else if (page == pgObs) {
    BbGuardar->setFocus();
  } else if (page == pgVisita) {
    ColocaBotones();  // the visit list has its width only once its page is laid out
  }
}

void TfVisitas::BotonesPagina(int page) {
  const bool guardar = page == pgVisita || page == pgObs;
  const bool borrar = page == pgDiario || page == pgVisita;
  const bool mover = page != pgDiario && page != pgForm && page != pgHc;
  BbGuardar->setEnabled(guardar);
  BbBorrar->setEnabled(borrar);
  for (QPushButton* b : {BbAnterior, BbSiguiente, BbUltima, BbPacAnterior, BbPacSiguiente, BbPacUltima})
    b->setEnabled(mover);
}

// ---------------------------------------------------------------------------------------------
// Layout

void TfVisitas::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ColocaBotones();
}

void TfVisitas::ColocaBotones() {
  const int w = (PanelBotones->width() - 44) / 10;
  QPushButton* orden[] = {BbNuevo,     BbGuardar,     BbBorrar,       BbAnterior, BbSiguiente,
                          BbUltima,    BbPacAnterior, BbPacSiguiente, BbPacUltima};
  for (int i = 0; i < 9; ++i) orden[i]->setGeometry(i == 0 ? 4 : i * w + 4 + 4 * i, 3, w, 28);
  BbSalir->setGeometry(PanelBotones->width() - w - 4, 3, w, 28);
  if (GbObsVisita) GbObsVisita->setFixedWidth(std::max(100, (width() - 40) / 2));
  // The day and the time gone since are whole at the font in use; a column the user made wider keeps
  // its width, and the doctor takes what is left.
  int ocupado = 0;
  for (int c = 0; c < 4; ++c) {
    DbGridVisitas->setColumnWidth(c, std::max(AnchoVisitas(c), DbGridVisitas->columnWidth(c)));
    if (!DbGridVisitas->isColumnHidden(c)) ocupado += DbGridVisitas->columnWidth(c);
  }
  DbGridVisitas->setColumnWidth(4, std::max(40, DbGridVisitas->viewport()->width() - ocupado - 1));
}

int TfVisitas::AnchoVisitas(int column) const {
  static const char* const muestras[] = {"00/00/0000", "00a", "00m", "00d"};
  const int ancho = GridTextWidth(DbGridVisitas, QString::fromLatin1(muestras[column]));
  return column == 0 ? std::max(62, ancho) : ancho;
}

// ---------------------------------------------------------------------------------------------
// Keys

void TfVisitas::keyPressEvent(QKeyEvent* e) {
  if (Pc1->currentIndex() == pgInforme && e->modifiers() == Qt::NoModifier && Informe->Tecla(e->key())) {
    e->accept();
    return;
  }
  if (Pc1->currentIndex() == pgCie && e->modifiers() == Qt::NoModifier && Diagnosticos->Tecla(e->key())) {
    e->accept();
    return;
  }
  QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Report tab

bool TfVisitas::AnadeParrafo(int parrafo) {
  bool ok = false;
  Guarded([&] { ok = Informe->AnadeParrafo(parrafo); });
  return ok;
}
void TfVisitas::BorraParrafo() { Guarded([this] { Informe->BorraParrafo(); }); }
void TfVisitas::InsertaPlantilla() { Guarded([this] { Informe->InsertaPlantilla(); }); }
void TfVisitas::RecuperaParrafos(int idVisita) { Guarded([&] { Informe->RecuperaParrafos(idVisita); }); }
void TfVisitas::CargaListaParrafos() { Guarded([this] { Informe->CargaListaParrafos(); }); }
void TfVisitas::CargaAlergias() { Guarded([this] { Informe->CargaAlergias(); }); }
void TfVisitas::CuentaRecetas() { Guarded([this] { Informe->CuentaRecetas(); }); }
void TfVisitas::ParrafoEditable(bool editable) { Informe->ParrafoEditable(editable); }
void TfVisitas::ImprimeParrafo(QChar modo) { Guarded([&] { ::ImprimeParrafo(*dm, this, modo); }); }
void TfVisitas::ImprimeImpreso(QChar modo, int idImpreso) {
  Guarded([&] { ::ImprimeImpreso(*dm, this, modo, idImpreso); });
}

bool TfVisitas::eventFilter(QObject* o, QEvent* e) {
  // The controls send their last events while the destructor deletes them.
  if (swClosing) return QDialog::eventFilter(o, e);
  if (EventoHerramientas(o, e)) return true;
  if (e->type() == QEvent::KeyPress && o == DbEdHistoria) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key >= Qt::Key_F1 && key <= Qt::Key_F4) {
      if (key == Qt::Key_F4)
        BuscarEnAgendaHoy();
      else
        BuscarPaciente(key - Qt::Key_F1 + 1, 2);
      return true;
    }
  }
  if (e->type() == QEvent::FocusOut && !swClosing) {
    if (o == DbEdHistoria && (Insertando() || dm->IbdVisitas.State() == db::DsState::Edit)) {
      QTimer::singleShot(0, this, [this] {
        if (!swClosing) DbEdHistoriaSalida();
      });
    } else if (o == DtpHora) {
      LeeHora();
    } else if (o == DbEdIdVisita && DbEdIdVisita->isEnabled()) {
      QTimer::singleShot(0, this, [this] { DbEdIdVisitaExit(); });
    } else if (o == klDBEdFecNac) {
      LbEdad->setText(dm->EdadText());
    }
  }
  if (o == DbLcbVisitaMedico && e->type() == QEvent::MouseButtonPress) MedicoDesplegado();
  if (o == DbGridVisitas->viewport() && e->type() == QEvent::ToolTip) {
    auto* h = static_cast<QHelpEvent*>(e);
    const QString hint = HintVisitas(DbGridVisitas->columnAt(h->pos().x()));
    if (hint.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(h->globalPos(), hint, DbGridVisitas);
    return true;
  }
  return QDialog::eventFilter(o, e);
}

QString TfVisitas::HintVisitas(int column) const {
  if (column >= 1 && column <= 3) return QStringLiteral("Años, meses y dias transcurridos\rdesde la visita");
  return {};
}

// The doctor of a stored visit who is no longer active is pointed out before the list drops down.
void TfVisitas::MedicoDesplegado() {
  if (Insertando() || IdVisita() == 0) return;
  const int medico = dm->IbdVisitas.FieldByName("MEDICO").AsInt();
  const bool activo = std::any_of(medicosActivos_.begin(), medicosActivos_.end(),
                                  [medico](const auto& m) { return m.first == medico; });
  if (medico != 0 && !activo)
    MsgInfo(QStringLiteral("El médico de esta visita ya no está en activo.\n\nSi quiere modificar el médico "
                           "seleccione uno del desplegable,\nde lo contrario, pulse Esc"));
}

// ---------------------------------------------------------------------------------------------
// Visit record

bool TfVisitas::Insertando() const { return dm->IbdVisitas.State() == db::DsState::Insert; }

int TfVisitas::IdVisita() {
  db::DataSet& v = dm->IbdVisitas;
  return v.Active() && (v.RecNo() >= 0 || Insertando()) ? v.FieldByName("ID").AsInt() : 0;
}

int TfVisitas::Historia() {
  db::DataSet& v = dm->IbdVisitas;
  return v.Active() && (v.RecNo() >= 0 || Insertando()) ? v.FieldByName("HISTORIA").AsInt() : 0;
}

bool TfVisitas::HayPaciente() {
  db::DataSet& p = dm->IbdPac;
  return p.Active() && (p.RecNo() >= 0 || p.State() == db::DsState::Insert);
}

void TfVisitas::EditaVisita() {
  if (dm->IbdVisitas.State() == db::DsState::Browse && dm->IbdVisitas.RecNo() >= 0) dm->IbdVisitas.Edit();
}

void TfVisitas::EscribePendientes() {
  for (TklDataLink* l : links_)
    if (l->IsModified() && l->Editing()) l->UpdateRecord();
}

QTime TfVisitas::TextoAHora(const QString& text) {
  const QStringList p = text.trimmed().split(QLatin1Char(':'));
  if (p.size() < 1 || p.size() > 2) return {};
  bool ok1 = false, ok2 = true;
  const int h = p[0].trimmed().toInt(&ok1);
  const int m = p.size() > 1 && !p[1].trimmed().isEmpty() ? p[1].trimmed().toInt(&ok2) : 0;
  if (!ok1 || !ok2) return {};
  return QTime(h, m);  // invalid when out of range
}

void TfVisitas::LeeHora() {
  const QTime t = TextoAHora(DtpHora->text());
  if (!t.isValid()) {
    DtpHora->setText(horaActual_.toString(QStringLiteral("HH:mm")));
    return;
  }
  DtpHora->setText(t.toString(QStringLiteral("HH:mm")));
  if (t == horaActual_) return;
  horaActual_ = t;
  dm->SetHora(t);
  Guarded([this] { EditaVisita(); });
}

void TfVisitas::PonHora(const QTime& t) {
  horaActual_ = QTime(t.hour(), t.minute());
  dm->SetHora(horaActual_);
  DtpHora->setText(horaActual_.toString(QStringLiteral("HH:mm")));
}

void TfVisitas::VisitaCambiada() {
  if (swClosing) return;
  CbSegurosSelect(false);
  db::DataSet& v = dm->IbdVisitas;
  const bool hay = v.Active() && (v.RecNo() >= 0 || Insertando());
  if (hay && !v.FieldByName("FECHA").IsNull())
    PonHora(v.FieldByName("FECHA").AsDateTime().time());
  else
    DtpHora->clear();
  DbEdIdVisita->setText(hay && IdVisita() != 0 ? QString::number(IdVisita()) : QString());
  const Tdmv::BarraEstado b = dm->StatusTexts();
  for (int i = 0; i < 5; ++i) Paneles[i]->setText(b.paneles[i]);
  LbEdad->setText(dm->EdadText());
  const Tdmv::Auditoria a = dm->AuditTexts();
  LbIns->setVisible(a.visible);
  LbMod->setVisible(a.visible);
  LbIns->setText(a.ins);
  LbMod->setText(a.mod);
  MuestraFoto();
  DbGridVisitas->viewport()->update();
  if (Pc1->currentIndex() == pgDoc) Documentos->Muestra();
}

void TfVisitas::MuestraFoto() {
  if (!HayPaciente() || dm->IbdPac.FieldByName("FOTO").AsBytes().isEmpty()) {
    ImageFoto->clear();
    ImageFoto->hide();
    ImageSinFoto->show();
    return;
  }
  LoadJpegFromBlob(ImageFoto, dm->IbdPac.FieldByName("FOTO"));
  ImageFoto->show();
  ImageSinFoto->hide();
}

QString TfVisitas::TextoPanel(int i) const { return i >= 0 && i < 5 ? Paneles[i]->text() : QString(); }

void TfVisitas::BbNuevoClick() {
  if (Insertando()) {
    MsgInfo(QStringLiteral("Antes de crear una nueva visita debe guardar o eliminar la visita que está "
                           "introduciendo."));
    return;
  }
  if (Pc1->currentIndex() != pgVisita) {
    Pc1->setCurrentIndex(pgVisita);
    if (Pc1->currentIndex() != pgVisita) return;
  }
  if (medicosActivos_.empty()) {
    MsgInfo(QStringLiteral("No tiene creado ningún médico.\n\nPara crear un médico vaya al menú Maestros -> "
                           "Usuarios."));
    return;
  }
  if (!GuardaPendientes()) return;
  const bool ok = Guarded([this] {
    db::DataSet& v = dm->IbdVisitas;
    if (!v.Active()) dm->AbreVisita(0);
    v.Append();
    v.FieldByName("FECHA").SetDateTime(dm->Ahora());
    v.FieldByName("TARIFA").SetInt(0);
    v.FieldByName("MEDICO").SetInt(klConfig && klConfig->Usuario.MedicoSw ? Tdmv::UsuarioId() : 0);
    v.FieldByName("VISTO").SetString(QStringLiteral("N"));
  });
  if (!ok) return;
  CargaMedicos(true);
  PonHora(dm->Ahora().time());
  DbEdIdVisita->setEnabled(true);
  CargaVisita();
  DbCbLopd->setChecked(false);
  DbEdIdVisita->setFocus();
}

void TfVisitas::DbEdHistoriaSalida() {
  if (enHistoria_) return;
  const int actual = HayPaciente() ? dm->IbdPac.FieldByName("HISTORIA").AsInt() : 0;
  if (DbEdHistoria->DataLink().IsModified() || Insertando() || DbEdHistoria->text().toInt() != actual)
    DbEdHistoriaExit();
}

void TfVisitas::DbEdHistoriaExit() {
  if (enHistoria_) return;
  enHistoria_ = true;
  Guarded([this] {
    db::DataSet& v = dm->IbdVisitas;
    db::DataSet& p = dm->IbdPac;
    if (DbEdHistoria->DataLink().IsModified() && DbEdHistoria->DataLink().Editing()) DbEdHistoria->DataLink().UpdateRecord();
    if (!v.Active() || (v.RecNo() < 0 && !Insertando())) return;
    const int h = v.FieldByName("HISTORIA").AsInt();
    const auto rechaza = [&](const QString& texto, bool vaciar) {
      if (vaciar) p.Open(QStringLiteral("select * from pacientes where historia=-1"));
      MsgInfo(texto);
      EditaVisita();
      v.FieldByName("HISTORIA").SetInt(0);
      DbEdHistoria->setFocus();
    };
    if (h != 0) {
      if (p.State() != db::DsState::Browse) p.Cancel();
      p.Open(QStringLiteral("select * from pacientes where historia=?"), {h});
      if (p.IsEmpty()) return rechaza(QStringLiteral("La historia nº %1 no existe").arg(h), false);
      if (p.FieldByName("DESACTIVADO").AsString() == QLatin1String("S"))
        return rechaza(QStringLiteral("Este paciente está inactivo y por lo tanto no se puede utilizar para introducir "
                                      "nuevas visitas."),
                       true);
      if (p.FieldByName("LOPDNO").AsString() == QLatin1String("S"))
        return rechaza(QStringLiteral("Este paciente ha cancelado su autorización LOPD y no se puede utilizar para "
                                      "introducir nuevas visitas."),
                       true);
      EditaVisita();
      v.FieldByName("SEGURO").SetInt(p.FieldByName("SEGURO").AsInt());
      v.FieldByName("TARIFA").SetInt(p.FieldByName("TARIFA").AsInt());
      CbSegurosSelect(false);
      v.FieldByName("POLIZA").SetValue(p.FieldByName("POLIZA").AsVariant());
      const QString lopd = p.FieldByName("LOPD").AsString();
      if (lopd != QLatin1String("S") && lopd != QLatin1String("N")) {
        p.Edit();
        p.FieldByName("LOPD").SetString(QStringLiteral("N"));
      }
      MuestraFoto();
      LbEdad->setText(dm->EdadText());
      HabilitaNombres(false);
      BbModHist->setVisible(PuedeModificarHistoria());
      Paneles[1]->setText(QStringLiteral("Historia : %1").arg(h));
      Paneles[2]->setText(p.FieldByName("APPNOM").AsString());
      DbEdMotivoc->setFocus();
      return;
    }
    {
      QSignalBlocker b1(CbSeguros), b2(CbTarifas), b3(CbCopago);
      for (TklComboBox* c : {CbSeguros, CbTarifas, CbCopago}) c->setCurrentIndex(-1);
    }
    EditaVisita();
    for (const char* c : {"SEGURO", "TARIFA", "COPAGOCIA"}) v.FieldByName(c).SetInt(0);
    for (const char* c : {"POLIZA", "COPAGOPOLIZA"}) v.FieldByName(c).Clear();
    for (QWidget* w : std::initializer_list<QWidget*>{LbTarifa, CbTarifas, LbCopago, CbCopago, LbCopagoPoliza,
                                                      DbEdCopagoPoliza})
      w->hide();
    copagoVisible_ = false;
    HabilitaNombres(true);
    BbModHist->hide();
    if (p.State() != db::DsState::Insert) {
      if (p.State() == db::DsState::Edit) p.Cancel();
      if (!p.Active()) p.Open(QStringLiteral("select * from pacientes where historia=-1"));
      p.Append();
    }
    MuestraFoto();
    DbEdNombre->setFocus();
  });
  enHistoria_ = false;
}

void TfVisitas::BbModHistClick() {
  HabilitaNombres(true);
  BbModHist->hide();
}

void TfVisitas::HabilitaNombres(bool enabled) {
  for (QLineEdit* e : {DbEdNombre, DbEdApp1, DbEdApp2}) e->setEnabled(enabled);
}

bool TfVisitas::PuedeModificarHistoria() const {
  if (Tdmv::EsAdministrador()) return true;
  return Tdm->LoadCfgStr(QStringLiteral("SoloAdmModHist"), QStringLiteral("S"), 0, false) != QLatin1String("S");
}

void TfVisitas::CbSegurosSelect(bool porUsuario) {
  db::DataSet& v = dm->IbdVisitas;
  const bool hay = v.Active() && (v.RecNo() >= 0 || Insertando());
  Guarded([&] {
    if (porUsuario) {
      if (!hay) return;
      EditaVisita();
      v.FieldByName("SEGURO").SetInt(CbSeguros->GetKeyInt());
    } else {
      QSignalBlocker b(CbSeguros);
      if (!hay || !CbSeguros->SetKeyInt(v.FieldByName("SEGURO").AsInt())) CbSeguros->setCurrentIndex(-1);
    }
    const int seguro = CbSeguros->Selected() ? CbSeguros->GetKeyInt() : 0;
    {
      QSignalBlocker b(CbTarifas);
      CbTarifas->Zap();
      if (seguro > 0) {
        CbTarifas->LoadInt(QStringLiteral("PREDETERMINADO"), 0);
        for (const Tarifa& t : tarifas_)
          if (t.cia == seguro) CbTarifas->LoadInt(t.nombre, t.id);
      }
      const bool visible = CbTarifas->count() > 1;
      CbTarifas->setVisible(visible);
      LbTarifa->setVisible(visible);
      if (porUsuario) {
        v.FieldByName("TARIFA").SetInt(0);
        CbTarifas->SetKeyInt(0);
        v.FieldByName("COPAGOCIA").SetInt(0);
        v.FieldByName("COPAGOPOLIZA").Clear();
      } else if (hay) {
        const int tarifa = v.FieldByName("TARIFA").AsInt();
        if (!CbTarifas->SetKeyInt(tarifa)) {
          CbTarifas->SetKeyInt(0);
          if (tarifa != 0 && v.FieldByName("HISTORIA").AsInt() > 0) {
            EditaVisita();
            v.FieldByName("TARIFA").SetInt(0);
          }
        }
      }
    }
    CbTarifasSelect(false);
  });
}

void TfVisitas::CbTarifasSelect(bool porUsuario) {
  db::DataSet& v = dm->IbdVisitas;
  const bool hay = v.Active() && (v.RecNo() >= 0 || Insertando());
  Guarded([&] {
    if (porUsuario && hay) {
      EditaVisita();
      v.FieldByName("TARIFA").SetInt(CbTarifas->GetKeyInt());
    }
    bool copago = false;
    if (klConfig && klConfig->Consulta.swCopago && hay) {
      const int tarifa = CbTarifas->Selected() ? CbTarifas->GetKeyInt() : 0;
      const int seguro = CbSeguros->Selected() ? CbSeguros->GetKeyInt() : 0;
      if (tarifa != 0) {
        for (const Tarifa& t : tarifas_)
          if (t.id == tarifa) copago = t.copago;
      } else if (seguro > 0) {
        db::Query q(Tdm->Ibt);
        copago = ExecSql(q, QStringLiteral("select copago from seguros where id=?"), {seguro}) &&
                 q.Fields(0).AsString() == QLatin1String("S");
      }
    }
    if (copago) {
      QSignalBlocker b(CbCopago);
      if (!CbCopago->SetKeyInt(v.FieldByName("COPAGOCIA").AsInt())) CbCopago->setCurrentIndex(-1);
    }
    copagoVisible_ = copago;
    for (QWidget* w : std::initializer_list<QWidget*>{LbCopago, CbCopago, LbCopagoPoliza, DbEdCopagoPoliza})
      w->setVisible(copago);
  });
}

void TfVisitas::CbCopagoSelect() {
  Guarded([this] {
    if (IdVisita() == 0 && !Insertando()) return;
    EditaVisita();
    dm->IbdVisitas.FieldByName("COPAGOCIA").SetInt(CbCopago->GetKeyInt());
  });
}

bool TfVisitas::ValidaVisita() {
  if (!Guarded([this] { EscribePendientes(); })) return false;
  db::DataSet& v = dm->IbdVisitas;
  db::DataSet& p = dm->IbdPac;
  if (!v.Active() || (v.RecNo() < 0 && !Insertando())) return false;
  QStringList faltan;
  if (FechaVacia(v.FieldByName("FECHA"))) faltan << QStringLiteral("Debe introducir la fecha y hora de la visita.");
  if (v.FieldByName("MEDICO").AsInt() == 0) faltan << QStringLiteral("Debe introducir el médico de la visita.");
  const bool pac = HayPaciente();
  if (!pac || p.FieldByName("NOMBRE").AsString().trimmed().isEmpty() ||
      p.FieldByName("APP1").AsString().trimmed().isEmpty())
    faltan << QStringLiteral("Debe introducir el nombre y por lo menos el primer apellido del paciente.");
  if (!pac || FechaVacia(p.FieldByName("FNACI")))
    faltan << QStringLiteral("Debe introducir la fecha de nacimiento del paciente.");
  if (v.FieldByName("SEGURO").AsInt() == 0) faltan << QStringLiteral("Debe seleccionar el seguro del paciente.");
  if (copagoVisible_ && (!CbCopago->Selected() || CbCopago->GetKeyInt() == 0))
    faltan << QStringLiteral("Seleccione el seguro de copago.");
  if (faltan.isEmpty()) return true;
  MsgInfo(QStringLiteral("Los datos de la visita estan incompletos.\n\n") + faltan.join(QLatin1Char('\n')));
  return false;
}

bool TfVisitas::CompruebaPacienteNuevo() {
  if (!Insertando()) return true;
  const int h = Historia();
  const QString email = HayPaciente() ? dm->IbdPac.FieldByName("EMAIL").AsString() : QString();
  QString error;
  if (!dm->CandidatosPacienteNuevo(h, email, &error)) {
    if (error.isEmpty()) return true;
    MsgError(error);
    return false;
  }
  TfPacientesCheck w(dm->IbdPac, dm->IbqCandidatos, this);
  w.exec();
  if (w.Retorno == 0) return false;
  if (w.Retorno == -1) return true;
  const int elegida = w.Retorno;
  Guarded([&] {
    if (dm->IbdPac.State() == db::DsState::Insert) dm->IbdPac.Cancel();
    dm->IbdVisitas.FieldByName("HISTORIA").SetInt(elegida);
  });
  DbEdHistoriaExit();
  MsgAtencion(QStringLiteral("Se ha recuperado la historia seleccionada. Compruebe si hay que modificar algún dato."));
  return false;
}

void TfVisitas::BbGuardarClick() {
  if (ocupado_) return;
  ocupado_ = true;
  struct Libera {
    TfVisitas* w;
    ~Libera() {
      w->ocupado_ = false;
      w->BbGuardar->setEnabled(w->Pc1->currentIndex() == pgVisita || w->Pc1->currentIndex() == pgObs);
    }
  } libera{this};
  BbGuardar->setEnabled(false);
  if (!ValidaVisita()) return;
  if (IdVisita() != 0 && !Insertando() && bloqueoModificar_) return;
  db::DataSet& v = dm->IbdVisitas;
  db::DataSet& p = dm->IbdPac;
  if (!Insertando()) {
    HourGlass wait;
    const bool ok = p.State() == db::DsState::Insert ? GuardaConPacienteNuevo() : Guarded([&] {
      if (p.State() == db::DsState::Edit) {
        p.Post();
        EditaVisita();
        v.FieldByName("FECMOD").SetDateTime(dm->Ahora());
      }
      if (v.State() == db::DsState::Edit) v.Post();
    });
    if (!ok) return;
    HabilitaNombres(false);
    BbModHist->setVisible(PuedeModificarHistoria() && !bloqueoModificar_);
    // A visit moved to another patient: the list shows that patient's visits.
    db::DataSet& lista = dm->IbqVisitas;
    if (lista.Active() && !lista.IsEmpty() && lista.FieldByName("HISTORIA").AsInt() != Historia()) CargaVisita();
  } else {
    if (!CompruebaPacienteNuevo()) return;
    HourGlass wait;
    const bool ok = Guarded([&] {
      if (v.FieldByName("HISTORIA").AsInt() != 0) {
        if (p.State() == db::DsState::Edit) p.Post();
      } else {
        p.Post();
        v.FieldByName("HISTORIA").SetInt(p.FieldByName("HISTORIA").AsInt());
      }
      v.Post();
    });
    if (!ok) return;
    DbEdIdVisita->setEnabled(false);
    Guarded([this] { dm->AbreVisita(IdVisita()); });
    CargaVisita();
  }
  MarcaRecargaDiario();
  {
    HourGlass wait;
    QString error;
    if (!dm->CopiaSeguroAPaciente(&error)) MsgError(error);
    Guarded([] { Tdm->Ibt.CommitRetaining(); });
    VisitaCambiada();
  }
  if (klConfig && klConfig->Lopd.Avisar && Pc1->currentIndex() == pgVisita && HayPaciente() &&
      dm->IbdPac.FieldByName("LOPD").AsString() != QLatin1String("S"))
    MsgInfo(QStringLiteral("Este paciente no ha firmado el consentimiento para recabar sus datos en cumplimiento de la "
                           "LOPD\n\nSi quiere desactivar este mensaje puede hacerlo como administrador en la opción "
                           "Configuración -> Varios"));
}

void TfVisitas::BbBorrarClick() {
  if (ocupado_) return;
  const int page = Pc1->currentIndex();
  int id = 0;
  QDate fecha;
  if (page == pgVisita) {
    if (Insertando()) {
      Guarded([this] {
        if (dm->IbdPac.State() != db::DsState::Browse) dm->IbdPac.Cancel();
        dm->IbdVisitas.Cancel();
      });
      UltimaVisita();
      return;
    }
    id = IdVisita();
    if (id == 0) return;
    fecha = dm->IbdVisitas.FieldByName("FECHA").AsDate();
  } else if (page == pgDiario) {
    if (!Diario->HayFila()) return;
    id = Diario->IdVisitaActual();
    Guarded([&] {
      db::Query q(Tdm->Ibt);
      if (ExecSql(q, QStringLiteral("select fecha from visitas where id=?"), {id})) fecha = q.Fields(0).AsDate();
    });
  } else {
    return;
  }
  if (Tdmv::Bloqueada(Tdmv::LimiteVisitasBorrar(), Tdmv::EdadVisitaDias(fecha, dm->Hoy()), Tdmv::UsuarioId())) {
    MsgInfo(QStringLiteral("Debido a la configuración de seguridad esta visita está fuera del plazo permitido para "
                           "poder borrarla."));
    return;
  }
  const QString facturas = QStringLiteral("Esta visita tiene facturas y por lo tanto no se puede eliminar.");
  bool conFacturas = false;
  if (!Guarded([&] { conFacturas = dm->TieneFacturas(id); })) return;
  if (conFacturas) {
    MsgInfo(facturas);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar esta visita ?\n\nSe borrarán sus informes y documentos"),
                  QStringLiteral("¡ Atención !"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  ocupado_ = true;
  QString error;
  bool hecho;
  {
    HourGlass wait;
    if (page == pgVisita || id == IdVisita())
      Guarded([this] {
        if (dm->IbdPac.State() != db::DsState::Browse) dm->IbdPac.Cancel();
        if (dm->IbdVisitas.State() != db::DsState::Browse) dm->IbdVisitas.Cancel();
      });
    hecho = dm->BorraVisita(id, &error);
  }
  ocupado_ = false;
  if (!hecho) {
    if (error.startsWith(QStringLiteral("Esta visita")) || error.startsWith(QStringLiteral("La visita")))
      MsgInfo(error);
    else
      MsgError(error);
    return;
  }
  if (!error.isEmpty()) MsgError(error);
  MarcaRecargaDiario();
  if (page == pgVisita || id == IdVisita()) {
    // Its paragraphs went with it: an edit of one left pending would refuse every later move.
    Guarded([this] {
      if (dm->IbdResul.Active() && dm->IbdResul.State() != db::DsState::Browse) dm->IbdResul.Cancel();
    });
    UltimaVisita();
  }
  if (page == pgDiario) Diario->CargaDiario();
}

void TfVisitas::AplicaSeguridad() {
  const int id = IdVisita();
  const bool admin = Tdmv::EsAdministrador();
  int edad = 0;
  if (id != 0) edad = Tdmv::EdadVisitaDias(dm->IbdVisitas.FieldByName("FECHA").AsDate(), dm->Hoy());
  const auto bloquea = [&](int limite) { return !admin && id != 0 && Tdmv::Bloqueada(limite, edad, Tdmv::UsuarioId()); };
  const bool noBorrar = bloquea(Tdmv::LimiteVisitasBorrar());
  const bool noModificar = bloquea(Tdmv::LimiteVisitasModificar());
  const bool noObs = bloquea(Tdmv::LimiteObsModificar());
  const bool noDoc = bloquea(Tdmv::LimiteDocBorrar());
  bloqueoModificar_ = noModificar;
  LbNoBorrar->setVisible(noBorrar);
  LbNoModificar->setVisible(noModificar);
  LbObsNoModificar->setVisible(noObs);
  LbDocNoBorrar->setVisible(noDoc);
  PanelSeguridad->setVisible(noBorrar || noModificar || noObs || noDoc);
  const bool editable = !noModificar;
  if (editable != swEnabledAnt) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             klDBEdFecha2, DtpHora, DbLcbVisitaMedico, DbEdHistoria, SbBuscar, DbEdNombre, DbEdApp1, DbEdApp2,
             klDBEdFecNac, DbCbSexo, DbCbGs1, DbCbGs2, DbEdDni, DbEdProfesion, DbEdDireccion, DbEdDireccion2, DbEdCp,
             DbEdPoblacion, DbCbProvincia, DbEdTelefono, DbEdMovil, DbEdEmail, CbSeguros, CbTarifas, CbCopago,
             DbEdPoliza, DbEdCopagoPoliza, ImageFoto, ImageSinFoto, DbCbLopd, DbEdMotivoc})
      w->setEnabled(editable);
    swEnabledAnt = editable;
  }
  // Through the link: its own read-only state is set again on every change of the visit's state.
  linkObsVisita_->SetReadOnly(noObs);
  QPalette pal = DbMemoObsPaciente->palette();
  if (noObs) pal.setColor(QPalette::Base, kObsBloqueadas);
  DbMemoObsVisita->setPalette(pal);
  GbObsVisita->setTitle(noObs ? QStringLiteral("Observaciones exclusivas de esta visita (no editable debido a la "
                                               "configuración de seguridad)")
                              : QStringLiteral("Observaciones exclusivas de esta visita"));
}

// ---------------------------------------------------------------------------------------------
// Navigation

// The history number of a stored visit was emptied for a new patient: the patient and the visit
// bound to it are stored together or not at all.
bool TfVisitas::GuardaConPacienteNuevo() {
  QString error;
  if (dm->GuardaVisitaPacienteNuevo(&error)) return true;
  MsgError(error);
  return false;
}

bool TfVisitas::GuardaPendientes() {
  if (!Insertando() && dm->IbdPac.State() == db::DsState::Insert) {
    // Leaving it stores the new patient as "Guardar" does, after the same checks.
    if (!Guarded([this] { Informe->GuardaEdicion(); }) || !ValidaVisita() || !GuardaConPacienteNuevo()) return false;
    MarcaRecargaDiario();
    return true;
  }
  return Guarded([this] {
    Informe->GuardaEdicion();
    EscribePendientes();
    if (dm->IbdPac.State() == db::DsState::Edit) dm->IbdPac.Post();
    if (dm->IbdVisitas.State() == db::DsState::Edit) dm->IbdVisitas.Post();
  });
}

void TfVisitas::AjustaNombresTrasCarga() {
  if (IdVisita() != 0 && !Insertando()) {
    HabilitaNombres(false);
    BbModHist->setVisible(PuedeModificarHistoria() && !bloqueoModificar_);
  } else {
    HabilitaNombres(Insertando());
    BbModHist->hide();
  }
}

void TfVisitas::CargaVisita() {
  HourGlass wait;
  Guarded([this] {
    QString error;
    if (!dm->CargaVisitasPaciente(Historia(), CbMisVisitas->isChecked(), IdVisita(), &error))
      throw std::runtime_error(error.toStdString());
  });
  AplicaSeguridad();
  AjustaNombresTrasCarga();
  DbGridVisitas->viewport()->update();
  if (Pc1->currentIndex() == pgInforme) Guarded([this] { Informe->CargaParrafos(); });
  if (Pc1->currentIndex() == pgCie) Diagnosticos->CargaDiagnosticosPaciente();
}

void TfVisitas::AbreYCarga(int id) {
  if (Guarded([&] { dm->AbreVisita(id); })) CargaVisita();
}

void TfVisitas::ClicDesdeBuscador(int idVisita, int idRes) {
  if (Insertando()) {
    MsgInfo(kGuardarAntes);
    return;
  }
  bool existe = false;
  if (!GuardaPendientes() || !Guarded([&] { existe = dm->ExisteVisita(idVisita); }) || !existe) return;
  AbreYCarga(idVisita);
  if (Pc1->isTabVisible(pgInforme)) Pc1->setCurrentIndex(pgInforme);
  if (Pc1->currentIndex() == pgInforme) Guarded([&] { Informe->SeleccionaParrafo(idRes); });
}

void TfVisitas::UltimaVisita() {
  Guarded([this] {
    if (dm->IbdPac.State() == db::DsState::Insert) dm->IbdPac.Cancel();
    if (Insertando()) dm->IbdVisitas.Cancel();
  });
  DbEdIdVisita->setEnabled(false);
  int id = 0;
  Guarded([&] { id = dm->UltimaVisita(CbMisVisitas->isChecked()); });
  AbreYCarga(id);
}

void TfVisitas::BbUltimaClick() {
  if (!GuardaPendientes()) return;
  UltimaVisita();
}

// Moves to the visit the search finds; refused while a new visit is entered, nothing without a visit.
void TfVisitas::Mueve(const std::function<Tdmv::Movimiento(int id)>& busca) {
  if (Insertando()) {
    MsgInfo(kGuardarAntes);
    return;
  }
  const int id = IdVisita();
  if (id == 0) return;
  Tdmv::Movimiento m;
  {
    HourGlass wait;
    if (!GuardaPendientes()) return;
    if (!Guarded([&] { m = busca(id); })) return;
    if (m.id != 0) AbreYCarga(m.id);
  }
  if (m.id == 0) MsgInfo(m.mensaje);
  if (m.ocultas > 0) ShowMessage(m.MensajeOcultas(), QStringLiteral("LOPD"), MsgIcon::Information);
}

void TfVisitas::VisitaAnteriorSiguiente(int direccion) {
  Mueve([&](int id) { return dm->VisitaAnteriorSiguiente(id, direccion, CbMisVisitas->isChecked()); });
}

void TfVisitas::VisitaPacienteAnteriorSiguiente(int modo) {
  Mueve([&](int id) { return dm->VisitaPaciente(Historia(), id, modo, CbMisVisitas->isChecked()); });
}

void TfVisitas::DbGridVisitasClick() {
  if (Insertando() || !dm->IbqVisitas.Active() || dm->IbqVisitas.RecNo() < 0) return;
  const int id = dm->IbqVisitas.FieldByName("ID").AsInt();
  if (id == IdVisita()) return;
  if (!GuardaPendientes()) return;
  if (!Guarded([&] { dm->AbreVisita(id); })) return;
  DbGridVisitas->viewport()->update();
  BbGuardar->setFocus();
  AplicaSeguridad();
  AjustaNombresTrasCarga();
}

void TfVisitas::CbMisVisitasClick() {
  const int h = Historia();
  if (h == 0 || Insertando()) return;
  if (!GuardaPendientes()) return;
  int id = 0;
  Guarded([&] { id = dm->UltimaVisitaPaciente(h, CbMisVisitas->isChecked()); });
  if (id != 0) {
    AbreYCarga(id);
    return;
  }
  MsgInfo(QStringLiteral("No tiene ninguna visita con este paciente.\nEl programa se posicionará en la última visita."));
  BbUltimaClick();
}

void TfVisitas::DbEdIdVisitaExit() {
  if (!DbEdIdVisita->isEnabled()) return;
  DbEdIdVisita->setEnabled(false);
  bool ok = false;
  const int n = DbEdIdVisita->text().trimmed().toInt(&ok);
  if (!ok || n == 0 || !Insertando()) return;
  bool existe = false;
  Guarded([&] { existe = dm->ExisteVisita(n); });
  if (existe) {
    Guarded([this] {
      if (dm->IbdPac.State() == db::DsState::Insert) dm->IbdPac.Cancel();
      dm->IbdVisitas.Cancel();
    });
    AbreYCarga(n);
    return;
  }
  MsgInfo(QStringLiteral("La visita nº %1 no existe").arg(n));
  UltimaVisita();
  BbNuevo->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Patient search

void TfVisitas::SbBuscarClick() {
  if (Insertando() || PuedeModificarHistoria()) {
    AbreBuscar(SbBuscar->mapToGlobal(SbBuscar->rect().bottomRight()), 2);
    return;
  }
  MsgInfo(QStringLiteral("Según la configuración del programa sólo el administrador puede modificar la historia de una "
                         "visita.\nSi quiere cambiar esta configuración, entre al programa como Administrador y vaya a "
                         "la opción de menú:\n\nConfiguración -> Configuración -> Global -> Varios\n\ny desmarque la "
                         "casilla correspondiente."));
}

void TfVisitas::AbreBuscar(const QPoint& pos, int tag) {
  PumBuscarTag = tag;
  actBuscar_[3]->setVisible(tag == 2);
  PumBuscar->popup(pos);
}

void TfVisitas::ReconstruyeMenuRecientes() {
  if (!PumBuscar) return;
  PumBuscar->clear();
  const char* comandos[] = {"Buscar por apellidos  F1", "Buscar por fecha de nacimiento  F2", "Buscar por DNI  F3",
                            "Buscar en la agenda de hoy  F4"};
  for (int i = 0; i < 4; ++i) {
    actBuscar_[i] = PumBuscar->addAction(QString::fromUtf8(comandos[i]));
    actBuscar_[i]->setObjectName(QStringLiteral("miBuscar%1").arg(i + 1));
    connect(actBuscar_[i], &QAction::triggered, this, [this, i] {
      if (i == 3)
        BuscarEnAgendaHoy();
      else
        BuscarPaciente(i + 1, PumBuscarTag);
    });
  }
  actBuscar_[3]->setVisible(PumBuscarTag == 2);
  if (Recientes.empty()) return;
  PumBuscar->addSeparator();
  for (int h : Recientes) {
    if (!nombresRecientes_.count(h)) nombresRecientes_[h] = dm->TextoHistoriaReciente(h);
    QAction* a = PumBuscar->addAction(nombresRecientes_[h] + QStringLiteral(" (%1)").arg(h));
    a->setData(h);
    connect(a, &QAction::triggered, this, [this, h] { SeleccionaHistoriaReciente(h); });
  }
}

void TfVisitas::AnadeHistoriaReciente(int historia, const QString& nombre) {
  if (historia == 0) return;
  nombresRecientes_[historia] = nombre.isEmpty() ? dm->TextoHistoriaReciente(historia) : nombre;
  Tdmv::AnadeHistoriaReciente(Recientes, historia);
  ReconstruyeMenuRecientes();
}

void TfVisitas::SeleccionaHistoriaReciente(int historia) {
  if (PumBuscarTag == 1)
    Diario->SetFiltroHistoria(historia);
  else
    PonHistoria(historia);
}

void TfVisitas::PonHistoria(int historia) {
  HourGlass wait;
  if (!Guarded([&] {
        if (IdVisita() == 0 && !Insertando()) throw std::runtime_error("No hay ninguna visita");
        EditaVisita();
        dm->IbdVisitas.FieldByName("HISTORIA").SetInt(historia);
      }))
    return;
  DbEdHistoriaExit();
}

void TfVisitas::BuscarPaciente(int comando, int tag) {
  QString filtro;
  if (!Tdmv::EsAdministrador())
    filtro = tag == 1 ? QStringLiteral("(lopdno is null or lopdno<>'S')") : PatientFilter();
  int historia = 0;
  if (comando == 2) {
    TFBrowsef b(this);
    ConfiguraBusquedaPaciente(b, filtro);
    b.BrowseFecCaption = QStringLiteral("Busqueda de pacientes por fecha de nacimiento");
    if (b.exec() == QDialog::Accepted) historia = b.BrowseFecReturn;
  } else {
    TfBrowseb b(this);
    ConfiguraBusquedaPaciente(b, comando == 3 ? TBusquedaPaciente::Dni : TBusquedaPaciente::Apellidos, filtro);
    if (comando == 3) b.Browse4Caption = QStringLiteral("Busqueda de pacientes por DNI");
    if (b.exec() == QDialog::Accepted) historia = b.Browse4Return;
  }
  if (historia == 0) return;
  if (tag == 1)
    Diario->SetFiltroHistoria(historia);
  else
    PonHistoria(historia);
}

void TfVisitas::BuscarEnAgendaHoy() {
  if (!Insertando() || IdVisita() >= 1) {
    MsgAtencion(QStringLiteral("Esta opción sólo se puede utilizar cuando se introduce una nueva visita."));
    return;
  }
  fagBrowse->idAgenda = dm->IbdVisitas.FieldByName("MEDICO").AsInt();
  fagBrowse->fechaAgenda = dm->Hoy();
  fagBrowse->exec();
  if (!fagBrowse->swSeleccionado) return;
  db::DataSet& a = Tdm->IbqApuntes;
  db::DataSet& v = dm->IbdVisitas;
  Guarded([&] {
    if (v.FieldByName("MEDICO").AsInt() == 0 && fagBrowse->IbqGenericas.RecNo() >= 0) {
      v.FieldByName("MEDICO").SetInt(fagBrowse->IbqGenericas.FieldByName("ID").AsInt());
      CargaMedicos(true);
    }
    PonHora(QTime(a.FieldByName("HORAINI").AsInt(), a.FieldByName("MININI").AsInt()));
    v.FieldByName("MOTIVOC").SetValue(a.FieldByName("MOTIVOC").AsVariant());
  });
  const int historia = a.FieldByName("HISTORIA").AsInt();
  if (historia != 0) {
    PonHistoria(historia);
    return;
  }
  Guarded([&] { v.FieldByName("HISTORIA").SetInt(0); });
  DbEdHistoriaExit();
  Guarded([&] {
    db::DataSet& p = dm->IbdPac;
    for (const char* c : {"NOMBRE", "APP1", "APP2", "MOVIL", "TELEFONO", "EMAIL"})
      p.FieldByName(c).SetValue(a.FieldByName(c).AsVariant());
    v.FieldByName("SEGURO").SetInt(a.FieldByName("SEGURO").AsInt());
    CbSegurosSelect(false);
  });
  DbEdNombre->setFocus();
}

// ---------------------------------------------------------------------------------------------
// Closing

void TfVisitas::done(int r) {
  if (!CerrarVentana()) return;
  QDialog::done(r);
}

bool TfVisitas::CerrarVentana() {
  HourGlass wait;
  swClosing = true;
  dm->SetClosing(true);
  // A change that cannot be stored (another workstation changed or deleted the row) would keep the
  // window open for good: the user may leave it behind.
  if (!GuardaPendientes()) {
    if (ShowMessage(QStringLiteral("No se han podido guardar los cambios.\n\n¿ Desea cerrar la ventana sin guardarlos ?"),
                    QStringLiteral("¡ Atención !"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes) {
      swClosing = false;
      dm->SetClosing(false);
      return false;
    }
    Guarded([this] {
      for (db::DataSet* ds : {&dm->IbdResul, &dm->IbdPac, &dm->IbdVisitas})
        if (ds->Active() && ds->State() != db::DsState::Browse) ds->Cancel();
    });
  }
  Guarded([this] {
    Tdmv::Interruptores i;
    i.soloHoy = swSoloHoy;
    i.ordenarHora = swOrdenarHora;
    i.soloMisVisitas = CbMisVisitas->isChecked();
    i.cbCieIconos = swCbCieIconos = Diagnosticos->Iconos();
    dm->GuardaInterruptores(i);
    QString error;
    if (!dm->GuardaHistoriasRecientes(Recientes, &error)) throw std::runtime_error(error.toStdString());
  });
  CommitMain();
  CommitDocs();
  if (dm->IbtRo.Active()) Guarded([this] { dm->IbtRo.Commit(); });
  if (dm->IbtAler.Active()) Guarded([this] { dm->IbtAler.Commit(); });
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 1);
  fu.SaveGridColumns(this, DbGridVisitas, 1);
  fu.SaveGridColumns(this, Informe->DbGridRes, 1);
  Diagnosticos->GuardaLayout(this, FormsIniPath());
  return true;
}
