/*
 * Builds the clinical-history tab, with a sorted list of layouts, options and print buttons on the
 * left and a rich-text editor on the right. Clicking a layout, pressing Reload or entering the tab
 * composes the patient's history through dm_ as RTF, which fills both the editor and one row of
 * dm_.Cds. Printing rebuilds Cds from the editor's current text, so corrections typed by hand
 * reach the report. Composing and printing share the ocupado_ flag, raised by Marca for their
 * whole run, so a click that arrives meanwhile returns at once. Muestra loads the list on first
 * use through cargada_ before it selects a layout.
 */
#include "visit/tfrhistcli.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/widgets/tklrichedit.h"
#include "visit/informeimpreso.h"
#include "visit/tfparrafospers.h"

namespace {

// The report layout is read from the Qt resources.
const QString kPlantilla = QStringLiteral(":/visit/fr3/HistoriaClinica.fr3");
const QString kIcono = QStringLiteral(":/visit/iconos/historia.svg");
// Marks the user's default layout in the list.
const QString kIconoPredeterminada = QStringLiteral(":/visit/iconos/historiapredeterminada.svg");
// Action numbers passed to PostLog; the last two are also handed to PrevisualizaInforme.
enum Accion { kAccionPestana = 18, kAccionVer = 4, kAccionImprimir = 5, kAccionPdf = 39, kAccionZip = 20 };

// An invalid date, such as a null one, gives an empty string rather than formatted text.
QString Fecha(const QDate& d) { return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString(); }

// Marks the tab busy for its life; a click that arrives meanwhile finds it so and does nothing.
class Marca {
 public:
  // The destructor sets false rather than the earlier value, so each caller checks ocupado_ first
  // and returns when it is set, and only one Marca lives at a time.
  explicit Marca(bool& flag) : flag_(flag) { flag_ = true; }
  ~Marca() { flag_ = false; }

 private:
  bool& flag_;
};

}  // namespace

TfrHistcli::TfrHistcli(Tdmv& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  LvHistoriasClinicas = new QListWidget(this);
  LvHistoriasClinicas->setObjectName(QStringLiteral("LvHistoriasClinicas"));
  // With sorting on, the items stay in name order whatever order they are added in.
  LvHistoriasClinicas->setSortingEnabled(true);
  LvHistoriasClinicas->setContextMenuPolicy(Qt::CustomContextMenu);
  PumHistorias = new QMenu(this);
  PumHistorias->setObjectName(QStringLiteral("PumHistorias"));
  miPersonalizarHc = PumHistorias->addAction(QStringLiteral("Personalizar"));
  miPersonalizarHc->setObjectName(QStringLiteral("miPersonalizarHc"));
  auto* gbLista = new QGroupBox(QStringLiteral(" Seleccione Historia clínica (botón derecho para personalizar) "), this);
  (new QVBoxLayout(gbLista))->addWidget(LvHistoriasClinicas);

  CbHistcliSolomio = new QCheckBox(QStringLiteral("Mostrar sólo mis párrafos"), this);
  CbHistcliSolomio->setObjectName(QStringLiteral("CbHistcliSolomio"));
  CbHistcliDatos = new QCheckBox(QStringLiteral("Mostrar los datos de la visita (nº, fecha, médico)"), this);
  CbHistcliDatos->setObjectName(QStringLiteral("CbHistcliDatos"));
  BbRecargarHc = MakePushButton(this, "BbRecargarHc", QStringLiteral("Recargar la historia clínica"));

  auto* gbImprimir = new QGroupBox(QStringLiteral(" Ver - Imprimir - Zip "), this);
  BbVerHc = MakePushButton(gbImprimir, "BbVerHc", QStringLiteral("Ver"));
  BbImprimirHc = MakePushButton(gbImprimir, "BbImprimirHc", QStringLiteral("Imprimir"));
  BbZipHc = MakePushButton(gbImprimir, "BbZipHc", QStringLiteral("Enviar a fichero Zip"));
  auto* hImp = new QHBoxLayout(gbImprimir);
  for (QPushButton* b : {BbVerHc, BbImprimirHc, BbZipHc}) hImp->addWidget(b);

  auto* izquierda = new QVBoxLayout;
  izquierda->addWidget(gbLista, 1);
  izquierda->addWidget(CbHistcliSolomio);
  izquierda->addWidget(CbHistcliDatos);
  izquierda->addWidget(BbRecargarHc);
  izquierda->addWidget(gbImprimir);

  DbMemoHistcli = new TklRichEdit(this);
  DbMemoHistcli->setObjectName(QStringLiteral("DbMemoHistcli"));

  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  auto* panel = new QWidget(this);
  panel->setLayout(izquierda);
  // The panel is at least 340 px wide, or wider when its contents need it.
  panel->setFixedWidth(std::max(340, panel->minimumSizeHint().width()));  // the list's title whole
  lay->addWidget(panel);
  lay->addWidget(DbMemoHistcli, 1);

  connect(LvHistoriasClinicas, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PumHistorias->popup(LvHistoriasClinicas->viewport()->mapToGlobal(p)); });
  connect(miPersonalizarHc, &QAction::triggered, this, [this] { Personalizar(); });
  connect(LvHistoriasClinicas, &QListWidget::itemSelectionChanged, this, [this] { ActualizaBotones(); });
  // A double click also sends itemClicked first, so each click of it composes the history.
  connect(LvHistoriasClinicas, &QListWidget::itemClicked, this, [this] { ComponeHistoriaClinica(); });
  connect(LvHistoriasClinicas, &QListWidget::itemDoubleClicked, this, [this] { ComponeHistoriaClinica(); });
  connect(BbRecargarHc, &QPushButton::clicked, this, [this] { ComponeHistoriaClinica(); });
  connect(BbVerHc, &QPushButton::clicked, this, [this] { ImprimeHistoriaClinica(QLatin1Char('V')); });
  connect(BbImprimirHc, &QPushButton::clicked, this, [this] { ImprimeHistoriaClinica(QLatin1Char('I')); });
  connect(BbZipHc, &QPushButton::clicked, this, [this] { ImprimeHistoriaClinica(QLatin1Char('P')); });
  // The list is still empty here, so the print buttons start disabled.
  ActualizaBotones();
}

