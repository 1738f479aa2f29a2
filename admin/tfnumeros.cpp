/*
 * Shows how many records each area holds, one tree row per entry that numeros::Cuenta returns, in
 * the order it returns them. Actualizar rebuilds the whole list. It runs inside Guarded, and
 * Guarded's result decides fallo_. changeEvent recounts each time the window becomes active, as
 * long as the last count did not fail. The constructor never counts, so the first list comes from
 * the first activation. The window position is loaded under index 0 at construction and saved
 * under the same index in done.
 */
#include "admin/tfnumeros.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/tdmnumeros.h"
#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/texthelpers.h"
#include "core/widgets/tklformutils.h"

namespace {
// Picks a standard style icon by group name. medicos, administrativos and pacientes get the home
// icon; documentos and parrafos get the file icon; log gets the detailed-view icon. Any other name
// falls back to the folder icon.
QIcon IconoGrupo(const QString& grupo) {
  QStyle* s = QApplication::style();
  if (grupo == QLatin1String("medicos") || grupo == QLatin1String("administrativos") ||
      grupo == QLatin1String("pacientes"))
    return s->standardIcon(QStyle::SP_DirHomeIcon);
  if (grupo == QLatin1String("documentos") || grupo == QLatin1String("parrafos")) return s->standardIcon(QStyle::SP_FileIcon);
  if (grupo == QLatin1String("log")) return s->standardIcon(QStyle::SP_FileDialogDetailedView);
  return s->standardIcon(QStyle::SP_DirIcon);
}
}  // namespace

TfNumeros::TfNumeros(QWidget* parent) : QDialog(parent) {
  setObjectName("TfNumeros");
  setWindowTitle(QStringLiteral("Números"));
  ListView1 = new QTreeWidget(this);
  ListView1->setObjectName("ListView1");
  // Rows are flat. Column 0 holds only the group icon, which is why it is 32 pixels wide.
  ListView1->setRootIsDecorated(false);
  ListView1->setColumnCount(3);
  ListView1->setHeaderLabels({QString(), QStringLiteral("Descripción"), QStringLiteral("Nº de registros")});
  ListView1->setColumnWidth(0, 32);
  ListView1->setColumnWidth(1, 300);
  ListView1->setColumnWidth(2, 120);
  // The header is right-aligned to match the count cells, which Actualizar aligns one item at a
  // time.
  ListView1->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
  BbActualizar = MakePushButton(this, "BbActualizar", QStringLiteral("Actualizar"));
  connect(BbActualizar, &QPushButton::clicked, this, [this] { Actualizar(); });
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(ListView1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(BbActualizar);
  bottom->addStretch();
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  resize(500, 700);
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
}

void TfNumeros::Actualizar() {
  HourGlass wait;
  // Clearing happens before the guarded loop, so a failing count leaves only the rows added before
  // the failure.
  ListView1->clear();
  // A successful run clears fallo_ again, so pressing Actualizar after a failure turns the recount
  // on activation back on.
  fallo_ = !Guarded([this] {
    for (const numeros::TFila& f : numeros::Cuenta()) {
      auto* it = new QTreeWidgetItem(ListView1);
      if (!f.grupo.isEmpty()) it->setIcon(0, IconoGrupo(f.grupo));
      it->setText(1, f.descripcion);
      it->setText(2, FormatNumber(double(f.cuenta)));
      it->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    }
  });
}

void TfNumeros::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  // ActivationChange arrives both when the window gains focus and when it loses it. isActiveWindow
  // keeps only the gain.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && !fallo_) Actualizar();
}

void TfNumeros::done(int r) {
  // The position is saved before QDialog::done runs, while the window still has its final
  // geometry.
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  QDialog::done(r);
}
