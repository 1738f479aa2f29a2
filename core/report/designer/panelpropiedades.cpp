/*
 * Edits the selected object's properties in a panel of grouped boxes, each tied to one member of
 * report::ReportObject. SetObjeto stores a RefObjeto and Carga fills every box from the template,
 * with cargando_ set so that the signals those writes raise change nothing. An edit in any box
 * goes through Aplica, which copies the object, changes the copy and hands it to the template's
 * Cambia as one undoable command. When the template reports that the shown object changed, by any
 * route, Carga runs again, so the boxes follow drags in the view and undo.
 */
#include "core/report/designer/panelpropiedades.h"

#include "core/controlhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace diseno {

using report::ObjectType;
using report::ReportObject;

namespace {

// Each label and widget becomes one form row, in the order given.
void Filas(QFormLayout* f, std::initializer_list<std::pair<QString, QWidget*>> filas) {
  for (const auto& [rotulo, w] : filas) f->addRow(rotulo, w);
}

// The range starts at 0; callers needing negatives or a floor change the minimum afterwards. With
// keyboard tracking off, typing emits no valueChanged per keystroke; the panel acts only on
// editingFinished, wired in Medida.
QDoubleSpinBox* Numero(const QString& nombre, double max, int decimales, const QString& sufijo) {
  auto* ed = new QDoubleSpinBox;
  ed->setObjectName(nombre);
  ed->setRange(0, max);
  ed->setDecimals(decimales);
  ed->setSuffix(sufijo);
  ed->setKeyboardTracking(false);
  return ed;
}

QCheckBox* Casilla(const QString& nombre, const QString& texto) {
  auto* ck = new QCheckBox(texto);
  ck->setObjectName(nombre);
  return ck;
}

QComboBox* Lista(const QString& nombre, const QStringList& textos) {
  auto* cb = new QComboBox;
  cb->setObjectName(nombre);
  cb->addItems(textos);
  return cb;
}

// The spin box shows the value as stored (to its decimals); only a typed change counts.
bool Cambiado(const QDoubleSpinBox* ed, double actual) {
  // The stored value is rounded to the box's decimals, and the box counts as changed only when it
  // differs by more than half a unit of its last decimal. With 3 decimals k is 1000: a stored
  // 12.34567 shows as 12.346, so leaving the box untouched gives 0 and pushes nothing that would
  // cut the stored value, while typing 12.35 gives 0.004, above 0.0005, and counts.
  const double k = std::pow(10.0, ed->decimals());
  return std::abs(ed->value() - std::round(actual * k) / k) > 0.5 / k;
}

// Index-aligned with the checkboxes: kLados with left, top, right, bottom in ckMarco_, kEstilos
// with bold, italic, underline, strikeout; reordering either makes a box set another bit.
const int kLados[4] = {report::fsLeft, report::fsTop, report::fsRight, report::fsBottom};
const int kEstilos[4] = {report::fnBold, report::fnItalic, report::fnUnderline, report::fnStrikeOut};

}  // namespace

