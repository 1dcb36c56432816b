#pragma once
// SIGINT and SIGTERM in the headless modes. The handler only records the
// signal and writes one byte to a pipe; a thread of this watch reads it and
// posts a message to the run's window, whose loop then stops the job in
// progress. A second signal ends the program at once, as without the watch.
#include <cstdint>
#include <thread>

#include "platform/Window.h"

namespace trelvix {

class InterruptWatch {
 public:
  // Installs the handlers; one watch at a time. `message` is posted to
  // `window` (wParam the signal) when the first signal arrives.
  InterruptWatch(platform::WindowHandle window, uint32_t message);
  // Restores the handlers that were there before.
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // The first signal received; 0 before any.
  static int Signal();

 private:
  std::thread watcher_;
};

}  // namespace trelvix
