/*
 * A duplicate check for a patient being entered as new. It lays the new patient's data beside an
 * existing candidate's, and the left panel is filled once, in the constructor, from the caller's
 * current row. The right panel is refilled by MuestraCandidato from the caller's candidates
 * dataset, which Anterior and Siguiente move through, so the caller's cursor is left wherever the
 * user stops. Texts that equal the new patient's are painted in kIgual. The three buttons end the
 * dialog with Retorno set to -1 (new history), the shown candidate's HISTORIA, or 0 (cancelled),
 * and the read-back accessors return what the widgets display, by column name.
 */
#include "patients/tfpacientescheck.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "core/db/dataset.h"
#include "patients/patientsresources.h"
#include "patients/tdmpax.h"

namespace {

// The compared columns, in the order they are painted.
const char* const kCampos[] = {"NOMBRE", "APP1",     "APP2",      "FNACI",    "DNI",      "EMAIL",   "DIRECCION",
                               "DIRECCION2", "CP",   "POBLACION", "PROVINCIA", "TELEFONO", "MOVIL"};

// The fixed size of the candidate photo label; both the stored photo and the placeholder are
// scaled to fit it.
constexpr int kFotoAncho = 150, kFotoAlto = 190;

}  // namespace

// Text colour of a candidate field whose shown text equals the new patient's.
const QColor TfPacientesCheck::kIgual = QColor(0, 128, 0);

// candidatos_ is a reference, so the caller's dataset must outlive the dialog; paciente is read
// only here, while the left panel is filled.
TfPacientesCheck::TfPacientesCheck(db::DataSet& paciente, db::DataSet& candidatos, QWidget* parent)
    : QDialog(parent), candidatos_(candidatos) {
  setObjectName("TfPacientesCheck");
  setWindowTitle(QStringLiteral("Comprobación de pacientes nuevos"));

  LbNota = new QLabel(
      QStringLiteral("El paciente nuevo que está introduciendo tiene algún dato que coincide con alguno(s) de los "
                     "pacientes que ya tiene introducidos.  Compruebe si el paciente nuevo corresponde con un paciente "
                     "que ya tenemos para poder asignarle su número de historia."),
      this);
  LbNota->setObjectName("LbNota");
  LbNota->setWordWrap(true);

  // Panel fills actual_ and candidato_ and, for the candidate side, creates ImgFoto, LbContador
  // and the navigator, so both calls must come before the texts are filled and before
  // MuestraCandidato runs.
  GbActual = Panel(QStringLiteral("Datos del paciente actual"), false, actual_);
  GbActual->setObjectName("GbActual");
  GbCandidato = Panel(QStringLiteral("Datos del paciente que ya tenemos"), true, candidato_);
  GbCandidato->setObjectName("GbCandidato");

  BbNueva = MakePushButton(
      this, "BbNueva",
      QStringLiteral("El paciente actual NO coincide con ninguno de los pacientes. Crear una nueva historia"));
  BbSeleccionar = MakePushButton(this, "BbSeleccionar",
                                 QStringLiteral("El paciente actual es el paciente que tenemos en este momento en la "
                                                "parte derecha. Seleccionar su nº de historia y sus datos"));
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  // A new history: the dialog is accepted with -1 and no candidate is picked.
  connect(BbNueva, &QPushButton::clicked, this, [this] {
    Retorno = -1;
    accept();
  });
  // With no candidate row the click is ignored and the window stays open; otherwise it returns the
  // HISTORIA of the row now shown, e.g. the second candidate's number when the counter reads "2 /
  // 3".
  connect(BbSeleccionar, &QPushButton::clicked, this, [this] {
    db::DataSet& c = candidatos_;
    if (!c.Active() || c.IsEmpty()) return;
    Retorno = c.FieldByName("HISTORIA").AsInt();
    accept();
  });
  // Escape or closing the window also rejects and leaves Retorno at its initial 0.
  connect(BbCancelar, &QPushButton::clicked, this, [this] {
    Retorno = 0;
    reject();
  });

  // The new patient is fixed for the life of the window.
  for (auto& [campo, edit] : actual_) edit->setText(TextoCampo(paciente, campo));

  auto* paneles = new QHBoxLayout;
  paneles->addWidget(GbActual, 1);
  paneles->addWidget(GbCandidato, 1);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(LbNota);
  lay->addLayout(paneles, 1);
  lay->addWidget(BbNueva);
  lay->addWidget(BbSeleccionar);
  auto* abajo = new QHBoxLayout;
  abajo->addStretch();
  abajo->addWidget(BbCancelar);
  lay->addLayout(abajo);
  resize(940, 520);
}

