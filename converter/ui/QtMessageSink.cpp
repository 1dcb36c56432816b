/*
 * Lets any thread hand messages to a QObject's thread: Post queues the message under the mutex and
 * arranges one wake-up event per message. On the receiver's own thread, or when no eventfd could
 * be made, the event is posted at once; other threads only add to the eventfd counter, and a
 * notifier on the receiver's thread reads the total and posts that many events. Each wake-up leads
 * the receiver to call TakeNext, while Send calls the handler synchronously, across threads by a
 * blocking call. After Detach, posts are dropped and queued messages are gone.
 */
#include "converter/ui/QtMessageSink.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>

namespace trelvix::ui {

int QtMessageSink::WakeEventType() {
  // Registered once; a function-local static is initialised only once even under concurrent first
  // calls.
  static const int type = QEvent::registerEventType();
  return type;
}

QtMessageSink::QtMessageSink(QObject* receiver, Handler handler)
    : receiver_(receiver), handler_(std::move(handler)), wakeCounter_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeCounter_ < 0) return;  // posts from other threads then wake the receiver directly
  wakeNotifier_ = new QSocketNotifier(wakeCounter_, QSocketNotifier::Read);
  QObject::connect(wakeNotifier_, &QSocketNotifier::activated, [this] {
    uint64_t count = 0;
    // A read returns the sum of all writes since the last read and resets it: three posts give one
    // read of 3 and three wake-ups.
    if (read(wakeCounter_, &count, sizeof count) == sizeof count) PostWakeUps(count);
  });
}

QtMessageSink::~QtMessageSink() {
  delete wakeNotifier_;
  if (wakeCounter_ >= 0) close(wakeCounter_);
}

void QtMessageSink::Post(const platform::Message& message) {
  std::lock_guard lock(mutex_);
  if (!receiver_) return;
  queue_.push_back(message);
  if (std::this_thread::get_id() == receiverThread_ || wakeCounter_ < 0) {
    // Under the lock, so the receiver cannot be destroyed in between; Qt
    // drops the wake-ups of a receiver that is gone.
    QCoreApplication::postEvent(receiver_, new QEvent(QEvent::Type(WakeEventType())));
  } else {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(wakeCounter_, &one, sizeof one);
  }
}

void QtMessageSink::PostWakeUps(uint64_t count) {
  std::lock_guard lock(mutex_);
  // The loop stops early if Detach runs while the wake-ups are being posted.
  for (; receiver_ && count > 0; --count)
    QCoreApplication::postEvent(receiver_, new QEvent(QEvent::Type(WakeEventType())));
}

void QtMessageSink::RemoveQueued(uint32_t id) {
  std::lock_guard lock(mutex_);
  // The wake-ups of removed messages stay posted, so TakeNext returns nothing for them.
  std::erase_if(queue_, [id](const platform::Message& m) { return m.id == id; });
}

intptr_t QtMessageSink::Send(const platform::Message& message) {
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(mutex_);
    receiver = receiver_;
  }
  if (!receiver) return 0;
  // On the receiver's own thread the handler runs directly, since a blocking queued call there
  // would wait for itself.
  if (QThread::currentThread() == receiver->thread()) return handler_(message);
  intptr_t result = 0;
  // The caller blocks until the receiver's thread has run the handler, which is why capturing by
  // reference holds.
  QMetaObject::invokeMethod(
      receiver, [&] { result = handler_(message); }, Qt::BlockingQueuedConnection);
  return result;
}

std::optional<platform::Message> QtMessageSink::TakeNext() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  platform::Message m = queue_.front();
  queue_.pop_front();
  return m;
}

void QtMessageSink::Detach() {
  std::lock_guard lock(mutex_);
  receiver_ = nullptr;
  queue_.clear();
  // Qt's notifiers belong to the thread that made them.
  delete std::exchange(wakeNotifier_, nullptr);
}

}  // namespace trelvix::ui
