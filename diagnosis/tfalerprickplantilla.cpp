/*
 * Renders a prick panel as read-only rich text. Each group name is bold and underlined, followed
 * by its tests one per line, with empty blocks used for spacing. opcional is passed to
 * dm.Plantilla to choose which tests are returned.
 */
#include "diagnosis/tfalerprickplantilla.h"

#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/controlhelpers.h"
#include "diagnosis/tdmaler.h"

TfAlerPrickPlantilla::TfAlerPrickPlantilla(Tdmaler& dm, int idPrick, bool opcional, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("fAlerPrickPlantilla"));
  Memo = Named(new QTextEdit(this), "Memo");
  Memo->setReadOnly(true);
  QTextCursor c(Memo->document());
  QTextCharFormat grupo, prueba;
  grupo.setFontFamilies({QStringLiteral("Segoe UI")});
  grupo.setFontPointSize(12);
  grupo.setFontWeight(QFont::Bold);
  grupo.setFontUnderline(true);
  prueba.setFontFamilies({QStringLiteral("Segoe UI")});
  prueba.setFontPointSize(11);
  bool primero = true;
  for (const auto& g : dm.Plantilla(idPrick, opcional)) {
    // A block break goes before every group except the first, so the text does not start with an
    // empty line.
    if (!primero) c.insertBlock();
    primero = false;
    c.insertText(g.nombre, grupo);
    c.insertBlock();
    for (const QString& p : g.pruebas) {
      c.insertBlock();
      c.insertText(p, prueba);
    }
    c.insertBlock();
  }
  // The view opens at the top instead of at the end, where the insertion cursor was left.
  Memo->moveCursor(QTextCursor::Start);
  (new QVBoxLayout(this))->addWidget(Memo);
  ResizeWithinScreen(this, QSize(520, 600));
}