PanelPropiedades::PanelPropiedades(DisenoPlantilla& modelo, QWidget* parent) : QWidget(parent), m_(modelo) {
  auto* raiz = new QVBoxLayout(this);
  raiz->setContentsMargins(4, 4, 4, 4);
  lbNombre_ = Named(new QLabel, QStringLiteral("LbNombre"));
  QFont negrita = lbNombre_->font();
  negrita.setBold(true);
  lbNombre_->setFont(negrita);
  raiz->addWidget(lbNombre_);

  auto* posicion = new QGroupBox(QStringLiteral("Posición (mm)"));
  auto* fp = new QFormLayout(posicion);
  edLeft_ = Numero(QStringLiteral("EdIzquierda"), 2000, 3, {});
  edTop_ = Numero(QStringLiteral("EdArriba"), 2000, 3, {});
  edWidth_ = Numero(QStringLiteral("EdAncho"), 2000, 3, {});
  edHeight_ = Numero(QStringLiteral("EdAlto"), 2000, 3, {});
  edWidth_->setMinimum(-2000);  // lines may go left or up
  edHeight_->setMinimum(-2000);
  Filas(fp, {{QStringLiteral("Izquierda"), edLeft_},
             {QStringLiteral("Arriba"), edTop_},
             {QStringLiteral("Ancho"), edWidth_},
             {QStringLiteral("Alto"), edHeight_}});
  raiz->addWidget(posicion);

  auto* texto = new QGroupBox(QStringLiteral("Texto"));
  auto* vt = new QVBoxLayout(texto);
  edTexto_ = Named(new QPlainTextEdit, QStringLiteral("EdTexto"));
  edTexto_->setFixedHeight(70);
  vt->addWidget(edTexto_);
  bbTexto_ = Named(new QPushButton(QStringLiteral("Aplicar texto")), QStringLiteral("BbAplicarTexto"));
  vt->addWidget(bbTexto_);
  auto* hc = new QHBoxLayout;
  cbDataSet_ = Named(new QComboBox, QStringLiteral("CbDataSet"));
  cbDataSet_->setEditable(true);
  edCampo_ = Named(new QLineEdit, QStringLiteral("EdCampo"));
  edCampo_->setPlaceholderText(QStringLiteral("CAMPO"));
  bbCampo_ = Named(new QPushButton(QStringLiteral("Insertar campo")), QStringLiteral("BbInsertarCampo"));
  hc->addWidget(cbDataSet_, 1);
  hc->addWidget(edCampo_, 1);
  vt->addLayout(hc);
  vt->addWidget(bbCampo_);
  raiz->addWidget(texto);

  auto* origen = new QGroupBox(QStringLiteral("Campo de datos (imagen, texto enriquecido)"));
  auto* fo = new QFormLayout(origen);
  edOrigenDs_ = Named(new QLineEdit, QStringLiteral("EdOrigenDataSet"));
  edOrigenCampo_ = Named(new QLineEdit, QStringLiteral("EdOrigenCampo"));
  Filas(fo, {{QStringLiteral("Conjunto de datos"), edOrigenDs_}, {QStringLiteral("Campo"), edOrigenCampo_}});
  raiz->addWidget(origen);

  auto* fuente = new QGroupBox(QStringLiteral("Fuente"));
  auto* ff = new QFormLayout(fuente);
  cbFuente_ = Named(new QFontComboBox, QStringLiteral("CbFuente"));
  cbFuente_->setEditable(true);
  edTamano_ = Numero(QStringLiteral("EdTamano"), 200, 1, QStringLiteral(" pt"));
  // A floor of 1 pt, so the blank shown with nothing selected sits at 1 rather than 0.
  edTamano_->setMinimum(1);
  Filas(ff, {{QStringLiteral("Nombre"), cbFuente_}, {QStringLiteral("Tamaño"), edTamano_}});
  auto* estilos = new QHBoxLayout;
  ckNegrita_ = Casilla(QStringLiteral("CkNegrita"), QStringLiteral("Negrita"));
  ckCursiva_ = Casilla(QStringLiteral("CkCursiva"), QStringLiteral("Cursiva"));
  ckSubrayado_ = Casilla(QStringLiteral("CkSubrayado"), QStringLiteral("Subrayado"));
  ckTachado_ = Casilla(QStringLiteral("CkTachado"), QStringLiteral("Tachado"));
  for (QCheckBox* ck : {ckNegrita_, ckCursiva_, ckSubrayado_, ckTachado_}) estilos->addWidget(ck);
  ff->addRow(estilos);
  // The entries follow the order of report::HAlign, as those below follow VAlign and FormatKind:
  // the chosen index is cast straight to the enum, and Carga sets the index back from it.
  cbHAlign_ = Lista(QStringLiteral("CbAlineacion"), {QStringLiteral("Izquierda"), QStringLiteral("Centro"), QStringLiteral("Derecha"),
                                                    QStringLiteral("Justificado")});
  cbVAlign_ = Lista(QStringLiteral("CbAlineacionVertical"), {QStringLiteral("Arriba"), QStringLiteral("Centro"), QStringLiteral("Abajo")});
  ff->addRow(QStringLiteral("Alineación"), cbHAlign_);
  ff->addRow(QStringLiteral("Vertical"), cbVAlign_);
  raiz->addWidget(fuente);

  auto* marco = new QGroupBox(QStringLiteral("Marco y líneas"));
  auto* fm = new QFormLayout(marco);
  auto* lados = new QHBoxLayout;
  const QString nombres[4] = {QStringLiteral("CkMarcoIzquierda"), QStringLiteral("CkMarcoArriba"), QStringLiteral("CkMarcoDerecha"),
                              QStringLiteral("CkMarcoAbajo")};
  const QString textos[4] = {QStringLiteral("Izq."), QStringLiteral("Arr."), QStringLiteral("Der."), QStringLiteral("Abajo")};
  for (int i = 0; i < 4; ++i) lados->addWidget(ckMarco_[i] = Casilla(nombres[i], textos[i]));
  fm->addRow(QStringLiteral("Lados"), lados);
  edGrosorMarco_ = Numero(QStringLiteral("EdGrosorMarco"), 20, 2, QStringLiteral(" pt"));
  edGrosorLinea_ = Numero(QStringLiteral("EdGrosorLinea"), 20, 2, QStringLiteral(" pt"));
  fm->addRow(QStringLiteral("Grosor del marco"), edGrosorMarco_);
  fm->addRow(QStringLiteral("Grosor de línea"), edGrosorLinea_);
  raiz->addWidget(marco);

  auto* formato = new QGroupBox(QStringLiteral("Formato"));
  auto* fr = new QFormLayout(formato);
  cbFormato_ = Lista(QStringLiteral("CbFormato"), {QStringLiteral("Ninguno"), QStringLiteral("Fecha"), QStringLiteral("Número")});
  edMascara_ = Named(new QLineEdit, QStringLiteral("EdMascara"));
  edMascara_->setPlaceholderText(QStringLiteral("dd/mm/yyyy  ·  #,##0.00"));
  fr->addRow(QStringLiteral("Tipo"), cbFormato_);
  fr->addRow(QStringLiteral("Máscara"), edMascara_);
  raiz->addWidget(formato);
  raiz->addStretch(1);

  // One handler serves all seven numeric boxes, each writing its own member through a pointer to
  // member.
  Medida(edLeft_, &ReportObject::left);
  Medida(edTop_, &ReportObject::top);
  Medida(edWidth_, &ReportObject::width);
  Medida(edHeight_, &ReportObject::height);
  Medida(edTamano_, &ReportObject::fontSize);
  Medida(edGrosorMarco_, &ReportObject::frameWidth);
  Medida(edGrosorLinea_, &ReportObject::lineWidth);
  // Text is applied only from the button, not per keystroke, so a whole text edit is one command.
  connect(bbTexto_, &QPushButton::clicked, this, [this] {
    const QString t = edTexto_->toPlainText();
    Aplica([&t](ReportObject& o) { o.text = t; });
  });
  connect(bbCampo_, &QPushButton::clicked, this, [this] {
    // The field is upper-cased and the dataset left out when blank: dataset Ventas and field total
    // insert [Ventas."TOTAL"], no dataset gives [TOTAL]. A blank field inserts nothing.
    const QString ds = cbDataSet_->currentText().trimmed(), campo = edCampo_->text().trimmed().toUpper();
    if (campo.isEmpty()) return;
    edTexto_->insertPlainText(ds.isEmpty() ? QStringLiteral("[%1]").arg(campo) : QStringLiteral("[%1.\"%2\"]").arg(ds, campo));
    // The reference goes in at the cursor and is pushed at once through the apply button, taking
    // along any unapplied typing in the text box.
    bbTexto_->click();
  });
  connect(edOrigenDs_, &QLineEdit::editingFinished, this, [this] {
    Aplica([this](ReportObject& o) { o.dataSet = edOrigenDs_->text().trimmed(); });
  });
  connect(edOrigenCampo_, &QLineEdit::editingFinished, this, [this] {
    Aplica([this](ReportObject& o) { o.field = edOrigenCampo_->text().trimmed(); });
  });
  // This also fires when Carga sets the font; cargando_ keeps that from becoming a command.
  connect(cbFuente_, &QFontComboBox::currentFontChanged, this, [this](const QFont& f) {
    Aplica([&f](ReportObject& o) { o.fontName = f.family(); });
  });
  const QCheckBox* cks[4] = {ckNegrita_, ckCursiva_, ckSubrayado_, ckTachado_};
  for (int i = 0; i < 4; ++i)
    connect(cks[i], &QCheckBox::toggled, this, [this, i](bool on) {
      // Sets or clears only this box's bit, leaving the other bits of fontStyle as they were.
      Aplica([i, on](ReportObject& o) { o.fontStyle = on ? (o.fontStyle | kEstilos[i]) : (o.fontStyle & ~kEstilos[i]); });
    });
  for (int i = 0; i < 4; ++i)
    connect(ckMarco_[i], &QCheckBox::toggled, this, [this, i](bool on) {
      Aplica([i, on](ReportObject& o) { o.frame = on ? (o.frame | kLados[i]) : (o.frame & ~kLados[i]); });
    });
  connect(cbHAlign_, &QComboBox::currentIndexChanged, this, [this](int i) {
    Aplica([i](ReportObject& o) { o.hAlign = report::HAlign(i); });
  });
  connect(cbVAlign_, &QComboBox::currentIndexChanged, this, [this](int i) {
    Aplica([i](ReportObject& o) { o.vAlign = report::VAlign(i); });
  });
  connect(cbFormato_, &QComboBox::currentIndexChanged, this, [this](int i) {
    Aplica([i](ReportObject& o) { o.format = report::FormatKind(i); });
  });
  connect(edMascara_, &QLineEdit::editingFinished, this, [this] {
    Aplica([this](ReportObject& o) { o.formatText = edMascara_->text(); });
  });
  // Changes to other objects leave the boxes alone; a change to the shown one, from the view or
  // from undo, reloads them.
  connect(&m_, &DisenoPlantilla::ObjetoCambiado, this, [this](const RefObjeto& r) {
    if (r == ref_) Carga();
  });
  // The wheel scrolls the panel; it changes a value only in the box being edited.
  for (QWidget* w : findChildren<QWidget*>())
    if (qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w)) {
      // StrongFocus leaves the wheel out of how these boxes gain focus, so scrolling past one
      // neither focuses it nor changes its value.
      w->setFocusPolicy(Qt::StrongFocus);
      // The loop runs once, here, so only the boxes built above are filtered.
      w->installEventFilter(this);
    }
  // The panel starts blank, as with no selection.
  SetObjeto({});
}

