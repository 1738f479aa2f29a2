/*
 * Wizard that imports an XML file of prescriptions. A QStackedWidget holds four pages (file,
 * summary, doctor, result), and BbSigClick runs the step of the current page before moving on.
 * Page 0's step parses the file into Conjunto. Page 1's step matches the file's DNI or member
 * number against medicos_, which the constructor loads once, and sets idMedico and
 * NoSePuedeSeguir. Page 2's step switches to the result page and runs the import. Botones
 * recomputes which buttons are enabled after every move.
 */
#include "recetas/tfrecetasimport.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filedialogs.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

namespace {

// Adds a page that starts with a bold title and hands its vertical layout back through cuerpo, so
// the caller appends the page's widgets below the title.
QWidget* Pagina(QStackedWidget* p, const QString& titulo, QLayout** cuerpo) {
  auto* w = new QWidget(p);
  auto* l = new QVBoxLayout(w);
  auto* t = new QLabel(titulo, w);
  QFont f = t->font();
  f.setBold(true);
  t->setFont(f);
  l->addWidget(t);
  *cuerpo = l;
  p->addWidget(w);
  return w;
}

}  // namespace

TfRecetasImport::TfRecetasImport(QWidget* parent) : QDialog(parent) {
  setObjectName("fRecetasImport");
  setWindowTitle("Importar fichero XML de recetas");
  auto* l = new QVBoxLayout(this);
  PageControl1 = Named(new QStackedWidget(this), "PageControl1");
  // c is reassigned by each Pagina call; the casts reach addLayout and addStretch, which QLayout
  // lacks, and hold because Pagina always creates a QVBoxLayout.
  QLayout* c;
  Pagina(PageControl1, "Seleccione el fichero XML", &c);
  auto* fila = new QHBoxLayout;
  EdFichero = Named(new QLineEdit(this), "EdFichero");
  SbFichero = Named(new QToolButton(this), "SbFichero");
  SbFichero->setText("...");
  fila->addWidget(EdFichero);
  fila->addWidget(SbFichero);
  static_cast<QVBoxLayout*>(c)->addLayout(fila);
  static_cast<QVBoxLayout*>(c)->addStretch();
  Pagina(PageControl1, "Contenido del fichero XML de recetas", &c);
  MeResumen = Named(new QPlainTextEdit(this), "MeResumen");
  MeResumen->setReadOnly(true);
  c->addWidget(MeResumen);
  Pagina(PageControl1, "Médico al que se asignan las recetas que va a importar", &c);
  LbBusqueda = Named(new QLabel(this), "LbBusqueda");
  LbBusqueda->setWordWrap(true);
  LbMedico = Named(new QLabel(this), "LbMedico");
  c->addWidget(LbBusqueda);
  c->addWidget(LbMedico);
  static_cast<QVBoxLayout*>(c)->addStretch();
  // The result page has an empty title; LbResultado carries all of its text.
  Pagina(PageControl1, QString(), &c);
  LbResultado = Named(new QLabel(this), "LbResultado");
  LbResultado->setWordWrap(true);
  c->addWidget(LbResultado);
  static_cast<QVBoxLayout*>(c)->addStretch();
  l->addWidget(PageControl1);

  auto* botones = new QHBoxLayout;
  BbAnterior = MakePushButton(this, "BbAnterior", "Anterior");
  BbSiguiente = MakePushButton(this, "BbSiguiente", "Siguiente");
  BbSalir = MakePushButton(this, "BbSalir", "Salir");
  botones->addStretch();
  botones->addWidget(BbAnterior);
  botones->addWidget(BbSiguiente);
  botones->addWidget(BbSalir);
  l->addLayout(botones);
  resize(620, 420);

  connect(SbFichero, &QToolButton::clicked, this, [this] {
    const QString f = AskOpenFile(this, windowTitle(), "Fichero XML (*.xml)");
    if (!f.isEmpty()) EdFichero->setText(f);
  });
  connect(BbSiguiente, &QPushButton::clicked, this, [this] { Guarded([this] { BbSigClick(); }); });
  connect(BbAnterior, &QPushButton::clicked, this, [this] { BbAntClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  Guarded([this] {
    QString error;
    // A failed load is reported, but the wizard still opens.
    if (!TdmRecetas::CandidatosImport(&medicos_, &error)) MsgError(error);
  });
  // Page 0 is current here, so Anterior starts disabled.
  Botones();
}

void TfRecetasImport::Botones() {
  const int p = PageControl1->currentIndex();
  BbAnterior->setEnabled(p > 0);
  // Siguiente is off on the last page and on page 2 when no doctor matched; for example, on page 3
  // only Anterior and Salir are active.
  BbSiguiente->setEnabled(p < 3 && !(p == 2 && NoSePuedeSeguir));
}

void TfRecetasImport::BbAntClick() {
  // Going back runs no step; moving forward again reruns each page's step, so reading and matching
  // use the file currently named.
  if (PageControl1->currentIndex() > 0) PageControl1->setCurrentIndex(PageControl1->currentIndex() - 1);
  Botones();
}

void TfRecetasImport::BbSigClick() {
  switch (PageControl1->currentIndex()) {
    case 0:
      // A rejected file keeps the wizard on page 0.
      if (!LeeFichero()) return;
      break;
    // The match never blocks the move: a failed match still shows page 2, where NoSePuedeSeguir
    // keeps Siguiente disabled.
    case 1: BuscaMedico(); break;
    case 2:
      // The result page is shown and the buttons updated before the import runs, so the progress
      // text can appear; the return skips the +1 step below.
      PageControl1->setCurrentIndex(3);
      Botones();
      ImportarFichero();
      return;
    default: return;
  }
  PageControl1->setCurrentIndex(PageControl1->currentIndex() + 1);
  Botones();
}

bool TfRecetasImport::LeeFichero() {
  const QString fichero = EdFichero->text().trimmed();
  if (fichero.isEmpty()) {
    MsgInfo("Seleccione el fichero XML");
    return false;
  }
  if (!QFileInfo(fichero).isFile()) {
    MsgInfo("El fichero seleccionado no existe.");
    return false;
  }
  // Parsing goes into a local, so Conjunto is replaced only on success and a failed second file
  // leaves the earlier one in place.
  TConjuntoRecetas c;
  QString error;
  bool ok;
  {
    // The HourGlass is scoped so the normal cursor returns before any message box.
    HourGlass reloj;
    ok = LoadConjuntoRecetas(fichero, &c, &error);
  }
  if (!ok) {
    MsgAtencion("Ha ocurrido un error al procesar el fichero XML.\r\n\r\n" + error +
                "\r\n\r\nProbablemente este fichero no sea un XML de recetas.");
    return false;
  }
  Conjunto = c;
  // One summary line per field, with a blank line between header, address and count blocks, joined
  // into the read-only memo.
  MeResumen->setPlainText(
      QStringList({"Nº de lote : " + c.NumeroLote, "", "Dr. " + c.Nombre + " " + c.Apellido1 + " " + c.Apellido2,
                   "Colegiado : " + c.NumeroColegiado, "Especialidad : " + c.NombreEspecialidad, "Dirección :",
                   c.TipoVia + " " + c.DireccionPostal, c.CodigoPostal + " " + c.Municipio + " (" + c.Pais + ")",
                   c.DocumentoIdentificacionTipo + " : " + c.DocumentoIdentificacion, "",
                   "Nº de recetas : " + QString::number(c.Recetas.size()), "Nº primera receta : " + c.Primero(),
                   "Nº última receta : " + c.Ultimo()})
          .join("\n"));
  return true;
}

void TfRecetasImport::BuscaMedico() {
  LbBusqueda->clear();
  LbMedico->clear();
  bool porDni = false;
  const TMedicoImport* m =
      TdmRecetas::BuscaMedicoImport(medicos_, Conjunto.DocumentoIdentificacion, Conjunto.NumeroColegiado, &porDni);
  // Botones reads this flag right after BuscaMedico returns in BbSigClick.
  NoSePuedeSeguir = m == nullptr;
  // Reset to 0 when nothing matches, so a match from an earlier file is not carried over.
  idMedico = m ? m->id : 0;
  if (m) {
    // porDni tells which of the two keys produced the match.
    LbBusqueda->setText(porDni ? "Se ha encontrado un médico con DNI coincidente"
                               : "Se ha encontrado un médico con nº de colegiado coincidente");
    LbMedico->setText(m->nombre);
  } else {
    LbBusqueda->setText(
        "No se ha encontrado en el maestro de usuarios un médico cuyo DNI o nº de colegiado coincida con lo que hay "
        "en el fichero XML.\r\nVaya al maestro de usuarios y asigne al médico correspondiente su DNI y/o nº de "
        "colegiado tal como viene en el fichero XML.\r\nLa importación no puede continuar.");
  }
}

void TfRecetasImport::ImportarFichero() {
  LbResultado->setText("Importando fichero ...");
  // repaint draws the label at once, because the import below runs without returning to the event
  // loop.
  LbResultado->repaint();
  QString error;
  bool ok;
  {
    HourGlass reloj;
    ok = TdmRecetas::Importa(Conjunto, idMedico, QDateTime::currentDateTime(), nullptr, &error);
  }
  if (ok) {
    LbResultado->setText("Importación finalizada correctamente.");
    return;
  }
  // A failed import leaves its error both on the page and in a message box.
  LbResultado->setText(error);
  MsgAtencion(error);
}
