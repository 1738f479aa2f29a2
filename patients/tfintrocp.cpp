/*
 * Shows a grid with one row per custom field, a name and a value, and edits each value by its
 * field type. Carga runs on the first show: it copies the filter and owner keys into dm, has dm
 * load definitions and values, and builds the rows. Each value cell stores its type, and its
 * options for drop-downs, in item data roles that TfIntrocpDelegate reads to choose an editor.
 * BbGuardarClick commits any open editor, copies the value column back into dm by row index and
 * asks dm to save; vId follows dm.vId whether the save succeeds or fails. The window position is
 * restored in the constructor and saved in done.
 */
#include "patients/tfintrocp.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/filehelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/widgets/tklformutils.h"

namespace {

// Roles on each value cell, written by Carga and read by the delegate to pick the editor type and
// its options.
constexpr int kTipoRole = Qt::UserRole;
constexpr int kOpcionesRole = Qt::UserRole + 1;

}  // namespace

// Text: up to 255 characters; number: up to nine digits; drop-down: a pick list of its options.
class TfIntrocpDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
    QWidget* ed;
    // The combo is not editable, so only one of the field's listed options can be picked.
    if (index.data(kTipoRole).toInt() == TklCamposp::Desplegable) {
      auto* cb = new QComboBox(parent);
      cb->setEditable(false);
      cb->addItems(index.data(kOpcionesRole).toStringList());
      ed = cb;
    } else {
      auto* le = new QLineEdit(parent);
      if (index.data(kTipoRole).toInt() == TklCamposp::Numero) {
        le->setMaxLength(9);
        // Accepts zero to nine digits only. For example, "123" and an empty value pass, while "-5"
        // or "1.5" cannot be typed.
        le->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), le));
      } else {
        le->setMaxLength(255);
      }
      ed = le;
    }
    // The QPointer becomes null when the editor is deleted, so Editor and Flush never touch a
    // deleted widget.
    editor_ = ed;
    return ed;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString valor = index.data(Qt::EditRole).toString();
    if (auto* cb = qobject_cast<QComboBox*>(editor))
      cb->setCurrentIndex(cb->findText(valor, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    else if (auto* le = qobject_cast<QLineEdit*>(editor))
      le->setText(valor);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* cb = qobject_cast<QComboBox*>(editor)) {
      if (cb->currentIndex() >= 0) model->setData(index, cb->currentText());  // nothing picked: unchanged
    } else if (auto* le = qobject_cast<QLineEdit*>(editor)) {
      model->setData(index, le->text());
    }
  }

  // A hidden editor counts as closed: it has already been closed and only waits to be deleted.
  QWidget* Editor() const { return editor_ && !editor_->isHidden() ? editor_.data() : nullptr; }
  void Flush() {
    QWidget* ed = editor_;
    if (!ed || ed->isHidden()) return;  // closed already, waiting to be deleted
    // Commits before closing, as the view does, so a value typed but not yet committed reaches its
    // cell.
    Q_EMIT commitData(ed);
    Q_EMIT closeEditor(ed, QAbstractItemDelegate::NoHint);
  }

 private:
  mutable QPointer<QWidget> editor_;
};

TfIntrocpGrid::TfIntrocpGrid(QWidget* parent) : QTableWidget(parent), delegate_(new TfIntrocpDelegate(this)) {
  setColumnCount(2);
  setHorizontalHeaderLabels({QStringLiteral("Campo"), QStringLiteral("Valor")});
  // Only the value column uses the typed editors; the name column cannot be edited because Carga
  // leaves out ItemIsEditable.
  setItemDelegateForColumn(1, delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // With AnyKeyPressed, typing on a selected value cell opens its editor directly.
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  verticalHeader()->hide();
  horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  horizontalHeader()->setStretchLastSection(true);
  horizontalHeader()->setHighlightSections(false);
  setColumnWidth(0, 180);
}

QWidget* TfIntrocpGrid::Editor() const {
  return delegate_->Editor();
}

void TfIntrocpGrid::CommitEditor() {
  delegate_->Flush();
}

TfIntrocp::TfIntrocp(QWidget* parent) : QDialog(parent), dm(QString(), 0) {
  setObjectName("TfIntrocp");
  setWindowTitle(QStringLiteral("Introducción de campos personalizados"));
  Grid = new TfIntrocpGrid(this);
  Grid->setObjectName("Grid");
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"), {.isDefault = true});
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(Grid, 1);
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbCancelar);
  lay->addLayout(pie);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { BbGuardarClick(); });
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
  resize(500, 400);
  // Restores the position saved under index 0 in the forms ini file; done saves it again.
  TklFormUtils(FormsIniPath()).LoadFormPosition(this, 0);
}

TfIntrocp::~TfIntrocp() = default;

void TfIntrocp::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // The load runs once. A load that throws is reported and not retried on a later show.
  if (loaded_) return;
  try {
    Carga();
  } catch (const std::exception& ex) {
    loaded_ = true;
    MsgError(QString::fromUtf8(ex.what()));
  }
}

void TfIntrocp::Carga() {
  HourGlass wait;
  // Set before dm.Carga so that a throwing load also counts as done.
  loaded_ = true;
  dm.FiltroTabla = FiltroTabla;
  dm.ParamId1 = ParamId1;
  dm.ParamId2 = ParamId2;
  dm.ParamId3 = ParamId3;
  dm.Carga();
  vId = dm.vId;
  // Clearing to zero rows first drops any old items before the rows are rebuilt.
  Grid->setRowCount(0);
  Grid->setRowCount(int(dm.Campos.size()));
  for (int i = 0; i < int(dm.Campos.size()); ++i) {
    const TklIntrocp::Campo& c = dm.Campos[size_t(i)];
    auto* nombre = new QTableWidgetItem(c.nombre);
    nombre->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Grid->setItem(i, 0, nombre);
    auto* valor = new QTableWidgetItem(c.valor);
    valor->setData(kTipoRole, c.tipo);
    // Numbers are right-aligned.
    if (c.tipo == TklCamposp::Numero) valor->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (c.tipo == TklCamposp::Desplegable) valor->setData(kOpcionesRole, c.opciones);
    Grid->setItem(i, 1, valor);
  }
  // Starts on the first value cell, so typing edits it at once.
  if (Grid->rowCount() > 0) Grid->setCurrentCell(0, 1);
  Grid->setFocus();
}

void TfIntrocp::BbGuardarClick() {
  // Without this commit, a value still in an open editor would not be in the grid when it is read
  // below.
  Grid->CommitEditor();
  // Rows and dm.Campos are paired by index, up to the shorter of the two; a missing cell passes an
  // empty string.
  for (int i = 0; i < Grid->rowCount() && i < int(dm.Campos.size()); ++i)
    dm.SetValor(i, Grid->item(i, 1) ? Grid->item(i, 1)->text() : QString());
  try {
    dm.Guardar();
  } catch (const std::exception& e) {
    // vId is taken from dm after a failure too, and the window stays open for another try.
    vId = dm.vId;
    MsgError(QString::fromUtf8(e.what()));
    return;
  }
  vId = dm.vId;
  accept();
}

void TfIntrocp::done(int r) {
  // The position is saved on every close, whether accepted or cancelled.
  TklFormUtils(FormsIniPath()).SaveFormPosition(this, 0);
  QDialog::done(r);
}
