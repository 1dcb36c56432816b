/*
 * Redirects clock_gettime imports to ScaledClock, which reads the real clock and maps it through a
 * per-clock anchor: scaled = anchor.scaled + (real - anchor.real) * factor. The first Acquire
 * resets the factor to 1 and anchors clock ids 0..11 at their current readings. SetFactor
 * re-anchors under clockLock before it stores the new factor, so scaled time continues from its
 * current value instead of jumping. Each per-library entry counts its own uses, while useCount
 * counts all of them.
 */
#include "converter/backends/ClockDetour.h"

#include <time.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "converter/backends/CodeDetour.h"

namespace trelvix {

namespace {

using ClockFunction = int (*)(clockid_t, timespec*);

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int kClockIds = 12;  // CLOCK_REALTIME .. CLOCK_TAI

struct Anchor {
  bool set = false;
  int64_t real = 0;
  int64_t scaled = 0;
};

struct PatchedLibrary {
  void* library;
  std::unique_ptr<CodeDetour> detour;
  int32_t uses;
};

// Guards everything below but realClock, which the replacement reads first.
std::mutex clockLock;
std::vector<PatchedLibrary> patched;
int32_t useCount = 0;
std::atomic<double> factor{1.0};
std::array<Anchor, kClockIds> anchors;
// The clock the libraries reached before; kept after removal, because a
// library thread may still be inside the replacement.
std::atomic<ClockFunction> realClock{nullptr};

int64_t Nanos(const timespec& t) { return int64_t(t.tv_sec) * kNanosPerSecond + t.tv_nsec; }

int64_t RealNow(ClockFunction real, clockid_t id, bool* ok) {
  timespec t{};
  *ok = real(id, &t) == 0;
  return Nanos(t);
}

// Called with clockLock held: re-anchors every clock at the current factor.
void Reanchor(ClockFunction real) {
  for (int id = 0; id < kClockIds; ++id) {
    Anchor& a = anchors[size_t(id)];
    if (!a.set) continue;
    bool ok = false;
    const int64_t now = RealNow(real, id, &ok);
    if (!ok) continue;
    // Moves the anchor to now and carries the scaled time forward at the old factor: an anchor
    // (real 0, scaled 0) read at 10 s with factor 2 becomes (10 s, 20 s); after a change to 4, a
    // reading at 15 s gives 20 + 5 * 4 = 40 s.
    a.scaled = ClockDetour::Scaled(a.scaled, a.real, now, factor.load());
    a.real = now;
  }
}

int ScaledClock(clockid_t id, timespec* result) {
  const ClockFunction real = realClock.load(std::memory_order_acquire);
  const int rc = real(id, result);
  // The real clock is called first, so the library gets the exact result and error code on
  // failure, for a null result, and for ids outside 0..11.
  if (rc != 0 || result == nullptr || id < 0 || id >= kClockIds) return rc;
  std::lock_guard lock(clockLock);
  const Anchor& a = anchors[size_t(id)];
  if (!a.set) return rc;
  const int64_t scaled = ClockDetour::Scaled(a.scaled, a.real, Nanos(*result), factor.load());
  result->tv_sec = time_t(scaled / kNanosPerSecond);
  result->tv_nsec = long(scaled % kNanosPerSecond);
  return rc;
}

}  // namespace

int64_t ClockDetour::Scaled(int64_t anchorScaled, int64_t anchorReal, int64_t now, double factor) {
  const double elapsed = double(now - anchorReal) * factor;
  // Fast doubles the factor without limit: saturate rather than overflow.
  constexpr double kLimit = 9.2e18;
  const double total = double(anchorScaled) + elapsed;
  // Totals beyond ±9.2e18 ns, just under INT64_MAX, are clamped to that limit.
  if (!(total < kLimit && total > -kLimit)) return total > 0 ? int64_t(kLimit) : -int64_t(kLimit);
  // Adding in integers keeps anchorScaled exact, and only elapsed is truncated from double:
  // anchorScaled 1000, anchorReal 1000, now 3000 and factor 4 give 1000 + 8000 = 9000.
  return anchorScaled + int64_t(elapsed);
}

bool ClockDetour::Acquire(void* library) {
  std::lock_guard lock(clockLock);
  ++useCount;
  for (PatchedLibrary& p : patched)
    if (p.library == library) {
      ++p.uses;
      return p.detour->Installed();
    }
  auto detour = std::make_unique<CodeDetour>();
  bool installed = detour->Find(library, kClockFunction);
  // Only the first library whose import is found supplies realClock, and it is never cleared, so
  // the replacement always calls that function.
  if (installed && !realClock.load()) realClock.store(reinterpret_cast<ClockFunction>(detour->Original()));
  if (useCount == 1) {
    factor.store(1.0);
    // When no import has been found, the anchors come from the process's own clock_gettime.
    const ClockFunction real = realClock.load() ? realClock.load() : &clock_gettime;
    for (int id = 0; id < kClockIds; ++id) {
      bool ok = false;
      const int64_t now = RealNow(real, id, &ok);
      anchors[size_t(id)] = {ok, now, now};
    }
  }
  // Patched last: the replacement needs the real clock and the anchors.
  installed = installed && detour->Patch(reinterpret_cast<void*>(&ScaledClock));
  patched.push_back({library, std::move(detour), 1});
  return installed;
}

void ClockDetour::Release(void* library) {
  std::lock_guard lock(clockLock);
  for (auto it = patched.begin(); it != patched.end(); ++it) {
    if (it->library != library) continue;
    if (--it->uses == 0) patched.erase(it);  // the detour restores the import
    if (useCount > 0) --useCount;
    return;
  }
}

bool ClockDetour::Installed() {
  std::lock_guard lock(clockLock);
  return useCount > 0;
}

int32_t ClockDetour::UseCount() {
  std::lock_guard lock(clockLock);
  return useCount;
}

void ClockDetour::SetFactor(double newFactor) {
  std::lock_guard lock(clockLock);
  if (const ClockFunction real = realClock.load()) Reanchor(real);
  factor.store(newFactor);
}

double ClockDetour::Factor() { return factor.load(); }

}  // namespace trelvix
