/*
 * Four modal dialogs act on issued invoices through a TdmFacturas built over the caller's Tdmf:
 * correcting an invoice, editing its observations, storing or removing its separate billing data,
 * and deleting a company's last invoice. Each constructor loads the current values, and each
 * button handler runs inside Guarded. Each write call returns a bool and fills an error string,
 * which is shown on failure while the dialog stays open. TfRectificaFra, TfEditarDatosFra and
 * TfFacturaEliminar set a public sw flag before accept, so the caller can tell after exec what
 * changed.
 */
#include "billing/tffacturas.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "billing/tdmlistas.h"
#include "billing/tflistamaestro.h"
#include "core/controlhelpers.h"
#include "core/db/cp1252.h"
#include "core/db/query.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/richtext/rtf.h"
#include "core/widgets/tklcombobox.h"
#include "core/widgets/tkledfecha.h"

TfRectificaFra::TfRectificaFra(Tdmf& dm, int idFra, QWidget* parent) : QDialog(parent), ops_(dm), idFra_(idFra) {
  setObjectName("TfRectificaFra");
  setWindowTitle(QStringLiteral("Rectificar factura"));
  EdFecha = Named(new TklEdFecha(this), "EdFecha");
  MeObs = Named(new QPlainTextEdit(this), "MeObs");
  auto* info = new QLabel(QStringLiteral(
                              "Al rectificar se emitirá una factura con la serie de facturas rectificativas por un importe "
                              "idéntico pero en negativo al de la factura original. Volverá a disponer de los servicios para "
                              "modificarlos."),
                          this);
  info->setWordWrap(true);
  BbFacturar = MakePushButton(this, "BbFacturar", QStringLiteral("Rectificar factura"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fecha de la factura rectificativa"), EdFecha);
  form->addRow(QStringLiteral("Observaciones"), MeObs);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(info);
  lay->addLayout(FilaBotones({BbFacturar, BbSalir}));
  resize(520, 320);
  // If the invoice number is found, the observations start with the text ObsRectificacion builds
  // from the original series, number and date. If it is not found, the box starts empty.
  if (const auto n = ops_.LeeNumero(idFra)) MeObs->setPlainText(TdmFacturas::ObsRectificacion(n->serie, n->factura, n->fecha));
  EdFecha->SetAsDate(QDate::currentDate());
  EdFecha->setFocus();
  connect(BbFacturar, &QPushButton::clicked, this, [this] { Guarded([this] { BbFacturarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfRectificaFra::BbFacturarClick() {
  // No is the default button, so pressing Enter on the question does not correct the invoice.
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere rectificar esta factura ?"), QStringLiteral("Rectificar factura"),
                  MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  Tdmf::Emitida hecha;
  bool ok;
  {
    // The hourglass lives only in this block, so it is gone before any error box appears.
    HourGlass hg;
    // The observations are stored converted to CP1252.
    ok = ops_.Rectificar(idFra_, EdFecha->AsDate(), db::ToCp1252(MeObs->toPlainText()), &hecha, &error);
  }
  if (!ok) {
    ShowMessage(error, QStringLiteral("Atención"), MsgIcon::Error);
    return;
  }
  // This flag is set only after Rectificar succeeds.
  swEmitidoFra = true;
  accept();
}

TfEditarObs::TfEditarObs(Tdmf& dm, int idFra, QWidget* parent) : QDialog(parent), ops_(dm), idFra_(idFra) {
  setObjectName("TfEditarObs");
  setWindowTitle(QStringLiteral("Editar Observaciones"));
  LbObs = Named(new QLabel(QStringLiteral("Observaciones de la factura"), this), "LbObs");
  MeObs = Named(new QPlainTextEdit(this), "MeObs");
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar y salir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir sin guardar"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbObs);
  lay->addWidget(MeObs);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir}));
  resize(480, 300);
  if (const auto n = ops_.LeeNumero(idFra)) {
    LbObs->setText(QStringLiteral("Factura %1 - %2").arg(n->serie).arg(n->factura));
    // The stored observations are read through RtfPlainText and shown as plain text. Saving writes
    // back that plain text, converted to CP1252.
    MeObs->setPlainText(RtfPlainText(n->obs));
  }
  connect(BbGuardar, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      QString error;
      // On failure the error is shown and the dialog stays open, so the text the user typed is
      // kept.
      if (!ops_.GuardaObs(idFra_, db::ToCp1252(MeObs->toPlainText()), &error)) {
        MsgError(error);
        return;
      }
      accept();
    });
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TfEditarDatosFra::TfEditarDatosFra(Tdmf& dm, int idFra, QWidget* parent) : QDialog(parent), ops_(dm), idFra_(idFra) {
  setObjectName("TfEditarDatosFra");
  setWindowTitle(QStringLiteral("Editar datos de factura"));
  auto* info = new QLabel(QStringLiteral("Esta pantalla permite introducir los datos de la factura si no coinciden con el "
                                         "paciente. Tambien puede eliminarlos si quiere que la factura salga con los datos del "
                                         "paciente"),
                          this);
  info->setWordWrap(true);
  auto* form = new QFormLayout;
  CreaEdits(this, form);
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar y salir"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir sin guardar"));
  BbBorrar = MakePushButton(this, "BbBorrar", QStringLiteral("Borrar"));
  BbGuardar->setDefault(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(info);
  lay->addLayout(form);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir, BbBorrar}));
  // swExiste records that the invoice already had its own billing data when the dialog opened.
  // Borrar is shown only in that case.
  if (const auto d = ops_.LeeDatosFra(idFra)) {
    swExiste = true;
    PonEdits(*d);
  }
  BbBorrar->setVisible(swExiste);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbBorrar, &QPushButton::clicked, this, [this] { Guarded([this] { BbBorrarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

void TfEditarDatosFra::BbGuardarClick() {
  const Tdmf::DatosFactura d = LeeEdits();
  // CompruebaDatosFra returns the message for the missing fields. A non-empty result stops the
  // save before the database is touched.
  if (const QString faltan = TdmFacturas::CompruebaDatosFra(d); !faltan.isEmpty()) {
    ShowMessage(faltan, QStringLiteral("Atención"), MsgIcon::Warning);
    return;
  }
  QString error;
  bool ok;
  {
    HourGlass hg;
    ok = ops_.GuardaDatosFra(idFra_, d, &error);
  }
  if (!ok) {
    MsgError(error);
    return;
  }
  // Overwriting existing data leaves swRefrescar false. It is raised only when the data did not
  // exist before, or when it is deleted.
  if (!swExiste) swRefrescar = true;
  accept();
}

void TfEditarDatosFra::BbBorrarClick() {
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar los datos de facturación ?"), QStringLiteral("¡ Atención !"),
                  MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  QString error;
  if (!ops_.BorraDatosFra(idFra_, &error)) {
    MsgError(error);
    return;
  }
  swRefrescar = true;
  accept();
}

TfFacturaEliminar::TfFacturaEliminar(Tdmf& dm, QWidget* parent) : QDialog(parent), ops_(dm) {
  setObjectName("TfFacturaEliminar");
  setWindowTitle(QStringLiteral("Eliminar última factura emitida"));
  CbEmpresa = Named(new TklComboBox(this), "CbEmpresa");
  MeDatos = Named(new QPlainTextEdit(this), "MeDatos");
  MeDatos->setReadOnly(true);
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar factura"));
  BbEliminar->setEnabled(false);
  auto* grupo = new QGroupBox(QStringLiteral(" Datos de la última factura emitida en esta empresa / profesional "), this);
  (new QVBoxLayout(grupo))->addWidget(MeDatos);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Empresa / Profesional"), CbEmpresa);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addWidget(grupo);
  lay->addLayout(FilaBotones({BbEliminar}));
  resize(520, 420);
  // Companies are read through the IbtFactRo transaction and loaded with their ids as keys.
  const IdNombres empresas = Listas::Empresas(dm.IbtFactRo);
  for (const auto& [id, nombre] : empresas) CbEmpresa->LoadInt(nombre, id);
  // Index -1 leaves no company chosen until the user picks one.
  CbEmpresa->setCurrentIndex(-1);
  // With exactly one company, it is preselected and locked, and its last invoice is loaded at
  // once. OnSelect is connected only afterwards, so CbEmpresaSelect is called directly here.
  if (empresas.size() == 1) {
    CbEmpresa->setCurrentIndex(0);
    CbEmpresa->setEnabled(false);
    CbEmpresaSelect();
  }
  connect(CbEmpresa, &TklComboBox::OnSelect, this, [this] { Guarded([this] { CbEmpresaSelect(); }); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Guarded([this] { BbEliminarClick(); }); });
}

void TfFacturaEliminar::CbEmpresaSelect() {
  // The button is disabled first, so if the lookup throws, the button stays disabled.
  BbEliminar->setEnabled(false);
  ultima_ = ops_.UltimaFactura(CbEmpresa->GetKeyInt());
  MeDatos->setPlainText(ultima_.texto);
  // A corrective invoice ("R") whose positive original was not found is reported. Even then,
  // ultima_.eliminable alone decides the button.
  if (ultima_.rect == QLatin1String("R") && ultima_.idFraPositiva == 0)
    MsgAtencion(QStringLiteral("No se encuentra la factura correspondiente a esta rectificativa."), MsgIcon::Error);
  BbEliminar->setEnabled(ultima_.eliminable);
}

void TfFacturaEliminar::BbEliminarClick() {
  // With an id of 0 the method returns before asking anything.
  if (ultima_.id == 0) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar esta factura ?"), QStringLiteral("¿?"), MsgIcon::Question,
                  mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  bool ok;
  {
    HourGlass hg;
    ok = ops_.EliminaUltima(CbEmpresa->GetKeyInt(), ultima_.id, &error);
  }
  if (!ok) {
    // When the error equals TextoOtroUsuario, it is shown with the information icon instead of the
    // error icon.
    MsgAtencion(error, error == TdmFacturas::TextoOtroUsuario() ? MsgIcon::Information : MsgIcon::Error);
    return;
  }
  swEliminado = true;
  MsgAtencion(QStringLiteral("Se ha eliminado correctamente la última factura emitida."), MsgIcon::Information);
  accept();
}
