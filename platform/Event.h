#pragma once
// Auto-reset events with a wait on several at once that takes the first
// signalled one in the order given.
#include <atomic>
#include <initializer_list>

namespace platform {

class AutoResetEvent {
 public:
  AutoResetEvent() = default;
  AutoResetEvent(const AutoResetEvent&) = delete;
  AutoResetEvent& operator=(const AutoResetEvent&) = delete;

  void Set();
  // Consumes the signal if there is one; never blocks.
  bool TryTake() { return signalled_.exchange(false, std::memory_order_acq_rel); }
  // Waits up to timeoutMs (negative: forever). True if the signal was taken.
  bool Wait(int timeoutMs);

 private:
  std::atomic<bool> signalled_{false};
};

constexpr int kInfinite = -1;
constexpr int kWaitTimeout = -1;

// Index of the first signalled event in list order (its signal is consumed),
// or kWaitTimeout. timeoutMs 0 polls, negative waits forever.
int WaitAny(std::initializer_list<AutoResetEvent*> events, int timeoutMs);

}  // namespace platform