int TfrHistcli::IdSeleccionada() const {
  const QList<QListWidgetItem*> sel = LvHistoriasClinicas->selectedItems();
  // The layout ID lives in Qt::UserRole of the item, so a selected item with ID 0 counts as none.
  return sel.isEmpty() ? 0 : sel.front()->data(Qt::UserRole).toInt();
}

QString TfrHistcli::NombreSeleccionada() const {
  const QList<QListWidgetItem*> sel = LvHistoriasClinicas->selectedItems();
  return sel.isEmpty() ? QString() : sel.front()->text();
}

void TfrHistcli::ActualizaBotones() {
  const bool hay = IdSeleccionada() != 0;
  for (QPushButton* b : {BbVerHc, BbImprimirHc, BbZipHc}) b->setEnabled(hay);
}

QString TfrHistcli::ComentarioLog() const {
  // A missing callback gives 0, so an example output is "HIST=0 VISITA=0 HC=" before the window
  // sets anything.
  return QStringLiteral("HIST=%1 VISITA=%2 HC=%3")
      .arg(Historia ? Historia() : 0)
      .arg(IdVisita ? IdVisita() : 0)
      .arg(NombreSeleccionada());
}

void TfrHistcli::CargaListaHistorias() {
  QString error;
  const auto historias = dm_.HistoriasClinicas(Tdmv::UsuarioId(), &error);
  // dm_ reports failure through the error text, which becomes an exception; cargada_ is set only
  // after it, so a failed load is tried again on the next Muestra.
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  cargada_ = true;
  const int predeterminada = HistoriaPredeterminada ? HistoriaPredeterminada() : 0;
  LvHistoriasClinicas->clear();
  for (const auto& [id, nombre] : historias) {
    // The item whose ID equals the user's default layout gets the distinct icon.
    auto* it = new QListWidgetItem(QIcon(id == predeterminada ? kIconoPredeterminada : kIcono), nombre);
    it->setData(Qt::UserRole, id);
    LvHistoriasClinicas->addItem(it);
  }
  LvHistoriasClinicas->sortItems();
  ActualizaBotones();
}

