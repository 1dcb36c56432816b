// A stand-in for the JP, GV and TM libraries at once that records the calls
// it receives, so tests can check each call form. Like the makers'
// libraries it reads the clock through its own import, and TM renders
// through the decoder module; tests trigger its callbacks through
// FakePlayers_ entries.
#include <time.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "converter/backends/JpTmRecords.h"

// C linkage and default visibility let the backend resolve each entry by its plain name.
#define FAKE_API extern "C" __attribute__((visibility("default")))

using trelvix::JpDecodeCallback;
using trelvix::JpIndexCallback;
using trelvix::TmPictureDescriptor;

extern "C" {
void* Tm4Dec_Open();
int32_t Tm4Dec_Render(void* handle, uint8_t* picture, const TmPictureDescriptor* descriptor, int32_t, int32_t);
}

namespace {
std::mutex logLock;
std::string callLog;
std::string taken;
JpDecodeCallback jpDecode;
JpIndexCallback jpIndex;
std::atomic<int32_t> canSeekAfter{0};  // CanSeekFrameMS answers 1 after this many calls

// The format attribute makes the compiler check each Record call's arguments against its format
// string.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  // Longer lines are truncated to 255 characters. Each call adds exactly one newline-ended line.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard lock(logLock);
  callLog += line;
  callLog += '\n';
}

// Each instance counts its own CanSeekFrameMS calls, so a new instance starts from zero again.
struct TmInstance {
  void* decoder;
  int32_t canSeekCalls;
};
// Set only by OpenTM4File. FakePlayers_RenderTm dereferences it, so a file must be opened before
// rendering.
TmInstance* lastOpened;
}  // namespace

// Every call since the last take, one line each.
FAKE_API const char* FakePlayers_TakeLog() {
  // Swapping hands the log to taken. The returned pointer stays valid only until the next take.
  std::lock_guard lock(logLock);
  taken.swap(callLog);
  callLog.clear();
  return taken.c_str();
}
FAKE_API int64_t FakePlayers_ClockNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  // For example, 2 s and 5 ns give 2000000005.
  return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
FAKE_API void FakePlayers_DeliverJp(int32_t port) {
  static uint8_t picture[6] = {1, 2, 3, 4, 5, 6};
  // The decode callback runs before the index callback. A callback that is not set is skipped.
  if (jpDecode) jpDecode(port, picture, sizeof picture, 352, 288, 1040, 7, 8);
  if (jpIndex) jpIndex(port);
}
// The instance opened last renders a picture of width x height (at most 64 x 64).
FAKE_API int32_t FakePlayers_RenderTm(int32_t width, int32_t height) {
  // 64 × 64 × 3/2 gives 6144 bytes, enough for one 4:2:0 picture at the 64 × 64 limit.
  static uint8_t picture[64 * 64 * 3 / 2];
  const TmPictureDescriptor descriptor{{0, 0}, width, height};
  return Tm4Dec_Render(lastOpened->decoder, picture, &descriptor, 0, 0);
}
FAKE_API void FakePlayers_SetCanSeekAfter(int32_t calls) { canSeekAfter = calls; }

// --- JP ---
FAKE_API int32_t Player_InitialDirectDraw() { Record("InitialDirectDraw"); return 31; }
FAKE_API int32_t Player_ReleaseDirectDraw() { Record("ReleaseDirectDraw"); return 1; }
FAKE_API int32_t Player_Play(int32_t port, void* window) { Record("Player_Play %d %p", port, window); return 1; }
FAKE_API int32_t Player_Stop(int32_t port) { Record("Player_Stop %d", port); return 1; }
FAKE_API int32_t Player_Pause(int32_t port) { Record("Player_Pause %d", port); return 1; }
FAKE_API int32_t Player_Fast(int32_t port) { Record("Player_Fast %d", port); return 1; }
FAKE_API int32_t Player_SetVolume(int32_t port, int32_t volume) { Record("Player_SetVolume %d %d", port, volume); return 1; }
FAKE_API int32_t Player_GetFileTime(int32_t port) { Record("Player_GetFileTime %d", port); return 90500; }
FAKE_API int32_t Player_SetDecodeCallBack(int32_t port, int32_t mode, JpDecodeCallback callback) {
  Record("Player_SetDecodeCallBack %d %d %s", port, mode, callback ? "set" : "none");
  // A null callback clears it, so a later FakePlayers_DeliverJp delivers nothing.
  jpDecode = callback;
  return 1;
}
FAKE_API int32_t Player_SetFileRefCallBack(int32_t port, JpIndexCallback callback) {
  Record("Player_SetFileRefCallBack %d %s", port, callback ? "set" : "none");
  jpIndex = callback;
  return 1;
}

