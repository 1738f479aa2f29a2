#pragma once
// Every message box of the program goes through here, so tests can record and answer them.
#include <QString>
#include <deque>
#include <functional>
#include <vector>

enum class MsgIcon { None, Information, Warning, Error, Question };

enum MsgButton : int {
  mbNone = 0,
  mbOk = 0x1,
  mbCancel = 0x2,
  mbYes = 0x4,
  mbNo = 0x8,
  mbAbort = 0x10,
  mbRetry = 0x20,
  mbIgnore = 0x40,
};

// Shows a modal box; returns the button pressed (mbCancel when the box is closed otherwise).
int ShowMessage(const QString& text, const QString& title, MsgIcon icon, int buttons = mbOk, int defaultButton = 0);

// Shorthands with the program's usual titles.
void MsgAtencion(const QString& text, MsgIcon icon = MsgIcon::Warning);  // "¡ Atención !"
// "¡ Atención !" with other buttons: returns the button pressed.
int MsgAtencionPregunta(const QString& text, int buttons, int defaultButton = 0, MsgIcon icon = MsgIcon::Question);
void MsgInfo(const QString& text);                                      // "Info"
void MsgError(const QString& text);                                     // "Error"
bool MsgConfirm(const QString& text, const QString& title = QStringLiteral("Confirmación"));  // Sí/No

struct RecordedMessage {
  QString text, title;
  MsgIcon icon;
  int buttons;
  int answer;
};

// While alive, boxes are not shown: each is recorded and answered from the script (front first),
// or by the default button, or else by the first of Ok, Yes, Retry given.
class MessageRecorder {
 public:
  MessageRecorder();
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  void Answer(int button) { script.push_back(button); }
  // Called for each box before it is answered; may return an answer (0 = use the script).
  std::function<int(const RecordedMessage&)> onMessage;
  std::vector<RecordedMessage> messages;
  std::deque<int> script;
  QStringList Texts() const;
  bool Contains(const QString& fragment) const;

 private:
  MessageRecorder* previous_;
  friend int ShowMessage(const QString&, const QString&, MsgIcon, int, int);
};
