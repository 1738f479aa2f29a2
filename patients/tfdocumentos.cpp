/*
 * Collects the search criteria for documents into a TCriterioDocs and runs TdmDocumentos::Buscar
 * into Filas. It then opens TfDocumentos2 modally over those rows. The criteria used are kept in
 * ultimo_, so the result window can run the same search again through Recarga without rereading
 * the controls. Filas is filled only for the life of the result window: it is cleared when that
 * window closes and again in done. Two static helpers give the result window its log comment and
 * the action number for deletions.
 */
#include "patients/tfdocumentos.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/guard.h"
#include "core/hourglass.h"
#include "core/msgbox.h"
#include "core/release.h"
#include "core/widgets/tfrfechas.h"
#include "patients/tfdocumentos2.h"


TfDocumentos::TfDocumentos(QWidget* parent) : QDialog(parent) {
  setObjectName("fDocumentos");
  setWindowTitle(QStringLiteral("Documentos"));
  auto* lay = new QVBoxLayout(this);

  auto* gbBuscar = new QGroupBox(QStringLiteral("Buscar en "), this);
  gbBuscar->setObjectName("GbBuscar");
  auto* lb = new QHBoxLayout(gbBuscar);
  // Each category box starts checked, so a first search covers all four.
  auto check = [&](const char* name, const QString& text) {
    auto* c = new QCheckBox(text, gbBuscar);
    c->setObjectName(name);
    c->setChecked(true);
    lb->addWidget(c);
    return c;
  };
  CbPacientes = check("CbPacientes", QStringLiteral("Pacientes"));
  CbVisitas = check("CbVisitas", QStringLiteral("Visitas"));
  CbSeguros = check("CbSeguros", QStringLiteral("Seguros"));
  CbEmpresas = check("CbEmpresas", QStringLiteral("Empresas"));
  lay->addWidget(gbBuscar);

  auto* gbOrigen = new QGroupBox(QStringLiteral("Origen"), this);
  gbOrigen->setObjectName("RgOrigen");
  auto* lo = new QHBoxLayout(gbOrigen);
  RgOrigen = new QButtonGroup(this);
  const QStringList origenes{QStringLiteral("Todos"), QStringLiteral("Archivo"), QStringLiteral("Escaner")};
  for (int i = 0; i < origenes.size(); ++i) {
    auto* r = new QRadioButton(origenes[i], gbOrigen);
    RgOrigen->addButton(r, i);
    lo->addWidget(r);
  }
  RgOrigen->button(0)->setChecked(true);
  lay->addWidget(gbOrigen);

  lay->addWidget(new QLabel(QStringLiteral("El nombre del archivo contiene (opcional)"), this));
  EdArchivo = new QLineEdit(this);
  EdArchivo->setObjectName("EdArchivo");
  lay->addWidget(EdArchivo);
  lay->addWidget(new QLabel(QStringLiteral("La descripción del documento contiene (opcional)"), this));
  EdDescripcion = new QLineEdit(this);
  EdDescripcion->setObjectName("EdDescripcion");
  lay->addWidget(EdDescripcion);
  auto* palabras = new QWidget(this);
  auto* lp = new QHBoxLayout(palabras);
  lp->setContentsMargins(0, 0, 0, 0);
  RbTodas = new QRadioButton(QStringLiteral("Contiene todas las palabras"), palabras);
  RbTodas->setObjectName("RbTodas");
  RbAlguna = new QRadioButton(QStringLiteral("Contiene alguna de las palabras"), palabras);
  RbAlguna->setObjectName("RbAlguna");
  RbTodas->setChecked(true);
  lp->addWidget(RbTodas);
  lp->addWidget(RbAlguna);
  lay->addWidget(palabras);

  auto* gbFecha = new QGroupBox(QStringLiteral("Fecha"), this);
  gbFecha->setObjectName("GbFecha");
  auto* lf = new QHBoxLayout(gbFecha);
  RbFechaTodos = new QRadioButton(QStringLiteral("Todos"), gbFecha);
  RbFechaTodos->setObjectName("RbFechaTodos");
  RbFechaSeleccionar = new QRadioButton(QStringLiteral("Seleccionar"), gbFecha);
  RbFechaSeleccionar->setObjectName("RbFechaSeleccionar");
  RbFechaTodos->setChecked(true);
  FrFechas = new TfrFechas(gbFecha);
  FrFechas->setObjectName("FrFechas");
  FrFechas->Dtp1->setDate(QDate::currentDate());
  FrFechas->Dtp2->setDate(QDate::currentDate());
  // The range stays disabled until Seleccionar is checked; the toggled handler below enables it
  // and moves focus to the first date.
  FrFechas->swEnabled(false);
  lf->addWidget(RbFechaTodos);
  lf->addWidget(RbFechaSeleccionar);
  lf->addWidget(FrFechas);
  lay->addWidget(gbFecha);
  connect(RbFechaSeleccionar, &QRadioButton::toggled, this, [this](bool on) {
    FrFechas->swEnabled(on);
    if (on) FrFechas->Dtp1->setFocus();
  });

  auto* botones = new QHBoxLayout;
  botones->addStretch();
  BbVer = new QPushButton(QStringLiteral("Ver"), this);
  BbVer->setObjectName("BbVer");
  BbSalir = new QPushButton(QStringLiteral("Salir"), this);
  BbSalir->setObjectName("BbSalir");
  botones->addWidget(BbVer);
  botones->addWidget(BbSalir);
  lay->addLayout(botones);
  connect(BbVer, &QPushButton::clicked, this, [this] { BbVerClick(); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

TfDocumentos::~TfDocumentos() = default;

TCriterioDocs TfDocumentos::Criterio() const {
  TCriterioDocs c;
  c.Pacientes = CbPacientes->isChecked();
  c.Visitas = CbVisitas->isChecked();
  c.Seguros = CbSeguros->isChecked();
  c.Empresas = CbEmpresas->isChecked();
  const int o = RgOrigen->checkedId();
  c.Origen = o == 1 ? QStringLiteral("Archivo") : o == 2 ? QStringLiteral("Escaner") : QString();
  c.Archivo = EdArchivo->text();
  c.Descripcion = EdDescripcion->text();
  c.TodasPalabras = RbTodas->isChecked();
  c.PorFecha = RbFechaSeleccionar->isChecked();
  c.Desde = FrFechas->Dtp1->date();
  c.Hasta = FrFechas->Dtp2->date();
  return c;
}

// For EMP and SEG documents the owner part is the computed name and IdTipo1; other kinds use
// TdmArchivos::ParteDueno. Example: a SEG row named X with IdTipo1 7 gives "SEG=X SEG=7 FECHA=…
// ARCH=… DES=… ORI=DOC".
QString TfDocumentos::ComentarioLog(const TDocBuscado& f) {
  const TDocumento& d = f.Doc;
  QString c;
  if (d.Tipo == QLatin1String("EMP"))
    c = QStringLiteral("EP=%1 EP=%2").arg(f.CalcNombre).arg(d.IdTipo1);
  else if (d.Tipo == QLatin1String("SEG"))
    c = QStringLiteral("SEG=%1 SEG=%2").arg(f.CalcNombre).arg(d.IdTipo1);
  else
    c = TdmArchivos::ParteDueno(d.Tipo, d.IdTipo1, d.IdTipo2);
  return c + QStringLiteral(" FECHA=%1 ARCH=%2 DES=%3 ORI=DOC")
                 .arg(TdmArchivos::FechaLog(d.Fecha), d.Archivo, d.Descripcion);
}

// PAX gives 28, VIS 29, EMP 30, SEG 31, and any other kind 0.
int TfDocumentos::AccionEliminar(const QString& tipo) {
  if (tipo == QLatin1String("PAX")) return 28;
  if (tipo == QLatin1String("VIS")) return 29;
  if (tipo == QLatin1String("EMP")) return 30;
  if (tipo == QLatin1String("SEG")) return 31;
  return 0;
}

// Saves the criteria first, so a later Recarga repeats exactly this search.
bool TfDocumentos::Busca(QString* error) {
  ultimo_ = Criterio();
  return Recarga(error);
}

bool TfDocumentos::Recarga(QString* error) { return TdmDocumentos::Buscar(ultimo_, &Filas, error); }

// At least one category must be checked. The HourGlass scope ends before an error or the result
// window appears. The result window lives in its own scope and is destroyed before Filas is
// cleared, because it reads and changes the entries of Filas.
void TfDocumentos::BbVerClick() {
  const TCriterioDocs c = Criterio();
  if (!c.Pacientes && !c.Visitas && !c.Seguros && !c.Empresas) {
    ShowMessage(QStringLiteral("Debe seleccionar por lo menos una categoria donde buscar."), QStringLiteral("Info"),
                MsgIcon::Information);
    return;
  }
  QString error;
  bool ok;
  {
    HourGlass hg;
    ok = Busca(&error);
  }
  if (!ok) return MsgError(error);
  {
    TfDocumentos2 w(this);
    w.exec();
  }
  Filas.clear();
}

// Empties Filas before releasing the main connection and the documents one.
void TfDocumentos::done(int r) {
  Filas.clear();
  Guarded(ReleaseMain);
  Guarded(ReleaseDocs);
  QDialog::done(r);
}
