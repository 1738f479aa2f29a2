/*
 * Edits the stored SMS templates and, in choice mode, returns the text the user continues with.
 * The grid lists the names of the templates, and the editor shows the text of the current row;
 * cambiado_ tracks unsaved edits, and cargando_ marks programmatic text or selection changes so
 * that handlers ignore them. Each change of row goes through PreguntaGuardar first, and each write
 * (create, save, rename, delete) reloads through Carga, which reselects a template by its id.
 * pswModoMant picks the mode: maintenance asks before closing with unsaved edits, and choice mode
 * shows "Continuar", which fills pswSeleccionado and ptxtSeleccionado for the caller.
 */
#include "agenda/tfplsms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "agenda/rejillas.h"
#include "core/controlhelpers.h"
#include "core/guard.h"
#include "core/msgbox.h"
#include "core/widgets/tfinputbox.h"

namespace {

// Each option is a marker name followed by a bracketed hint; InsertaMarcador keeps only the part
// before the "(" and indexes this list by the combo's row, so the order must match the combo's
// items.
const QStringList kOpciones = {QStringLiteral("Medico  ( Nombre completo del médico )"), QStringLiteral("Fecha  ( ej : 01/02/03 )"),
                               QStringLiteral("DiaDeLaSemana  ( lunes, martes ... )"), QStringLiteral("Hora  ( ej : 12:50 )")};

}  // namespace

