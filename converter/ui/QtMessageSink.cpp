#include "converter/ui/QtMessageSink.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <algorithm>

namespace trelvix::ui {

int QtMessageSink::WakeEventType() {
  static const int type = QEvent::registerEventType();
  return type;
}

QtMessageSink::QtMessageSink(QObject* receiver, Handler handler) : receiver_(receiver), handler_(std::move(handler)) {}

void QtMessageSink::Post(const platform::Message& message) {
  std::lock_guard lock(mutex_);
  if (!receiver_) return;
  queue_.push_back(message);
  // Under the lock, so the receiver cannot be destroyed in between; Qt
  // drops the wake-ups of a receiver that is gone.
  QCoreApplication::postEvent(receiver_, new QEvent(QEvent::Type(WakeEventType())));
}

void QtMessageSink::RemoveQueued(uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [id](const platform::Message& m) { return m.id == id; });
}

intptr_t QtMessageSink::Send(const platform::Message& message) {
  QObject* receiver = nullptr;
  {
    std::lock_guard lock(mutex_);
    receiver = receiver_;
  }
  if (!receiver) return 0;
  if (QThread::currentThread() == receiver->thread()) return handler_(message);
  intptr_t result = 0;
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
}

}  // namespace trelvix::ui
