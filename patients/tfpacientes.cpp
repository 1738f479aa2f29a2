#include "patients/tfpacientes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/filehelpers.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/widgets/gridhelpers.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tklformutils.h"
#include "patients/tfintrocp.h"
#include "patients/tfpacientes2.h"

TfPacientes* fPacientes = nullptr;

namespace {

const QString kLead = QStringLiteral("La búsqueda se realiza sobre la columna activa.\n\n");

QPixmap DocumentGlyph() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(70, 90, 120));
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(3.5, 1.5), QPointF(10.5, 1.5), QPointF(13.5, 4.5), QPointF(13.5, 14.5),
                           QPointF(3.5, 14.5)}));
  for (int y : {6, 8, 10, 12}) p.drawLine(QPointF(5.5, y + 0.5), QPointF(11.5, y + 0.5));
  return pm;
}

// Pictures for sex, documents, inactive and cancelled patients; masked texts from the data module.
class TPacientesDelegate : public QStyledItemDelegate {
 public:
  TPacientesDelegate(TklDBGrid* grid, Tdmpax* dm) : QStyledItemDelegate(grid), grid_(grid), dm_(dm) {}

  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    o->text = Text(index);
  }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const QString field = Field(index);
    if (field == QLatin1String("CALCDOC")) {
      // Highlight when selected, white otherwise.
      const bool selected = option.state & QStyle::State_Selected;
      p->fillRect(option.rect, selected ? option.palette.highlight() : QBrush(Qt::white));
    } else {
      QStyledItemDelegate::paint(p, option, index);
    }
    if (!IsPicture(field)) return;
    const QPixmap pm = Picture(index, field);
    if (!pm.isNull()) p->drawPixmap(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, pm.size(), option.rect), pm);
  }

  static bool IsPicture(const QString& f) {
    return f == QLatin1String("SEXO") || f == QLatin1String("CALCDOC") || f == QLatin1String("DESACTIVADO") ||
           f == QLatin1String("LOPDNO");
  }
  QString Text(const QModelIndex& index) const {
    const QString field = Field(index);
    return IsPicture(field) ? QString() : dm_->DisplayText(index.row(), field);
  }

 private:
  QString Field(const QModelIndex& index) const {
    const auto& cols = grid_->DataModel()->Columns();
    return index.column() >= 0 && index.column() < int(cols.size()) ? cols[size_t(index.column())].field.toUpper()
                                                                   : QString();
  }
  QString Value(int row, const char* field) const {
    db::DataSet& ds = dm_->IbdPac;
    return ds.RowText(row, ds.FieldIndex(QLatin1String(field))).trimmed();
  }
  QPixmap Picture(const QModelIndex& index, const QString& field) const {
    const int row = index.row();
    if (field == QLatin1String("SEXO")) {
      if (!Tdmpax::EsAdministrador() && Tdmpax::Cancelado(Value(row, "LOPDNO"))) return {};
      const QString sexo = Value(row, "SEXO");
      if (sexo == QLatin1String("H")) return GridGlyph(QColor(40, 100, 200), QStringLiteral("\u2642"));
      if (sexo == QLatin1String("M")) return GridGlyph(QColor(210, 60, 140), QStringLiteral("\u2640"));
      return {};
    }
    if (field == QLatin1String("CALCDOC")) {
      const QVariant v = dm_->IbdPac.RowValue(row, dm_->IbdPac.FieldIndex(QStringLiteral("CALCDOC")));
      return v.toBool() ? DocumentGlyph() : QPixmap();
    }
    if (Value(row, field.toLatin1().constData()) == QLatin1String("S"))
      return GridGlyph(field == QLatin1String("LOPDNO") ? QColor(110, 70, 170) : QColor(200, 50, 40),
                       QStringLiteral("\u2713"));
    return {};
  }
  TklDBGrid* grid_;
  Tdmpax* dm_;
};

}  // namespace

void MsgSinCamposPaciente() {
  MsgInfo(QStringLiteral("No tiene definido ningún campo personalizado de pacientes.\n\nPara definir los campos "
                         "personalizados entre como administrador y vaya a la opción \"Administrador\" -> \"Campos "
                         "personalizados\""));
}

