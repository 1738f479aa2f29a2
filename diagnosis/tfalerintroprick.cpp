#include "diagnosis/tfalerintroprick.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/posicion.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"

TfAlerIntroPrick::TfAlerIntroPrick(Tdmaler& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fAlerIntroPrick"));
  DBGrid1 = Named(new QTableWidget(0, 5, this), "DBGrid1");
  DBGrid1->setHorizontalHeaderLabels({QStringLiteral("Prueba"), QStringLiteral("Papula (mm)"), QStringLiteral("Eritema (mm)"),
                                      QStringLiteral("Cruces"), QStringLiteral("CAP")});
  DBGrid1->verticalHeader()->hide();
  DBGrid1->horizontalHeader()->setSectionResizeMode(cPrueba, QHeaderView::Stretch);
  CbOpcionales = Named(new QCheckBox(QStringLiteral("Mostrar pruebas opcionales"), this), "CbOpcionales");
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  h->addWidget(CbOpcionales);
  h->addStretch(1);
  h->addWidget(BbGuardar);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(DBGrid1, 1);
  v->addLayout(h);
  ResizeWithinScreen(this, QSize(760, 620));
  RestauraPosicion(this);
  // The test's column never takes the cursor, and the cursor passes over headings the way it goes
  // (down at the first row, up at the last).
  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int fila, int col, int antes, int) {
    if (fila < 0 || fila >= int(filas_.size())) return;
    int destino = fila;
    if (filas_[size_t(fila)].Titulo()) {
      const int paso = fila < antes ? -1 : 1;
      const auto busca = [&](int desde, int p) {
        for (int r = desde; r >= 0 && r < int(filas_.size()); r += p)
          if (!filas_[size_t(r)].Titulo() && !DBGrid1->isRowHidden(r)) return r;
        return -1;
      };
      destino = busca(fila, paso);
      if (destino < 0) destino = busca(fila, -paso);
      if (destino < 0) return;
    }
    if (destino != fila || col == cPrueba) DBGrid1->setCurrentCell(destino, col == cPrueba ? cPapula : col);
  });
  connect(CbOpcionales, &QCheckBox::toggled, this, [this] {
    Filtra();
    DBGrid1->setCurrentCell(0, cPapula);
  });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, [this] {
    idCreado = 0;
    reject();
  });
}

void TfAlerIntroPrick::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (mostrado_) return;
  mostrado_ = true;
  Guarded([&] {
    QString nombre;
    for (const auto& [id, n] : dm_.Plantillas())
      if (id == idPrick) nombre = n.trimmed();
    if (nombre.isEmpty()) MsgAtencion(QStringLiteral("No se ha encontrado la plantilla Prick."));
    setWindowTitle((swAlta ? QStringLiteral("Nuevo") : QStringLiteral("Editar")) + QStringLiteral(" Prick ") + nombre +
                   QStringLiteral(" de ") + NomPax);
    CargaDatosPrick();
  });
  for (int r = 0; r < DBGrid1->rowCount(); ++r)
    if (!DBGrid1->isRowHidden(r) && !filas_[size_t(r)].Titulo()) {
      DBGrid1->setCurrentCell(r, cPapula);
      break;
    }
}

void TfAlerIntroPrick::CargaDatosPrick() {
  HourGlass hg;
  filas_ = dm_.CargaDatosPrick(idPrick, swAlta ? 0 : idCreado);
  DBGrid1->setRowCount(0);
  QFont titulo = DBGrid1->font(), prueba = DBGrid1->font();
  titulo.setPointSize(10);
  titulo.setBold(true);
  titulo.setUnderline(true);
  prueba.setPointSize(9);
  const auto numero = [](int n) { return n > 0 ? QString::number(n) : QString(); };
  for (const aler::FilaPrick& f : filas_) {
    const int r = DBGrid1->rowCount();
    DBGrid1->insertRow(r);
    const QString textos[] = {f.texto, numero(f.papula), numero(f.eritema), f.cruces, f.cap};
    for (int c = 0; c < 5; ++c) {
      auto* i = new QTableWidgetItem(textos[c]);
      // The test's name is never typed into, nor any cell of a heading.
      if (c == cPrueba || f.Titulo()) i->setFlags(i->flags() & ~Qt::ItemIsEditable);
      if (c == cPrueba) {
        i->setFont(f.Titulo() ? titulo : prueba);
        if (f.Titulo()) i->setForeground(Qt::red);
      }
      DBGrid1->setItem(r, c, i);
    }
  }
  Filtra();
}

std::vector<aler::FilaPrick> TfAlerIntroPrick::Filas() const {
  std::vector<aler::FilaPrick> v = filas_;
  for (int r = 0; r < int(v.size()) && r < DBGrid1->rowCount(); ++r) {
    aler::FilaPrick& f = v[size_t(r)];
    f.papula = std::max(0, DBGrid1->item(r, cPapula)->text().trimmed().toInt());
    f.eritema = std::max(0, DBGrid1->item(r, cEritema)->text().trimmed().toInt());
    f.cruces = DBGrid1->item(r, cCruces)->text().trimmed().left(50);
    f.cap = DBGrid1->item(r, cCap)->text().trimmed().left(50);
  }
  return v;
}

void TfAlerIntroPrick::Filtra() {
  const std::vector<aler::FilaPrick> v = Filas();
  for (int r = 0; r < int(v.size()); ++r) DBGrid1->setRowHidden(r, !CbOpcionales->isChecked() && !v[size_t(r)].Visible());
}

void TfAlerIntroPrick::BbGuardarClick() {
  HourGlass hg;
  const aler::Resultado r = dm_.GuardaPrick(swAlta ? 0 : idCreado, historia, idVisita, idPrick, Filas());
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  idCreado = r.id;
  accept();
}

void TfAlerIntroPrick::done(int r) {
  GuardaPosicion(this);
  QDialog::done(r);
}
