/*
 * Lists the current user's Alt-key texts from dm.Ibds in a grid with key, text and an empty
 * "Editar" column. A single BtEditar button is moved over that column's cell on the current row.
 * The first showEvent sets the title and help text for the mode, then loads rows through Cargar.
 * In maintenance mode, Enter or a double-click opens an input box and saves through GuardarTexto.
 * In pick mode, Enter copies the row's text into TextoSeleccionado and accepts. done closes dm,
 * and the destructor takes the grid down before the dataset.
 */
#include "admin/tfteclastxt.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/msgbox.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tkldbgrid.h"

TfTeclastxt::TfTeclastxt(QWidget* parent) : QDialog(parent) {
  setObjectName("TfTeclastxt");
  setWindowTitle(QStringLiteral("Teclas de texto"));

  LbInfo = new QLabel(this);
  LbInfo->setObjectName("LbInfo");
  LbInfo->setWordWrap(true);
  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&Ibds);
  // The third column has no field. Its empty cell is where BtEditar is laid.
  DBGrid1->DataModel()->SetColumns({{"TECLA", QStringLiteral("Alt +"), Qt::AlignCenter},
                                    {"TXT", QStringLiteral("Texto a insertar")},
                                    {QString(), QStringLiteral("Editar")}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setColumnWidth(0, 50);
  DBGrid1->setColumnWidth(2, 70);
  DBGrid1->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  // The filter on the grid sees Enter before the grid handles it itself.
  DBGrid1->installEventFilter(this);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] {
    if (swModoMantenimiento) BtEditarClick();
  });

  // Parenting the button to the viewport puts it in the same coordinates as visualRect. Not taking
  // focus keeps Enter going to the grid's filter.
  BtEditar = MakePushButton(DBGrid1->viewport(), "BtEditar", QStringLiteral("Editar"), {.takesFocus = false});
  connect(BtEditar, &QPushButton::clicked, this, [this] { BtEditarClick(); });
  // Row changes, model resets, vertical scrolling and column resizing all move the current cell,
  // so each one places the button again. Viewport resizes reach PlaceEditButton through
  // eventFilter.
  connect(DBGrid1->DataModel(), &db::DataSetModel::CurrentRowChanged, this, [this] { PlaceEditButton(); });
  connect(DBGrid1->DataModel(), &QAbstractItemModel::modelReset, this, [this] { PlaceEditButton(); });
  connect(DBGrid1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceEditButton(); });
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceEditButton(); });
  DBGrid1->viewport()->installEventFilter(this);

  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbInfo);
  lay->addWidget(DBGrid1, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(BbSalir);
  lay->addLayout(bottom);
  resize(640, 700);
}

TfTeclastxt::~TfTeclastxt() {
  // The grid and its edit button go before the dataset they follow.
  DBGrid1->viewport()->removeEventFilter(this);
  DBGrid1->removeEventFilter(this);
  delete DBGrid1;
}

void TfTeclastxt::Cargar() {
  QString error;
  // Rows are loaded for the user held in klConfig.
  if (!dm.Cargar(klConfig->Usuario.Id, &error)) MsgError(error);
}

void TfTeclastxt::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // shown_ makes this block run once per dialog, so the user's name is added to the title only
  // once, as in "Teclas de texto de" followed by the name.
  if (shown_) return;
  shown_ = true;
  setWindowTitle(windowTitle() + QStringLiteral(" de ") + klConfig->Usuario.Nombre);
  if (swModoMantenimiento)
    LbInfo->setText(QStringLiteral(
        "Para facilitar la redacción de los informes médicos puede asignar un texto a cada combinación de teclas. La "
        "combinación de teclas se consigue pulsando la tecla Alt (a la izquierda del espacio) y la tecla "
        "correspondiente.\nPara editar el texto clique en el botón \"Editar\" o pulse la tecla Enter."));
  else
    LbInfo->setText(QStringLiteral(
        "Para insertar un texto en el párrafo desde esta pantalla pulse la tecla ENTER en la linea correspondiente.\n"
        "Le recordamos que puede insertar el texto pulsando Alt+la tecla correspondiente cuando está en el cuadro de "
        "edición del párrafo."));
  // The rows are loaded before the button is placed, because placing needs a current row.
  Cargar();
  OcultaScrollGrid(DBGrid1);
  DBGrid1->setFocus();
  PlaceEditButton();
}

void TfTeclastxt::PlaceEditButton() {
  // With the dataset closed the row is -1. That gives an invalid index and an invalid rect, so the
  // button is hidden.
  const QRect r = DBGrid1->visualRect(DBGrid1->DataModel()->index(Ibds.Active() ? Ibds.RecNo() : -1, 2));
  BtEditar->setVisible(r.isValid());
  if (r.isValid()) BtEditar->setGeometry(r);
}

bool TfTeclastxt::GuardarTexto(const QString& texto) {
  QString error;
  if (!dm.GuardarTexto(texto, &error)) {
    // A false result with an empty error shows nothing.
    if (!error.isEmpty()) MsgError(error);
    return false;
  }
  // swHanCambiadoAlgo is set by any stored text and is never cleared.
  swHanCambiadoAlgo = true;
  return true;
}

void TfTeclastxt::BtEditarClick() {
  // With no current row there is nothing to edit.
  if (!Ibds.Active() || Ibds.IsEmpty()) return;
  TfInputbox box(this);
  box.setWindowTitle(QStringLiteral("Editar texto"));
  box.Label1->setText(QStringLiteral("Introduzca el texto a insertar para la combinación de teclas Alt + ") +
                      Ibds.FieldByName("TECLA").AsString());
  box.SetCharCase(TEditCharCase::Normal);
  box.Edit1->setMaxLength(255);
  box.Edit1->setText(Ibds.FieldByName("TXT").AsString());
  box.exec();
  GuardarTexto(box.Edit1->text());
  DBGrid1->setFocus();
}

bool TfTeclastxt::eventFilter(QObject* o, QEvent* e) {
  // The resize is only noticed here; the event still goes on to the base filter.
  if (o == DBGrid1->viewport() && e->type() == QEvent::Resize) PlaceEditButton();
  if (o == DBGrid1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Both the main Return key and the keypad Enter are handled.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      if (swModoMantenimiento) {
        BtEditarClick();
      } else {
        // An empty or closed dataset hands back an empty text but still accepts.
        TextoSeleccionado = Ibds.Active() && !Ibds.IsEmpty() ? Ibds.FieldByName("TXT").AsString() : QString();
        accept();
      }
      // Returning true keeps the grid from also acting on the key.
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfTeclastxt::done(int r) {
  // The data module is closed before the dialog finishes.
  dm.Cerrar();
  QDialog::done(r);
}
