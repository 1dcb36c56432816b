#pragma once
// Playback paced by the clock, as the JP and GV libraries pace theirs: each
// picture is held back until its stamp is due by clock_gettime, called from
// the stand-in library itself (through its own import, the one the
// converter's clock detour redirects). A faster clock plays faster; the
// waiting itself sleeps in real time.
#include <time.h>

#include <atomic>
#include <cstdint>

namespace players {

class ClockPacer {
 public:
  // The next picture starts the clock again (at Play).
  void Restart() { restart_.store(true); }
  // Stops a wait in progress (at Stop and Close) until the next Restart.
  void Cancel() { cancelled_.store(true); }
  // On the playback thread: waits until `stampMs` is due; false when cancelled.
  bool WaitFor(int32_t stampMs) {
    if (restart_.exchange(false)) {
      cancelled_.store(false);
      startNs_ = NowNs();
      startStampMs_ = stampMs;
    }
    const int64_t due = startNs_ + int64_t(stampMs - startStampMs_) * 1'000'000;
    while (NowNs() < due) {
      if (cancelled_.load()) return false;
      const timespec quantum{0, 1'000'000};
      nanosleep(&quantum, nullptr);
    }
    return !cancelled_.load();
  }

 private:
  static int64_t NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  }

  std::atomic<bool> restart_{true};
  std::atomic<bool> cancelled_{false};
  int64_t startNs_ = 0;  // playback thread only
  int32_t startStampMs_ = 0;
};

}  // namespace players
