#include "billing/tfbaremos.h"

#include "billing/tdmlistas.h"
#include "billing/tflistamaestro.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/tklconfig.h"
#include "core/texthelpers.h"
#include "core/widgets/tfinputbox.h"
#include "core/widgets/tklcombobox.h"

namespace {
enum Col { cCodigo, cNombre, cNomCom, cCodigoExt, cPrecio, cPor };
}  // namespace

TfBaremos::TfBaremos(QWidget* parent) : QDialog(parent) {
  setObjectName("TfBaremos");
  setWindowTitle(QStringLiteral("Baremos"));
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbBaremo = Named(new TklComboBox(this), "CbBaremo");
  CbSoloDatos = Named(new QCheckBox(QStringLiteral("Sólo los que tienen algún dato"), this), "CbSoloDatos");
  SbNuevo = MakeToolButton(this, "SbNuevo", QStringLiteral("Nuevo"));
  SbEliminar = MakeToolButton(this, "SbEliminar", QStringLiteral("Eliminar"));
  SbEditar = MakeToolButton(this, "SbEditar", QStringLiteral("Editar"));
  SbSalir = MakeToolButton(this, "SbSalir", QStringLiteral("Salir"));
  Grid = Named(new QTableWidget(0, 6, this), "Grid");
  Grid->setHorizontalHeaderLabels({QStringLiteral("Código"), QStringLiteral("Nombre"), QStringLiteral("Nombre para el seguro"),
                                   QStringLiteral("Código para el seguro"), QStringLiteral("Precio"), QStringLiteral("%")});
  Grid->verticalHeader()->hide();
  Grid->setColumnWidth(cNombre, 260);
  Grid->setColumnWidth(cNomCom, 200);
  Grid->setColumnWidth(cPor, 45);
  Grid->setColumnHidden(cPor, true);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Seguro"), this));
  top->addWidget(CbSeguro, 1);
  top->addWidget(new QLabel(QStringLiteral("Baremo"), this));
  top->addWidget(CbBaremo, 1);
  top->addWidget(CbSoloDatos);
  auto* bar = new QHBoxLayout;
  for (QToolButton* b : {SbNuevo, SbEliminar, SbEditar}) bar->addWidget(b);
  bar->addStretch();
  bar->addWidget(SbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addLayout(bar);
  lay->addWidget(Grid, 1);
  resize(900, 560);
  for (const auto& [id, nombre] : Listas::Seguros(Tdm->Ibt)) CbSeguro->LoadInt(nombre, id);
  CbSeguro->setCurrentIndex(-1);
  connect(CbSeguro, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaBaremos(); }); });
  connect(CbBaremo, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaGrid(); }); });
  connect(CbSoloDatos, &QCheckBox::toggled, this, [this] { Guarded([this] { CargaGrid(); }); });
  connect(Grid, &QTableWidget::cellChanged, this, [this](int row, int) {
    if (!cargando_) Guarded([this, row] { GuardaFila(row); });
  });
  connect(SbNuevo, &QToolButton::clicked, this, [this] { Guarded([this] { Nuevo(); }); });
  connect(SbEditar, &QToolButton::clicked, this, [this] { Guarded([this] { Editar(); }); });
  connect(SbEliminar, &QToolButton::clicked, this, [this] { Guarded([this] { Eliminar(); }); });
  connect(SbSalir, &QToolButton::clicked, this, &QDialog::accept);
}

void TfBaremos::CargaBaremos(int seleccion) {
  CbBaremo->Zap();
  CbBaremo->LoadInt(QStringLiteral("PREDETERMINADO"), 0);
  for (const auto& [id, nombre] : Listas::Tarifas(Tdm->Ibt, CbSeguro->GetKeyInt())) CbBaremo->LoadInt(nombre, id);
  CbBaremo->SetKeyInt(seleccion);
  CargaGrid();
}

