#include "platform/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {
namespace {
// One condition for all events: a Set wakes every waiter, which re-checks its
// own events. Events are few and signals rare, so this stays cheap.
std::mutex gMutex;
std::condition_variable gCondition;
}  // namespace

void AutoResetEvent::Set() {
  {
    std::lock_guard lock(gMutex);
    signalled_.store(true, std::memory_order_release);
  }
  gCondition.notify_all();
}

bool AutoResetEvent::Wait(int timeoutMs) { return WaitAny({this}, timeoutMs) == 0; }

int WaitAny(std::initializer_list<AutoResetEvent*> events, int timeoutMs) {
  auto takeFirst = [&]() -> int {
    int i = 0;
    for (AutoResetEvent* e : events) {
      if (e->TryTake()) return i;
      ++i;
    }
    return kWaitTimeout;
  };
  int taken = takeFirst();
  if (taken != kWaitTimeout || timeoutMs == 0) return taken;

  std::unique_lock lock(gMutex);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    taken = takeFirst();
    if (taken != kWaitTimeout) return taken;
    if (timeoutMs < 0) {
      gCondition.wait(lock);
    } else if (gCondition.wait_until(lock, deadline) == std::cv_status::timeout) {
      return takeFirst();
    }
  }
}

}  // namespace platform