Tfplsms::Tfplsms(QWidget* parent) : QDialog(parent) {
  setObjectName("Tfplsms");
  setWindowTitle(QStringLiteral("Plantillas SMS"));
  LbExplicacion = Named(new QLabel(QStringLiteral("Seleccione el texto que desea enviar en el SMS. Puede seleccionar una "
                                                  "plantilla existente, modificar el texto de una plantilla o introducir "
                                                  "cualquier texto."),
                                   this),
                        "LbExplicacion");
  LbExplicacion->setWordWrap(true);
  DBGrid1 = RejillaLectura(this, "DBGrid1", {QStringLiteral("Nombre")});
  DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  GbTexto = Named(new QGroupBox(this), "GbTexto");
  MeTexto = Named(new QPlainTextEdit(GbTexto), "MeTexto");
  // The filter swallows Enter, so the template text stays on one line.
  MeTexto->installEventFilter(this);
  CbMarcador = Named(new QComboBox(GbTexto), "CbMarcador");
  CbMarcador->setPlaceholderText(QStringLiteral("Insertar dato variable en el SMS"));
  CbMarcador->addItems(kOpciones);
  // Index -1 leaves the placeholder showing, and InsertaMarcador sets it back to -1 after each
  // pick.
  CbMarcador->setCurrentIndex(-1);
  auto* lt = new QVBoxLayout(GbTexto);
  lt->addWidget(MeTexto);
  lt->addWidget(CbMarcador);
  BbLimpiar = MakePushButton(this, "BbLimpiar", QStringLiteral("Limpiar"));
  BbNueva = MakePushButton(this, "BbNueva", QStringLiteral("Nueva"));
  BbGuardar = MakePushButton(this, "BbGuardar", QStringLiteral("Guardar cambios"));
  BbGuardarComo = MakePushButton(this, "BbGuardarComo", QStringLiteral("Guardar como"));
  BbRenombrar = MakePushButton(this, "BbRenombrar", QStringLiteral("Renombrar"));
  BbEliminar = MakePushButton(this, "BbEliminar", QStringLiteral("Eliminar"));
  BbContinuar = MakePushButton(this, "BbContinuar", QStringLiteral("Continuar"));
  BbSalir = MakePushButton(this, "BbSalir", QStringLiteral("Salir"));
  auto* botones = new QHBoxLayout;
  for (QPushButton* b : {BbLimpiar, BbNueva, BbGuardar, BbGuardarComo, BbRenombrar, BbEliminar}) botones->addWidget(b);
  botones->addStretch();
  botones->addWidget(BbContinuar);
  botones->addWidget(BbSalir);
  auto* cuerpo = new QHBoxLayout;
  cuerpo->addWidget(DBGrid1, 1);
  cuerpo->addWidget(GbTexto, 2);
  auto* l = new QVBoxLayout(this);
  l->addWidget(LbExplicacion);
  l->addLayout(cuerpo, 1);
  l->addLayout(botones);
  resize(760, 420);

  connect(DBGrid1, &QTableWidget::currentCellChanged, this, [this](int fila, int, int anterior) {
    // A cell change in the row already shown (another column, or the reselect below) does nothing,
    // and so does any change made while loading.
    if (cargando_ || fila == filaMostrada_) return;
    // A failed save keeps the user on the edited row: the previous cell is reselected under
    // cargando_, so this handler does not run again. Answering "No" discards the edits and moves
    // on.
    if (anterior >= 0 && !PreguntaGuardar()) {
      cargando_ = true;
      DBGrid1->setCurrentCell(anterior, 0);
      cargando_ = false;
      return;
    }
    Muestra();
  });
  connect(MeTexto, &QPlainTextEdit::textChanged, this, [this] {
    const int n = int(MeTexto->toPlainText().size());
    // The count covers the raw text, so a marker such as "[Medico] " counts its own nine
    // characters.
    GbTexto->setTitle(QStringLiteral("Texto del SMS") + QStringLiteral(" (%1 caracteres antes de reemplazar variables) ").arg(n));
    QPalette p = MeTexto->palette();
    p.setColor(QPalette::Base, n > kLongitudSms ? QColor(255, 76, 84) : QColor(192, 220, 192));
    MeTexto->setPalette(p);
    if (n > kLongitudSms) QApplication::beep();
    // Text set by Muestra or Carga runs under cargando_ and does not count as an edit.
    if (!cargando_) {
      cambiado_ = true;
      Estado();
    }
  });
  // The caret is kept here because picking from CbMarcador takes the focus away from the editor.
  connect(MeTexto, &QPlainTextEdit::cursorPositionChanged, this, [this] { posicion_ = MeTexto->textCursor().position(); });
  connect(CbMarcador, &QComboBox::activated, this, [this](int i) { InsertaMarcador(i); });
  connect(BbLimpiar, &QPushButton::clicked, this, [this] {
    MeTexto->clear();
    MeTexto->setFocus();
  });
  connect(BbNueva, &QPushButton::clicked, this, [this] { Nueva(); });
  connect(BbGuardar, &QPushButton::clicked, this, [this] { GuardarCambios(); });
  connect(BbGuardarComo, &QPushButton::clicked, this, [this] { GuardarComo(); });
  connect(BbRenombrar, &QPushButton::clicked, this, [this] { Renombrar(); });
  connect(BbEliminar, &QPushButton::clicked, this, [this] { Eliminar(); });
  connect(BbContinuar, &QPushButton::clicked, this, [this] {
    // These two fields are what the caller reads after the dialog is accepted.
    pswSeleccionado = true;
    ptxtSeleccionado = MeTexto->toPlainText();
    cambiado_ = false;
    accept();
  });
  connect(BbSalir, &QPushButton::clicked, this, &QDialog::close);
}

void Tfplsms::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A spontaneous show, such as a restore by the window system, keeps the current state; a
  // programmatic show resets the choice and reloads.
  if (e->spontaneous()) return;
  pswSeleccionado = false;
  ptxtSeleccionado.clear();
  BbContinuar->setVisible(!pswModoMant);
  LbExplicacion->setVisible(!pswModoMant);
  if (!pswModoMant) setWindowTitle(QStringLiteral("Seleccione plantilla o introduzca texto"));
  Guarded([this] { Carga(); });
}

bool Tfplsms::eventFilter(QObject* o, QEvent* e) {
  // One line: Enter adds no line break.
  if (o == MeTexto && e->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(e)->key();
    // Returning true consumes the key, so the editor never sees it.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) return true;
  }
  return QDialog::eventFilter(o, e);
}

void Tfplsms::closeEvent(QCloseEvent* e) {
  // Only maintenance mode asks; in choice mode, closing drops unsaved edits without a prompt.
  if (pswModoMant && cambiado_ &&
      ShowMessage(QStringLiteral("Tiene cambios sin guardar.\n\n¿ Seguro que quiere salir ?"), QStringLiteral("¿?"),
                  MsgIcon::Question, mbYes | mbNo) != mbYes)
    return e->ignore();
  QDialog::closeEvent(e);
}

