/*
 * Edits one collection held in memory as cobro_: an existing one loaded by id, or a new one when
 * the id is 0. The line grid SgLineas lists its invoices, and four fields edit one line at a time.
 * editando_ is -1 while browsing; otherwise it holds the index of the line being edited, or
 * lineas.size() for a new line, and linea_ holds the working copy until BbGuardarFraClick writes
 * it back. Focus-out events on the number and amount fields run SalirFactura, SalirImporte and
 * SalirImporteInc, which look up the invoice and keep the amounts consistent. Nothing reaches the
 * database until BbGuardarClick calls dm_.Guarda; on success it sets swGuardado and accepts.
 */
#include "billing/tfcobrosintro.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "billing/disposicion.h"
#include "billing/tfbrowsefraspdtescobro.h"
#include "billing/tfcobros.h"
#include "core/controlhelpers.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/tklfecha.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"

namespace {

void Info(const QString& t) { ShowMessage(t, QStringLiteral("Info"), MsgIcon::Information); }
QString Dinero(const Money& m) { return m.Texto(2, true); }
// Text that does not parse counts as zero, so "abc" and "" both become 0.00; the result is then
// rounded to cents.
Money Importe(const QLineEdit* e) { return Money::Parse(e->text()).value_or(Money()).RoundCents(); }

}  // namespace

