/*
 * Builds the visit's forms tab with two pages. On the first, a click fills a form's rich-text
 * template with the visit's data in an editor, whose text is then printed, previewed or signed. On
 * the second, forms picked by double click or loaded from a named favorite are previewed or signed
 * one by one, each refilled from its template. Signing exports a PDF to the tablet folder, starts
 * the configured program and, after the user confirms, logs it and may store, copy and delete the
 * file. Each Locate moves the data module's forms query, and the field reads depend on that
 * position.
 */
#include "visit/tfrformvisita.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/report/formularioimpreso.h"
#include "core/report/reporthelpers.h"
#include "core/richtext/rtf.h"
#include "core/tdmformularios.h"
#include "core/tklconfig.h"
#include "core/tkllog.h"
#include "core/widgets/arbolformularios.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklrichedit.h"
#include "visit/formulariosvisita.h"
#include "visit/informeimpreso.h"
#include "visit/tdmv.h"

namespace {

// Action codes for PostLog and for the preview's own print and PDF actions.
enum Accion { kAccionImprimir = 9, kAccionVer = 42, kAccionPdf = 43, kAccionFirmar = 23 };
// Item data role in column 0 that holds a form's id.
constexpr int kIdRole = kIdFormularioRole;

QGroupBox* Grupo(QWidget* parent, const QString& titulo, QWidget* contenido) {
  auto* g = new QGroupBox(titulo, parent);
  (new QVBoxLayout(g))->addWidget(contenido);
  return g;
}

QTreeWidget* Arbol(QWidget* parent, const char* name) {
  auto* tv = new QTreeWidget(parent);
  tv->setObjectName(QString::fromLatin1(name));
  tv->setHeaderHidden(true);
  return tv;
}

// Gives 0 for a null item or one without an id in that role; callers treat 0 as no form.
int IdNodo(const QTreeWidgetItem* it) { return it ? it->data(0, kIdRole).toInt() : 0; }

void AvisoEliminar(const QString& path, const QString& motivo) {
  ShowMessage(QStringLiteral("Se ha producido un error al eliminar el documento\n\n") + path + QStringLiteral("\n\n") +
                  motivo,
              QStringLiteral("Error al eliminar documento"), MsgIcon::Warning);
}

// Removes the file; a box when it is there and cannot be removed.
bool Elimina(const QString& path) {
  // A file that is already gone counts as removed; only a failed removal shows the warning and
  // returns false.
  QFile f(path);
  if (!f.exists() || f.remove()) return true;
  AvisoEliminar(path, FileErrorText(f, FileAccess::Write));
  return false;
}

}  // namespace