int Tfplsms::Actual() const {
  const int r = DBGrid1->currentRow();
  // currentRow is -1 when nothing is selected, and it can also point past the cache, so both cases
  // map to -1.
  return r >= 0 && r < int(plantillas_.size()) ? r : -1;
}

// idActual picks the row to reselect after the reload; 0 or an id that is not found falls back to
// the first row, or to none if the list is empty.
void Tfplsms::Carga(int idActual) {
  cargando_ = true;
  plantillas_ = PlantillasSms();
  // Setting the count to 0 first drops the old items before the grid is refilled.
  DBGrid1->setRowCount(0);
  DBGrid1->setRowCount(int(plantillas_.size()));
  int actual = plantillas_.empty() ? -1 : 0;
  for (int i = 0; i < int(plantillas_.size()); ++i) {
    DBGrid1->setItem(i, 0, new QTableWidgetItem(plantillas_[size_t(i)].Nombre));
    if (plantillas_[size_t(i)].Id == idActual) actual = i;
  }
  // This runs under cargando_, so the selection handler does not fire, and the text is shown by
  // the explicit Muestra call below.
  if (actual >= 0) DBGrid1->setCurrentCell(actual, 0);
  cargando_ = false;
  filaMostrada_ = -2;
  Muestra();
}

void Tfplsms::Muestra() {
  const int i = Actual();
  // filaMostrada_ records the row whose text is in the editor; PreguntaGuardar saves to this row,
  // not to the newly selected one.
  filaMostrada_ = DBGrid1->currentRow();
  cargando_ = true;
  MeTexto->setPlainText(i >= 0 ? plantillas_[size_t(i)].Texto : QString());
  cargando_ = false;
  cambiado_ = false;
  // With no click in the editor yet, a marker is appended at the end of the text.
  posicion_ = int(MeTexto->toPlainText().size());
  Estado();
}

void Tfplsms::Estado() {
  const bool hay = Actual() >= 0;
  // "Nueva" is blocked while edits are pending, because creating a template reloads the list and
  // would drop those edits without asking.
  BbNueva->setEnabled(!cambiado_);
  BbGuardar->setEnabled(cambiado_);
  BbGuardarComo->setEnabled(hay);
  BbRenombrar->setEnabled(hay);
  BbEliminar->setEnabled(hay);
}

bool Tfplsms::PreguntaGuardar() {
  if (!cambiado_) return true;
  if (ShowMessage(QStringLiteral("¿ Desea guardar los cambios ?"), QStringLiteral("¿ ?"), MsgIcon::Question, mbYes | mbNo) ==
      mbYes) {
    // The save goes to the row that was shown, since by now the grid's current row is already the
    // new one.
    const int i = filaMostrada_;
    if (i >= 0 && i < int(plantillas_.size())) {
      QString error;
      if (!GuardaPlantillaSms(plantillas_[size_t(i)].Id, MeTexto->toPlainText(), &error)) {
        MsgError(error);
        // cambiado_ stays true on failure, so the edits survive and the caller reverts the
        // selection.
        return false;
      }
      // The cache is updated so that a later Muestra shows the saved text without a reload.
      plantillas_[size_t(i)].Texto = MeTexto->toPlainText();
    }
  }
  cambiado_ = false;
  return true;
}

void Tfplsms::InsertaMarcador(int indice) {
  // Resetting first lets the same marker be picked twice in a row.
  CbMarcador->setCurrentIndex(-1);
  if (indice < 0 || indice >= kOpciones.size()) return;
  if (plantillas_.empty()) {
    MsgInfo(QStringLiteral("Para crear una plantilla, pulse el botón \"Nueva\""));
    return;
  }
  // Straight into the text: the clipboard keeps what the user had put there.
  const QString marca = QLatin1Char('[') + kOpciones[indice].section(QLatin1Char('('), 0, 0).trimmed() + QStringLiteral("] ");
  QTextCursor c = MeTexto->textCursor();
  // Clamped because the stored caret can be past the end after the text was shortened or replaced.
  c.setPosition(std::min(posicion_, int(MeTexto->toPlainText().size())));
  c.insertText(marca);
  MeTexto->setTextCursor(c);
  MeTexto->setFocus();
}