TfPacientesCheck::~TfPacientesCheck() = default;

// Builds one side's group box: labels in grid column 0, read-only texts in columns 1 to 3, each
// registered in textos under its column name. The candidate side adds a HISTORIA row at the top
// and a column with the photo, counter and arrows.
QGroupBox* TfPacientesCheck::Panel(const QString& titulo, bool candidato, std::map<QString, QLineEdit*>& textos) {
  auto* gb = new QGroupBox(titulo, this);
  auto* caja = new QHBoxLayout(gb);
  auto* grid = new QGridLayout;
  caja->addLayout(grid, 1);
  const QString prefijo = candidato ? QStringLiteral("DbCan") : QStringLiteral("DbAct");
  // Read-only with click focus only, so Tab never stops on these texts; the object name is the
  // side's prefix plus the column, e.g. "DbCanNOMBRE".
  auto texto = [&](const char* campo) {
    auto* e = new QLineEdit(gb);
    e->setObjectName(prefijo + QString::fromLatin1(campo));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::ClickFocus);
    textos[QString::fromLatin1(campo)] = e;
    return e;
  };
  // fila is the current grid row; labels go in at fila, and each widget that ends a row advances
  // it.
  int fila = 0;
  auto etiqueta = [&](const QString& s) { grid->addWidget(new QLabel(s, gb), fila, 0); };
  auto simple = [&](const QString& s, const char* campo) {
    etiqueta(s);
    grid->addWidget(texto(campo), fila++, 1, 1, 3);
  };
  if (candidato) {
    etiqueta(QStringLiteral("Historia"));
    QLineEdit* h = texto("HISTORIA");
    h->setMaximumWidth(100);
    grid->addWidget(h, fila++, 1);
  }
  simple(QStringLiteral("Nombre"), "NOMBRE");
  simple(QStringLiteral("1º apellido"), "APP1");
  simple(QStringLiteral("2º apellido"), "APP2");
  etiqueta(QStringLiteral("Fecha n."));
  texto("FNACI")->setMaximumWidth(100);
  // texto already registered the edit, so the map gives it back for placing; the same pattern is
  // used for CP below.
  grid->addWidget(textos["FNACI"], fila++, 1);
  simple(QStringLiteral("DNI"), "DNI");
  simple(QStringLiteral("Email"), "EMAIL");
  etiqueta(QStringLiteral("Dirección"));
  grid->addWidget(texto("DIRECCION"), fila++, 1, 1, 3);
  grid->addWidget(texto("DIRECCION2"), fila++, 1, 1, 3);
  // POBLACION and CP share one row: fila is advanced only after CP is placed in column 3.
  grid->addWidget(texto("POBLACION"), fila, 1, 1, 2);
  texto("CP")->setMaximumWidth(70);
  grid->addWidget(textos["CP"], fila++, 3);
  grid->addWidget(texto("PROVINCIA"), fila++, 1, 1, 3);
  simple(QStringLiteral("Teléfono"), "TELEFONO");
  simple(QStringLiteral("Móvil"), "MOVIL");
  // Only column 2 stretches, so the spanning texts widen with the window while the width-capped
  // ones keep their size; the empty last row takes the spare height.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(fila, 1);
  if (candidato) {
    ImgFoto = new QLabel(gb);
    ImgFoto->setObjectName("ImgFoto");
    ImgFoto->setFixedSize(kFotoAncho, kFotoAlto);
    ImgFoto->setAlignment(Qt::AlignCenter);
    ImgFoto->setFrameShape(QFrame::StyledPanel);

    // A plain widget holding the two arrow buttons; they move the caller's dataset itself, not a
    // copy.
    DBNavigator1 = new QWidget(gb);
    DBNavigator1->setObjectName("DBNavigator1");
    auto* nav = new QHBoxLayout(DBNavigator1);
    nav->setContentsMargins(0, 0, 0, 0);
    SbAnterior = new QToolButton(DBNavigator1);
    SbAnterior->setObjectName("SbAnterior");
    SbAnterior->setArrowType(Qt::LeftArrow);
    SbSiguiente = new QToolButton(DBNavigator1);
    SbSiguiente->setObjectName("SbSiguiente");
    SbSiguiente->setArrowType(Qt::RightArrow);
    nav->addWidget(SbAnterior);
    nav->addWidget(SbSiguiente);
    connect(SbAnterior, &QToolButton::clicked, this, [this] { Anterior(); });
    connect(SbSiguiente, &QToolButton::clicked, this, [this] { Siguiente(); });
    LbContador = new QLabel(gb);
    LbContador->setObjectName("LbContador");
    LbContador->setAlignment(Qt::AlignCenter);
    auto* lado = new QVBoxLayout;
    lado->addWidget(ImgFoto, 0, Qt::AlignHCenter);
    lado->addWidget(LbContador, 0, Qt::AlignHCenter);
    lado->addWidget(DBNavigator1, 0, Qt::AlignHCenter);
    lado->addStretch();
    caja->addLayout(lado);
  }
  return gb;
}