TfrFormVisita::TfrFormVisita(Tdmv& dm, QWidget* parent) : QWidget(parent), dm_(dm) {
  PcFormularios = new QTabWidget(this);
  PcFormularios->setObjectName(QStringLiteral("PcFormularios"));
  SbExpandir = MakeToolButton(this, "SbExpandir", QStringLiteral("Expandir"));
  SbContraer = MakeToolButton(this, "SbContraer", QStringLiteral("Contraer"));

  // Page one.
  auto* uno = new QWidget(PcFormularios);
  uno->setObjectName(QStringLiteral("TsFormUno"));
  TvFormularios = Arbol(uno, "TvFormularios");
  DbMemoFormularios = new TklRichEdit(uno);
  DbMemoFormularios->setObjectName(QStringLiteral("DbMemoFormularios"));
  CbImprimirLogo = new QCheckBox(QStringLiteral("Imprimir logo"), uno);
  CbImprimirLogo->setObjectName(QStringLiteral("CbImprimirLogo"));
  CbImprimirPie = new QCheckBox(QStringLiteral("Imprimir pie"), uno);
  CbImprimirPie->setObjectName(QStringLiteral("CbImprimirPie"));
  SbFormImp = MakePushButton(uno, "SbFormImp", QStringLiteral("Imprimir"));
  SbFormVer = MakePushButton(uno, "SbFormVer", QStringLiteral("Ver"));
  SbFirmar = MakePushButton(uno, "SbFirmar", QStringLiteral("Firmar"));
  auto* izq = new QVBoxLayout;
  // The tree takes all spare height; the panel is fixed at 320 pixels and the editor gets the rest
  // of the width.
  izq->addWidget(Grupo(uno, QStringLiteral(" Seleccione un formulario (1 clic) "), TvFormularios), 1);
  for (QWidget* w : std::initializer_list<QWidget*>{CbImprimirLogo, CbImprimirPie, SbFormImp, SbFormVer, SbFirmar})
    izq->addWidget(w);
  auto* panel = new QWidget(uno);
  panel->setLayout(izq);
  panel->setFixedWidth(320);
  auto* hUno = new QHBoxLayout(uno);
  hUno->addWidget(panel);
  hUno->addWidget(DbMemoFormularios, 1);
  PcFormularios->addTab(uno, QString::fromUtf8("Gestión de un formulario"));

  // Page two.
  auto* dos = new QWidget(PcFormularios);
  dos->setObjectName(QStringLiteral("TsFormDos"));
  TvFormuFirma = Arbol(dos, "TvFormuFirma");
  LvFavformu = new QListWidget(dos);
  LvFavformu->setObjectName(QStringLiteral("LvFavformu"));
  LvFavformu->setSortingEnabled(true);
  LvFormuSel = new QTreeWidget(dos);
  LvFormuSel->setObjectName(QStringLiteral("LvFormuSel"));
  LvFormuSel->setRootIsDecorated(false);
  LvFormuSel->setHeaderLabels({QStringLiteral("Formulario"), QStringLiteral("Id")});
  LvFormuSel->header()->setStretchLastSection(false);
  LvFormuSel->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  BbLimpiar = MakePushButton(dos, "BbLimpiar", QStringLiteral("Limpiar"));
  BbVerFormularios = MakePushButton(dos, "BbVerFormularios", QStringLiteral("Ver formularios"));
  BbFirmarFormularios = MakePushButton(dos, "BbFirmarFormularios", QStringLiteral("Firmar formularios"));
  BbGuardarFavorito = MakePushButton(dos, "BbGuardarFavorito", QStringLiteral("Guardar favorito"));
  BbEliminarFavorito = MakePushButton(dos, "BbEliminarFavorito", QStringLiteral("Eliminar favorito"));
  auto* favs = new QVBoxLayout;
  favs->addWidget(Grupo(dos, QStringLiteral(" Favoritos (doble clic para cargar) "), LvFavformu), 1);
  favs->addWidget(BbGuardarFavorito);
  favs->addWidget(BbEliminarFavorito);
  auto* sel = new QVBoxLayout;
  sel->addWidget(Grupo(dos, QStringLiteral(" Formularios seleccionados (doble clic para quitar) "), LvFormuSel), 1);
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BbLimpiar, BbVerFormularios, BbFirmarFormularios}) botones->addWidget(b);
  sel->addLayout(botones);
  auto* hDos = new QHBoxLayout(dos);
  // Stretch factors 2:1:2 split the page among the tree, the favorites and the selection.
  hDos->addWidget(Grupo(dos, QStringLiteral(" Seleccione formulario(s) (doble clic) "), TvFormuFirma), 2);
  hDos->addLayout(favs, 1);
  hDos->addLayout(sel, 2);
  PcFormularios->addTab(dos, QStringLiteral("Firma digital de formularios"));

  auto* barra = new QHBoxLayout;
  barra->addWidget(SbExpandir);
  barra->addWidget(SbContraer);
  barra->addStretch(1);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(2, 2, 2, 2);
  lay->addLayout(barra);
  lay->addWidget(PcFormularios, 1);

  connect(TvFormularios, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* it) { TvFormulariosClick(it); });
  connect(SbFormImp, &QPushButton::clicked, this, [this] { SbFormImpClick(false); });
  connect(SbFormVer, &QPushButton::clicked, this, [this] { SbFormImpClick(true); });
  // Signing from page one goes through the single-form path of ImprimeFormularios.
  connect(SbFirmar, &QPushButton::clicked, this, [this] { ImprimeFormularios(QStringLiteral("UNO"), u'F'); });
  connect(SbExpandir, &QToolButton::clicked, this, [this] { Expandir(true); });
  connect(SbContraer, &QToolButton::clicked, this, [this] { Expandir(false); });
  connect(TvFormuFirma, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* it) { AnadeSeleccion(it); });
  // Deleting the item removes it from the selection list.
  connect(LvFormuSel, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* it) { delete it; });
  connect(LvFavformu, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* it) { CargaFavorito(it->text()); });
  connect(BbLimpiar, &QPushButton::clicked, this, [this] { Limpiar(); });
  connect(BbVerFormularios, &QPushButton::clicked, this, [this] { ImprimeFormularios(QStringLiteral("VARIOS"), u'V'); });
  connect(BbFirmarFormularios, &QPushButton::clicked, this,
          [this] { ImprimeFormularios(QStringLiteral("VARIOS"), u'F'); });
  connect(BbGuardarFavorito, &QPushButton::clicked, this, [this] { GuardarFavorito(); });
  connect(BbEliminarFavorito, &QPushButton::clicked, this, [this] { EliminarFavorito(); });
}

