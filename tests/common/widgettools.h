#pragma once
// Driving windows from a test: acting on the modal window a dialog's exec() opens, answering the
// login window and the input box.
#include <QApplication>
#include <QEvent>
#include <QString>
#include <QTimer>
#include <functional>
#include <type_traits>

class TfInputbox;

// Calls `seen` each time `target` is about to handle an event of `type`, while it lives.
class EventWatcher : public QObject {
 public:
  EventWatcher(QObject* target, QEvent::Type type, std::function<void()> seen)
      : type_(type), seen_(std::move(seen)) {
    target->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == type_) seen_();
    return false;
  }

 private:
  QEvent::Type type_;
  std::function<void()> seen_;
};

void ReportNoModal(const char* className);

// Runs `check` with the application's font at 9, 11 and 14 points, each traced, and puts the font back.
void AtFontSizes(const std::function<void()>& check);

// Runs `act` on the modal window once one of class D is open (the dialog's exec() is running);
// a test failure when none opens within about 2.5 s.
template <class D = QWidget>
void WhenModal(std::function<void(std::type_identity_t<D>*)> act, int tries = 500) {
  QTimer::singleShot(tries == 500 ? 0 : 5, [act = std::move(act), tries]() mutable {
    if (auto* w = qobject_cast<D*>(QApplication::activeModalWidget())) return act(w);
    if (tries > 0) return WhenModal<D>(std::move(act), tries - 1);
    ReportNoModal(D::staticMetaObject.className());
  });
}

// Answers the next login window: chooses the user, types the password and presses Aceptar.
void AnswerLogin(const QString& nombre, const QString& pwd);
// Answers the next login window as the administrator (the first user), without a password.
void AnswerLoginAsAdministrator();
// Answers the next input box: `check` sees it first, then the text is typed and "Guardar" pressed
// ("Cancelar" when cancel).
void AnswerInputBox(const QString& text, bool cancel = false, std::function<void(TfInputbox*)> check = {});
