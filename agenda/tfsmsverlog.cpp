/*
 * Lists the SMS log between two dates. The records are read into the dataset ds_ through a
 * read-only transaction and copied into a grid whose first column shows the message type as an
 * icon. Ver fixes the date range and reads sorted by date. A click on a later column header reads
 * the same range again, sorted by that column's field. Moving the current cell positions ds_ on
 * the record with the same index and shows its origin, text and result. Exportar hands the open
 * dataset to TklExportar. Grid row i is always dataset record i, which Muestra relies on.
 */
#include "agenda/tfsmsverlog.h"

#include <QApplication>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "agenda/tdmsms.h"
#include "agenda/tfsmsver.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/tdm.h"
#include "core/widgets/tfrfechas.h"
#include "core/widgets/tklexportar.h"

namespace {

// The sort field for each grid column, by index. Lee also compares them with the current order to
// bold the matching header.
const char* kCampos[] = {"TIPO", "FECHA", "MOVIL", "REMITENTE"};

// Each known type code maps to a standard style icon. Any other code, including an empty one, gets
// the question icon.
QIcon IconoTipo(const QString& tipo) {
  QStyle::StandardPixmap p = QStyle::SP_MessageBoxQuestion;
  if (tipo == QLatin1String("AGM") || tipo == QLatin1String("AG1")) p = QStyle::SP_FileDialogDetailedView;
  else if (tipo == QLatin1String("HIS")) p = QStyle::SP_FileIcon;
  else if (tipo == QLatin1String("SMS")) p = QStyle::SP_ComputerIcon;
  else if (tipo == QLatin1String("VIS")) p = QStyle::SP_DirIcon;
  return QApplication::style()->standardIcon(p);
}

// Reads whatever record ds is positioned on, so callers move the cursor first.
TSmsLog Fila(db::DataSet& ds) {
  TSmsLog s;
  s.Tipo = ds.FieldByName(QStringLiteral("TIPO")).AsString();
  s.IdTipo1 = ds.FieldByName(QStringLiteral("IDTIPO1")).AsInt();
  s.IdTipo2 = ds.FieldByName(QStringLiteral("IDTIPO2")).AsInt();
  s.IdTipo3 = ds.FieldByName(QStringLiteral("IDTIPO3")).AsInt();
  s.Fecha = ds.FieldByName(QStringLiteral("FECHA")).AsDateTime();
  s.Movil = ds.FieldByName(QStringLiteral("MOVIL")).AsString();
  s.Texto = ds.FieldByName(QStringLiteral("TEXTO")).AsString();
  s.Resultado = ds.FieldByName(QStringLiteral("RESULTADO")).AsString();
  s.Remitente = ds.FieldByName(QStringLiteral("REMITENTE")).AsString();
  return s;
}

}  // namespace

// tr_ is declared before ds_, so it is built first and the dataset can be bound to it.
Tfsmsverlog::Tfsmsverlog(QWidget* parent)
    : QDialog(parent), tr_(Tdm->Ibdb, db::TxMode::ReadOnly), ds_(tr_) {
  setObjectName("Tfsmsverlog");
  setWindowTitle(QStringLiteral("SMS enviados"));
  FrFechas = Named(new TfrFechas(this), "FrFechas");
  BbVer = MakePushButton(this, "BbVer", QStringLiteral("Ver"));
  BbExportar = MakePushButton(this, "BbExportar", QStringLiteral("Exportar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  GbLista = Named(new QGroupBox(this), "GbLista");
  DBGrid1 = RejillaLectura(GbLista, "DBGrid1",
                           {QStringLiteral("T"), QStringLiteral("Fecha"), QStringLiteral("Móvil"), QStringLiteral("Remitente")});
  DBGrid1->setColumnWidth(0, 28);
  DBGrid1->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  (new QVBoxLayout(GbLista))->addWidget(DBGrid1);
  LbInfo1 = Named(new QLabel(this), "LbInfo1");
  LbInfo2 = Named(new QLabel(this), "LbInfo2");
  auto* arriba = new QHBoxLayout;
  arriba->addWidget(FrFechas);
  arriba->addWidget(BbVer);
  arriba->addStretch();
  arriba->addWidget(BbExportar);
  arriba->addWidget(BbSalir);
  auto* abajo = new QHBoxLayout;
  abajo->addWidget(PanelTexto(this, "MeTexto", QStringLiteral("Contenido del sms"), &MeTexto));
  abajo->addWidget(PanelTexto(this, "MeResultado", QStringLiteral("Resultado"), &MeResultado));
  auto* l = new QVBoxLayout(this);
  l->addLayout(arriba);
  l->addWidget(GbLista, 1);
  l->addWidget(LbInfo1);
  l->addWidget(LbInfo2);
  l->addLayout(abajo);
  resize(760, 560);
  // Both dates start at today, so a first Ver shows today's messages.
  FrFechas->Dtp1->setDate(QDate::currentDate());
  FrFechas->Dtp2->setDate(QDate::currentDate());
  connect(BbVer, &QPushButton::clicked, this, [this] { Guarded([this] { Ver(); }); });
  connect(BbExportar, &QPushButton::clicked, this, [this] { Exportar(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::close);
  connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int c) { Guarded([this, c] { Ordena(c); }); });
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this] { Guarded([this] { Muestra(); }); });
}