TfrFormVisita::~TfrFormVisita() = default;

// Each show empties the editor, leaves Cds with one blank record and sets cargado_ to 0, so the
// next print or sign refills the chosen form. The trees and the favorites load once. swCargadoTv
// is set only at the end, so a failed query open or favorites read is retried on the next show.
void TfrFormVisita::Muestra() {
  dm_.Cds.Clear();
  dm_.Cds.Append();
  DbMemoFormularios->clear();
  DbMemoFormularios->setCurrentCharFormat(QTextCharFormat());
  cargado_ = 0;
  if (swCargadoTv) return;
  if (!CargaFormularios()) return;
  // Both trees are filled from the same groups, read once.
  const std::vector<TdmFormularios::Grupo> grupos = TdmFormularios::Grupos(dm_.IbqFormularios);
  LlenaArbolFormularios(TvFormularios, grupos);
  LlenaArbolFormularios(TvFormuFirma, grupos);
  QString error;
  const QStringList favoritos = favoritos::Nombres(&error);
  if (!error.isEmpty()) return MsgError(error);
  LvFavformu->clear();
  LvFavformu->addItems(favoritos);
  swCargadoTv = true;
}

// Opens the forms query inside Guarded; its result decides whether Muestra goes on to fill the
// trees.
bool TfrFormVisita::CargaFormularios() {
  return Guarded([this] { dm_.AbreFormularios(); });
}

QString TfrFormVisita::NombreFormulario() { return dm_.IbqFormularios.FieldByName(QStringLiteral("NOMBRE")).AsString(); }

QString TfrFormVisita::Comentario(const QString& formulario) {
  // Gives e.g. HIST=12 VISITA=345 FORM=name, the comment of the view and print log entries.
  return QStringLiteral("HIST=%1 VISITA=%2 FORM=%3").arg(Historia()).arg(IdVisita()).arg(formulario);
}

// ---------------------------------------------------------------------------------------------
// Page one

void TfrFormVisita::TvFormulariosClick(QTreeWidgetItem* item) {
  const int id = IdNodo(item);
  // Ignores items without an id and ids the query no longer has. Locate also moves the query onto
  // the form, so the PIE and LOGO flags and the template read below are this form's.
  if (!id || !dm_.IbqFormularios.Locate(QStringLiteral("ID"), id)) return;
  TvFormularios->setCurrentItem(item);
  CbImprimirPie->setChecked(dm_.IbqFormularios.FieldByName(QStringLiteral("PIE")).AsString() == u"S");
  CbImprimirLogo->setChecked(dm_.IbqFormularios.FieldByName(QStringLiteral("LOGO")).AsString() == u"S");
  RellenaFormulario();
}