void TfBaremos::CargaGrid() {
  if (CbSeguro->currentIndex() < 0) {
    ShowMessage(QStringLiteral("Debe seleccionar un seguro."), QStringLiteral("Atención"), MsgIcon::Information);
    return;
  }
  filas = TdmServicios::Baremo(CbSeguro->GetKeyInt(), CbBaremo->GetKeyInt(), CbSoloDatos->isChecked());
  cargando_ = true;
  Grid->setRowCount(int(filas.size()));
  for (int r = 0; r < int(filas.size()); ++r) {
    const TdmServicios::Fila& f = filas[size_t(r)];
    const QString valores[] = {f.codser, f.nomgen, f.nomcom, f.codigo, f.pvp == Money() ? QString() : f.pvp.Texto(2, false),
                               f.porcentaje == 0 ? QString() : QString::number(f.porcentaje)};
    for (int c = 0; c < 6; ++c) {
      auto* it = new QTableWidgetItem(valores[c]);
      if (c <= cNombre) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
      if (c == cNombre) it->setForeground(f.Vacia() ? QColor(255, 0, 0) : QColor(0, 128, 0));
      if (c >= cNomCom && c <= cPrecio && !valores[c].isEmpty()) it->setBackground(QColor(255, 255, 0));
      Grid->setItem(r, c, it);
    }
  }
  cargando_ = false;
  Grid->setEnabled(!filas.empty());
}

void TfBaremos::GuardaFila(int row) {
  if (row < 0 || row >= int(filas.size())) return;
  TdmServicios::Fila& f = filas[size_t(row)];
  f.nomcom = Grid->item(row, cNomCom)->text().trimmed();
  f.codigo = Grid->item(row, cCodigoExt)->text().trimmed();
  const QString precio = Grid->item(row, cPrecio)->text().trimmed().replace(QLatin1Char('.'), QLatin1Char(','));
  f.pvp = precio.isEmpty() ? Money() : Money::Parse(precio).value_or(f.pvp);
  f.porcentaje = StrToIntZero(Grid->item(row, cPor)->text());
  TdmServicios::GuardaFila(f);
  cargando_ = true;
  Grid->item(row, cNombre)->setForeground(f.Vacia() ? QColor(255, 0, 0) : QColor(0, 128, 0));
  cargando_ = false;
}

QString TfBaremos::PideNombre(const QString& caption, const QString& actual) {
  TfInputbox box(this);
  box.setWindowTitle(caption);
  box.Label1->setText(QStringLiteral("Introduzca el nombre"));
  box.Edit1->setMaxLength(80);
  box.Edit1->setText(actual);
  if (box.exec() != QDialog::Accepted) return {};
  return box.Edit1->text().trimmed().toUpper();
}

void TfBaremos::Nuevo() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  const QString nombre = PideNombre(QStringLiteral("Nuevo baremo de ") + CbSeguro->currentText(), {});
  if (nombre.isEmpty()) return;
  QString error;
  int id = 0;
  if (!TdmServicios::CreaTarifa(CbSeguro->GetKeyInt(), nombre, false, 0, &id, &error)) {
    MsgInfo(error);
    return;
  }
  CargaBaremos(id);
}

void TfBaremos::Editar() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  const int id = CbBaremo->GetKeyInt();
  if (id == 0) {
    MsgInfo(QStringLiteral("El baremo PREDETERMINADO no se puede editar."));
    return;
  }
  const QString nombre = PideNombre(QStringLiteral("Editar baremo"), CbBaremo->currentText());
  if (nombre.isEmpty() || nombre == CbBaremo->currentText()) return;
  QString error;
  if (!TdmServicios::EditaTarifa(id, nombre, false, 0, &error)) {
    MsgInfo(error);
    return;
  }
  CargaBaremos(id);
}