TfPacientes::TfPacientes(QWidget* parent) : QDialog(parent) {
  HourGlass wait;
  setObjectName("TfPacientes");
  setWindowTitle(QStringLiteral("Pacientes"));
  fPacientes = this;

  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  SbBorrar = MakeToolButton(this, "SbBorrar", QStringLiteral("Borrar"));
  SbCp = MakeToolButton(this, "SbCp", QStringLiteral("C.P."));
  SbCp->setToolTip(QStringLiteral("Campos personalizados"));
  EdBuscar = new QLineEdit(this);
  EdBuscar->setObjectName("EdBuscar");
  EdBuscar->setClearButtonEnabled(false);
  EdBuscar->setMinimumWidth(220);
  SbLimpiar = MakeToolButton(this, "SbLimpiar", QStringLiteral("\u2715"));
  SbLimpiar->setToolTip(QStringLiteral("Limpiar"));
  SbBuscar = MakeToolButton(this, "SbBuscar", QStringLiteral("Buscar"));
  SbBuscar->setToolTip(QStringLiteral("Buscar"));

  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEditar, SbBorrar, SbCp}) bar->addWidget(b);
  bar->addSpacing(24);
  bar->addWidget(SbLimpiar);
  bar->addWidget(EdBuscar);
  bar->addWidget(SbBuscar);
  bar->addStretch();
  bar->addWidget(SbSalir);

  swCpPax = ExecSql(Tdm->IbSql1, QStringLiteral("select id from cpm1 where tabla='HIST'"));
  Tdm->IbSql1.Close();
  dmpax = std::make_unique<Tdmpax>();
  dmpax->IbdPac.SetFetchOnDemand(100);
  SortCol.Columnas = {"HISTORIA", "APPNOM", "FNACI", "DNI", "CP", "POBLACION", "PROVINCIA", "TELEFONO", "MOVIL"};
  SortCol.ColActiva = QStringLiteral("HISTORIA");
  SortCol.Desc = false;

  DBGrid1 = new TklDBGrid(this);
  DBGrid1->setObjectName("DBGrid1");
  DBGrid1->SetDataSource(&dmpax->IbdPac);
  const auto center = Qt::AlignCenter;
  DBGrid1->DataModel()->SetColumns({{"HISTORIA", QStringLiteral("Historia"), Qt::AlignRight | Qt::AlignVCenter},
                                   {"APPNOM", QStringLiteral("Apellidos y nombre")},
                                   {"FNACI", QStringLiteral("F.nacimiento")},
                                   {"SEXO", QStringLiteral("Sexo"), center},
                                   {"DNI", QStringLiteral("DNI")},
                                   {"CALCDOC", QStringLiteral("Doc."), center},
                                   {"DESACTIVADO", QStringLiteral("Inactivo"), center},
                                   {"LOPDNO", QStringLiteral("LOPD"), center},
                                   {"TELEFONO", QStringLiteral("Teléfono")},
                                   {"MOVIL", QStringLiteral("Móvil")},
                                   {"CP", QStringLiteral("C.P.")},
                                   {"POBLACION", QStringLiteral("Población")},
                                   {"PROVINCIA", QStringLiteral("Provincia")}});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  delegate_ = new TPacientesDelegate(DBGrid1, dmpax.get());
  DBGrid1->setItemDelegate(delegate_);
  const int widths[] = {70, 260, 90, 40, 90, 40, 55, 45, 100, 100, 55, 150, 120};
  for (int c = 0; c < 13; ++c) DBGrid1->setColumnWidth(c, widths[c]);
  DBGrid1->installEventFilter(this);
  EdBuscar->installEventFilter(this);
  connect(DBGrid1, &TklDBGrid::doubleClicked, this, [this] { SbEditarClick(); });

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(bar);
  lay->addWidget(DBGrid1, 1);
  resize(1000, 600);

  connect(SbNuevo, &QToolButton::clicked, this, [this] { SbNuevoClick(); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { SbEditarClick(); });
  connect(SbBorrar, &QToolButton::clicked, this, [this] { SbBorrarClick(); });
  connect(SbCp, &QToolButton::clicked, this, [this] { SbCpClick(); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::reject);
  connect(SbBuscar, &QToolButton::clicked, this, [this] { BuscarPacientes(); });
  connect(SbLimpiar, &QToolButton::clicked, this, [this] {
    EdBuscar->clear();
    BuscarPacientes();
  });
  ForceEditCase(EdBuscar, true);

  TklFormUtils fu(FormsIniPath());
  fu.LoadFormPosition(this, 0);
  fu.LoadGridColumns(this, DBGrid1, 1);

  CargaSegurosTarifas();
  SortCol.ResaltaSortCol(DBGrid1);
  SortCol.Conecta(DBGrid1, [this] {
    EdBuscar->clear();
    BuscarPacientes();
  });
  BuscarPacientes();
}

TfPacientes::~TfPacientes() {
  if (fPacientes == this) fPacientes = nullptr;
}

void TfPacientes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  DBGrid1->setFocus();
  // Once the window is on screen.
  QTimer::singleShot(0, this, [this] {
    if (dmpax->IbdPac.IsEmpty() && EdBuscar->text().isEmpty()) MsgSinPacientes();
  });
}