void TfrHistcli::Muestra() {
  if (ocupado_) return;
  if (!cargada_) CargaListaHistorias();
  LvHistoriasClinicas->clearSelection();
  const int predeterminada = HistoriaPredeterminada ? HistoriaPredeterminada() : 0;
  // The first row is the fallback; the loop then takes the item whose ID matches the default, the
  // last one if several match.
  QListWidgetItem* elegido = LvHistoriasClinicas->count() ? LvHistoriasClinicas->item(0) : nullptr;
  for (int i = 0; i < LvHistoriasClinicas->count(); ++i)
    if (LvHistoriasClinicas->item(i)->data(Qt::UserRole).toInt() == predeterminada) elegido = LvHistoriasClinicas->item(i);
  if (elegido) LvHistoriasClinicas->setCurrentItem(elegido);
  // Composes even when the list is empty; Compone then finds ID 0 and leaves the editor empty.
  ComponeHistoriaClinica();
}

void TfrHistcli::Personalizar() {
  if (ocupado_) return;
  {
    TfParrafosPers p(dm_, window());
    p.Tipo = QStringLiteral("HC");
    // The dialog is destroyed at the closing brace, before the list is reloaded with whatever it
    // changed.
    p.exec();
  }
  // The reload runs inside Guarded, unlike the one in Muestra, which lets its exception travel to
  // the caller.
  Guarded([this] { CargaListaHistorias(); });
}

// ---------------------------------------------------------------------------------------------
// Composition

QByteArray TfrHistcli::Texto(const Tdmv::HistoriaClinica& h, bool datos, bool alternativo) {
  // Each section adds its title and then each entry's text; with datos set, each text is preceded
  // by a line such as the date, " Visita nº 45 " and the doctor.
  CuerpoRtf cuerpo(alternativo);
  for (const Tdmv::SeccionHc& s : h.secciones) {
    cuerpo.Titulo(s.titulo);
    for (const Tdmv::EntradaHc& e : s.entradas) {
      if (datos)
        cuerpo.LineaDatos(Fecha(e.fecha.date()) + QStringLiteral(" Visita nº ") + QString::number(e.visita) +
                          u' ' + e.medico);
      cuerpo.Texto(e.memo);
    }
  }
  return cuerpo.Rtf();
}

bool TfrHistcli::ComponeHistoriaClinica() {
  if (ocupado_) return false;
  Marca ocupado(ocupado_);
  bool ok = false;
  // ok stays false unless Compone returns normally.
  Guarded([this, &ok] { ok = Compone(); });
  return ok;
}