// Empty text when the dataset is closed, has no row, or lacks the column. A row counts as present
// when it is being inserted or edited even if the dataset is still empty. FNACI is shown as
// dd/MM/yyyy (e.g. 5 March 1980 gives "05/03/1980"), and a date that Tdmpax::EsFechaCero reports
// gives empty text.
QString TfPacientesCheck::TextoCampo(db::DataSet& ds, const QString& campo) {
  // The new patient is usually a row being inserted, not yet among the rows.
  const bool fila = ds.State() == db::DsState::Insert || ds.State() == db::DsState::Edit || !ds.IsEmpty();
  if (!ds.Active() || !fila || ds.FieldIndex(campo) < 0) return {};
  db::DsField f = ds.FieldByName(campo);
  if (campo == QLatin1String("FNACI")) {
    const QDate d = f.AsDate();
    return Tdmpax::EsFechaCero(d) ? QString() : d.toString(QStringLiteral("dd/MM/yyyy"));
  }
  return f.AsString();
}

// The placeholder is an SVG read with a scaled size, so it is rendered at the label's size instead
// of being stretched from a bitmap.
QPixmap TfPacientesCheck::SinFoto(const QSize& size) {
  InitPatientsResources();
  QImageReader reader(QStringLiteral(":/patients/icons/no-photo.svg"));
  reader.setScaledSize(size);
  return QPixmap::fromImage(reader.read());
}

// JPEG is tried first, then any format Qt recognises. An empty or undecodable FOTO, a missing
// column or no candidate leaves the image null, which shows the placeholder and sets sinFoto_. A
// real photo is scaled to fit within the label keeping its aspect ratio.
void TfPacientesCheck::MuestraFoto() {
  db::DataSet& c = candidatos_;
  QImage foto;
  if (c.Active() && !c.IsEmpty() && c.FieldIndex(QStringLiteral("FOTO")) >= 0) {
    const QByteArray bytes = c.FieldByName(QStringLiteral("FOTO")).AsBytes();
    if (!bytes.isEmpty() && !foto.loadFromData(bytes, "JPEG")) foto.loadFromData(bytes);
  }
  sinFoto_ = foto.isNull();
  ImgFoto->setPixmap(sinFoto_ ? SinFoto(ImgFoto->size())
                              : QPixmap::fromImage(foto.scaled(ImgFoto->size(), Qt::KeepAspectRatio,
                                                               Qt::SmoothTransformation)));
}