QString Tfplsms::PideNombre(const QString& caption, const QString& prompt, const QString& valor) {
  TfInputbox box(this);
  box.setWindowTitle(caption);
  box.Label1->setText(prompt);
  box.SetCharCase(TEditCharCase::Normal);
  box.Edit1->setMaxLength(80);
  box.Edit1->setText(valor);
  box.exec();
  // Callers treat an empty trimmed result as giving up; the length limit is 80 characters.
  return box.Edit1->text().trimmed();
}

void Tfplsms::Nueva() {
  const QString nombre = PideNombre(QStringLiteral("Nueva plantilla SMS"), QStringLiteral("Introduzca el nombre"), {});
  if (nombre.isEmpty()) return;
  Guarded([&] {
    QString error;
    const int id = NuevaPlantillaSms(nombre, {}, &error);
    // NuevaPlantillaSms returns 0 on failure and fills error.
    if (!id) return MsgError(error);
    // Reloading with the new id selects the new, empty template.
    Carga(id);
  });
}

void Tfplsms::GuardarCambios() {
  Guarded([&] {
    QString error;
    const int i = Actual();
    // Without a current template, saving creates a new one from the typed text.
    if (i < 0) {
      const QString nombre = PideNombre(QStringLiteral("Nueva plantilla SMS"), QStringLiteral("Introduzca el nombre"), {});
      if (nombre.isEmpty()) return;
      const int id = NuevaPlantillaSms(nombre, MeTexto->toPlainText(), &error);
      if (!id) return MsgError(error);
      return Carga(id);
    }
    if (!GuardaPlantillaSms(plantillas_[size_t(i)].Id, MeTexto->toPlainText(), &error)) return MsgError(error);
    plantillas_[size_t(i)].Texto = MeTexto->toPlainText();
    cambiado_ = false;
    Estado();
  });
}

// The current text is stored under a new name; the template it came from keeps its stored text.
void Tfplsms::GuardarComo() {
  const QString nombre = PideNombre(QStringLiteral("Nueva plantilla SMS"), QStringLiteral("Introduzca el nombre"), {});
  if (nombre.isEmpty()) return;
  Guarded([&] {
    QString error;
    const int id = NuevaPlantillaSms(nombre, MeTexto->toPlainText(), &error);
    if (!id) return MsgError(error);
    cambiado_ = false;
    Carga(id);
  });
}

void Tfplsms::Renombrar() {
  const int i = Actual();
  if (i < 0) return;
  const QString nombre =
      PideNombre(QStringLiteral("Renombrar plantilla SMS"), QStringLiteral("Introduzca el nuevo nombre"), plantillas_[size_t(i)].Nombre);
  if (nombre.isEmpty() || nombre == plantillas_[size_t(i)].Nombre) return;
  Guarded([&] {
    QString error;
    const QString texto = MeTexto->toPlainText();
    // Both are captured before Carga, because Carga runs Muestra, which replaces the text with the
    // stored one and clears cambiado_.
    const bool pendiente = cambiado_;
    if (!RenombraPlantillaSms(plantillas_[size_t(i)].Id, nombre, &error)) return MsgError(error);
    // The id is read before Carga replaces plantillas_, so the renamed template is reselected.
    Carga(plantillas_[size_t(i)].Id);
    if (pendiente) {
      // This runs outside cargando_, so textChanged sets cambiado_ again and refreshes the
      // buttons.
      MeTexto->setPlainText(texto);  // the unsaved text stays as typed
    }
  });
}

void Tfplsms::Eliminar() {
  const int i = Actual();
  if (i < 0) return;
  if (ShowMessage(QStringLiteral("¿ Seguro que quiere eliminar la plantilla ") + plantillas_[size_t(i)].Nombre + QStringLiteral(" ?"),
                  QStringLiteral("Atención"), MsgIcon::Question, mbYes | mbNo, mbNo) != mbYes)
    return;
  Guarded([&] {
    QString error;
    if (!EliminaPlantillaSms(plantillas_[size_t(i)].Id, &error)) return MsgError(error);
    cambiado_ = false;
    // No id is passed, so the first remaining template is selected.
    Carga();
  });
}