void TfBaremos::Eliminar() {
  if (CbSeguro->currentIndex() < 0) {
    MsgInfo(QStringLiteral("Seleccione un seguro."));
    return;
  }
  const int id = CbBaremo->GetKeyInt();
  if (const QString r = TdmServicios::CompruebaBorrarTarifa(id); !r.isEmpty()) {
    MsgInfo(r);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar el baremo %1 ?").arg(CbBaremo->currentText()), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!TdmServicios::BorraTarifa(CbSeguro->GetKeyInt(), id, &error)) MsgInfo(error);
  CargaBaremos(0);
}

TfaumentarBaremo::TfaumentarBaremo(QWidget* parent) : QDialog(parent) {
  setObjectName("TfaumentarBaremo");
  setWindowTitle(QStringLiteral("Aumentar baremos"));
  Lista = Named(new QListWidget(this), "Lista");
  for (const auto& [cia, tarifa, caption] : Listas::TodosLosBaremos(Tdm->Ibt)) {
    auto* it = new QListWidgetItem(caption, Lista);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setData(Qt::UserRole, cia);
    it->setData(Qt::UserRole + 1, tarifa);
  }
  EdPorcentaje = Named(new QLineEdit(QStringLiteral("0,00"), this), "EdPorcentaje");
  BbOk = MakePushButton(this, "BbOk", QStringLiteral("Ok"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* fila = new QHBoxLayout;
  fila->addWidget(EdPorcentaje);
  fila->addWidget(new QLabel(QStringLiteral("PrecioNuevo = PrecioActual * ( 1 + (% / 100) )"), this));
  fila->addStretch();
  fila->addWidget(BbOk);
  fila->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Seleccione los baremos a aumentar"), this));
  lay->addWidget(Lista, 1);
  lay->addLayout(fila);
  resize(560, 480);
  connect(BbOk, &QPushButton::clicked, this, [this] { Guarded([this] { BbOkClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfaumentarBaremo::BbOkClick() {
  const Money pct = Money::Parse(EdPorcentaje->text()).value_or(Money());
  std::vector<TdmServicios::Destino> marcados;
  for (int i = 0; i < Lista->count(); ++i)
    if (Lista->item(i)->checkState() == Qt::Checked)
      marcados.push_back({Lista->item(i)->data(Qt::UserRole).toInt(), Lista->item(i)->data(Qt::UserRole + 1).toInt()});
  if (pct == Money()) {
    MsgInfo(QStringLiteral("No ha introducido un porcentaje."));
    return;
  }
  if (marcados.empty()) {
    MsgInfo(QStringLiteral("No ha seleccionado ningún seguro."));
    return;
  }
  QString texto = pct.Texto(2, false);
  while (texto.contains(QLatin1Char(',')) && (texto.endsWith(QLatin1Char('0')) || texto.endsWith(QLatin1Char(','))))
    texto.chop(1);
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere aumentar un %1 % los baremos seleccionados ?").arg(texto), QStringLiteral("¿ ?"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  EnableBitButtons(this, false);
  QString error;
  const bool ok = TdmServicios::Aumentar(marcados, pct, &error);
  EnableBitButtons(this, true);
  if (!ok) {
    MsgError(error);
    return;
  }
  MsgInfo(QStringLiteral("Proceso terminado."));
}

TfCopiarBaremo::TfCopiarBaremo(QWidget* parent) : QDialog(parent) {
  setObjectName("TfCopiarBaremo");
  setWindowTitle(QStringLiteral("Copiar baremo"));
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  CbBaremo = Named(new TklComboBox(this), "CbBaremo");
  Destinos = Named(new QListWidget(this), "Destinos");
  auto* que = new QGroupBox(QStringLiteral("¿ Qué hay que copiar ?"), this);
  CbNombre = Named(new QCheckBox(QStringLiteral("Copiar el nombre del seguro"), que), "CbNombre");
  CbCodigo = Named(new QCheckBox(QStringLiteral("Copiar el código del seguro"), que), "CbCodigo");
  CbPvp = Named(new QCheckBox(QStringLiteral("Copiar el PVP"), que), "CbPvp");
  CbPorcentaje = Named(new QCheckBox(QStringLiteral("Copiar el porcentaje de copago"), que), "CbPorcentaje");
  auto* ql = new QVBoxLayout(que);
  for (QCheckBox* c : {CbNombre, CbCodigo, CbPvp, CbPorcentaje}) {
    c->setChecked(true);
    ql->addWidget(c);
  }
  CbPorcentaje->setVisible(klConfig && klConfig->Consulta.swCopago);
  auto* existe = new QGroupBox(QStringLiteral("Si el baremo de destino ya tiene un valor en lo que estamos copiando, ¿ qué hacemos ?"), this);
  RbReemplazar = Named(new QRadioButton(QStringLiteral("Reemplazar"), existe), "RbReemplazar");
  RbConservar = Named(new QRadioButton(QStringLiteral("Conservar"), existe), "RbConservar");
  auto* el = new QHBoxLayout(existe);
  el->addWidget(RbReemplazar);
  el->addWidget(RbConservar);
  auto* sobra = new QGroupBox(QStringLiteral("Si el baremo de destino tiene algún servicio que no esta en el origien ¿ qué hacemos ?"), this);
  RbConservarSobrantes = Named(new QRadioButton(QStringLiteral("Conservar"), sobra), "RbConservarSobrantes");
  RbEliminar = Named(new QRadioButton(QStringLiteral("Eliminar"), sobra), "RbEliminar");
  auto* sl = new QHBoxLayout(sobra);
  sl->addWidget(RbConservarSobrantes);
  sl->addWidget(RbEliminar);
  BbCopiar = MakePushButton(this, "BbCopiar", QStringLiteral("Copiar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* origen = new QHBoxLayout;
  origen->addWidget(CbSeguro, 1);
  origen->addWidget(CbBaremo, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Seleccione el seguro que tiene el baremo que quiere copiar (origen)"), this));
  lay->addLayout(origen);
  lay->addWidget(new QLabel(QStringLiteral("Marque los seguros a los que quiere copiar el baremo seleccionado anteriormente (destino)"), this));
  lay->addWidget(Destinos, 1);
  lay->addWidget(que);
  lay->addWidget(existe);
  lay->addWidget(sobra);
  lay->addLayout(FilaBotones({BbCopiar, BbSalir}));
  resize(620, 640);
  for (const auto& [id, nombre] : Listas::Seguros(Tdm->Ibt)) CbSeguro->LoadInt(nombre, id);
  CbSeguro->setCurrentIndex(-1);
  connect(CbSeguro, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaBaremos(); }); });
  connect(CbBaremo, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CargaDestinos(); }); });
  connect(BbCopiar, &QPushButton::clicked, this, [this] { Guarded([this] { BbCopiarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfCopiarBaremo::CargaBaremos() {
  CbBaremo->Zap();
  CbBaremo->LoadInt(QStringLiteral("PREDETERMINADO"), 0);
  for (const auto& [id, nombre] : Listas::Tarifas(Tdm->Ibt, CbSeguro->GetKeyInt())) CbBaremo->LoadInt(nombre, id);
  CbBaremo->setCurrentIndex(0);
  CargaDestinos();
}

void TfCopiarBaremo::CargaDestinos() {
  Destinos->clear();
  for (const auto& [cia, tarifa, caption] : Listas::TodosLosBaremos(Tdm->Ibt)) {
    if (cia == CbSeguro->GetKeyInt() && tarifa == CbBaremo->GetKeyInt()) continue;
    auto* it = new QListWidgetItem(caption, Destinos);
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    it->setCheckState(Qt::Unchecked);
    it->setData(Qt::UserRole, cia);
    it->setData(Qt::UserRole + 1, tarifa);
  }
}

void TfCopiarBaremo::BbCopiarClick() {
  std::vector<TdmServicios::Destino> destinos;
  for (int i = 0; i < Destinos->count(); ++i)
    if (Destinos->item(i)->checkState() == Qt::Checked)
      destinos.push_back({Destinos->item(i)->data(Qt::UserRole).toInt(), Destinos->item(i)->data(Qt::UserRole + 1).toInt()});
  QString faltan;
  if (CbSeguro->currentIndex() < 0) faltan += QStringLiteral("Seleccione el baremo que desea copiar.\n");
  if (destinos.empty()) faltan += QStringLiteral("Seleccione por lo menos un seguro de destino.\n");
  const bool algo = CbNombre->isChecked() || CbCodigo->isChecked() || CbPvp->isChecked();
  if (!algo) faltan += QStringLiteral("Seleccione alguno de los datos que hay que copiar.\n");
  const bool existe = RbReemplazar->isChecked() || RbConservar->isChecked();
  if (!existe) faltan += QStringLiteral("Seleccione que hacer si un valor ya existe.\n");
  const bool sobra = RbConservarSobrantes->isChecked() || RbEliminar->isChecked();
  if (!sobra) faltan += QStringLiteral("Seleccione que hacer con los datos que están en destino y no en origen.\n");
  if (!faltan.isEmpty()) {
    MsgInfo(faltan);
    return;
  }
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere copiar el baremo seleccionado ?"), QStringLiteral("¿ ?"), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  TdmServicios::Copia c;
  c.nombre = CbNombre->isChecked();
  c.codigo = CbCodigo->isChecked();
  c.precio = CbPvp->isChecked();
  c.porcentaje = CbPorcentaje->isVisible() && CbPorcentaje->isChecked();
  c.reemplazar = RbReemplazar->isChecked();
  c.eliminarSobrantes = RbEliminar->isChecked();
  EnableBitButtons(this, false);
  QString error;
  const bool ok = TdmServicios::Copiar({CbSeguro->GetKeyInt(), CbBaremo->GetKeyInt()}, destinos, c, &error);
  EnableBitButtons(this, true);
  if (!ok) {
    MsgError(error);
    return;
  }
  MsgInfo(QStringLiteral("Copia terminada."));
}
