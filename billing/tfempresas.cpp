/*
 * Lists the companies/professionals and edits one of them. TfEmpresas shows dm.Ibds in a grid with
 * three calculated yes/blank columns, checks with TdmEmpresas::CompruebaBorrar and asks before
 * deleting, and opens TfEmpresas2 on the same TdmEmpresas for new and edit. TfEmpresas2 binds its
 * controls to the dataset's current record and hides every tab but "Datos" while that record is
 * being inserted. On "Facturación" it shows one of three inner pages of PnInterior (new series,
 * counters, series used), and each successful change there closes the page and reloads the series
 * labels. "Guardar" writes the controls back and then calls dm_.Guardar with the default-company
 * choice.
 */
#include "billing/tfempresas.h"

#include "billing/tflistamaestro.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/datasetmodel.h"
#include "core/dbhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/tdm.h"
#include "core/texthelpers.h"
#include "core/widgets/marcodocumentos.h"
#include "core/widgets/tkldbcontrols.h"
#include "core/widgets/tkldbeditnum.h"
#include "core/widgets/tkldbgrid.h"
#include "core/widgets/tkldbrichedit.h"

TfEmpresas::TfEmpresas(QWidget* parent)
    : TfListaMaestro(parent, "TfEmpresas", QStringLiteral("Empresas - Profesionales"), QStringLiteral("Eliminar")) {
  Lista(dm.Ibds);
  // The calculated fields are registered before OnCalcFields, which reads and writes them by name.
  dm.Ibds.AddCalcField("CALCDOC");
  dm.Ibds.AddCalcField("CALCIRPF");
  dm.Ibds.AddCalcField("CALCPRED");
  // Runs for each record the grid evaluates. CALCDOC costs one CuentaDocumentos lookup per row and
  // shows "Sí" when the count is above zero. CALCIRPF and CALCPRED show "Sí" only for an exact "S"
  // flag; any other value leaves them empty.
  dm.Ibds.OnCalcFields = [](db::DataSet& ds) {
    const auto si = [](bool b) { return b ? QStringLiteral("Sí") : QString(); };
    ds.FieldByName("CALCDOC").SetString(si(TdmEmpresas::CuentaDocumentos(ds.FieldByName("ID").AsInt()) > 0));
    ds.FieldByName("CALCIRPF").SetString(si(ds.FieldByName("IRPFSW").AsString() == QLatin1String("S")));
    ds.FieldByName("CALCPRED").SetString(si(ds.FieldByName("PREDETERMINADA").AsString() == QLatin1String("S")));
  };
  // Columns are matched to fields by name, so the calculated ones need the AddCalcField calls
  // above. Column 0 is "Nombre", which gets the wider 300-pixel width.
  DBGrid1->DataModel()->SetColumns({{"NOMBRE", QStringLiteral("Nombre")},
                                    {"SERIE", QStringLiteral("Serie")},
                                    {"CALCIRPF", QStringLiteral("IRPF"), Qt::AlignCenter},
                                    {"CALCPRED", QStringLiteral("Predeterminada"), Qt::AlignCenter},
                                    {"CALCDOC", QStringLiteral("Doc"), Qt::AlignCenter}});
  DBGrid1->setColumnWidth(0, 300);
}

void TfEmpresas::TrasEditor() {
  // Termina runs after the editor closes. The refresh is skipped on a closed or empty dataset.
  TdmEmpresas::Termina();
  if (dm.Ibds.Active() && !dm.Ibds.IsEmpty()) dm.Ibds.Refresh();
}

void TfEmpresas::Nuevo() {
  // The dataset's state decides the editor's tabs: in Insert state it shows only "Datos".
  dm.Nuevo();
  AbreEditor<TfEmpresas2>(dm, QStringLiteral("Nueva empresa/profesional"));
}