bool PanelPropiedades::eventFilter(QObject* o, QEvent* e) {
  // Returning true keeps the box from seeing the wheel; only a box without focus is passed over,
  // so the one being edited still takes it.
  if (e->type() == QEvent::Wheel && o->isWidgetType() && !static_cast<QWidget*>(o)->hasFocus()) {
    e->ignore();  // on to the scroll area
    return true;
  }
  return QWidget::eventFilter(o, e);
}

void PanelPropiedades::SetDataSets(const QStringList& nombres) {
  // Replaces the offered names; the box is editable, so a dataset not on the list can still be
  // typed.
  cbDataSet_->clear();
  cbDataSet_->addItems(nombres);
}

void PanelPropiedades::Medida(QDoubleSpinBox* ed, double ReportObject::* campo) {
  // Compared with the stored value rather than the last shown one, so focusing a box and leaving
  // it adds no undo step.
  connect(ed, &QDoubleSpinBox::editingFinished, this, [this, ed, campo] {
    const ReportObject* o = m_.Objeto(ref_);
    if (!o || !Cambiado(ed, o->*campo)) return;
    const double v = ed->value();
    Aplica([campo, v](ReportObject& n) { n.*campo = v; });
  });
}

void PanelPropiedades::SetObjeto(const RefObjeto& ref) {
  ref_ = ref;
  Carga();
}