void TfPacientes::MsgSinPacientes() {
  MsgInfo(QStringLiteral("No tiene ningún paciente.\nPara introducir un paciente haga clic en el botón \"Nuevo\"."));
}

void TfPacientes::CargaSegurosTarifas() {
  Tdm->IbqSeguros.Open(QStringLiteral("select * from seguros order by nombre"));
  Tdm->IbqSeguros.Last();
  Tdm->IbqTarifas.Open(QStringLiteral("select * from tarifas order by nombre"));
  Tdm->IbqTarifas.Last();
}

bool TfPacientes::BuscarPacientes() {
  const QString texto = EdBuscar->text().trimmed();
  EdBuscar->setText(texto);
  QString sql = QStringLiteral("select * from pacientes");
  std::vector<QVariant> params;
  if (!texto.isEmpty()) {
    const QString col = SortCol.ColActiva.toUpper();
    if (col == QLatin1String("HISTORIA")) {
      bool ok = false;
      const int n = texto.toInt(&ok);
      if (!ok) {
        MsgInfo(kLead + texto + QStringLiteral(" no es un nº de historia válido."));
        return false;
      }
      sql += QStringLiteral(" where historia=?");
      params.emplace_back(n);
    } else if (col == QLatin1String("FNACI")) {
      const QDate d = StrToDateDmy(texto);
      if (Tdmpax::EsFechaCero(d)) {
        MsgInfo(kLead + texto + QStringLiteral(" no es una fecha válida.\nIntroduzca una fecha en formato dd/mm/aaaa"));
        return false;
      }
      sql += QStringLiteral(" where fnaci=?");
      params.emplace_back(d);
    } else {
      if (!SortCol.EsColOrdenable(col) || !db::IsPlainIdentifier(col)) return false;
      // A substring search reads the whole table anyway: in table order and then sorted, which
      // costs far less than walking the name index record by record.
      sql += QStringLiteral(" where ") + col.toLower() + QStringLiteral(" containing ? plan sort (pacientes natural)");
      params.emplace_back(texto);
    }
  }
  sql += SortCol.SortSql();
  {
    HourGlass wait;
    dmpax->IbdPac.Open(sql, params);
    dmpax->IbdPac.First();
  }
  RefrescaScrollGrid(DBGrid1);
  return true;
}

bool TfPacientes::PuedeAcceder() {
  if (Tdmpax::EsAdministrador() || !Tdmpax::Cancelado(dmpax->IbdPac.FieldByName("LOPDNO").AsString())) return true;
  MsgInfo(QStringLiteral("Este paciente ha solicitado la cancelación de sus datos.\nSólo el administrador puede "
                         "acceder a ellos."));
  return false;
}

QVariant TfPacientes::ValorColActiva() {
  db::DataSet& ds = dmpax->IbdPac;
  if (!ds.Active() || ds.IsEmpty()) return {};
  return ds.FieldByName(SortCol.ColActiva).AsVariant();
}

void TfPacientes::LocalizaColActiva(const QVariant& valor) {
  if (valor.isNull() || !dmpax->IbdPac.Active()) return;
  dmpax->IbdPac.Locate(SortCol.ColActiva, valor);
}

