/*
 * Every message box passes through ShowMessage. While a MessageRecorder is alive, ShowMessage
 * records the box and answers it from the recorder's callback, its script or a default. Without a
 * GUI application it logs the text and takes the default. Otherwise it builds a QMessageBox with
 * Spanish button texts and maps the clicked button back to an mb flag. Recorders stack: each
 * constructor keeps the previous one and the destructor puts it back.
 */
#include "core/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

namespace {

MessageRecorder* gRecorder = nullptr;

struct ButtonText {
  int button;
  QMessageBox::StandardButton std;
  const char* text;
};

// Gives the order in which buttons are added to the box, and the table that maps the clicked
// standard button back to its flag.
constexpr ButtonText kButtons[] = {
    {mbYes, QMessageBox::Yes, "&Sí"},          {mbNo, QMessageBox::No, "&No"},
    {mbOk, QMessageBox::Ok, "Aceptar"},        {mbCancel, QMessageBox::Cancel, "Cancelar"},
    {mbAbort, QMessageBox::Abort, "&Abortar"}, {mbRetry, QMessageBox::Retry, "&Reintentar"},
    {mbIgnore, QMessageBox::Ignore, "&Ignorar"},
};

int DefaultAnswer(int buttons, int def) {
  // A default that is not among the buttons is ignored. After that Ok, Yes, Retry, Cancel and No
  // are tried in turn, so Yes|No gives Yes.
  if (def && (buttons & def)) return def;
  for (int b : {mbOk, mbYes, mbRetry, mbCancel, mbNo})
    if (buttons & b) return b;
  return mbOk;
}

}  // namespace

MessageRecorder::MessageRecorder() : previous_(gRecorder) { gRecorder = this; }
MessageRecorder::~MessageRecorder() { gRecorder = previous_; }

QStringList MessageRecorder::Texts() const {
  QStringList out;
  for (const auto& m : messages) out << m.text;
  return out;
}

bool MessageRecorder::Contains(const QString& fragment) const {
  for (const auto& m : messages)
    if (m.text.contains(fragment)) return true;
  return false;
}

int ShowMessage(const QString& text, const QString& title, MsgIcon icon, int buttons, int defaultButton) {
  if (buttons == mbNone) buttons = mbOk;
  if (gRecorder) {
    RecordedMessage m{text, title, icon, buttons, 0};
    // The callback is asked first; a zero answer falls through to the script, then to the default.
    int answer = gRecorder->onMessage ? gRecorder->onMessage(m) : 0;
    if (!answer && !gRecorder->script.empty()) {
      answer = gRecorder->script.front();
      gRecorder->script.pop_front();
    }
    if (!answer) answer = DefaultAnswer(buttons, defaultButton);
    m.answer = answer;
    gRecorder->messages.push_back(m);
    return answer;
  }
  // A plain QCoreApplication, or no application at all, cannot show widgets, so the text goes to
  // the log.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    qWarning("%s: %s", qPrintable(title), qPrintable(text));
    return DefaultAnswer(buttons, defaultButton);
  }
  QMessageBox box;
  box.setWindowTitle(title);
  box.setText(text);
  switch (icon) {
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: break;
  }
  for (const ButtonText& b : kButtons) {
    if (!(buttons & b.button)) continue;
    QPushButton* pb = box.addButton(b.std);
    pb->setText(QString::fromUtf8(b.text));
    if (b.button == defaultButton) box.setDefaultButton(pb);
  }
  box.exec();
  for (const ButtonText& b : kButtons)
    if (box.clickedButton() == box.button(b.std)) return b.button;
  // A box closed without a click counts as Cancel when offered, else No, else the default.
  return (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : DefaultAnswer(buttons, defaultButton);
}

namespace {
const QString kAtencion = QStringLiteral("¡ Atención !");
}

void MsgAtencion(const QString& text, MsgIcon icon) { ShowMessage(text, kAtencion, icon); }
int MsgAtencionPregunta(const QString& text, int buttons, int defaultButton, MsgIcon icon) {
  return ShowMessage(text, kAtencion, icon, buttons, defaultButton);
}
void MsgInfo(const QString& text) { ShowMessage(text, QStringLiteral("Info"), MsgIcon::Information); }
void MsgError(const QString& text) { ShowMessage(text, QStringLiteral("Error"), MsgIcon::Error); }
bool MsgConfirm(const QString& text, const QString& title) {
  return ShowMessage(text, title, MsgIcon::Question, mbYes | mbNo, mbNo) == mbYes;
}