TfCobrosintro::TfCobrosintro(int idCobro, QWidget* parent) : QDialog(parent) {
  setObjectName("TfCobrosintro");
  setWindowTitle(QStringLiteral("Introducción de cobros"));
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  CbSeguro = Named(new TklComboBox(this), "CbSeguro");
  EdFecha = Named(new TklEdFecha(this), "EdFecha");
  EdObs = Named(new QLineEdit(this), "EdObs");
  // The 120-character limit matches the left(120) applied when an existing collection is loaded.
  EdObs->setMaxLength(120);
  LbNumero = Named(new QLabel(this), "LbNumero");
  SgLineas = Named(new QTableWidget(0, 9, this), "SgLineas");
  SgLineas->setHorizontalHeaderLabels({QStringLiteral("Serie"), QStringLiteral("Factura"), QStringLiteral("F.Fra."),
                                       QStringLiteral("Paciente"), QStringLiteral("Imp.Fra."), QStringLiteral("Cobrado"),
                                       QStringLiteral("Incobrable"), QStringLiteral("Importe"), QStringLiteral("Imp.Incobrable")});
  SgLineas->verticalHeader()->hide();
  SgLineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SgLineas->setSelectionBehavior(QAbstractItemView::SelectRows);
  SgLineas->setSelectionMode(QAbstractItemView::SingleSelection);
  EdSerie = Named(new QLineEdit(this), "EdSerie");
  EdSerie->setMaxLength(6);
  ForceEditCase(EdSerie, true);
  EdFactura = Named(new QLineEdit(this), "EdFactura");
  EdImporte = Named(new QLineEdit(this), "EdImporte");
  EdImporteInc = Named(new QLineEdit(this), "EdImporteInc");
  BbBuscar = MakePushButton(this, "BbBuscar", QStringLiteral("Buscar facturas"));
  BbNuevaFra = MakePushButton(this, "BbNuevaFra", QStringLiteral("Nueva factura"));
  BbGuardarFra = MakePushButton(this, "BbGuardarFra", QStringLiteral("Guardar factura"));
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar cobro"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));

  auto* cab = new QGridLayout;
  cab->addWidget(new QLabel(QStringLiteral("Nº Cobro"), this), 0, 0);
  cab->addWidget(LbNumero, 0, 1);
  cab->addWidget(new QLabel(QStringLiteral("Fecha"), this), 0, 2);
  cab->addWidget(EdFecha, 0, 3, Qt::AlignLeft);
  cab->addWidget(new QLabel(QStringLiteral("Empresa"), this), 1, 0);
  cab->addWidget(CbEmpresa, 1, 1);
  cab->addWidget(new QLabel(QStringLiteral("Seguro"), this), 1, 2);
  cab->addWidget(CbSeguro, 1, 3);
  cab->addWidget(new QLabel(QStringLiteral("Observaciones"), this), 2, 0);
  cab->addWidget(EdObs, 2, 1, 1, 3);
  cab->setColumnStretch(1, 1);
  cab->setColumnStretch(3, 1);
  auto* linea = new QHBoxLayout;
  for (auto [t, e] : {std::pair{QStringLiteral("Serie"), EdSerie}, std::pair{QStringLiteral("Factura"), EdFactura},
                      std::pair{QStringLiteral("Importe"), EdImporte}, std::pair{QStringLiteral("Incobrable"), EdImporteInc}}) {
    linea->addWidget(new QLabel(t, this));
    linea->addWidget(e);
  }
  auto* botonesLinea = new QHBoxLayout;
  for (QPushButton* b : {BbBuscar, BbNuevaFra, BbGuardarFra, BbCancelar, BbEliminar}) botonesLinea->addWidget(b);
  botonesLinea->addStretch();
  auto* pie = new QHBoxLayout;
  pie->addStretch();
  pie->addWidget(BbGuardar);
  pie->addWidget(BbSalir);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(cab);
  lay->addLayout(botonesLinea);
  lay->addWidget(SgLineas, 1);
  lay->addLayout(linea);
  lay->addLayout(pie);
  resize(900, 520);
  Disposicion::Restaura(this, {SgLineas});

  // No "all" button exists here, so nullptr is passed; a lone company is still preselected and
  // fixed.
  LlenaEmpresaSeguro(dm_, CbEmpresa, CbSeguro, nullptr);
  for (TklComboBox* c : {CbEmpresa, CbSeguro}) Disposicion::RojoSiVacio(c);
  if (idCobro == 0) {
    EdFecha->SetAsDate(QDate::currentDate());
    LbNumero->setText(QStringLiteral("Nuevo"));
  } else {
    cobro_ = dm_.Lee(idCobro);
    LbNumero->setText(QString::number(idCobro));
    CbEmpresa->SetKeyInt(cobro_.idEmp);
    CbSeguro->SetKeyInt(cobro_.idSeg);
    EdFecha->SetAsDate(cobro_.fecha);
    EdObs->setText(cobro_.obs.left(120));
  }
  // Muestra runs before SetEditMode(false) because the buttons and fields are enabled according to
  // the current row that Muestra sets.
  Muestra();
  SetEditMode(false);
  // The filter handles focus changes on these three fields, where the lookup and amount checks
  // run.
  for (QLineEdit* e : {EdFactura, EdImporte, EdImporteInc}) e->installEventFilter(this);

  connect(BbBuscar, &QPushButton::clicked, this, [this] { Guarded([this] { BbBuscarClick(); }); });
  connect(BbNuevaFra, &QPushButton::clicked, this, [this] { Guarded([this] { BbNuevaFraClick(); }); });
  connect(BbGuardarFra, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarFraClick(); }); });
  // SetEditMode(false) resets editando_ first, so MuestraLinea then shows the stored line and not
  // the discarded linea_.
  connect(BbCancelar, &QPushButton::clicked, this, [this] {
    SetEditMode(false);
    MuestraLinea();
  });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Guarded([this] { BbEliminarClick(); }); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
  // While browsing, the fields follow the current row. During editing the grid is disabled and row
  // changes are ignored.
  connect(SgLineas, &QTableWidget::currentCellChanged, this, [this] {
    if (editando_ < 0) {
      MuestraLinea();
      SetEditMode(false);
    }
  });
  for (QLineEdit* e : {EdSerie, EdFactura, EdImporte, EdImporteInc})
    connect(e, &QLineEdit::textEdited, this, [this] {
      // The first user keystroke on a shown line switches to editing that row and copies it into
      // linea_. textEdited is not emitted by setText, so MuestraLinea filling the fields never
      // starts editing.
      if (editando_ < 0 && SgLineas->currentRow() >= 0) {
        editando_ = SgLineas->currentRow();
        linea_ = cobro_.lineas[size_t(editando_)];
        SetEditMode(true);
      }
    });
}

