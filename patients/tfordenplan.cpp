/*
 * Reorders the templates linked to one paragraph. Choosing a paragraph fills the list with (ID,
 * name) pairs from dm.OrdenPlantillas, with each ID stored in its item's Qt::UserRole. The buttons
 * or drag and drop rearrange the items and enable saving. Saving sends the IDs to dm.GuardaOrden
 * in list order. The paragraph combo is filled on the first show, and the main transaction is
 * released whenever the dialog closes.
 */
#include "patients/tfordenplan.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/tdm.h"
#include "core/widgets/tklcombobox.h"
#include "patients/tfplantillas.h"

TfOrdenplan::TfOrdenplan(QWidget* parent) : QDialog(parent) {
  setObjectName("TfOrdenplan");
  setWindowTitle(QStringLiteral("Ordenar plantillas"));

  auto* lbParrafo = new QLabel(QStringLiteral("Seleccione un párrafo"), this);
  CbParrafos = new TklComboBox(this);
  CbParrafos->setObjectName("CbParrafos");
  lbParrafo->setBuddy(CbParrafos);
  auto* lbPlantillas = new QLabel(QStringLiteral("Plantillas asociadas al párrafo seleccionado"), this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  // Dragging a name moves it to the place of the name under the drop point, or to the end.
  ListBox1->setDragDropMode(QAbstractItemView::InternalMove);
  ListBox1->setDefaultDropAction(Qt::MoveAction);
  lbPlantillas->setBuddy(ListBox1);
  BtSubir = MakePushButton(this, "BtSubir", QStringLiteral("Subir"));
  BtBajar = MakePushButton(this, "BtBajar", QStringLiteral("Bajar"));
  BtGuardar = MakePushButton(this, "BtGuardar", QStringLiteral("Guardar cambios"));
  // Stays disabled until the order changes, and is disabled again after a paragraph is loaded or
  // the order is saved.
  BtGuardar->setEnabled(false);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  StatusBar1 = new QLabel(this);
  StatusBar1->setObjectName("StatusBar1");
  LbNota = new QLabel(QStringLiteral("Cuando vaya a insertar una plantilla en un párrafo, estas se presentarán en el "
                                     "orden siguiente."),
                      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);

  auto* lado = new QVBoxLayout;
  lado->addWidget(BtSubir);
  lado->addWidget(BtBajar);
  lado->addStretch();
  lado->addWidget(BtGuardar);
  lado->addWidget(BbSalir);
  auto* centro = new QHBoxLayout;
  centro->addWidget(ListBox1, 1);
  centro->addLayout(lado);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(lbParrafo);
  lay->addWidget(CbParrafos);
  lay->addWidget(LbNota);
  lay->addWidget(lbPlantillas);
  lay->addLayout(centro, 1);
  lay->addWidget(StatusBar1);
  resize(480, 480);

  // With the mouse, the paragraph loads when the drop-down closes.
  connect(CbParrafos, &TklComboBox::OnCloseUp, this, [this] { CbParrafosCloseUp(); });
  connect(CbParrafos, &TklComboBox::OnSelect, this, [this] {
    if (!CbParrafos->view()->isVisible()) CbParrafosCloseUp();  // chosen with the keyboard
  });
  // A drag reorder is seen only through the model's rowsMoved signal, so dropping a name also
  // enables saving.
  connect(ListBox1->model(), &QAbstractItemModel::rowsMoved, this, [this] { BtGuardar->setEnabled(true); });
  connect(BtSubir, &QPushButton::clicked, this, [this] { BtSubirClick(); });
  connect(BtBajar, &QPushButton::clicked, this, [this] { BtBajarClick(); });
  connect(BtGuardar, &QPushButton::clicked, this, [this] { BtGuardarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TfOrdenplan::~TfOrdenplan() = default;

void TfOrdenplan::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  CargaComboParrafos(CbParrafos);
}

void TfOrdenplan::CbParrafosCloseUp() {
  // Nothing loads while no paragraph is selected.
  if (!CbParrafos->Selected()) return;
  QString error;
  const auto lista = dm.OrdenPlantillas(CbParrafos->GetKeyInt(), &error);
  // The error is shown, but the list is still cleared and filled with whatever list came back.
  if (!error.isEmpty()) MsgError(error);
  ListBox1->clear();
  for (const auto& [id, nombre] : lista) {
    auto* item = new QListWidgetItem(nombre, ListBox1);
    item->setData(Qt::UserRole, id);
  }
  // A freshly loaded order has nothing to save.
  BtGuardar->setEnabled(false);
}

// Taking the item out and reinserting it keeps its stored ID. For example, with A,B,C, Mueve(2,1)
// gives A,C,B and selects C, so repeated clicks keep moving the same name.
void TfOrdenplan::Mueve(int from, int to) {
  QListWidgetItem* item = ListBox1->takeItem(from);
  ListBox1->insertItem(to, item);
  ListBox1->setCurrentRow(to);
  BtGuardar->setEnabled(true);
}

void TfOrdenplan::BtSubirClick() {
  const int i = ListBox1->currentRow();
  // Row 0 cannot go up, and -1 (no selection) is ignored.
  if (i > 0) Mueve(i, i - 1);
}

void TfOrdenplan::BtBajarClick() {
  const int i = ListBox1->currentRow();
  // The last row cannot go down; with 3 items only rows 0 and 1 move.
  if (i >= 0 && i < ListBox1->count() - 1) Mueve(i, i + 1);
}

void TfOrdenplan::BtGuardarClick() {
  StatusBar1->setText(QStringLiteral("Guardando ..."));
  std::vector<int> ids;
  // The list position is the saved order: the ID in row 0 goes first.
  for (int i = 0; i < ListBox1->count(); ++i) ids.push_back(ListBox1->item(i)->data(Qt::UserRole).toInt());
  QString error;
  const bool hecho = dm.GuardaOrden(ids, &error);
  StatusBar1->clear();
  if (!hecho) {
    MsgError(error);
    return;
  }
  // After a failure the button stays enabled, so the user can retry.
  BtGuardar->setEnabled(false);
}

void TfOrdenplan::done(int r) {
  Guarded(ReleaseMain);
  QDialog::done(r);
}