// Reads the form's RTF template and fills it with the visit data, with insurance and doctor from
// the window's callbacks or empty when unset. It keeps the filled RTF as the MEMO field of a
// single Cds record and sets cargado_ to the form's id only after all of this succeeded.
void TfrFormVisita::RellenaFormulario() {
  HourGlass espera;
  Guarded([this] {
    DbMemoFormularios->clear();
    DbMemoFormularios->setCurrentCharFormat(QTextCharFormat());
    const DatosFormulario d = DatosFormularioVisita(dm_, Seguro ? Seguro() : QString(), Medico ? Medico() : QString());
    QTextDocument& doc = *DbMemoFormularios->document();
    ReadRtf(dm_.IbqFormularios.FieldByName(QStringLiteral("TEXTO")).AsBytes(), doc);
    ::RellenaFormulario(doc, d);
    dm_.Cds.Clear();
    dm_.Cds.SetValue(dm_.Cds.Append(), QStringLiteral("MEMO"), WriteRtf(doc));
    cargado_ = dm_.IbqFormularios.FieldByName(QStringLiteral("ID")).AsInt();
  });
}

bool TfrFormVisita::CompruebaFormularioSeleccionado() {
  // An empty tree returns false with no message.
  if (TvFormularios->topLevelItemCount() == 0) return false;
  QTreeWidgetItem* it = TvFormularios->currentItem();
  if (!IdNodo(it)) {
    ShowMessage(QStringLiteral("Seleccione un formulario."), QStringLiteral("Info"), MsgIcon::Information);
    return false;
  }
  // The editor may hold another form or none (cargado_ is 0 after Muestra), so the chosen one is
  // loaded again.
  if (IdNodo(it) != cargado_) TvFormulariosClick(it);
  // Checks both that the fill succeeded and that the query sits on the form, since
  // NombreFormulario reads its current record.
  return cargado_ == IdNodo(it) && dm_.IbqFormularios.Locate(QStringLiteral("ID"), cargado_);
}

void TfrFormVisita::SbFormImpClick(bool ver) {
  if (!CompruebaFormularioSeleccionado()) return;
  Guarded([&] {
    FormularioImpreso impreso;
    QString error;
    // Prints the editor's current text, so edits made there after the fill are included.
    if (!impreso.Prepara(WriteRtf(*DbMemoFormularios->document()), CbImprimirLogo->isChecked(),
                         CbImprimirPie->isChecked(), &error))
      return MsgError(error);
    const QString nombre = NombreFormulario();
    const QString comentario = Comentario(nombre);
    if (ver) {
      PostLog(kAccionVer, comentario);
      // The preview is given the print and PDF action codes as well as the log comment.
      PrevisualizaInforme(impreso.Report, window(),
                          QStringLiteral("Formulario %1 visita %2").arg(nombre).arg(IdVisita()), comentario,
                          kAccionImprimir, kAccionPdf);
    } else {
      PostLog(kAccionImprimir, comentario);
      ImprimeInforme(impreso.Report, 1, QStringLiteral("Formulario ") + nombre);
    }
  });
}

void TfrFormVisita::Expandir(bool expandir) {
  // Acts on the tree of the page in view and selects its first top-level item.
  QTreeWidget* tv = PcFormularios->currentIndex() == 0 ? TvFormularios : TvFormuFirma;
  if (tv->topLevelItemCount() == 0) return;
  if (expandir)
    tv->expandAll();
  else
    tv->collapseAll();
  tv->setCurrentItem(tv->topLevelItem(0));
  tv->scrollToTop();
}