Tfsmsverlog::~Tfsmsverlog() = default;  // the read-only transaction ends with it

void Tfsmsverlog::Ver() {
  HourGlass reloj;
  // The range is kept so that a later sort reads the range of the last Ver, even if the date
  // editors have changed since.
  desde_ = FrFechas->Dtp1->date();
  hasta_ = FrFechas->Dtp2->date();
  Lee(QStringLiteral("FECHA"));
  DBGrid1->setFocus();
}

void Tfsmsverlog::Ordena(int columna) {
  // Column 0, the type icon, does not sort, and nothing sorts before the first Ver because desde_
  // is still invalid. For example, a click on column 2 reads the range again ordered by MOVIL.
  if (columna <= 0 || !desde_.isValid()) return;
  HourGlass reloj;
  Lee(QLatin1String(kCampos[columna]));
}

void Tfsmsverlog::Lee(const QString& orden) {
  tr_.StartIfNeeded();
  ds_.Open(SqlSmsEntre(orden), ParamsSmsEntre(desde_, hasta_));
  // Every record is fetched, so RecordCount gives the full count for the title and the row count.
  ds_.FetchAll();
  GbLista->setTitle(QStringLiteral("SMS Enviados : ") + QString::number(ds_.RecordCount()));
  for (int c = 0; c < 4; ++c) {
    QFont f = DBGrid1->horizontalHeader()->font();
    // Only the header whose field equals the current order is bold, e.g. "Fecha" after Ver.
    f.setBold(QLatin1String(kCampos[c]) == orden);
    if (auto* h = DBGrid1->horizontalHeaderItem(c)) h->setFont(f);
  }
  // While the loop walks the dataset, a Muestra fired by currentCellChanged would MoveTo another
  // record under the loop. Signals stay off until every row is filled.
  DBGrid1->blockSignals(true);
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(ds_.RecordCount());
  int i = 0;
  for (ds_.First(); !ds_.Eof(); ds_.Next(), ++i) {
    const TSmsLog s = Fila(ds_);
    auto* t = new QTableWidgetItem;
    t->setIcon(IconoTipo(s.Tipo));
    // The cell shows only an icon, so the type code is kept in the item's user data.
    t->setData(Qt::UserRole, s.Tipo);
    DBGrid1->setItem(i, 0, t);
    DBGrid1->setItem(i, 1, new QTableWidgetItem(s.Fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))));
    DBGrid1->setItem(i, 2, new QTableWidgetItem(s.Movil));
    DBGrid1->setItem(i, 3, new QTableWidgetItem(s.Remitente));
  }
  DBGrid1->blockSignals(false);
  // With signals back on, this selection shows the first record. The explicit Muestra then clears
  // the panels when the range is empty.
  if (ds_.RecordCount() > 0) DBGrid1->setCurrentCell(0, 1);
  Muestra();
}

void Tfsmsverlog::Muestra() {
  const int r = DBGrid1->currentRow();
  // Before the first Ver, or with no current row, the labels and panels are emptied.
  if (!ds_.Active() || r < 0 || r >= ds_.RecordCount()) {
    LbInfo1->clear();
    LbInfo2->clear();
    MeTexto->clear();
    MeResultado->clear();
    return;
  }
  // The grid row is used as the record index, which holds because Lee fills the rows in fetch
  // order.
  ds_.MoveTo(r);
  const TSmsLog s = Fila(ds_);
  LbInfo1->setText(TextoOrigenSms(s));
  LbInfo2->clear();
  MeTexto->setPlainText(s.Texto);
  MeResultado->setPlainText(s.Resultado);
}

void Tfsmsverlog::Exportar() {
  // Nothing can be exported before the first Ver has opened the dataset.
  if (!ds_.Active()) return;
  TklExportar e;
  e.Tabla = &ds_;
  e.NombrePorDefecto = QStringLiteral("SMS Enviados");
  // Only the export itself runs guarded; setting up the exporter is plain assignment.
  Guarded([&e] { e.Exportar(); });
}