void TfEmpresas::Editar() {
  // Editar and Borrar do nothing when the list has no rows.
  if (dm.Ibds.IsEmpty()) return;
  AbreEditor<TfEmpresas2>(dm, QStringLiteral("Editar ") + dm.Ibds.FieldByName("NOMBRE").AsString());
}

void TfEmpresas::Borrar() {
  if (dm.Ibds.IsEmpty()) return;
  const int id = dm.Ibds.FieldByName("ID").AsInt();
  // A non-empty reason from CompruebaBorrar blocks the deletion before any question is asked. The
  // confirmation that follows defaults to "No".
  if (const QString r = TdmEmpresas::CompruebaBorrar(id); !r.isEmpty()) {
    MsgAtencion(r);
    return;
  }
  if (MsgAtencionPregunta(
          QStringLiteral("¿ Seguro que quiere eliminar la empresa/profesional %1 ?").arg(dm.Ibds.FieldByName("NOMBRE").AsString()),
          mbYes | mbNo, mbNo) != mbYes)
    return;
  QString error;
  if (!dm.Eliminar(id, &error)) MsgError(error);
}

// The editor works on the caller's dataset through dm_, so every bound control edits dm.Ibds's
// current record directly.
TfEmpresas2::TfEmpresas2(TdmEmpresas& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName("TfEmpresas2");
  db::DataSet& ds = dm.Ibds;
  QString error;
  // A failed ArreglaIrpf is only reported; the editor is still built.
  if (!dm.ArreglaIrpf(&error)) MsgError(error);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");

  TsDatos = Named(new QWidget(PageControl1), "TsDatos");
  auto* form = new QFormLayout(TsDatos);
  // The name editor is kept for the title update and the initial focus.
  QLineEdit* nombre = CampoTexto(form, TsDatos, ds, "NOMBRE", QStringLiteral("Nombre"), 50, true);
  CamposDireccion(form, TsDatos, ds);
  CampoTexto(form, TsDatos, ds, "NIF", QStringLiteral("NIF"), 20, true);
  CbIrpf = Named(new TklDBCheckBox(QStringLiteral("Sujeto a IRPF"), TsDatos, &ds, "IRPFSW"), "CbIrpf");
  form->addRow(QString(), CbIrpf);
  DbEdIrpfPor = Named(new TklDBEditNum(TsDatos), "DbEdIrpfPor");
  DbEdIrpfPor->SetDecimales(2);
  DbEdIrpfPor->SetDataSource(&ds);
  DbEdIrpfPor->SetDataField(QStringLiteral("IRPFPOR"));
  form->addRow(QStringLiteral("Porcentaje de IRPF"), DbEdIrpfPor);
  // CbPredeterminada is not bound to the dataset. It starts from the "S" flag of PREDETERMINADA,
  // and its value reaches the record only through dm_.Guardar in BbGuardarClick.
  CbPredeterminada = Named(new QCheckBox(QStringLiteral("Empresa predeterminada en la introducción de servicios"), TsDatos),
                           "CbPredeterminada");
  CbPredeterminada->setChecked(ds.FieldByName("PREDETERMINADA").AsString() == QLatin1String("S"));
  form->addRow(QString(), CbPredeterminada);
  // The window title follows the trimmed name each time its editing finishes.
  connect(nombre, &QLineEdit::editingFinished, this,
          [this, nombre] { setWindowTitle(QStringLiteral("Editar ") + nombre->text().trimmed()); });

  TsObservaciones = Named(new QWidget(PageControl1), "TsObservaciones");
  auto* obs = Named(new TklDBRichEdit(TsObservaciones), "DbRichObs");
  obs->SetDataSource(&ds);
  obs->SetDataField(QStringLiteral("OBS"));
  (new QVBoxLayout(TsObservaciones))->addWidget(obs);

  // Series and counters.
  TsFacturacion = Named(new QWidget(PageControl1), "TsFacturacion");
  GbSerie = new QGroupBox(QStringLiteral("Serie de facturación"), TsFacturacion);
  GbSerieR = new QGroupBox(QStringLiteral("Facturas rectificativas"), TsFacturacion);
  LbSerie = Named(new QLabel(GbSerie), "LbSerie");
  LbUltima = Named(new QLabel(GbSerie), "LbUltima");
  LbSerieR = Named(new QLabel(GbSerieR), "LbSerieR");
  LbUltimaR = Named(new QLabel(GbSerieR), "LbUltimaR");
  auto* g1 = new QVBoxLayout(GbSerie);
  g1->addWidget(LbSerie);
  g1->addWidget(LbUltima);
  auto* g2 = new QVBoxLayout(GbSerieR);
  g2->addWidget(LbSerieR);
  g2->addWidget(LbUltimaR);
  BbSerie = MakePushButton(TsFacturacion, "BbSerie", QStringLiteral("Cambiar serie"));
  BbContadores = MakePushButton(TsFacturacion, "BbContadores", QStringLiteral("Cambiar Contadores"));
  BbSeriesUsadas = MakePushButton(TsFacturacion, "BbSeriesUsadas", QStringLiteral("Ver series utilizadas"));
  // The order in which pages are added fixes their indexes: 0 new series, 1 counters, 2 series
  // used. AbrePanel relies on these numbers.
  PnInterior = Named(new QStackedWidget(TsFacturacion), "PnInterior");
  {  // new series
    auto* p = new QWidget(PnInterior);
    auto* l = new QVBoxLayout(p);
    l->addWidget(new QLabel(QStringLiteral("Nueva serie de facturación"), p));
    EdSerie = Named(new QLineEdit(p), "EdSerie");
    // At most five characters, with the case forced by ForceEditCase.
    EdSerie->setMaxLength(5);
    ForceEditCase(EdSerie, true);
    l->addWidget(EdSerie);
    auto* nota = new QLabel(QStringLiteral("Una serie no puede acabar en R: la R final está reservada para las series "
                                           "rectificativas."),
                            p);
    nota->setWordWrap(true);
    l->addWidget(nota);
    auto* b = new QHBoxLayout;
    BbGuardarSerie = MakePushButton(p, "BbGuardarSerie", QStringLiteral("Guardar"));
    QPushButton* cancelar = MakePushButton(p, "BbCancelarSerie", QStringLiteral("Cancelar"));
    b->addWidget(BbGuardarSerie);
    b->addWidget(cancelar);
    l->addLayout(b);
    PnInterior->addWidget(p);
    connect(cancelar, &QPushButton::clicked, this, [this] { CierraPanel(); });
  }
  {  // counters
    auto* p = new QWidget(PnInterior);
    auto* l = new QFormLayout(p);
    EdContador = Named(new QLineEdit(p), "EdContador");
    EdContadorR = Named(new QLineEdit(p), "EdContadorR");
    l->addRow(QStringLiteral("Nº de la última factura emitida"), EdContador);
    l->addRow(QStringLiteral("Nº de la última factura rectificativa emitida"), EdContadorR);
    l->addRow(new QLabel(QStringLiteral("El número de la próxima factura que se emita será el introducido + 1"), p));
    auto* b = new QHBoxLayout;
    BbGuardarContadores = MakePushButton(p, "BbGuardarContadores", QStringLiteral("Guardar"));
    BbArreglar = MakePushButton(p, "BbArreglar", QStringLiteral("Arreglar contadores"));
    QPushButton* cancelar = MakePushButton(p, "BbCancelarContadores", QStringLiteral("Cancelar"));
    b->addWidget(BbGuardarContadores);
    b->addWidget(BbArreglar);
    b->addWidget(cancelar);
    l->addRow(b);
    PnInterior->addWidget(p);
    connect(cancelar, &QPushButton::clicked, this, [this] { CierraPanel(); });
  }
  {  // series used
    auto* p = new QWidget(PnInterior);
    auto* l = new QVBoxLayout(p);
    SgSeries = Named(new QTableWidget(0, 3, p), "SgSeries");
    SgSeries->setHorizontalHeaderLabels({QStringLiteral("Serie"), QStringLiteral("Ultima factura"), QStringLiteral("Fecha ult. fra.")});
    SgSeries->verticalHeader()->hide();
    SgSeries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    l->addWidget(SgSeries);
    QPushButton* cerrar = MakePushButton(p, "BbCerrarSeries", QStringLiteral("Cerrar"));
    l->addWidget(cerrar, 0, Qt::AlignRight);
    PnInterior->addWidget(p);
    connect(cerrar, &QPushButton::clicked, this, [this] { CierraPanel(); });
  }
  // The panel stays hidden until AbrePanel shows one of its pages.
  PnInterior->hide();
  auto* fl = new QVBoxLayout(TsFacturacion);
  auto* grupos = new QHBoxLayout;
  grupos->addWidget(GbSerie);
  grupos->addWidget(GbSerieR);
  fl->addLayout(grupos);
  auto* bs = new QHBoxLayout;
  bs->addWidget(BbSerie);
  bs->addWidget(BbContadores);
  bs->addWidget(BbSeriesUsadas);
  fl->addLayout(bs);
  fl->addWidget(PnInterior, 1);
  fl->addStretch();

  TsDocumentos = Named(new QWidget(PageControl1), "TsDocumentos");
  // The callback is evaluated later, so it reads the name of the current record at that moment
  // ("EP=" followed by the name). When MarcoDocumentosDe returns null the tab stays empty, and the
  // tab handler checks for that too.
  FrDocumentos = MarcoDocumentosDe(TsDocumentos, 30, [this] {
    return QStringLiteral("EP=") + dm_.Ibds.FieldByName("NOMBRE").AsString();
  });
  if (FrDocumentos) (new QVBoxLayout(TsDocumentos))->addWidget(FrDocumentos);

  TsLopd = Named(new QWidget(PageControl1), "TsLopd");
  auto* lopd = Named(new TklDBRichEdit(TsLopd), "DbRichLopd");
  lopd->SetDataSource(&ds);
  lopd->SetDataField(QStringLiteral("LOPDTXT"));
  lopd->setReadOnly(true);
  auto* texto = new QLabel(QStringLiteral("Cada factura puede incluir, al final, una coletilla con la información relativa a la LOPD.\n\n"
                                          "Para editarla clique el botón \"Editar coletilla ...\" situado en el centro de la ventana.\n\n"
                                          "El tipo de fuente utilizado en la impresión de facturas es Arial con un tamaño de 10 pixels."),
                           TsLopd);
  texto->setWordWrap(true);
  QPushButton* editarLopd = MakePushButton(TsLopd, "BbEditarLopd", QStringLiteral("Editar coletilla LOPD de esta empresa/profesional"));
  auto* ll = new QVBoxLayout(TsLopd);
  ll->addWidget(texto);
  ll->addWidget(editarLopd, 0, Qt::AlignCenter);
  ll->addWidget(lopd, 1);
  // The edited LOPD text is saved at once through GuardaPendiente, without waiting for "Guardar".
  // A failure there is only reported.
  connect(editarLopd, &QPushButton::clicked, this, [this, lopd] {
    Guarded([this, lopd] {
      lopd->Editar();
      QString e;
      if (!dm_.GuardaPendiente(&e)) MsgError(e);
    });
  });

  PageControl1->addTab(TsDatos, QStringLiteral("Datos"));
  PageControl1->addTab(TsObservaciones, QStringLiteral("Observaciones"));
  PageControl1->addTab(TsFacturacion, QStringLiteral("Facturación"));
  PageControl1->addTab(TsDocumentos, QStringLiteral("Documentos"));
  PageControl1->addTab(TsLopd, QStringLiteral("Lopd"));
  // While inserting, the other four tabs are hidden; "Facturación" and "Documentos" look their
  // data up by Id().
  if (ds.State() == db::DsState::Insert)
    for (QWidget* p : {TsObservaciones, TsFacturacion, TsDocumentos, TsLopd})
      PageControl1->setTabVisible(PageControl1->indexOf(p), false);

  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(PageControl1);
  lay->addLayout(FilaBotones({BbGuardar, BbSalir}));
  resize(620, 560);
  nombre->setFocus();

  // "Facturación" reloads on every visit. "Documentos" loads only when Id() differs from the last
  // id loaded; idDocumentos_ starts at -1, so the first visit loads it.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    Guarded([this] {
      QWidget* p = PageControl1->currentWidget();
      if (p == TsFacturacion) CargaInfoSerie();
      if (p == TsDocumentos && FrDocumentos && idDocumentos_ != Id()) {
        FrDocumentos->Muestra(QStringLiteral("EMP"), Id(), 0, 0);
        idDocumentos_ = Id();
      }
    });
  });
  // Opening the series and counters pages is not wrapped in Guarded; opening series-used is,
  // because it queries the database.
  connect(BbSerie, &QPushButton::clicked, this, [this] { AbrePanel(0); });
  connect(BbContadores, &QPushButton::clicked, this, [this] { AbrePanel(1); });
  connect(BbSeriesUsadas, &QPushButton::clicked, this, [this] { Guarded([this] { AbrePanel(2); }); });
  connect(BbGuardarSerie, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarSerieClick(); }); });
  connect(BbGuardarContadores, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarContadoresClick(); }); });
  connect(BbArreglar, &QPushButton::clicked, this, [this] { Guarded([this] { BbArreglarClick(); }); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([this] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::reject);
}

int TfEmpresas2::Id() const { return dm_.Ibds.FieldByName("ID").AsInt(); }

void TfEmpresas2::CargaInfoSerie() {
  // An empty serie means the company has none. Both groups then show the same notice and blank
  // counters.
  const TdmEmpresas::InfoSerie s = dm_.Serie(Id());
  tieneSerie_ = !s.serie.isEmpty();
  if (tieneSerie_) {
    LbSerie->setText(QStringLiteral("Serie actual : ") + s.serie);
    LbUltima->setText(QStringLiteral("Ultima factura emitida : %1").arg(s.ultima));
    // The rectifying series is the series plus a final "R"; for example, "A" is shown as "AR".
    LbSerieR->setText(QStringLiteral("Serie actual : ") + s.serie + QLatin1Char('R'));
    LbUltimaR->setText(QStringLiteral("Ultima factura emitida : %1").arg(s.ultimaR));
  } else {
    for (QLabel* l : {LbSerie, LbSerieR}) l->setText(QStringLiteral("No ha introducido una serie de facturas."));
    for (QLabel* l : {LbUltima, LbUltimaR}) l->clear();
  }
  BbSerie->setText(tieneSerie_ ? QStringLiteral("Cambiar serie") : QStringLiteral("Introducir serie"));
  // The counters button needs an existing series and a closed panel.
  BbContadores->setEnabled(tieneSerie_ && !PnInterior->isVisible());
}

void TfEmpresas2::AbrePanel(int pagina) {
  // All three buttons are disabled while a page is open, so only one page is open at a time;
  // CierraPanel enables them again.
  for (QPushButton* b : {BbSerie, BbContadores, BbSeriesUsadas}) b->setEnabled(false);
  PnInterior->setCurrentIndex(pagina);
  PnInterior->show();
  if (pagina == 0) {
    EdSerie->clear();
    EdSerie->setFocus();
  } else if (pagina == 1) {
    EdContador->clear();
    EdContadorR->clear();
  } else {
    // The table is rebuilt from SeriesUsadas on each opening. An invalid date is shown as an empty
    // cell.
    const auto series = TdmEmpresas::SeriesUsadas(Id());
    SgSeries->setRowCount(int(series.size()));
    for (int i = 0; i < int(series.size()); ++i) {
      const auto& s = series[size_t(i)];
      SgSeries->setItem(i, 0, new QTableWidgetItem(s.serie));
      SgSeries->setItem(i, 1, new QTableWidgetItem(QString::number(s.ultima)));
      SgSeries->setItem(i, 2, new QTableWidgetItem(s.fecha.isValid() ? s.fecha.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) : QString()));
    }
  }
}

