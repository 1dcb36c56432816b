#pragma once
// Headless message loop: the window of tests and of the converter's modes
// that run without a display.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/Window.h"

namespace platform {

class MessageLoop {
 public:
  using Handler = std::function<intptr_t(const Message&)>;

  // Registers a window whose messages this loop dispatches to handler.
  explicit MessageLoop(Handler handler = nullptr, std::shared_ptr<Surface> surface = nullptr);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  WindowHandle Window() const { return window_; }
  void SetHandler(Handler handler);

  // Takes the next queued message, waiting up to timeout; nothing on time-out.
  std::optional<Message> GetMessage(std::chrono::milliseconds timeout);
  // Dispatches messages until Quit is called.
  void Run();
  // Dispatches messages until predicate holds or timeout passes; returns the
  // predicate's last value.
  bool RunUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
  // Ends Run; safe from any thread and from a handler.
  void Quit();

 private:
  class Queue;
  std::shared_ptr<Queue> queue_;
  WindowHandle window_ = nullptr;
};

}  // namespace platform
