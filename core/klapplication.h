#pragma once
// The programs' application object: an error that escapes a slot or event handler shows its box
// (see Guarded) instead of ending the program.
#include <QApplication>

class KlApplication : public QApplication {
 public:
  KlApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
