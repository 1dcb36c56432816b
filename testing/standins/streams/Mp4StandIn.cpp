// Stand-in of the stream decoder "MP4.dll" for what our own libMP4.so never
// does: a buffer that fills up, input refused for a while, a decoder that
// shows slowly. It decodes nothing: every block of up to 4096 fed bytes is
// shown as one 16 x 16 grey picture. Set per port at MP4_Open from the
// environment:
//   STANDIN_MP4_CAPACITY  bytes the buffer holds (default 65536)
//   STANDIN_MP4_REFUSE    the first N MP4_AddBuffer_Wait calls return 0
//   STANDIN_MP4_SHOW_MS   rest after each shown block (default 1)
// Tests read what it was fed through the StandInMp4_ entries.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "converter/streams/Mp4Library.h"

#define STANDIN_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kPorts = 4;
constexpr size_t kShownBlock = 4096;
constexpr int kSide = 16;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

struct Port {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<uint8_t> pending;
  std::vector<std::vector<uint8_t>> segments;  // what was taken, a new one after each reset
  size_t capacity = 65536;
  int refuse = 0;
  int showMs = 1;
  int64_t fed = 0, shown = 0;
  int32_t pictures = 0, resets = 0, keySearches = 0, rate = 0;
  bool open = false, playing = false, closing = false;
  Mp4DisplayCallback callback = nullptr;
  std::thread thread;

  void Run() {
    std::vector<uint8_t> picture(kSide * kSide * 3 / 2, 128);
    for (;;) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return closing || (playing && !pending.empty()); });
      if (closing) return;
      const size_t n = std::min(kShownBlock, pending.size());
      pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(n));
      const Mp4DisplayCallback show = callback;
      const int32_t number = pictures;
      lock.unlock();
      changed.notify_all();
      if (show) show(int32_t(this - Ports()), picture.data(), int32_t(picture.size()), number, kSide, kSide);
      lock.lock();
      shown += int64_t(n);
      ++pictures;
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(showMs));
    }
  }

  void Close() {
    {
      std::lock_guard lock(mutex);
      if (!open) return;
      closing = true;
    }
    changed.notify_all();
    if (thread.joinable()) thread.join();
    std::lock_guard lock(mutex);
    open = playing = closing = false;
    pending.clear();
  }

  static Port* Ports();
};

std::array<Port, kPorts> gPorts;
Port* Port::Ports() { return gPorts.data(); }

Port* At(int32_t port) { return port >= 0 && port < kPorts ? &gPorts[size_t(port)] : nullptr; }

}  // namespace

STANDIN_API int32_t MP4_Init(void) { return 1; }

STANDIN_API int32_t MP4_Open(int32_t port, void*, int32_t, int32_t, int32_t, int32_t rate, int32_t) {
  Port* p = At(port);
  if (!p) return 0;
  p->Close();
  std::lock_guard lock(p->mutex);
  p->capacity = size_t(std::max(1, EnvInt("STANDIN_MP4_CAPACITY", 65536)));
  p->refuse = EnvInt("STANDIN_MP4_REFUSE", 0);
  p->showMs = EnvInt("STANDIN_MP4_SHOW_MS", 1);
  p->segments.assign(1, {});
  p->fed = p->shown = 0;
  p->pictures = p->resets = p->keySearches = 0;
  p->rate = rate;
  p->open = true;
  p->thread = std::thread(&Port::Run, p);
  return 1;
}

STANDIN_API int32_t MP4_Close(int32_t port) {
  Port* p = At(port);
  if (p) p->Close();
  return p ? 1 : 0;
}

STANDIN_API int32_t MP4_Play(int32_t port) {
  Port* p = At(port);
  if (!p) return 0;
  {
    std::lock_guard lock(p->mutex);
    if (!p->open) return 0;
    p->playing = true;
  }
  p->changed.notify_all();
  return 1;
}

#ifndef STANDIN_MP4_WITHOUT_ADD_WAIT
STANDIN_API int32_t MP4_AddBuffer_Wait(const uint8_t* data, int32_t count, int32_t port, int32_t waitMs) {
  Port* p = At(port);
  if (!p || !data || count <= 0) return 0;
  std::unique_lock lock(p->mutex);
  if (!p->open) return 0;
  if (p->refuse > 0) {
    --p->refuse;
    return 0;
  }
  const bool room = p->changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    return p->pending.size() + size_t(count) <= p->capacity;
  });
  if (!room) return 0;
  p->pending.insert(p->pending.end(), data, data + count);
  p->segments.back().insert(p->segments.back().end(), data, data + count);
  p->fed += count;
  lock.unlock();
  p->changed.notify_all();
  return 1;
}
#endif

STANDIN_API int32_t MP4_ResetBuffer(int32_t port) {
  Port* p = At(port);
  if (!p) return 0;
  std::lock_guard lock(p->mutex);
  p->fed -= int64_t(p->pending.size());  // dropped, never shown
  p->pending.clear();
  p->segments.emplace_back();
  ++p->resets;
  return 1;
}

STANDIN_API int32_t MP4_ReFindIframe(int32_t port) {
  Port* p = At(port);
  if (!p) return 0;
  std::lock_guard lock(p->mutex);
  ++p->keySearches;
  return 1;
}

STANDIN_API int32_t MP4_Display_SetCallback(int32_t port, Mp4DisplayCallback callback) {
  Port* p = At(port);
  if (!p) return 0;
  std::lock_guard lock(p->mutex);
  p->callback = callback;
  return 1;
}

STANDIN_API int32_t MP4_ChangeFrame_Rate(int32_t port, int32_t rate) {
  Port* p = At(port);
  if (!p) return 0;
  std::lock_guard lock(p->mutex);
  p->rate = rate;
  return 1;
}

STANDIN_API int32_t MP4_Display_Pause(int32_t port, int32_t) { return At(port) ? 1 : 0; }

// --- For the tests ---------------------------------------------------------------

// Bytes taken since MP4_Open and not dropped by a reset, and bytes shown.
STANDIN_API int64_t StandInMp4_Fed(int32_t port) {
  Port* p = At(port);
  if (!p) return -1;
  std::lock_guard lock(p->mutex);
  return p->fed;
}
STANDIN_API int64_t StandInMp4_Shown(int32_t port) {
  Port* p = At(port);
  if (!p) return -1;
  std::lock_guard lock(p->mutex);
  return p->shown;
}
// The bytes taken between two resets (index 0: before the first), copied
// into out; the segment's size, -1 when there is no such segment.
STANDIN_API int64_t StandInMp4_Segment(int32_t port, int32_t index, uint8_t* out, int64_t capacity) {
  Port* p = At(port);
  if (!p) return -1;
  std::lock_guard lock(p->mutex);
  if (index < 0 || size_t(index) >= p->segments.size()) return -1;
  const std::vector<uint8_t>& s = p->segments[size_t(index)];
  if (out) std::memcpy(out, s.data(), std::min<size_t>(s.size(), size_t(std::max<int64_t>(0, capacity))));
  return int64_t(s.size());
}
// 0 resets, 1 key picture searches, 2 the last frame rate set.
STANDIN_API int32_t StandInMp4_Count(int32_t port, int32_t what) {
  Port* p = At(port);
  if (!p) return -1;
  std::lock_guard lock(p->mutex);
  return what == 0 ? p->resets : what == 1 ? p->keySearches : p->rate;
}