void PanelPropiedades::Aplica(const std::function<void(ReportObject&)>& cambio) {
  // Carga writes the boxes and so fires their signals; without this guard loading an object would
  // push a command per box.
  if (cargando_) return;
  const ReportObject* o = m_.Objeto(ref_);
  // An invalid reference, or one with no object behind it, drops the change.
  if (!o) return;
  ReportObject n = *o;
  cambio(n);
  // The undo step's text is Cambiar followed by the object's name.
  m_.Cambia(ref_, n, QStringLiteral("Cambiar %1").arg(n.name));
}

void PanelPropiedades::Carga() {
  cargando_ = true;
  const ReportObject* o = m_.Objeto(ref_);
  const bool hay = o != nullptr;
  // Whole groups follow whether there is an object; the widgets inside are enabled further down by
  // object type.
  for (QWidget* w : findChildren<QGroupBox*>()) w->setEnabled(hay);
  // With nothing selected every box is blank: no value of an earlier object stays on show.
  for (QDoubleSpinBox* ed : findChildren<QDoubleSpinBox*>()) {
    // A spin box shows its special value text while at its minimum, so the blank text and
    // setValue(minimum) together show an empty box; with an object the text is cleared so a real
    // value at the minimum shows as a number.
    ed->setSpecialValueText(hay ? QString() : QStringLiteral(" "));
    if (!hay) ed->setValue(ed->minimum());
  }
  if (!o) {
    lbNombre_->setText(QStringLiteral("Ningún objeto seleccionado"));
    edTexto_->clear();
    for (QLineEdit* ed : {edCampo_, edOrigenDs_, edOrigenCampo_, edMascara_}) ed->clear();
    // Index -1 leaves the combo with no entry shown.
    for (QComboBox* cb : {cbHAlign_, cbVAlign_, cbFormato_}) cb->setCurrentIndex(-1);
    cbFuente_->setEditText(QString());
    for (QCheckBox* ck : findChildren<QCheckBox*>()) ck->setChecked(false);
    cargando_ = false;
    return;
  }
  // Indexed by int(o->type), so these names follow the order of ObjectType.
  static const QString tipos[] = {QStringLiteral("Texto"),  QStringLiteral("Texto enriquecido"), QStringLiteral("Imagen"),
                                  QStringLiteral("Línea"),  QStringLiteral("Forma"),             QStringLiteral("Código de barras"),
                                  QStringLiteral("Gráfico")};
  lbNombre_->setText(o->name + QStringLiteral(" (") + tipos[int(o->type)] + u')');
  edLeft_->setValue(o->left);
  edTop_->setValue(o->top);
  edWidth_->setValue(o->width);
  edHeight_->setValue(o->height);
  // Only text, barcode and rich-text objects take typed text and field references; for the others
  // those boxes stay visible but disabled.
  const bool conTexto = o->type == ObjectType::Text || o->type == ObjectType::Barcode || o->type == ObjectType::RichText;
  // Rewritten only when different, since setPlainText resets the cursor and the box's own undo
  // history; the reload that follows applying text leaves both as they were.
  if (edTexto_->toPlainText() != o->text) edTexto_->setPlainText(o->text);
  for (QWidget* w : std::initializer_list<QWidget*>{edTexto_, bbTexto_, cbDataSet_, edCampo_, bbCampo_}) w->setEnabled(conTexto);
  // Picture and rich-text objects take their content from a dataset and field named here.
  const bool conOrigen = o->type == ObjectType::Picture || o->type == ObjectType::RichText;
  edOrigenDs_->setText(o->dataSet);
  edOrigenCampo_->setText(o->field);
  edOrigenDs_->setEnabled(conOrigen);
  edOrigenCampo_->setEnabled(conOrigen);
  cbFuente_->setCurrentFont(QFont(o->fontName));
  // Setting the edit text after the font shows the stored name even when the combo's current font
  // is a different family.
  cbFuente_->setEditText(o->fontName);
  edTamano_->setValue(o->fontSize);
  ckNegrita_->setChecked(o->fontStyle & report::fnBold);
  ckCursiva_->setChecked(o->fontStyle & report::fnItalic);
  ckSubrayado_->setChecked(o->fontStyle & report::fnUnderline);
  ckTachado_->setChecked(o->fontStyle & report::fnStrikeOut);
  cbHAlign_->setCurrentIndex(int(o->hAlign));
  cbVAlign_->setCurrentIndex(int(o->vAlign));
  for (int i = 0; i < 4; ++i) ckMarco_[i]->setChecked(o->frame & kLados[i]);
  edGrosorMarco_->setValue(o->frameWidth);
  edGrosorLinea_->setValue(o->lineWidth);
  cbFormato_->setCurrentIndex(int(o->format));
  edMascara_->setText(o->formatText);
  cargando_ = false;
}

}  // namespace diseno