// ---------------------------------------------------------------------------------------------
// Page two

void TfrFormVisita::AnadeSeleccion(QTreeWidgetItem* item) {
  // Items without an id are ignored, and the same form can be added more than once. Column 1 keeps
  // the id that GuardarFavorito and ImprimeFormularios read back.
  if (const int id = IdNodo(item)) new QTreeWidgetItem(LvFormuSel, {item->text(0), QString::number(id)});
}

void TfrFormVisita::CargaFavorito(const QString& nombre) {
  QString error;
  // A failed read leaves the current selection as it was.
  const std::vector<int> ids = favoritos::Formularios(nombre, &error);
  if (!error.isEmpty()) return MsgError(error);
  LvFormuSel->clear();
  // Replaces the selection in the favorite's order. Ids the forms query lacks are skipped, and
  // Locate positions the query so NombreFormulario gives each name.
  for (int id : ids)
    if (dm_.IbqFormularios.Locate(QStringLiteral("ID"), id))
      new QTreeWidgetItem(LvFormuSel, {NombreFormulario(), QString::number(id)});
}

void TfrFormVisita::Limpiar() {
  LvFormuSel->clear();
  LvFavformu->clearSelection();
  LvFavformu->setCurrentItem(nullptr);
}

void TfrFormVisita::GuardarFavorito() {
  if (LvFormuSel->topLevelItemCount() == 0) {
    ShowMessage(QStringLiteral("Para guardar un favorito debe seleccionar por lo menos un formulario."),
                QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  QString nombre;
  {
    TfInputbox ib(this);
    ib.setWindowTitle(QStringLiteral("Guardar favorito"));
    ib.Label1->setText(QStringLiteral("Introduzca el nombre"));
    ib.SetCharCase(TEditCharCase::UpperCase);
    ib.Edit1->setMaxLength(80);
    ib.exec();
    // The name is trimmed and upper-cased; an empty one ends here.
    nombre = ib.Edit1->text().trimmed().toUpper();
  }
  if (nombre.isEmpty()) return;
  // An exact, case-sensitive match with a stored name asks before replacing it.
  const QList<QListWidgetItem*> existentes = LvFavformu->findItems(nombre, Qt::MatchFixedString | Qt::MatchCaseSensitive);
  if (!existentes.isEmpty() &&
      ShowMessage(QStringLiteral("Ya existe un favorito con este nombre.\n\n¿ Desea reemplazarlo ?"), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbYes) != mbYes)
    return;
  std::vector<int> ids;
  // Ids are taken in list order from column 1.
  for (int i = 0; i < LvFormuSel->topLevelItemCount(); ++i) ids.push_back(LvFormuSel->topLevelItem(i)->text(1).toInt());
  QString error;
  if (!favoritos::Guarda(dm_, nombre, ids, &error)) return MsgError(error);
  // A replaced favorite keeps its list item and a new one gets an item; either one then becomes
  // current.
  QListWidgetItem* it = existentes.isEmpty() ? new QListWidgetItem(nombre, LvFavformu) : existentes.front();
  LvFavformu->setCurrentItem(it);
}

void TfrFormVisita::EliminarFavorito() {
  QListWidgetItem* it = LvFavformu->currentItem();
  // The current item must also be selected.
  if (!it || !it->isSelected()) {
    ShowMessage(QString::fromUtf8("No ha seleccionado ningún favorito."), QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  // No is the default answer.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar el favorito ") + it->text() + QStringLiteral(" ?\n\n"),
                  QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!favoritos::Elimina(it->text(), &error)) return MsgError(error);
  delete it;
  // The selection, which may have been loaded from that favorite, is cleared too.
  LvFormuSel->clear();
}

// ---------------------------------------------------------------------------------------------
// Several forms and signing

void TfrFormVisita::ImprimeFormularios(const QString& which, QChar mode) {
  // which is "UNO" for the editor's form or "VARIOS" for the selection list. mode 'F' signs and
  // any other value previews, which only the several-forms path reads.
  const bool varios = which == u"VARIOS";
  // Both modes, previewing included, need the signing program configured, and the tablet folder
  // check below applies to both as well.
  if (!klConfig || klConfig->Tablet.Exe.isEmpty()) {
    ShowMessage(QString::fromUtf8("No tiene configurado el programa de firma digital.\n\nPara configurar el programa de "
                                  "firma digital vaya a :\n\n- Menú Configuración\n- Opción Configuración\n- Local\n- "
                                  "Firma digital\n"),
                QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  if (varios && LvFormuSel->topLevelItemCount() == 0) {
    ShowMessage(QString::fromUtf8("No ha seleccionado ningún formulario."), QStringLiteral("Info"), MsgIcon::Information);
    return;
  }
  if (!varios && !CompruebaFormularioSeleccionado()) return;
  // An empty folder comes with the message and title to show.
  const CarpetaFirma carpeta = CarpetaFirmaTableta(klConfig->Tablet.DirTmp);
  if (carpeta.carpeta.isEmpty()) {
    ShowMessage(carpeta.mensaje, carpeta.titulo, MsgIcon::Warning);
    return;
  }
  const int historia = Historia();
  // For the signing program.
  if (QClipboard* c = QGuiApplication::clipboard(); c && dm_.IbdPac.Active() && dm_.IbdPac.RecNo() >= 0)
    c->setText(dm_.IbdPac.FieldByName(QStringLiteral("NOMBRE")).AsString() + QLatin1Char(' ') +
               dm_.IbdPac.FieldByName(QStringLiteral("APELLIDOS")).AsString());
  Guarded([&] {
    QString error;
    // One form prints the editor's text with the two checkboxes. Several forms are each refilled
    // from their stored template with their own LOGO and PIE flags, and the visit data is read
    // once for all of them.
    if (!varios) {
      FormularioImpreso impreso;
      if (!impreso.Prepara(WriteRtf(*DbMemoFormularios->document()), CbImprimirLogo->isChecked(),
                           CbImprimirPie->isChecked(), &error))
        return MsgError(error);
      const QString nombre = NombreFormulario();
      FirmaTableta(impreso, ArchivoFirma(carpeta.carpeta, historia, nombre), nombre);
      return;
    }
    const DatosFormulario d = DatosFormularioVisita(dm_, Seguro ? Seguro() : QString(), Medico ? Medico() : QString());
    std::vector<int> ids;
    for (int i = 0; i < LvFormuSel->topLevelItemCount(); ++i) ids.push_back(LvFormuSel->topLevelItem(i)->text(1).toInt());
    db::DataSet& f = dm_.IbqFormularios;
    for (int id : ids) {
      // Forms the query no longer has are skipped.
      if (!f.Locate(QStringLiteral("ID"), id)) continue;
      const QString nombre = NombreFormulario();
      FormularioImpreso impreso;
      if (!impreso.Prepara(::RellenaFormulario(f.FieldByName(QStringLiteral("TEXTO")).AsBytes(), d),
                           f.FieldByName(QStringLiteral("LOGO")).AsString() == u"S",
                           f.FieldByName(QStringLiteral("PIE")).AsString() == u"S", &error))
        return MsgError(error);
      if (mode == u'F') {
        // A failed export or program start stops the rest. A "No" answer returns true, so the next
        // form goes on.
        if (!FirmaTableta(impreso, ArchivoFirma(carpeta.carpeta, historia, nombre), nombre)) return;
      } else {
        ConfigurarVistaPrevia(impreso.Report);
        impreso.Report.ShowPreparedReport(window());
      }
    }
  });
}

// Returns false only when the PDF export or the program start failed, and removes the file in both
// cases. When the user says the document was not signed, the file is deleted and the result is
// true.
bool TfrFormVisita::FirmaTableta(FormularioImpreso& impreso, const QString& path, const QString& formulario) {
  const int historia = Historia();
  TklPdfExport& pdf = SharedPdfExport();
  ConfigurarPdfExport(pdf, QString::fromUtf8("Formularios firma electrónica-Historia %1").arg(historia));
  // The shared exporter writes straight to path without its dialog; the dialog flag is restored
  // after the export.
  pdf.ShowDialog = false;
  pdf.FileName = path;
  pdf.ShowProgress = true;
  const bool exportado = ExportarPdf(impreso.Report.Prepared(), pdf, window());
  LimpiarPdfExport(pdf);
  pdf.ShowDialog = true;
  if (!exportado) {
    QFile::remove(path);
    return false;
  }
  const QString exe = klConfig->Tablet.Exe;
  // The program runs detached with the PDF path as its only argument, so this method waits only
  // through the question that follows.
  if (!QProcess::startDetached(exe, {path})) {
    QFile::remove(path);
    ShowMessage(QStringLiteral("No se ha podido iniciar el programa de firma digital\n\n") + exe,
                QStringLiteral("Error"), MsgIcon::Error);
    return false;
  }
  if (ShowMessage(QString::fromUtf8("Se está cargando el programa de la tableta.\n\nKalvendra está esperando a que "
                                    "termine el proceso de firma.\n\n¿ Se ha firmado el documento ?"),
                  QStringLiteral("Esperando respuesta del usuario"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes) {
    Elimina(path);
    return true;
  }
  // After a yes, logs action 23 with e.g. HIST=12 VISITA=345 FICH=file.pdf, then stores, copies
  // and deletes as the tablet settings say.
  HourGlass espera;
  const QString fichero = QFileInfo(path).fileName();
  PostLog(kAccionFirmar, QStringLiteral("HIST=%1 VISITA=%2 FICH=%3").arg(historia).arg(IdVisita()).arg(fichero));
  const TklConfig::TTablet& t = klConfig->Tablet;
  QString info;
  bool guardado = true;  // false: storing was asked for and failed, so the file is the only copy
  // Storing is tried only when the settings ask for it and the window set the callback.
  if (t.AddDoc && GuardaDocumento) {
    guardado = GuardaDocumento(path, formulario);
    if (guardado) info += QString::fromUtf8("El documento se ha añadido a los documentos del paciente.\n\n");
  }
  if (t.Copiar) {
    QString destino = t.DirCopiar;
    if (!destino.endsWith(QLatin1Char('/'))) destino += QLatin1Char('/');
    // An older copy is removed first, since QFile::copy does not overwrite an existing file.
    QFile::remove(destino + fichero);
    QFile origen(path);
    // On failure the error text points at the source when it cannot be read, else at the
    // destination.
    if (origen.copy(destino + fichero))
      info += QStringLiteral("El documento se ha copiado a la carpeta de documentos firmados.\n\n");
    else
      ShowMessage(QStringLiteral("Se ha producido un error al copiar el documento a la carpeta\n\n") + destino +
                      QStringLiteral("\n\n") +
                      (QFileInfo(path).isReadable() ? FileErrorText(destino + fichero, QFileDevice::CopyError, FileAccess::Write)
                                                    : FileErrorText(path, QFileDevice::CopyError, FileAccess::Read)),
                  QStringLiteral("Error al copiar documento"), MsgIcon::Warning);
  }
  // The temporary file is deleted only when storing did not fail, and only its successful removal
  // is reported.
  if (t.Eliminar && guardado && Elimina(path)) info += QStringLiteral("El documento se ha eliminado de la carpeta temporal.\n\n");
  // Shows one summary box, unless the settings turn it off.
  if (!info.isEmpty() && !t.NoInfo) ShowMessage(info, QStringLiteral("Info"), MsgIcon::Information);
  return true;
}