bool TfrHistcli::Compone() {
  HourGlass espera;
  const int id = IdSeleccionada();
  // With "only my paragraphs" checked, the current user's ID restricts the composition; 0 means
  // all doctors.
  const Tdmv::HistoriaClinica h = dm_.ComponeHistoriaClinica(
      id, Historia ? Historia() : 0, CbHistcliSolomio->isChecked() ? Tdmv::UsuarioId() : 0);
  // Cds is reset to one empty row before the result is checked, so a failed or empty composition
  // leaves both Cds and the editor blank.
  dm_.Cds.Clear();
  const int fila = dm_.Cds.Append();
  DbMemoHistcli->clear();
  if (!h.ok) {
    // The composition supplies its own text and title; the error icon is used only when h.error is
    // set.
    ShowMessage(h.mensaje, h.titulo, h.error ? MsgIcon::Error : MsgIcon::Information);
    return false;
  }
  // Nothing is selected, so the empty editor is the whole result.
  if (!id) return true;
  // The alternative RTF form is used when the RicheditAlt setting is "F", and never without
  // settings.
  const QByteArray texto = Texto(h, CbHistcliDatos->isChecked(), klConfig && klConfig->Informes.RicheditAlt == u"F");
  // Repainting is held off while the RTF loads and turned back on afterwards.
  DbMemoHistcli->setUpdatesEnabled(false);
  ReadRtf(texto, *DbMemoHistcli->document());
  DbMemoHistcli->setUpdatesEnabled(true);
  dm_.Cds.SetValue(fila, QStringLiteral("MEMO"), texto);
  // The log entry is written only once a history is shown.
  PostLog(kAccionPestana, ComentarioLog());
  DbMemoHistcli->moveCursor(QTextCursor::Start);
  DbMemoHistcli->verticalScrollBar()->setValue(0);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Printing

bool TfrHistcli::CargaPlantilla(report::ReportTemplate& tpl, int desplazamiento, QString* error) {
  // Fails only when the template does not load, with the reason in *error; the listed memos are
  // then moved by desplazamiento.
  if (!CargaPlantillaVisita(kPlantilla, tpl, error)) return false;
  DesplazaMemos(tpl, desplazamiento,
                {QStringLiteral("MemoRegistro"), QStringLiteral("MemoTitulo"), QStringLiteral("MemoPax")},
                {QStringLiteral("MemoFnaci"), QStringLiteral("MemoSexo")});
  return true;
}

void TfrHistcli::ImprimeHistoriaClinica(QChar modo) {
  if (ocupado_) return;
  Marca ocupado(ocupado_);
  Guarded([this, modo] { Imprime(modo); });
}

void TfrHistcli::Imprime(QChar modo) {
  HourGlass espera;
  // The ZIP mode needs a password in the settings; without settings or with an empty password,
  // only the info box is shown.
  if (modo == u'P' && (!klConfig || klConfig->Zip.Pwd.isEmpty())) {
    ShowMessage(TextoSinClaveZip(), QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  const int historia = Historia ? Historia() : 0;
  TklReport informe;
  QString error;
  // The header shift comes from the settings, or 0 without them.
  if (!CargaPlantilla(informe.Template, klConfig ? klConfig->Informes.DesplazamientoCabeceraInfmed : 0, &error))
    return MsgError(error);
  // The text as it stands in the editor, corrections included.
  dm_.Cds.Clear();
  // One row holding the editor's current RTF replaces what Compone stored.
  dm_.Cds.SetValue(dm_.Cds.Append(), QStringLiteral("MEMO"), WriteRtf(*DbMemoHistcli->document()));
  dm_.AbrePieLogo();
  informe.SetDataSet(QStringLiteral("Cds"), dm_.Cds);
  informe.SetDataSet(QStringLiteral("IbqConfig"), dm_.IbqConfig);

  const Tdmv::PacienteHc pac = dm_.PacienteHistoria(historia);
  const QString& sexo = pac.sexo;
  informe.ClearVariables();
  informe.SetVariable(QStringLiteral("nomreg"), klConfig ? klConfig->GetRnom() : QString());
  informe.SetVariable(QStringLiteral("vpaciente"), pac.appnom);
  informe.SetVariable(QStringLiteral("vhistoria"), historia);
  informe.SetVariable(QStringLiteral("vfecing"), Fecha(dm_.Hoy()));
  // Sex "H" prints Hombre, "M" prints Mujer, and any other value prints blank.
  informe.SetVariable(QStringLiteral("vsexo"), sexo == u"H"   ? QStringLiteral("Hombre")
                                               : sexo == u"M" ? QStringLiteral("Mujer")
                                                              : QString());
  // The birth date is left blank when the patient record does not exist.
  informe.SetVariable(QStringLiteral("vfecnaci"), pac.existe ? Fecha(pac.fnaci) : QString());
  // The report is prepared once, and all three modes use that prepared result.
  informe.PrepareReport(true);

  const QString comentario = ComentarioLog();
  const QString documento = QStringLiteral("Historia Clinica-%1").arg(historia);
  if (modo == u'V') {
    PostLog(kAccionVer, comentario);
    PrevisualizaInforme(informe, window(), documento, comentario, kAccionImprimir, kAccionPdf);
  } else if (modo == u'I') {
    PostLog(kAccionImprimir, comentario);
    // One copy is printed.
    ImprimeInforme(informe, 1, documento);
  } else if (modo == u'P') {
    PostLog(kAccionZip, comentario);
    // For history 120 the base is HistoriaClinica-120, and the message names
    // HistoriaClinica-120.zip.
    const QString base = QStringLiteral("HistoriaClinica-%1").arg(historia);
    QString archivo;
    // When writing fails, the error is shown in place of the success message.
    if (!EscribeZipPdf(informe.Prepared(), documento, base, &archivo, &error)) return MsgError(error);
    MsgInfo(QStringLiteral("Se ha creado el fichero ") + base + QStringLiteral(".zip en su escritorio."));
  }
}