QString TfPacientes::TextoCelda(int row, int column) const {
  auto* d = static_cast<TPacientesDelegate*>(delegate_);
  return d->Text(DBGrid1->model()->index(row, column));
}

void TfPacientes::SbNuevoClick() {
  QVariant valor;
  {
    TfPacientes2 ed(*dmpax, this);
    ed.setWindowTitle(QStringLiteral("Nuevo paciente"));
    ed.swAlta = true;
    ed.exec();
    if (!ed.swAlta) valor = ValorColActiva();
  }
  BuscarPacientes();
  LocalizaColActiva(valor);
  DBGrid1->setFocus();
}

void TfPacientes::SbEditarClick() {
  db::DataSet& ds = dmpax->IbdPac;
  if (!ds.Active() || ds.IsEmpty() || !PuedeAcceder()) return;
  bool modificado = false;
  QVariant valor;
  {
    TfPacientes2 ed(*dmpax, this);
    ed.setWindowTitle(QStringLiteral("Editar paciente"));
    ed.swAlta = false;
    ed.exec();
    modificado = ed.swModificado;
    valor = ValorColActiva();
  }
  if (modificado && BuscarPacientes()) LocalizaColActiva(valor);
  DBGrid1->setFocus();
}

void TfPacientes::SbCpClick() {
  db::DataSet& ds = dmpax->IbdPac;
  if (!ds.Active() || ds.IsEmpty()) return;
  if (!swCpPax) {
    MsgSinCamposPaciente();
    return;
  }
  if (!PuedeAcceder()) return;
  TfIntrocp cp(this);
  cp.setWindowTitle(QStringLiteral("Campos personalizados de ") + ds.FieldByName("APPNOM").AsString());
  cp.FiltroTabla = QStringLiteral("HIST");
  cp.ParamId1 = ds.FieldByName("HISTORIA").AsInt();
  cp.exec();
}

void TfPacientes::SbBorrarClick() {
  db::DataSet& ds = dmpax->IbdPac;
  if (!ds.Active() || ds.IsEmpty()) {
    MsgSinPacientes();
    return;
  }
  if (!PuedeAcceder()) return;
  const int historia = ds.FieldByName("HISTORIA").AsInt();
  const QString appnom = ds.FieldByName("APPNOM").AsString();
  const QString atencion = QStringLiteral("¡ Atención !");
  auto msgVisitas = [&](int n) {
    ShowMessage(QStringLiteral("Este paciente tiene %1 visita(s)\n\ny por lo tanto no se puede borrar").arg(n), atencion,
                MsgIcon::Warning);
  };
  const int visitas = Tdmpax::CuentaVisitas(historia);
  if (visitas > 0) {
    msgVisitas(visitas);
    return;
  }
  if (ShowMessage(QStringLiteral("Si borra un paciente también se borrarán TODOS sus documentos.\n\n¡¡¡ Este proceso es "
                                 "IRREVERSIBLE !!!\n\n¿ Desea borrar este paciente ?"),
                  atencion, MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  int visitasAhora = 0;
  Tdmpax::Borrado r;
  {
    HourGlass wait;
    r = Tdmpax::BorraPaciente(historia, appnom, &error, &visitasAhora);
  }
  CargaSegurosTarifas();
  BuscarPacientes();
  if (r == Tdmpax::Borrado::ConVisitas) msgVisitas(visitasAhora);
  if (r == Tdmpax::Borrado::Fallo)
    ShowMessage(QStringLiteral("Ha ocurrido el siguiente error al borrar el paciente:\n\n") + error,
                QStringLiteral("Error"), MsgIcon::Error);
}

bool TfPacientes::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (o == EdBuscar && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      BuscarPacientes();
      return true;
    }
    if (o == DBGrid1 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
      SbEditarClick();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

void TfPacientes::done(int r) {
  {
    HourGlass wait;
    CommitMain();
    CommitDocs();
    TklFormUtils fu(FormsIniPath());
    fu.SaveFormPosition(this, 0);
    fu.SaveGridColumns(this, DBGrid1, 1);
  }
  QDialog::done(r);
}
