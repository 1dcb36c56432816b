#pragma once
// A faster clock for the libraries that pace their playback by the clock
// (kinds JP and GV): each such library's import of clock_gettime is
// redirected (CodeDetour) to a replacement that returns the real time scaled
// by ClockFactor from the moment of install, so the library plays that many
// times faster than real time. Other modules keep real time.
//
// One detour for the whole process, shared by every back end with a use
// count: the first Acquire patches, the last Release restores. A change of
// factor continues the scaled time from where it stands, so a monotonic
// clock never runs backwards for the library.
#include <cstdint>

namespace trelvix {

class ClockDetour {
 public:
  static constexpr const char* kClockFunction = "clock_gettime";

  // Raises the use count; patches `library`'s import unless it is patched
  // already. The first use takes the time anchors and sets the factor to
  // 1.0. False when the library imports no clock (the use still counts).
  static bool Acquire(void* library);
  // Lowers the use count; a library's import is restored when its last use
  // goes, the whole detour when the count reaches 0.
  static void Release(void* library);
  static bool Installed();
  static int32_t UseCount();

  static void SetFactor(double factor);
  static double Factor();

  // The replacement's arithmetic, in nanoseconds: time `now` of the real
  // clock, last anchored at real time `anchorReal` = scaled time
  // `anchorScaled`, read at `factor`.
  static int64_t Scaled(int64_t anchorScaled, int64_t anchorReal, int64_t now, double factor);
};

// One back end's use of the detour: taken at most once, given back at most
// once (at the latest when it goes, which is before its library is unloaded).
class ClockDetourUse {
 public:
  ClockDetourUse() = default;
  ~ClockDetourUse() { Drop(); }
  ClockDetourUse(const ClockDetourUse&) = delete;
  ClockDetourUse& operator=(const ClockDetourUse&) = delete;
  void Take(void* library) {
    if (library_ || !library) return;
    ClockDetour::Acquire(library);
    library_ = library;
  }
  void Drop() {
    if (library_) ClockDetour::Release(library_);
    library_ = nullptr;
  }

 private:
  void* library_ = nullptr;
};

}  // namespace trelvix