void TfEmpresas2::CierraPanel() {
  PnInterior->hide();
  BbSerie->setEnabled(true);
  BbSeriesUsadas->setEnabled(true);
  // The counters button comes back only when a series exists, matching CargaInfoSerie.
  BbContadores->setEnabled(tieneSerie_);
}

void TfEmpresas2::BbGuardarSerieClick() {
  const QString serie = EdSerie->text().trimmed();
  // Empty input is ignored without any message.
  if (serie.isEmpty()) return;
  if (const QString r = Tdmf::CompruebaSerieNueva(serie); !r.isEmpty()) {
    ShowMessage(r, QStringLiteral("Atención"), MsgIcon::Warning);
    EdSerie->clear();
    EdSerie->setFocus();
    return;
  }
  // A series already used by this company is taken only after "Yes". Otherwise the field is
  // cleared and the page stays open.
  if (TdmEmpresas::SerieUsada(Id(), serie) &&
      MsgAtencionPregunta(QStringLiteral("Esta serie ya existe. ¿ Desea utilizarla ?"), mbYes | mbNo) != mbYes) {
    EdSerie->clear();
    return;
  }
  QString error;
  if (!dm_.PonerSerie(Id(), serie, &error)) {
    MsgError(error);
    return;
  }
  // After success the panel is closed and the labels are read again, so the new series and
  // counters show at once.
  CierraPanel();
  CargaInfoSerie();
}

