#include "core/db/events.h"

#include <QPointer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

#include "core/db/cp1252.h"
#include "core/db/fbapi.h"

using namespace Firebird;

namespace db {

namespace {

constexpr unsigned char kEpbVersion1 = 1;
constexpr auto kFirstDeliveryWait = std::chrono::seconds(10);

quint32 GetCount(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

void PutCount(char* p, quint32 v) {
  for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xff);
}

// Walks an event block: for each entry, its name and the offset of its count.
template <class F>
void ForEachEntry(const QByteArray& block, F&& f) {
  int i = 1;
  while (i < block.size()) {
    const int len = static_cast<unsigned char>(block[i]);
    if (i + 1 + len + 4 > block.size()) break;
    f(QByteArray(block.constData() + i + 1, len), i + 1 + len);
    i += 1 + len + 4;
  }
}

}  // namespace

// The engine calls this object from its own thread. It lives as long as anyone holds a reference
// (the listener and the client library), and stops passing deliveries on once the listener leaves.
class EventListener::Sink final : public IEventCallbackImpl<Sink, ThrowStatusWrapper> {
 public:
  explicit Sink(EventListener* owner) : owner_(owner) {}

  void addRef() override { ++refs_; }
  int release() override {
    if (--refs_ == 0) {
      delete this;
      return 0;
    }
    return 1;
  }

  void eventCallbackFunction(unsigned length, const unsigned char* events) override {
    std::lock_guard lock(mutex_);
    if (length == 0 || !events) {
      // Cancelled: by the listener, which has left by then, or by the client library when the
      // connection to the server broke.
      if (EventListener* owner = owner_)
        QMetaObject::invokeMethod(owner, [owner] { owner->Lost(QStringLiteral("request cancelled")); }, Qt::QueuedConnection);
      return;
    }
    const QByteArray delivered(reinterpret_cast<const char*>(events), int(length));
    if (waitingFirst_) {
      first_ = delivered;
      waitingFirst_ = false;
      firstArrived_.notify_all();
      return;
    }
    if (EventListener* owner = owner_)
      QMetaObject::invokeMethod(owner, [owner, delivered] { owner->Delivered(delivered); }, Qt::QueuedConnection);
  }

  void ExpectFirst() {
    std::lock_guard lock(mutex_);
    first_.reset();
    waitingFirst_ = true;
  }
  std::optional<QByteArray> WaitFirst() {
    std::unique_lock lock(mutex_);
    firstArrived_.wait_for(lock, kFirstDeliveryWait, [this] { return !waitingFirst_; });
    waitingFirst_ = false;
    return first_;
  }
  // After this returns no delivery reaches the listener: one in progress has finished.
  void Leave() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }

 private:
  ~Sink() override = default;
  std::atomic<int> refs_{1};
  std::mutex mutex_;
  std::condition_variable firstArrived_;
  EventListener* owner_;
  bool waitingFirst_ = false;
  std::optional<QByteArray> first_;
};

EventListener::EventListener(const Database& db, QStringList names, QObject* parent)
    : QObject(parent), path_(db.Path()), user_(db.User()), password_(db.Password()), names_(std::move(names)) {
  check_.setInterval(5000);
  connect(&check_, &QTimer::timeout, this, &EventListener::Check);
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &EventListener::Retry);
}

EventListener::~EventListener() { Stop(); }

void EventListener::SetRetryDelays(int firstMs, int maxMs) {
  firstRetryMs_ = firstMs;
  maxRetryMs_ = maxMs;
}

bool EventListener::Start(QString* error) {
  if (att_.Connected() || retry_.isActive()) {
    if (error) *error = QStringLiteral("Ya se están escuchando los eventos.");
    return false;
  }
  auto fail = [&](const QString& message) {
    Stop();
    if (error) *error = message;
    return false;
  };
  if (names_.isEmpty()) return fail(QStringLiteral("No se ha indicado ningún evento."));
  block_ = QByteArray(1, char(kEpbVersion1));
  for (const QString& name : names_) {
    const QByteArray n = ToCp1252(name);
    if (n.isEmpty() || n.size() > 255) return fail(QStringLiteral("Nombre de evento no válido: %1").arg(name));
    block_ += char(n.size());
    block_ += n;
    block_ += QByteArray(4, '\0');
  }
  return Listen(error);
}

