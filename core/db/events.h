#pragma once
// Firebird events: what other attachments post from their triggers reaches this program as a signal.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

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
  // When the attachment is lost later (server restarted, connection ended by an administrator) it
  // attaches again on a timer, and once back reports every name as posted once: what was posted
  // meanwhile is not known.
  bool Start(QString* error);
  bool IsListening() const { return events_ != nullptr; }
  // The wait before the first attempt to attach again; it doubles after each failure, up to maxMs.
  void SetRetryDelays(int firstMs, int maxMs);
  // How often the attachment is checked while no delivery comes (the embedded engine says nothing
  // to a listener whose attachment is ended).
  void SetCheckInterval(int ms) { check_.setInterval(ms); }

 Q_SIGNALS:
  void Posted(const QString& name, int count);  // count: how many times it was posted since the last delivery

 private:
  class Sink;
  // Takes the counts a delivery carried into block_; returns the names whose count grew, with how much.
  std::vector<std::pair<QString, int>> TakeCounts(const QByteArray& delivered);
  bool Listen(QString* error);
  void Delivered(const QByteArray& delivered);
  void Queue();
  void Renew();
  void Check();
  void Lost(const QString& why);
  void Retry();
  void Stop();

  QString path_, user_, password_;
  QStringList names_;
  QByteArray block_;  // the names and the counts last seen, laid out as the engine wants them
  Database att_;
  Sink* sink_ = nullptr;
  Firebird::IEvents* events_ = nullptr;
  QTimer check_, retry_;
  int firstRetryMs_ = 2000, maxRetryMs_ = 60000;
};

}  // namespace db