bool TfCobrosintro::eventFilter(QObject* o, QEvent* e) {
  // The checks run only while editing; focus changes during browsing do nothing.
  if (e->type() == QEvent::FocusOut && editando_ >= 0) {
    if (o == EdFactura) Guarded([this] { SalirFactura(); });
    if (o == EdImporte) Guarded([this] { SalirImporte(); });
    if (o == EdImporteInc) Guarded([this] { SalirImporteInc(); });
  }
  // The amount field cannot be entered until an invoice has been found, so focus is sent back to
  // the number field.
  if (e->type() == QEvent::FocusIn && o == EdImporte && editando_ >= 0 && linea_.idFra == 0) {
    Info(QStringLiteral("Introduzca el número de la factura."));
    EdFactura->setFocus();
  }
  // The event is never consumed; the fields still get their normal focus handling.
  return QDialog::eventFilter(o, e);
}

void TfCobrosintro::done(int r) {
  Disposicion::Guarda(this, {SgLineas});
  QDialog::done(r);
}

void TfCobrosintro::SetEditMode(bool edicion) {
  // Leaving edit mode always resets editando_, while entering keeps the value the caller already
  // set.
  if (!edicion) editando_ = -1;
  const bool actual = SgLineas->currentRow() >= 0;
  BbNuevaFra->setEnabled(!edicion);
  BbGuardarFra->setEnabled(edicion);
  BbCancelar->setEnabled(edicion);
  SgLineas->setEnabled(!edicion);
  BbEliminar->setEnabled(!edicion && actual);
  // The fields stay enabled while browsing only when there is a current line to show.
  for (QLineEdit* e : {EdSerie, EdFactura, EdImporte, EdImporteInc}) e->setEnabled(edicion || actual);
}

void TfCobrosintro::Muestra() {
  // The current row is kept so it can be restored after the rebuild, clamped to the new size:
  // deleting the last of three lines turns row 2 into row 1.
  const int actual = SgLineas->currentRow();
  SgLineas->setRowCount(int(cobro_.lineas.size()));
  const auto dinero = [](const Money& m) {
    auto* it = new QTableWidgetItem(Dinero(m));
    it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return it;
  };
  for (int r = 0; r < SgLineas->rowCount(); ++r) {
    const TdmCobros::Linea& l = cobro_.lineas[size_t(r)];
    SgLineas->setItem(r, 0, new QTableWidgetItem(l.serie));
    SgLineas->setItem(r, 1, new QTableWidgetItem(QString::number(l.factura)));
    SgLineas->setItem(r, 2, new QTableWidgetItem(DateToDmy(l.fecha)));
    SgLineas->setItem(r, 3, new QTableWidgetItem(l.paciente));
    SgLineas->setItem(r, 4, dinero(l.impFra));
    SgLineas->setItem(r, 5, dinero(l.impCobrado));
    SgLineas->setItem(r, 6, dinero(l.impCobradoInc));
    SgLineas->setItem(r, 7, dinero(l.importe));
    SgLineas->setItem(r, 8, dinero(l.importeInc));
  }
  Disposicion::AjustaColumnas(SgLineas);
  if (SgLineas->rowCount() > 0) SgLineas->setCurrentCell(std::clamp(actual, 0, SgLineas->rowCount() - 1), 0);
  MuestraLinea();
}

void TfCobrosintro::MuestraLinea() {
  const int r = SgLineas->currentRow();
  // The displayed line is linea_ while editing, otherwise the current row's line, or an empty line
  // when there is none.
  const TdmCobros::Linea l = editando_ >= 0 ? linea_ : r >= 0 && r < int(cobro_.lineas.size()) ? cobro_.lineas[size_t(r)] : TdmCobros::Linea{};
  EdSerie->setText(l.serie);
  // A zero invoice number shows blank, and the amounts stay blank until an invoice id has been
  // resolved.
  EdFactura->setText(l.factura ? QString::number(l.factura) : QString());
  EdImporte->setText(l.idFra ? Dinero(l.importe) : QString());
  EdImporteInc->setText(l.idFra ? Dinero(l.importeInc) : QString());
}

