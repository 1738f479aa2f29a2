/*
 * Dialog for creating or editing one exercise test. The caller sets swAlta, idCreado, historia,
 * idVisita and NomPax before showing it. Every line edit is kept in Campos under its column name.
 * The first show loads a stored test by idCreado, or only today's date for a new one. Guardar
 * collects every field plus the result combo into one aler::Esfuerzo and saves it through the
 * shared Tdmaler, keeps the returned id and accepts. Salir sets idCreado to 0 and rejects.
 */
#include "diagnosis/tfpruebasintroesfuerzo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/hourglass.h"

TfPruebasIntroEsfuerzo::TfPruebasIntroEsfuerzo(Tdmaler& dm, QWidget* parent) : QDialog(parent), dm_(dm) {
  setObjectName(QStringLiteral("fPruebasIntroEsfuerzo"));
  // Creates an edit named "Ed" plus the column and registers it in Campos under that column.
  // Columns listed in aler::ColumnasEsfuerzoNumericas accept only whole numbers from 0 to 999999.
  const auto campo = [this](const QString& col, int largo) {
    auto* e = Named(new QLineEdit(this), QStringLiteral("Ed") + col);
    e->setMaxLength(largo);
    if (aler::ColumnasEsfuerzoNumericas().contains(col)) e->setValidator(new QIntValidator(0, 999999, e));
    Campos[col] = e;
    return e;
  };
  LbFecha = Named(new QLabel(this), "LbFecha");
  auto* medidas = new QGridLayout;
  const std::pair<const char*, const char*> numericos[] = {{"EDAD", "Edad"},
                                                           {"PESO", "Peso"},
                                                           {"ALTURA", "Altura"},
                                                           {"INCLINACION", "Inclinación %"},
                                                           {"VELOCIDAD", "Velocidad  Km/h"},
                                                           {"METROS", "metros recorridos"}};
  int k = 0;
  for (const auto& [col, texto] : numericos) {
    // Three label and field pairs per row: item k goes to row k/3, with its label in column
    // (k%3)*2. For example k=4, VELOCIDAD, has its label in row 1, column 2 and its field in
    // column 3.
    medidas->addWidget(new QLabel(QString::fromUtf8(texto), this), k / 3, (k % 3) * 2);
    medidas->addWidget(campo(QString::fromLatin1(col), 9), k / 3, (k % 3) * 2 + 1);
    ++k;
  }
  auto* tabla = new QGridLayout;
  tabla->addWidget(new QLabel(QStringLiteral("FVC"), this), 0, 2);
  tabla->addWidget(new QLabel(QStringLiteral("FEV1"), this), 0, 3);
  tabla->addWidget(new QLabel(QStringLiteral("PEF"), this), 0, 4);
  const std::tuple<const char*, const char*, const char*> filas[] = {
      {"", "Teórico", "TEORICO"},       {"", "Basal", "BASAL"},
      {"Durante el esfuerzo", "2 minutos", "DURANTE2"}, {"", "4 minutos", "DURANTE4"},
      {"", "6 minutos", "DURANTE6"},    {"", "8 minutos", "DURANTE8"},
      {"Post esfuerzo", "2 minutos", "POST2"},          {"", "5 minutos", "POST5"},
      {"", "10 minutos", "POST10"},     {"", "15 minutos", "POST15"},
      {"", "20 minutos", "POST20"},     {"", "30 minutos", "POST30"},
      {"", "Broncodila.", "BRONCODILA"}};
  int r = 1;
  // Each row adds three fields whose column is the row name joined to the measure, such as
  // "BASAL_FEV1". A group label is placed only when the first string is not empty.
  for (const auto& [grupo, texto, col] : filas) {
    if (*grupo) tabla->addWidget(new QLabel(QString::fromUtf8(grupo), this), r, 0);
    tabla->addWidget(new QLabel(QString::fromUtf8(texto), this), r, 1);
    int c = 2;
    for (const char* x : {"FVC", "FEV1", "PEF"})
      tabla->addWidget(campo(QStringLiteral("%1_%2").arg(QLatin1String(col), QLatin1String(x)), 30), r, c++);
    ++r;
  }
  auto* umbrales = new QFormLayout;
  const std::pair<const char*, const char*> us[] = {{"FEV1_TEO_20", "20% FEV1 teórico"},
                                                    {"FEV1_BAS_15", "15% FEV1 basal"},
                                                    {"FEV1_BAS_20", "20% FEV1 basal"},
                                                    {"FEV1_BAS_40", "40% FEV1 basal"}};
  for (const auto& [col, texto] : us) umbrales->addRow(QString::fromUtf8(texto), campo(QString::fromLatin1(col), 30));
  CbResultado = Named(new QComboBox(this), "CbResultado");
  // The empty first entry lets a test have no result chosen.
  CbResultado->addItems({QString(), QStringLiteral("Negativo"), QStringLiteral("Leve (15-20%)"), QStringLiteral("Moderado (20-40%)"),
                         QStringLiteral("Grave (>40%)")});
  umbrales->addRow(QStringLiteral("Resultado"), CbResultado);
  umbrales->addRow(QStringLiteral("Observaciones"), campo(QStringLiteral("OBS"), 250));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* h = new QHBoxLayout;
  h->addStretch(1);
  h->addWidget(BbGuardar);
  h->addWidget(BbSalir);
  auto* v = new QVBoxLayout(this);
  v->addWidget(LbFecha);
  v->addLayout(medidas);
  v->addLayout(tabla);
  v->addLayout(umbrales);
  v->addLayout(h);
  connect(BbGuardar, &QPushButton::clicked, this, [this] { Guarded([&] { BbGuardarClick(); }); });
  connect(BbSalir, &QPushButton::clicked, this, [this] {
    idCreado = 0;
    reject();
  });
}

void TfPruebasIntroEsfuerzo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // mostrado_ makes the title and data load run on the first show only, so showing the dialog
  // again keeps any edits.
  if (mostrado_) return;
  mostrado_ = true;
  setWindowTitle((swAlta ? QStringLiteral("Nueva") : QStringLiteral("Editar")) + QStringLiteral(" prueba de esfuerzo de ") + NomPax);
  Guarded([&] { CargaDatos(); });
}

void TfPruebasIntroEsfuerzo::CargaDatos() {
  if (swAlta) {
    LbFecha->setText(QStringLiteral("Fecha : ") + QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    return;
  }
  const aler::Esfuerzo e = dm_.CargaEsfuerzo(idCreado);
  LbFecha->setText(QStringLiteral("Fecha : ") + e.fecha);
  // RESULTADO goes to the combo, and other columns fill the matching edit. Columns with no edit
  // are skipped.
  for (const auto& [col, texto] : e.campos) {
    if (col == QLatin1String("RESULTADO")) CbResultado->setCurrentText(texto);
    else if (const auto i = Campos.find(col); i != Campos.end()) i->second->setText(texto);
  }
}

void TfPruebasIntroEsfuerzo::BbGuardarClick() {
  HourGlass hg;
  aler::Esfuerzo e;
  for (const auto& [col, ed] : Campos) e.campos[col] = ed->text();
  e.campos[QStringLiteral("RESULTADO")] = CbResultado->currentText();
  // A new test is saved with id 0. The returned id goes into idCreado for the caller, and a
  // failure throws dm's message and keeps the dialog open.
  const aler::Resultado r = dm_.GuardaEsfuerzo(swAlta ? 0 : idCreado, historia, idVisita, e);
  if (!r.ok) throw std::runtime_error(r.error.toStdString());
  idCreado = r.id;
  accept();
}
