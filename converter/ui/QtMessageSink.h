#pragma once
// The message sink of a GUI window in the platform's window registry: posted
// messages wait in a queue of their own and a wake-up event is posted into
// Qt's event loop for each, so they reach the window's handler on its thread
// in the order they were posted. Queued messages of one number can be
// dropped (the queue is ours, not Qt's), as the runner does with repeated
// end-of-file messages.
#include <QObject>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Window.h"

class QSocketNotifier;

namespace trelvix::ui {

class QtMessageSink : public platform::MessageSink {
 public:
  using Handler = std::function<intptr_t(const platform::Message&)>;
  // The event type of the wake-ups posted to the receiver.
  static int WakeEventType();

  // Made on the receiver's thread. receiver gets one wake-up event per
  // posted message and calls TakeNext; handler serves Send.
  QtMessageSink(QObject* receiver, Handler handler);
  ~QtMessageSink() override;

  void Post(const platform::Message& message) override;
  void RemoveQueued(uint32_t id) override;
  intptr_t Send(const platform::Message& message) override;

  // The oldest queued message; nothing when it was dropped meanwhile.
  std::optional<platform::Message> TakeNext();
  // From the receiver's destructor: later posts go nowhere.
  void Detach();

 private:
  void PostWakeUps(uint64_t count);

  std::mutex mutex_;
  QObject* receiver_;
  Handler handler_;
  std::deque<platform::Message> queue_;
  const std::thread::id receiverThread_ = std::this_thread::get_id();
  // Other threads only count their posts here; the receiver's thread turns
  // the count into wake-up events, so no event object crosses threads.
  int wakeCounter_ = -1;
  QSocketNotifier* wakeNotifier_ = nullptr;
};

}  // namespace trelvix::ui