// The counter is 1-based: RecNo 0 of 3 reads "1 / 3". Anterior is disabled on the first row and
// Siguiente on the last (RecNo 2 when the count is 3).
void TfPacientesCheck::MuestraCandidato() {
  db::DataSet& c = candidatos_;
  const bool hay = c.Active() && !c.IsEmpty();
  LbContador->setText(hay ? QStringLiteral("%1 / %2").arg(c.RecNo() + 1).arg(c.RecordCount()) : QString());
  SbAnterior->setEnabled(hay && c.RecNo() > 0);
  SbSiguiente->setEnabled(hay && c.RecNo() < c.RecordCount() - 1);
  MuestraFoto();
  // HISTORIA is set outside the loop because only the candidate panel has it; kCampos leaves it
  // out so that actual_ is never indexed with it.
  candidato_["HISTORIA"]->setText(TextoCampo(c, QStringLiteral("HISTORIA")));
  // Texts are compared as displayed, so dates compare in dd/MM/yyyy. Two empty texts count as
  // equal and are painted green too. Black is set explicitly so that a previous candidate's green
  // does not carry over.
  for (const char* nombre : kCampos) {
    const QString campo = QString::fromLatin1(nombre);
    QLineEdit* e = candidato_[campo];
    e->setText(TextoCampo(c, campo));
    QPalette pal = e->palette();
    pal.setColor(QPalette::Text, e->text() == actual_[campo]->text() ? kIgual : QColor(Qt::black));
    e->setPalette(pal);
  }
}

// Moves the caller's dataset one row back and repaints; the buttons' enabled state keeps clicks
// within the rows.
void TfPacientesCheck::Anterior() {
  candidatos_.Prior();
  MuestraCandidato();
}

void TfPacientesCheck::Siguiente() {
  candidatos_.Next();
  MuestraCandidato();
}

// Runs only on the first show, so showing the dialog again keeps the current candidate. The
// navigator and counter stay hidden for zero or one candidate. Filling happens here rather than in
// the constructor so that it starts from the first row with the full count.
void TfPacientesCheck::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (shown_) return;
  shown_ = true;
  db::DataSet& c = candidatos_;
  if (c.Active()) {
    // Going to the first row afterwards makes the first candidate the one shown.
    c.Last();  // reads every candidate, so that the count is complete
    c.First();
  }
  const bool varios = c.Active() && c.RecordCount() > 1;
  DBNavigator1->setVisible(varios);
  LbContador->setVisible(varios);
  MuestraCandidato();
}

// The name is upper-cased, so "nombre" finds NOMBRE. find is used rather than operator[], so an
// unknown name gives empty text without adding an entry.
QString TfPacientesCheck::TextoActual(const QString& campo) const {
  auto it = actual_.find(campo.toUpper());
  return it == actual_.end() ? QString() : it->second->text();
}

QString TfPacientesCheck::TextoCandidato(const QString& campo) const {
  auto it = candidato_.find(campo.toUpper());
  return it == candidato_.end() ? QString() : it->second->text();
}

// An unknown column gives an invalid QColor.
QColor TfPacientesCheck::ColorCandidato(const QString& campo) const {
  auto it = candidato_.find(campo.toUpper());
  return it == candidato_.end() ? QColor() : it->second->palette().color(QPalette::Text);
}

QString TfPacientesCheck::Contador() const { return LbContador->text(); }

// isHidden reflects only explicit hiding, so this answers correctly even before the dialog is
// shown.
bool TfPacientesCheck::NavegadorVisible() const { return !DBNavigator1->isHidden() && !LbContador->isHidden(); }
