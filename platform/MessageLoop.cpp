/*
 * Queue is the loop's sink registered for its window. Post queues a message, Send dispatches it at
 * once on the caller's thread, and Run or RunUntil take queued messages and dispatch them. The
 * handler is copied under the mutex and called outside it, so a handler may post or replace the
 * handler without deadlock.
 */
#include "platform/MessageLoop.h"

#include <algorithm>

namespace platform {

class MessageLoop::Queue : public MessageSink {
 public:
  void Post(const Message& message) override {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
    }
    condition_.notify_all();
  }
  void RemoveQueued(uint32_t id) override {
    std::lock_guard lock(mutex_);
    std::erase_if(messages_, [id](const Message& m) { return m.id == id; });
  }
  intptr_t Send(const Message& message) override { return Dispatch(message); }

  intptr_t Dispatch(const Message& message) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      handler = handler_;
    }
    return handler ? handler(message) : 0;
  }
  void SetHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
  }
  std::optional<Message> Take(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // Returns nothing on timeout, and on a quit with an empty queue; the quit flag is left for
    // TakeQuit.
    if (!condition_.wait_for(lock, timeout, [&] { return !messages_.empty() || quit_; })) return std::nullopt;
    if (messages_.empty()) return std::nullopt;
    Message m = messages_.front();
    messages_.pop_front();
    return m;
  }
  void Quit() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    condition_.notify_all();
  }
  // Consumes the flag, so a later Run starts without it.
  bool TakeQuit() {
    std::lock_guard lock(mutex_);
    bool q = quit_;
    quit_ = false;
    return q;
  }

 private:
  std::mutex mutex_;
  std::condition_variable condition_;
  std::deque<Message> messages_;
  Handler handler_;
  bool quit_ = false;
};

MessageLoop::MessageLoop(Handler handler, std::shared_ptr<Surface> surface) : queue_(std::make_shared<Queue>()) {
  queue_->SetHandler(std::move(handler));
  window_ = RegisterWindow(queue_, std::move(surface));
}

MessageLoop::~MessageLoop() { UnregisterWindow(window_); }

void MessageLoop::SetHandler(Handler handler) { queue_->SetHandler(std::move(handler)); }

std::optional<Message> MessageLoop::GetMessage(std::chrono::milliseconds timeout) { return queue_->Take(timeout); }

void MessageLoop::Run() {
  for (;;) {
    // A quit wakes the waiting Take at once, then ends the loop here; messages still queued stay
    // for a later run.
    if (queue_->TakeQuit()) return;
    if (auto m = queue_->Take(std::chrono::milliseconds(100))) queue_->Dispatch(*m);
  }
}

// Waits in slices of at most 10 ms, so the predicate is rechecked often. The result at the
// deadline is the predicate's own, and a quit is not checked.
bool MessageLoop::RunUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!predicate()) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return predicate();
    auto slice = std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                          std::chrono::milliseconds(10));
    if (auto m = queue_->Take(slice)) queue_->Dispatch(*m);
  }
  return true;
}

void MessageLoop::Quit() { queue_->Quit(); }

}  // namespace platform
