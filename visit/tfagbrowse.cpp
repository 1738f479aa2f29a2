/*
 * Dialog for choosing one appointment of an agenda. Each programmatic show lists the agendas the
 * user may see into the combo box; choosing one opens its appointments for fechaAgenda in the
 * shared Tdm->IbqApuntes, which the grid shows. Selecting a row sets swSeleccionado and accepts.
 * The constructor restores window position and grid columns, which done saves on every close. The
 * hour column is drawn by a delegate that asks the dialog for its text.
 */
#include "visit/tfagbrowse.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "visit/tdmv.h"

namespace {

// Field of the hour column: used to find that column and to read the hour when building its text.
const QString kHora = QStringLiteral("HORAINI");

// Draws a cell with the text the window gives for it.
class TextoCeldaDelegate : public QStyledItemDelegate {
 public:
  // The dialog is the QObject parent, so the delegate is deleted with it and w_ never outlives the
  // dialog.
  explicit TextoCeldaDelegate(TfagBrowse* w) : QStyledItemDelegate(w), w_(w) {}

 protected:
  // Only the displayed text is replaced; colours, font and alignment come from the base style.
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    o->text = w_->TextoCelda(index.row(), index.column());
  }

 private:
  TfagBrowse* w_;
};

}  // namespace

TfagBrowse::TfagBrowse(QWidget* parent) : QDialog(parent), IbqGenericas(Tdm->Ibt) {
  setObjectName(QStringLiteral("fagBrowse"));
  setWindowTitle(QStringLiteral("Seleccionar cita"));
  GbAgenda = new QGroupBox(QStringLiteral(" Seleccione agenda"), this);
  GbAgenda->setObjectName(QStringLiteral("GbAgenda"));
  DblcAgenda = new TklComboBox(GbAgenda);
  DblcAgenda->setObjectName(QStringLiteral("DblcAgenda"));
  (new QVBoxLayout(GbAgenda))->addWidget(DblcAgenda);

  GbCitas = new QGroupBox(QStringLiteral(" Citas "), this);
  GbCitas->setObjectName(QStringLiteral("GbCitas"));
  DBGrid1 = new TklDBGrid(GbCitas);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setTabKeyNavigation(false);
  DBGrid1->SetDataSource(&Tdm->IbqApuntes);
  DBGrid1->DataModel()->SetColumns({{kHora, QStringLiteral("Hora")}, {QStringLiteral("TEXTO"), QStringLiteral("Paciente")}});
  DBGrid1->setColumnWidth(0, 50);
  DBGrid1->setColumnWidth(1, 300);
  (new QVBoxLayout(GbCitas))->addWidget(DBGrid1);

  BbSeleccionar = MakePushButton(this, "BbSeleccionar", QStringLiteral("Seleccionar"));
  BbSeleccionar->setDefault(true);
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbSeleccionar);
  pie->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(GbAgenda);
  lay->addWidget(GbCitas, 1);
  lay->addLayout(pie);
  resize(420, 460);

  connect(DblcAgenda, &TklComboBox::OnChange, this, [this] { Guarded([this] { EligeAgenda(DblcAgenda->GetKeyInt()); }); });
  connect(DBGrid1, &QAbstractItemView::doubleClicked, this, [this] { BbSeleccionarClick(); });
  connect(BbSeleccionar, &QPushButton::clicked, this, [this] { BbSeleccionarClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);

  // Restores the position and column layout that done saved.
  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 0);
  fu.LoadGridColumns(this, DBGrid1, 0);
  // Stored columns may come in another order.
  const int hora = GridColumnOfField(DBGrid1, kHora);
  // The delegate is set only when the hour column exists among the restored columns.
  if (hora >= 0) DBGrid1->setItemDelegateForColumn(hora, new TextoCeldaDelegate(this));
}

TfagBrowse::~TfagBrowse() = default;

void TfagBrowse::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Spontaneous shows, such as restoring from minimized, do not reload the agendas.
  if (!e->spontaneous()) Guarded([this] { Inicia(); });
}

void TfagBrowse::Inicia() {
  HourGlass wait;
  swSeleccionado = false;
  // Until an agenda is chosen the grid shows nothing, not what the shared query last held.
  Tdm->IbqApuntes.Close();
  // With no configuration the user id 0 is passed.
  OpenDataSet(IbqGenericas, SqlAgendasUsuario(klConfig ? klConfig->Usuario.Id : 0));
  // Fetching every row makes RecordCount exact for the single-agenda check.
  IbqGenericas.FetchAll();
  DblcAgenda->LoadAll(IbqGenericas, QStringLiteral("CALCNOMBRE"), {}, QStringLiteral("ID"));
  int id = 0;
  // A single agenda is chosen automatically; otherwise idAgenda is chosen if it is in the list.
  // For example idAgenda 12 missing from the list leaves the grid empty and focus on the combo
  // box.
  if (IbqGenericas.RecordCount() == 1)
    id = DblcAgenda->GetIndexKey(0);
  else if (idAgenda > 0 && IbqGenericas.Locate(QStringLiteral("ID"), idAgenda))
    id = idAgenda;
  if (id > 0) {
    DblcAgenda->SetKeyInt(id);
    EligeAgenda(id);
    DBGrid1->setFocus();
  } else {
    DblcAgenda->setFocus();
  }
}

void TfagBrowse::EligeAgenda(int id) {
  idAgenda = id;
  // Moves IbqGenericas to the chosen agenda, the row the caller reads afterwards.
  IbqGenericas.Locate(QStringLiteral("ID"), id);
  CargaCitas();
}

void TfagBrowse::CargaCitas() {
  HourGlass wait;
  Tdmv::AbreCitas(idAgenda, fechaAgenda);
  // The grid holds new rows, so any earlier selection no longer applies.
  swSeleccionado = false;
  RefrescaScrollGrid(DBGrid1);
}

// Text for the grid: the hour column joins HORAINI and MININI without padding, so 9 and 5 give
// "9:5". Other columns return the model's own text. Rows outside the open dataset give an empty
// string.
QString TfagBrowse::TextoCelda(int row, int column) const {
  db::DataSet& ds = Tdm->IbqApuntes;
  if (!ds.Active() || row < 0 || row >= ds.RecordCount()) return {};
  if (GridColumnField(DBGrid1, column).compare(kHora, Qt::CaseInsensitive) == 0)
    return ds.RowText(row, ds.FieldIndex(kHora)).trimmed() + u':' +
           ds.RowText(row, ds.FieldIndex(QStringLiteral("MININI"))).trimmed();
  return DBGrid1->model()->index(row, column).data().toString();
}

void TfagBrowse::BbSeleccionarClick() {
  const db::DataSet& ds = Tdm->IbqApuntes;
  // Nothing happens without an open dataset and a current row.
  if (!ds.Active() || ds.RecNo() < 0) return;
  swSeleccionado = true;
  accept();
}

// Every close passes here: anything but accept clears swSeleccionado, and the position and columns
// are saved in all cases.
void TfagBrowse::done(int r) {
  if (r != QDialog::Accepted) swSeleccionado = false;
  TklFormUtils fu(FormsIniPath());
  fu.SaveFormPosition(this, 0);
  fu.SaveGridColumns(this, DBGrid1, 0);
  QDialog::done(r);
}
