/*
 * Builds a dialog with one editor for each SANE option the device reports, in kOpciones order, and
 * reads the chosen values back. The constructor looks up each listed name among the given options
 * and creates a widget for it with CreaEditor, labelled by Etiqueta. It keeps each option paired
 * with its widget in editores_, which Editor and Valores later search. Valor maps each kind of
 * widget back to a QVariant. Escanear accepts the dialog and Cancelar rejects it.
 */
#include "patients/tfscanneropciones.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/controlhelpers.h"

namespace {

// The eight known names get a Spanish title and any other option keeps the device's own title. The
// unit is then appended in parentheses: "resolution" with unit "dpi" gives "Resolución (dpi)".
QString Etiqueta(const TSaneOption& o) {
  static const QHash<QString, QString> kTitulos = {
      {"mode", "Modo"},   {"resolution", "Resolución"}, {"x-resolution", "Resolución horizontal"},
      {"y-resolution", "Resolución vertical"},            {"tl-x", "Izquierda"},
      {"tl-y", "Arriba"}, {"br-x", "Derecha"},          {"br-y", "Abajo"}};
  QString t = kTitulos.value(o.name, o.title);
  if (!o.unit.isEmpty()) t += QStringLiteral(" (%1)").arg(o.unit);
  return t;
}

// Uses up to 10 significant digits and a comma as the decimal separator, so 0.5 is shown as "0,5".
QString Numero(double v) { return QString::number(v, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(',')); }

// The widget is chosen by type first, then by constraint. Booleans get a checkbox, any string or
// word list gets a combo box, other integers and fixed values get spin boxes, and everything else
// gets a line edit. Each widget is named after the option so it can be found by name, and it is
// disabled when the option is not settable.
QWidget* CreaEditor(const TSaneOption& o, QWidget* parent) {
  using T = TSaneOption::Type;
  using C = TSaneOption::Constraint;
  QWidget* w = nullptr;
  if (o.type == T::Bool) {
    auto* cb = new QCheckBox(parent);
    cb->setChecked(o.value.toBool());
    w = cb;
  } else if (o.constraint == C::StringList || o.constraint == C::WordList) {
    auto* cb = new QComboBox(parent);
    if (o.constraint == C::StringList) {
      for (const QString& s : o.strings) cb->addItem(s, s);
      // A current value missing from the list gives indexOf -1, which is clamped to the first
      // entry.
      cb->setCurrentIndex(std::max<int>(0, int(o.strings.indexOf(o.value.toString()))));
    } else {
      // Each entry carries the number itself as item data, so Valor returns a double rather than
      // the comma-formatted text.
      for (double v : o.words) cb->addItem(Numero(v), v);
      cb->setCurrentIndex(std::max(0, cb->findData(o.value.toDouble())));
    }
    w = cb;
  } else if (o.type == T::Int) {
    auto* sb = new QSpinBox(parent);
    // Without a range constraint the spin box allows -1000000 to 1000000. Range bounds are
    // truncated to int.
    sb->setRange(o.constraint == C::Range ? int(o.min) : -1000000, o.constraint == C::Range ? int(o.max) : 1000000);
    if (o.quant > 0) sb->setSingleStep(int(o.quant));
    sb->setValue(o.value.toInt());
    w = sb;
  } else if (o.type == T::Fixed) {
    auto* sb = new QDoubleSpinBox(parent);
    sb->setLocale(QLocale(QLocale::Spanish, QLocale::Spain));
    // Two decimals are shown only when the step is a fraction (e.g. quant 0.5). Whole or absent
    // steps give none.
    sb->setDecimals(o.quant > 0 && o.quant < 1 ? 2 : 0);
    // Fixed values without a range are limited to -32768..32767.
    sb->setRange(o.constraint == C::Range ? o.min : -32768, o.constraint == C::Range ? o.max : 32767);
    if (o.quant > 0) sb->setSingleStep(o.quant);
    sb->setValue(o.value.toDouble());
    w = sb;
  } else {
    auto* ed = new QLineEdit(o.value.toString(), parent);
    w = ed;
  }
  w->setObjectName(o.name);
  w->setEnabled(o.settable);
  return w;
}

// Casts to each widget class CreaEditor can create. A widget of any other class yields the
// option's original value.
QVariant Valor(const TSaneOption& o, const QWidget* w) {
  if (auto* cb = qobject_cast<const QCheckBox*>(w)) return cb->isChecked();
  if (auto* cb = qobject_cast<const QComboBox*>(w)) return cb->currentData();
  if (auto* sb = qobject_cast<const QSpinBox*>(w)) return sb->value();
  if (auto* sb = qobject_cast<const QDoubleSpinBox*>(w)) return sb->value();
  if (auto* ed = qobject_cast<const QLineEdit*>(w)) return ed->text();
  return o.value;
}

}  // namespace

const QStringList TfScannerOpciones::kOpciones = {"mode", "resolution", "x-resolution", "y-resolution",
                                                  "tl-x", "tl-y",       "br-x",         "br-y"};

TfScannerOpciones::TfScannerOpciones(const std::vector<TSaneOption>& opciones, QWidget* parent) : QDialog(parent) {
  setObjectName("TfScannerOpciones");
  setWindowTitle(QStringLiteral("Opciones del escáner"));
  auto* form = new QFormLayout;
  // Options the device does not report are skipped, so editores_ keeps kOpciones order with gaps.
  for (const QString& name : kOpciones) {
    auto it = std::find_if(opciones.begin(), opciones.end(), [&](const TSaneOption& o) { return o.name == name; });
    if (it == opciones.end()) continue;
    QWidget* w = CreaEditor(*it, this);
    form->addRow(Etiqueta(*it), w);
    editores_.emplace_back(*it, w);
  }
  // As the default button, Escanear is triggered by Enter.
  BbEscanear = MakePushButton(this, "BbEscanear", QStringLiteral("Escanear"), {.isDefault = true});
  connect(BbEscanear, &QPushButton::clicked, this, &QDialog::accept);
  BbCancelar = MakePushButton(this, "BbCancelar", QStringLiteral("Cancelar"));
  connect(BbCancelar, &QPushButton::clicked, this, &QDialog::reject);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(BbEscanear);
  botones->addWidget(BbCancelar);
  auto* lay = new QVBoxLayout(this);
  lay->addLayout(form);
  lay->addLayout(botones);
}

// Option names in kOpciones are distinct, so at most one entry can match.
QWidget* TfScannerOpciones::Editor(const QString& name) const {
  for (const auto& [o, w] : editores_)
    if (o.name == name) return w;
  return nullptr;
}

std::vector<std::pair<QString, QVariant>> TfScannerOpciones::Valores() const {
  std::vector<std::pair<QString, QVariant>> v;
  for (const auto& [o, w] : editores_)
    if (o.settable) v.emplace_back(o.name, Valor(o, w));
  return v;
}
