/*
 * Builds the add-document dialog and, when alta is false, its edit variant, in which the file
 * fields are disabled and only the description and label change. The label combo holds "Sin
 * etiqueta" as key 0 followed by TdmArchivos' labels. Permissions are chosen in the caller's
 * TfDocumentosPermisos window, and the caption shows its current option. The dialog leaves its
 * outcome in public fields: swGuardar tells the caller whether to store, and ListaArchivos holds
 * the files that passed the checks. A new-documents dialog opens the file picker on its first
 * showing.
 */
#include "patients/tfanadirarchivo.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filedialogs.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/widgets/tklcombobox.h"
#include "patients/tfdocumentospermisos.h"

// permisos_ may be null: a message is then shown, and the permissions button and caption do
// nothing.
TfAnadirArchivo::TfAnadirArchivo(TfDocumentosPermisos* permisos, bool alta, QWidget* parent)
    : QDialog(parent), swAlta(alta), permisos_(permisos) {
  setObjectName("TfAnadirArchivo");
  setWindowTitle(QStringLiteral("Añadir documento"));
  LbArchivos = new QLabel(QStringLiteral("Seleccione el/los archivo(s) a añadir (separados por ; si hay más de uno)"), this);
  LbArchivos->setObjectName("LbArchivos");
  EdArchivos = new QLineEdit(this);
  EdArchivos->setObjectName("EdArchivos");
  SbBuscar = MakeToolButton(this, "SbBuscar", QStringLiteral("..."));
  EdDescripcion = new QLineEdit(this);
  EdDescripcion->setObjectName("EdDescripcion");
  // The same 255-character ceiling that Guardar applies to each file path.
  EdDescripcion->setMaxLength(255);
  CbEtiqueta = new TklComboBox(this);
  CbEtiqueta->setObjectName("CbEtiqueta");
  CbEtiqueta->setMaxVisibleItems(25);
  LbPermisos = new QLabel(QStringLiteral("Permisos : Todos"), this);
  LbPermisos->setObjectName("LbPermisos");
  BbCambiarPermisos = MakePushButton(this, "BbCambiarPermisos", QStringLiteral("Cambiar permisos"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbGuardar->setDefault(true);
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));

  auto* g = new QGridLayout;
  g->addWidget(LbArchivos, 0, 0, 1, 2);
  g->addWidget(EdArchivos, 1, 0);
  g->addWidget(SbBuscar, 1, 1);
  g->addWidget(new QLabel(QStringLiteral("Descripción"), this), 2, 0, 1, 2);
  g->addWidget(EdDescripcion, 3, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Etiqueta"), this), 4, 0, 1, 2);
  g->addWidget(CbEtiqueta, 5, 0, 1, 2);
  auto* hp = new QHBoxLayout;
  hp->addWidget(LbPermisos, 1);
  hp->addWidget(BbCambiarPermisos);
  g->addLayout(hp, 6, 0, 1, 2);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbCancelar);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(g);
  lay->addStretch();
  lay->addLayout(pie);
  resize(560, 260);

  // Key 0 comes first, so "no label" is always available and is the default.
  CbEtiqueta->LoadInt(QStringLiteral("Sin etiqueta"), 0);
  // If loading the labels fails, the error is shown and the dialog stays usable with "Sin
  // etiqueta" only.
  try {
    for (const auto& [id, nombre] : TdmArchivos::Etiquetas()) CbEtiqueta->LoadInt(nombre, id);
  } catch (const std::exception& e) {
    MsgError(QString::fromUtf8(e.what()));
  }
  CbEtiqueta->setCurrentIndex(0);
  if (!permisos_) ShowMessage(QStringLiteral("No está creada la pantalla fDocumentosPermisos"), QString(), MsgIcon::None);

  // Edit mode: the file cannot be changed, so the name field and the browse button are locked.
  if (!swAlta) {
    EdArchivos->setEnabled(false);
    SbBuscar->setEnabled(false);
    LbArchivos->setText(QStringLiteral("Archivo"));
    setWindowTitle(QStringLiteral("Editar datos de documento"));
  }

  connect(SbBuscar, &QToolButton::clicked, this, [this] { BuscaArchivos(); });
  connect(BbCambiarPermisos, &QPushButton::clicked, this, [this] { BbCambiarPermisosClick(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, [this] {
    // Cleared so a caller reading swGuardar after exec sees no save, even if an earlier Guardar
    // set it.
    swGuardar = false;
    reject();
  });
}

void TfAnadirArchivo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Refreshed on every showing, since the permissions window may have changed in between.
  MuestraPermisos();
  // A new-documents dialog asks for the files as soon as it opens.
  if (swAlta && !buscado_ && EdArchivos->text().isEmpty()) {
    buscado_ = true;
    QTimer::singleShot(0, this, [this] { BuscaArchivos(); });
  }
}

void TfAnadirArchivo::MuestraPermisos() {
  if (permisos_) LbPermisos->setText(QStringLiteral("Permisos : ") + permisos_->OpcionCaption());
}

void TfAnadirArchivo::BuscaArchivos() {
  const QStringList files = AskOpenFiles(this, QStringLiteral("Seleccione el archivo"));
  // A cancelled picker leaves the typed text as it was.
  if (files.isEmpty()) return;
  // Brings the dialog back to the front after the file dialog closes.
  activateWindow();
  raise();
  // " ; " matches the separator the label asks for. Guardar splits on ';' and trims, so "a.pdf ;
  // b.doc" gives a.pdf and b.doc.
  EdArchivos->setText(files.join(QStringLiteral(" ; ")));
  EdDescripcion->setFocus();
}

void TfAnadirArchivo::BbCambiarPermisosClick() {
  if (!permisos_) return;
  // Modal; the caption is refreshed whatever the user chose.
  permisos_->exec();
  MuestraPermisos();
}

void TfAnadirArchivo::BbGuardarClick() {
  QStringList items;
  // Empty pieces are dropped: "a;;b;" yields a and b.
  for (const QString& s : EdArchivos->text().split(QLatin1Char(';'))) {
    const QString t = s.trimmed();
    if (!t.isEmpty()) items << t;
  }
  if (swAlta) {
    // With no file named, the dialog stays open and shows no message.
    if (items.isEmpty()) return;
    QStringList ok;
    for (const QString& it : items) {
      // Paths of 256 characters or more, and files that do not exist, each get their own warning
      // and are left out; the remaining files are still kept.
      if (it.size() >= 256)
        ShowMessage(QStringLiteral("El fichero introducido \"%1\" sobrepasa los 255 carácteres.").arg(it),
                    QStringLiteral("!"), MsgIcon::Warning);
      else if (!QFileInfo::exists(it))
        ShowMessage(QStringLiteral("El fichero \"%1\" no existe.").arg(it), QStringLiteral("!"), MsgIcon::Warning);
      else
        ok << it;
    }
    ListaArchivos = ok;
    swGuardar = !ok.isEmpty();
    // If every file was rejected, the dialog stays open.
    if (!swGuardar) return;
  } else {
    // Edit mode checks no files.
    swGuardar = true;
  }
  accept();
}
