#pragma once
// Firebird events: what other attachments post from their triggers reaches this program as a signal.
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/db/database.h"

namespace Firebird {
class IEvents;
}

namespace db {

class EventListener : public QObject {
  Q_OBJECT
 public:
  // Listens on its own attachment to the database that `db` names (so the owner's transactions are untouched).
  explicit EventListener(const Database& db, QStringList names, QObject* parent = nullptr);
  ~EventListener() override;  // cancels the interest and detaches, safely while a callback may be in flight
  // Attaches and registers the interest; every post committed after it returns is reported.
  bool Start(QString* error);
  bool IsListening() const { return events_ != nullptr; }

 Q_SIGNALS:
  void Posted(const QString& name, int count);  // count: how many times it was posted since the last delivery

 private:
  class Sink;
  // Takes the counts a delivery carried into block_; returns the names whose count grew, with how much.
  std::vector<std::pair<QString, int>> TakeCounts(const QByteArray& delivered);
  void Delivered(const QByteArray& delivered);
  void Queue();
  void Stop();

  QString path_, user_, password_;
  QStringList names_;
  QByteArray block_;  // the names and the counts last seen, laid out as the engine wants them
  Database att_;
  Sink* sink_ = nullptr;
  Firebird::IEvents* events_ = nullptr;
};

}  // namespace db