// --- GV ---
FAKE_API int32_t GVPlay_Play(int32_t port, void* window) { Record("GVPlay_Play %d %p", port, window); return 1; }
FAKE_API int32_t GVPlay_Stop(int32_t port) { Record("GVPlay_Stop %d", port); return 1; }
FAKE_API int32_t GVPlay_StopSound() { Record("GVPlay_StopSound"); return 1; }

// --- TM ---
FAKE_API void* TM4KFILEPLAYER_CreateInstance() {
  Record("CreateInstance");
  // The decoder stays null until OpenTM4File opens one.
  return new TmInstance{nullptr, 0};
}
FAKE_API int32_t TM4KFILEPLAYER_ReleaseInstance(void** instance) {
  Record("ReleaseInstance");
  // The caller's pointer is reset to null after the delete.
  delete static_cast<TmInstance*>(*instance);
  *instance = nullptr;
  return 1;
}
FAKE_API int32_t TM4KFILEPLAYER_OpenTM4File(void* instance, const char* path, void* video, void* notify,
                                            uint32_t message) {
  Record("OpenTM4File %s %p %p %u", path, video, notify, message);
  lastOpened = static_cast<TmInstance*>(instance);
  // Opens the decoder through this library's own import of the decoder module.
  lastOpened->decoder = Tm4Dec_Open();
  return 1;
}
FAKE_API int32_t TM4KFILEPLAYER_CloseTM4File(void*) { Record("CloseTM4File"); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_GetFileHead(void*, uint8_t* head) {
  Record("GetFileHead");
  // The caller's buffer must hold at least 160 bytes.
  for (int i = 0; i < 160; ++i) head[i] = 0;
  const uint32_t lengthMs = 90500;
  // Writes the length little-endian into bytes 24 to 27: 90500 is 0x00016184, stored as 84 61 01
  // 00.
  for (int i = 0; i < 4; ++i) head[24 + i] = uint8_t(lengthMs >> (8 * i));
  return 1;
}
FAKE_API int32_t TM4KFILEPLAYER_CanSeekFrameMS(void* instance) {
  // Pre-increment, so with canSeekAfter at 2 the answers run 0, 0, 1, 1 and so on. With the
  // default of 0, the first call already answers 1. This entry is not logged.
  return ++static_cast<TmInstance*>(instance)->canSeekCalls > canSeekAfter ? 1 : 0;
}
// 91000 differs from the 90500 in the file head, so a caller's result shows which of the two it
// read. This entry and GetFrameCount are not logged.
FAKE_API uint32_t TM4KFILEPLAYER_GetLengthMilliSeconds(void*) { return 91000; }
FAKE_API int32_t TM4KFILEPLAYER_Play(void*) { Record("TM_Play"); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_Stop(void*) { Record("TM_Stop"); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_Pause(void*) { Record("TM_Pause"); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_SetVolume(void*, int32_t volume) { Record("TM_SetVolume %d", volume); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_Listen(void*, int32_t on) { Record("TM_Listen %d", on); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_SeekFile(void*, int32_t seconds) { Record("TM_SeekFile %d", seconds); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_GetFrameCount(void*) { return 2262; }
FAKE_API int32_t TM4KFILEPLAYER_SetMultiplePlay(void*, int32_t on) { Record("TM_SetMultiplePlay %d", on); return 1; }
FAKE_API int32_t TM4KFILEPLAYER_MultiplePlay(void*, double factor) { Record("TM_MultiplePlay %g", factor); return 1; }