void TfEmpresas2::BbGuardarContadoresClick() {
  QString error;
  // On failure the page stays open with the typed values, so the user can correct them and retry.
  if (!dm_.CambiarContadores(Id(), StrToIntZero(EdContador->text()), StrToIntZero(EdContadorR->text()), &error)) {
    MsgError(error);
    return;
  }
  CierraPanel();
  CargaInfoSerie();
}

void TfEmpresas2::BbArreglarClick() {
  // Nothing changes unless the user confirms. On success the counters are rebuilt from the
  // invoices already issued.
  if (ShowMessage(QStringLiteral("Esta opción restablece los contadores de facturas en función de las facturas que tiene emitidas.\n\n"
                                 "Se comprobará las últimas facturas emitidas (normales y rectificativas) y se pondrá\n"
                                 "esos valores en los contadores.\n\n¿ Desea continuar ?"),
                  QStringLiteral("Información"), MsgIcon::Question, mbYes | mbNo) != mbYes)
    return;
  QString error;
  if (!dm_.ArreglarContadores(Id(), &error)) {
    MsgError(error);
    return;
  }
  CierraPanel();
  CargaInfoSerie();
  ShowMessage(QStringLiteral("Se han corregido los contadores de facturas."), QStringLiteral("Atención"), MsgIcon::Information);
}

void TfEmpresas2::BbGuardarClick() {
  // The controls are written to the dataset first, so Guardar sees every edit.
  EscribeControles(this);
  QString error;
  bool cambio = false;
  // cambio reports that the default company changed. An error keeps the dialog open and shows the
  // reason.
  if (!dm_.Guardar(CbPredeterminada->isChecked(), &error, &cambio)) {
    MsgAtencion(error);
    return;
  }
  if (cambio) MsgInfo(QStringLiteral("Se ha cambiado la empresa predeterminada en la introducción de servicios."));
  accept();
}