void TfCobrosintro::BbBuscarClick() {
  if (!CbEmpresa->Selected() || !CbSeguro->Selected()) {
    Info(QStringLiteral("Seleccione una empresa y un seguro."));
    return;
  }
  // If the picker closes without a choice, its list is empty and nothing is inserted.
  arListaId.clear();
  TfBrowseFrasPdtesCobro w(CbEmpresa->GetKeyInt(), CbSeguro->GetKeyInt(), CbEmpresa->currentText(), CbSeguro->currentText(), this);
  w.exec();
  arListaId = w.arListaId;
  HourGlass hg;
  // Each picked id is inserted in turn; an id that fails shows its message and the rest continue.
  for (int id : arListaId) InsertarFra(id);
}

void TfCobrosintro::InsertarFra(int idFra) {
  TdmCobros::Linea l;
  QString error;
  if (!dm_.LineaDeFactura(idFra, &l, &error)) {
    Info(error);
    return;
  }
  // Picked invoices are appended as LineaDeFactura returns them, without going through
  // CompruebaImportes.
  cobro_.lineas.push_back(l);
  SetEditMode(false);
  Muestra();
  // The newly appended line becomes the current row.
  SgLineas->setCurrentCell(SgLineas->rowCount() - 1, 0);
}

void TfCobrosintro::BbNuevaFraClick() {
  if (!CbEmpresa->Selected()) return Info(QStringLiteral("Seleccione una empresa."));
  if (!CbSeguro->Selected()) return Info(QStringLiteral("Seleccione un seguro."));
  linea_ = TdmCobros::Linea{};
  // Setting editando_ to lineas.size() makes BbGuardarFraClick append the line rather than
  // overwrite one.
  editando_ = int(cobro_.lineas.size());
  SetEditMode(true);
  MuestraLinea();
  EdSerie->setFocus();
}

void TfCobrosintro::SalirFactura() {
  const qint64 n = EdFactura->text().trimmed().toLongLong();
  // No lookup happens for an empty or zero number, or when both the number and the upper-cased
  // series are unchanged. Tabbing out without changes therefore does not query again.
  if (n == 0 || (n == linea_.factura && EdSerie->text().trimmed().toUpper() == linea_.serie)) return;
  // cobro_ receives the combo keys before the lookup, because BuscaFactura is given the whole
  // collection.
  cobro_.idEmp = CbEmpresa->GetKeyInt();
  cobro_.idSeg = CbSeguro->GetKeyInt();
  TdmCobros::Linea l;
  QString error, aviso;
  if (!dm_.BuscaFactura(cobro_, EdSerie->text(), n, CbEmpresa->currentText(), CbSeguro->currentText(), &l, &error, &aviso)) {
    Info(error);
    // After a failed lookup the invoice is cleared, so the amount field and "Guardar factura" both
    // refuse the line until a valid number is typed.
    linea_.factura = 0;
    linea_.idFra = 0;
    EdFactura->setText(QStringLiteral("0"));
    EdFactura->setFocus();
    return;
  }
  // A warning does not block the line; it is shown and the found invoice is still used.
  if (!aviso.isEmpty()) Info(aviso);
  linea_ = l;
  MuestraLinea();
}

// Example with 100.00 pending: typing 30 stores an amount of 30 and 70 uncollectable; typing 0
// writes off all 100; typing 120 is refused and reset to 100. For a negative invoice with -50
// pending, the amount must be negative and not below -50.
void TfCobrosintro::SalirImporte() {
  if (linea_.idFra == 0) return;
  const Money pendiente = linea_.Pendiente();
  const Money imp = Importe(EdImporte);
  const bool positiva = linea_.impFra > Money();
  const auto rehusa = [&](const QString& t) {
    Info(t);
    linea_.importe = pendiente;
    EdImporte->setText(Dinero(pendiente));
    EdImporte->setFocus();
  };
  // Zero, which includes unparseable text, marks the whole pending amount as uncollectable.
  if (imp == Money()) {
    linea_.importe = Money();
    linea_.importeInc = pendiente;
  } else if ((imp > Money()) != positiva) {
    return rehusa(QStringLiteral("El importe debe ser del mismo signo que el importe de la factura."));
  } else if (positiva ? imp > pendiente : imp < pendiente) {
    return rehusa(QStringLiteral("El importe introducido es superior al pendiente de cobro."));
  } else {
    linea_.importe = imp;
    linea_.importeInc = pendiente - imp;
  }
  EdImporteInc->setText(Dinero(linea_.importeInc));
}

