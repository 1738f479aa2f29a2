#include "core/widgets/tkltextguard.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QToolTip>

#include "core/db/cp1252.h"
#include "core/msgbox.h"

namespace {

QPointer<TklTextGuard> guard;
QString lastRefusal;

QString ClipboardText() {
  const QMimeData* md = QGuiApplication::clipboard()->mimeData();
  return md && md->hasText() ? md->text() : QString();
}

// The line edit that holds the field's text, for the length limit.
QLineEdit* LineOf(QWidget* field) {
  if (auto* cb = qobject_cast<QComboBox*>(field)) return cb->lineEdit();
  return qobject_cast<QLineEdit*>(field);
}

constexpr int kSinLimite = 32767;  // a line edit's own maximum

bool Limited(const QLineEdit* le) { return le && le->maxLength() < kSinLimite; }

// A paste that would bring a refused character, or more text than the field holds, is stopped
// with a box; true when it may go on.
bool PasteAllowed(QWidget* field) {
  const QString clip = ClipboardText();
  QString message = TklTextGuard::Refusal(clip);
  if (message.isEmpty()) message = TklTextGuard::LengthRefusal(field, clip, true);
  if (message.isEmpty()) return true;
  MsgAtencion(message);
  return false;
}

void ShowUnder(QWidget* field, const QString& message) {
  lastRefusal = message;
  QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), message, field);
}

void Paste(QWidget* field) {
  if (!PasteAllowed(field)) return;
  if (auto* le = qobject_cast<QLineEdit*>(field)) le->paste();
  else if (auto* pe = qobject_cast<QPlainTextEdit*>(field)) pe->paste();
  else if (auto* te = qobject_cast<QTextEdit*>(field)) te->paste();
}

// The standard menus of the fields paste straight away: their "Pegar" goes through the check first.
void GuardPasteAction(QMenu* menu, QWidget* field) {
  // The text edits name the action; the line edit's is known by its caption only.
  const QString lineEditPaste = QCoreApplication::translate("QLineEdit", "&Paste");
  for (QAction* a : menu->actions()) {
    const bool paste = a->objectName() == QLatin1String("edit-paste") ||
                       (qobject_cast<QLineEdit*>(menu->parentWidget()) && a->text().section(u'\t', 0, 0) == lineEditPaste);
    if (!paste || a->property("klGuarded").toBool()) continue;
    QObject::disconnect(a, &QAction::triggered, nullptr, nullptr);
    QObject::connect(a, &QAction::triggered, field, [field] { Paste(field); });
    a->setProperty("klGuarded", true);
  }
}

void StartGuard() { TklTextGuard::Install(); }

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(StartGuard)

void TklTextGuard::Install() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || guard) return;
  guard = new TklTextGuard(app);
  app->installEventFilter(guard);
}

QString TklTextGuard::Refusal(const QString& text) {
  const QString c = db::FirstNonCp1252(text);
  return c.isEmpty() ? QString() : QStringLiteral("El carácter «%1» no está permitido.").arg(c);
}

QString TklTextGuard::LengthRefusal(QWidget* field, const QString& text, bool replacesSelection) {
  const QLineEdit* le = LineOf(field);
  if (!Limited(le) || !le->inputMask().isEmpty()) return {};
  const qsizetype kept = le->text().size() - (replacesSelection ? le->selectedText().size() : 0);
  if (kept + text.size() <= le->maxLength()) return {};
  return QStringLiteral("El texto pegado no cabe en el campo (máximo %1 caracteres).").arg(le->maxLength());
}

QString TklTextGuard::LastRefusal() { return lastRefusal; }

QWidget* TklTextGuard::PlainField(QObject* o) {
  if (!o || !o->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(o);
  // Drops reach the viewport of a text edit.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w->parentWidget()); area && area->viewport() == w) w = area;
  if (auto* le = qobject_cast<QLineEdit*>(w)) return le->isReadOnly() ? nullptr : le;
  if (auto* cb = qobject_cast<QComboBox*>(w))
    return cb->isEditable() && cb->lineEdit() && !cb->lineEdit()->isReadOnly() ? cb : nullptr;
  if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) return pe->isReadOnly() ? nullptr : pe;
  if (auto* te = qobject_cast<QTextEdit*>(w)) return te->isReadOnly() || te->acceptRichText() ? nullptr : te;
  return nullptr;
}

bool TklTextGuard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      QWidget* field = PlainField(watched);
      if (!field) break;
      auto* k = static_cast<QKeyEvent*>(event);
      if (k->matches(QKeySequence::Paste)) return !PasteAllowed(field);
      if (const QString message = Refusal(k->text()); !message.isEmpty()) {
        ShowUnder(field, message);
        return true;
      }
      // A full field takes no more: the user sees why.
      if (const QLineEdit* le = LineOf(field); Limited(le) && le->inputMask().isEmpty() && !k->text().isEmpty() &&
                                               k->text().at(0).isPrint() && !le->hasSelectedText() &&
                                               le->text().size() >= le->maxLength())
        ShowUnder(field, QStringLiteral("El campo admite como máximo %1 caracteres.").arg(le->maxLength()));
      break;
    }
    case QEvent::InputMethod: {
      QWidget* field = PlainField(watched);
      if (!field) break;
      if (const QString message = Refusal(static_cast<QInputMethodEvent*>(event)->commitString()); !message.isEmpty()) {
        ShowUnder(field, message);
        return true;
      }
      break;
    }
    case QEvent::Drop: {
      if (!PlainField(watched)) break;
      auto* d = static_cast<QDropEvent*>(event);
      const QString text = d->mimeData() && d->mimeData()->hasText() ? d->mimeData()->text() : QString();
      QString message = Refusal(text);
      // A text moved within the field changes nothing of its length.
      if (message.isEmpty() && d->source() != LineOf(PlainField(watched)))
        message = LengthRefusal(PlainField(watched), text, false);
      if (message.isEmpty()) break;
      d->setDropAction(Qt::IgnoreAction);
      d->ignore();
      MsgAtencion(message);
      return true;
    }
    case QEvent::Show:
      if (auto* menu = qobject_cast<QMenu*>(watched))
        if (QWidget* field = PlainField(menu->parentWidget())) GuardPasteAction(menu, field);
      break;
    default: break;
  }
  return QObject::eventFilter(watched, event);
}

// Referenced from the link options of the widgets library, so that every program linking it
// keeps this file, and the guard starts with its application.
extern "C" void KlTextGuardLinked() {}
