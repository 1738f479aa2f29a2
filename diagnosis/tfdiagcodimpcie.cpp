/*
 * Imports the CIE10 diagnosis catalogue from a CIE10.DAT file, and can delete it again, logging
 * each step in the info grid. An import first reads and checks the whole file, then looks for
 * entries that clash with existing ones. Only when both checks pass are the records handed to
 * dm.Importa, with a progress callback. Deletion asks twice because it also removes the diagnoses
 * entered in patient visits. The destructor closes the import session.
 */
#include "diagnosis/tfdiagcodimpcie.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filedialogs.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/progfolder.h"
#include "core/widgets/tfrgridinfo.h"
#include "core/widgets/tklprogressbar.h"
#include "diagnosis/cie10dat.h"

TfDiagcodimpcie::TfDiagcodimpcie(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fDiagcodimpcie"));
  setWindowTitle(QStringLiteral("Importar CIE"));
  GridInfo = Named(new TfrGridInfo(this), "GridInfo");
  PbImportar = Named(new TklProgressBar(this), "PbImportar");
  PbImportar->setValue(0);
  BbImportarCIE10 = MakePushButton(this, "BbImportarCIE10", QStringLiteral("Importar CIE10"));
  BbBorrarCie10 = MakePushButton(this, "BbBorrarCie10", QStringLiteral("Eliminar CIE10"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  h->addWidget(BbImportarCIE10);
  h->addWidget(BbBorrarCie10);
  h->addStretch(1);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(GridInfo, 1);
  v->addWidget(PbImportar);
  v->addLayout(h);
  ResizeWithinScreen(this, QSize(700, 480));
  connect(BbImportarCIE10, &QPushButton::clicked, this, [this] { Guarded([&] { BbImportarCIE10Click(); }); });
  connect(BbBorrarCie10, &QPushButton::clicked, this, [this] { Guarded([&] { BbBorrarCie10Click(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::accept);
  // The delete button starts enabled only when a catalogue is already present.
  Guarded([&] { BbBorrarCie10->setEnabled(dm.HayCie()); });
}

// Errors from closing the import session are swallowed, because an exception must not leave a
// destructor.
TfDiagcodimpcie::~TfDiagcodimpcie() {
  try {
    Tdmcie::CierraImportacion();
  } catch (const std::exception&) {
  }
}

void TfDiagcodimpcie::BbImportarCIE10Click() {
  if (ShowMessage(QStringLiteral("Este proceso carga los diagnósticos del CIE10.\n\n¿ Desea continuar ?"), {},
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  // The file is looked for in the program folder first; the user is asked to pick one only when it
  // is missing there.
  QString fichero = ProgramFolder() + QStringLiteral("CIE10.DAT");
  if (!QFileInfo::exists(fichero)) {
    FileDialogRequest r;
    r.title = QStringLiteral("Seleccionar");
    r.filters = {QStringLiteral("CIE10.DAT (CIE10.DAT)")};
    const FileDialogAnswer a = AskFiles(this, r);
    // Cancelling the file dialog returns no files, which ends the import.
    if (a.files.isEmpty()) return;
    fichero = a.files.first();
  }
  HourGlass hg;
  GridInfo->Clear();
  const cie10::Lectura l = cie10::LeeCie10Dat(fichero);
  if (!l.Ok()) {
    for (const QString& e : l.errores) GridInfo->AddError(e);
    // With a single error, its text is shown directly; with more, the message points to the grid,
    // where all of them are listed.
    const QString detalle = l.errores.size() == 1 ? l.errores.first()
                                                  : QStringLiteral("Hay registros no válidos: vea la lista.");
    MsgAtencion(QStringLiteral("Ha ocurrido un error al importar el CIE10.\nProbablemente el fichero seleccionado no es el "
                               "correcto.\n\n") +
                detalle);
    return;
  }
  GridInfo->AddInfo(QStringLiteral("Comprobando duplicados ..."));
  // Any collision stops the import before anything is written, and each colliding entry is listed
  // as a warning.
  const QStringList colisiones = dm.Colisiones(l.registros);
  if (!colisiones.isEmpty()) {
    for (const QString& c : colisiones) GridInfo->AddWarning(c);
    GridInfo->AddNone({});
    GridInfo->AddError(QStringLiteral("Algunos de sus capítulos/secciones/diagnósticos coinciden con los del CIE."));
    GridInfo->AddError(QStringLiteral("Mientras no subsane esta situación no podrá importar el CIE."));
    MsgAtencion(QStringLiteral("No se puede realizar la importación del CIE."));
    return;
  }
  // The old catalogue goes in the same unit as the new one comes in: a failure keeps it.
  GridInfo->AddInfo(QStringLiteral("Borrando CIE anterior si lo hay ..."));
  GridInfo->AddInfo(QStringLiteral("Importando CIE ..."));
  const int total = int(l.registros.size());
  // The bar counts records, so a file of 12000 records gives a maximum of 12000.
  PbImportar->setMaximum(total);
  PbImportar->setValue(0);
  PbImportar->Start();
  QString error;
  const bool ok = dm.Importa(l.registros, [&](int n) {
    PbImportar->setValue(n);
    // Every 100 records, a line is logged and pending events are processed so the bar and grid
    // repaint. User input is excluded, so no button can be pressed during the import.
    if (n % 100 == 0) {
      GridInfo->AddNone(QStringLiteral("%1 registros").arg(n));
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  }, &error);
  // The bar is reset whether or not the import succeeded.
  PbImportar->setValue(0);
  if (!ok) {
    GridInfo->AddError(error);
    // The error is logged in the grid and also raised to the Guarded caller.
    throw std::runtime_error(error.toStdString());
  }
  GridInfo->AddInfo(QStringLiteral("Importados %1 registros").arg(total));
  // After a successful import there is a catalogue to delete, so the delete button is enabled.
  BbBorrarCie10->setEnabled(true);
  GridInfo->AddOk(QStringLiteral("Importación terminada."));
}

void TfDiagcodimpcie::BbBorrarCie10Click() {
  if (ShowMessage(QStringLiteral("Este proceso elimina los diagnósticos del CIE10 y los diagnósticos correspondientes "
                                 "introducidos en las visitas de pacientes, si los hay.\n\nEste proceso es irreversible.\n\n"
                                 "¿ Desea continuar ?"),
                  QStringLiteral("¡ Atención !"), MsgIcon::Warning, mbYes | mbNo, mbNo) != mbYes)
    return;
  if (ShowMessage(QStringLiteral("¿ Desea eliminar los diagnósticos del CIE10 ?"), QStringLiteral("¡ Última oportunidad !"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  HourGlass hg;
  GridInfo->Clear();
  GridInfo->AddInfo(QStringLiteral("Borrando CIE ..."));
  GridInfo->AddInfo(QStringLiteral("Borrando diagnósticos CIE de pacientes ..."));
  QString error;
  if (!dm.BorraCie(&error)) {
    GridInfo->AddError(error);
    throw std::runtime_error(error.toStdString());
  }
  GridInfo->AddOk(QStringLiteral("Borrado terminado."));
  BbImportarCIE10->setEnabled(true);
  // The delete button stays off until a new import succeeds.
  BbBorrarCie10->setEnabled(false);
}