bool EventListener::Listen(QString* error) {
  auto fail = [&](const QString& message) {
    Stop();
    if (error) *error = message;
    return false;
  };
  // With counts of zero the engine answers the first request at once with the counts so far: they
  // are the starting point, not posts.
  ForEachEntry(block_, [&](const QByteArray&, int at) { PutCount(block_.data() + at, 0); });
  try {
    att_.Open(path_, user_, password_);
    sink_ = new Sink(this);
    sink_->ExpectFirst();
    Queue();
    const std::optional<QByteArray> first = sink_->WaitFirst();
    if (!first) return fail(QStringLiteral("El servidor no ha respondido a la petición de eventos."));
    Renew();
    TakeCounts(*first);
    Queue();
    check_.start();
    return true;
  } catch (const Error& e) {
    return fail(e.Message());
  }
}

void EventListener::Queue() {
  events_ = fb::Call([&](fb::Status* st) {
    return att_.Handle()->queEvents(st, sink_, unsigned(block_.size()),
                                    reinterpret_cast<const unsigned char*>(block_.constData()));
  });
}

// A request that has fired goes, and its callback object with it: the network client then reports the
// spent request as cancelled, which must not reach the listener as a lost connection. The next
// request gets a callback object of its own.
void EventListener::Renew() {
  sink_->Leave();
  events_->release();
  events_ = nullptr;
  sink_->release();
  sink_ = new Sink(this);
}

std::vector<std::pair<QString, int>> EventListener::TakeCounts(const QByteArray& delivered) {
  std::vector<std::pair<QString, int>> grown;
  ForEachEntry(delivered, [&](const QByteArray& name, int at) {
    const quint32 now = GetCount(delivered.constData() + at);
    ForEachEntry(block_, [&](const QByteArray& ours, int ourAt) {
      if (ours != name) return;
      const quint32 before = GetCount(block_.constData() + ourAt);
      if (now > before) grown.emplace_back(FromCp1252(name), int(now - before));
      PutCount(block_.data() + ourAt, now);
    });
  });
  return grown;
}

void EventListener::Delivered(const QByteArray& delivered) {
  if (!events_) return;
  Renew();  // one-shot: this request is spent
  const auto grown = TakeCounts(delivered);
  try {
    Queue();
  } catch (const Error& e) {
    Lost(e.Message());
  }
  QPointer<EventListener> self(this);
  for (const auto& [name, count] : grown) {
    Q_EMIT Posted(name, count);
    if (!self) return;
  }
}

void EventListener::Check() {
  if (!att_.Connected()) return;
  try {
    fb::Call([&](fb::Status* st) {
      att_.Handle()->ping(st);
      return 0;
    });
  } catch (const Error& e) {
    Lost(e.Message());
  }
}

void EventListener::Lost(const QString& why) {
  if (!att_.Connected()) return;
  qWarning("EventListener: attachment lost (%s), attaching again", qUtf8Printable(why));
  Stop();
  retry_.start(firstRetryMs_);
}

void EventListener::Retry() {
  QString error;
  if (!Listen(&error)) {
    qWarning("EventListener: cannot attach again: %s", qUtf8Printable(error));
    retry_.start(std::min(maxRetryMs_, 2 * retry_.interval()));
    return;
  }
  // Whatever was posted while away: the engine's counts may have started again.
  QPointer<EventListener> self(this);
  for (const QString& name : names_) {
    Q_EMIT Posted(name, 1);
    if (!self) return;
  }
}

void EventListener::Stop() {
  check_.stop();
  retry_.stop();
  if (sink_) sink_->Leave();
  if (events_) {
    IEvents* events = events_;
    events_ = nullptr;
    try {
      // A successful cancel releases the interface.
      fb::Call([&](fb::Status* st) {
        events->cancel(st);
        return 0;
      });
    } catch (const Error&) {
      events->release();
    }
  }
  try {
    // Detaching waits for a delivery to this attachment that is under way.
    att_.Close();
  } catch (const Error&) {
  }
  if (sink_) sink_->release();
  sink_ = nullptr;
}

}  // namespace db