// The check compares absolute values of the amount plus the uncollectable part against the pending
// amount. With 100 pending and 30 collected, typing 80 gives 110, which is refused and reset to
// 70. The sign of the uncollectable value is not checked here.
void TfCobrosintro::SalirImporteInc() {
  if (linea_.idFra == 0) return;
  const Money pendiente = linea_.Pendiente();
  const Money inc = Importe(EdImporteInc);
  const Money total = linea_.importe + inc;
  const auto abs = [](Money m) { return m < Money() ? Money() - m : m; };
  if (abs(total) > abs(pendiente)) {
    Info(QStringLiteral("El importe introducido es superior al pendiente de cobro."));
    linea_.importeInc = pendiente - linea_.importe;
    EdImporteInc->setText(Dinero(linea_.importeInc));
    EdImporteInc->setFocus();
    return;
  }
  linea_.importeInc = inc;
}

void TfCobrosintro::BbGuardarFraClick() {
  if (EdSerie->text().trimmed().isEmpty() || linea_.factura == 0 || linea_.idFra == 0) {
    Info(QStringLiteral("Introduzca una factura."));
    EdSerie->setFocus();
    return;
  }
  // Both amounts are re-read from the fields so the stored line matches what is shown, and then
  // the whole line is checked.
  linea_.importe = Importe(EdImporte);
  linea_.importeInc = Importe(EdImporteInc);
  if (const QString r = TdmCobros::CompruebaImportes(linea_); !r.isEmpty()) {
    Info(r);
    EdImporte->setFocus();
    return;
  }
  // An index equal to the size means a new line; any lower index replaces that line.
  if (editando_ >= int(cobro_.lineas.size()))
    cobro_.lineas.push_back(linea_);
  else
    cobro_.lineas[size_t(editando_)] = linea_;
  // The row is kept before SetEditMode(false) resets editando_ to -1.
  const int fila = editando_;
  SetEditMode(false);
  Muestra();
  SgLineas->setCurrentCell(fila, 0);
  BbNuevaFra->setFocus();
}

void TfCobrosintro::BbEliminarClick() {
  const int r = SgLineas->currentRow();
  if (r < 0 || r >= int(cobro_.lineas.size())) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar esta factura del cobro ?"), QStringLiteral("¿ Eliminar ?"),
                  MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  cobro_.lineas.erase(cobro_.lineas.begin() + r);
  Muestra();
  SetEditMode(false);
}

void TfCobrosintro::BbGuardarClick() {
  // A line still being edited is saved first. If that fails, editando_ stays set and the
  // collection is not saved.
  if (editando_ >= 0) BbGuardarFraClick();
  if (editando_ >= 0) return;
  cobro_.idEmp = CbEmpresa->GetKeyInt();
  cobro_.idSeg = CbSeguro->GetKeyInt();
  cobro_.fecha = EdFecha->AsDate();
  cobro_.obs = EdObs->text().trimmed();
  if (const QString r = TdmCobros::CompruebaCobro(cobro_, CbEmpresa->currentText(), CbSeguro->currentText()); !r.isEmpty()) {
    // CompruebaCobro separates its messages with blank lines, and each one is shown in its own
    // box.
    for (const QString& t : r.split(QStringLiteral("\n\n"))) Info(t);
    return;
  }
  QString error;
  bool ok;
  {
    // The hourglass covers only the database write, so the cursor is restored before any message.
    HourGlass hg;
    ok = dm_.Guarda(cobro_, &error);
  }
  if (!ok) {
    // The lines stay typed: the user may try again once the invoice is free.
    ShowMessage(error, QStringLiteral("!"), MsgIcon::Warning);
    return;
  }
  // swGuardado tells the caller to reload its list.
  swGuardado = true;
  accept();
}
