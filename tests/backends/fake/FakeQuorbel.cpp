// A stand-in for libQuorbel.so that records the last call it received, so
// tests can check what a PlayerBackend passes for each operation. Play
// delivers one picture record through the registered decode callback.
#include <cstdio>

#include "player/include/Quorbel.h"

namespace {
// Holds only the most recent call, since each Record overwrites it. snprintf truncates to 511
// characters plus the terminator, so a long path is cut short rather than overrunning the buffer.
char lastCall[512];
// One slot shared by every port: the last SetDecCallBack wins whatever port it named, and Play
// delivers nothing until one is stored.
DecCallBack decodeCallback;

template <typename... Args>
void Record(const char* format, Args... args) {
  // The arguments go to snprintf unchanged, so callers must pass types that match the format; this
  // is why the float position is widened to double explicitly.
  std::snprintf(lastCall, sizeof lastCall, format, args...);
}
}  // namespace

extern "C" {

// Returns the buffer itself rather than a copy, so its text changes with the next call. Before any
// call it is empty, because static storage starts zeroed.
QUORBEL_API const char* FakeQuorbel_LastCall() { return lastCall; }

QUORBEL_API int32_t Quorbel_OpenFile(int32_t port, const char* path, QuorbelWindow window) {
  Record("OpenFile %d %s %p", port, path, window);
  // Each entry point returns its own distinct number (11, 12, 13, …), so a test can tell which
  // call's result a backend passed on.
  return 11;
}
QUORBEL_API int32_t Quorbel_CloseFile(int32_t port) { Record("CloseFile %d", port); return 12; }
QUORBEL_API int32_t Quorbel_Play(int32_t port, QuorbelWindow window) {
  Record("Play %d %p", port, window);
  // The picture is delivered synchronously, before Play returns 13, so a backend's callback runs
  // on the calling thread while Play is still on the stack.
  if (decodeCallback) {
    // Static, so the pointer handed to the callback stays valid after Play returns; its size is
    // sizeof picture, six bytes.
    static uint8_t picture[6] = {1, 2, 3, 4, 5, 6};
    const DecFrameInfo record{352, 288, 1040, 29.97f, 3};
    decodeCallback(port, picture, sizeof picture, &record);
  }
  return 13;
}
QUORBEL_API int32_t Quorbel_Stop(int32_t port) { Record("Stop %d", port); return 14; }
QUORBEL_API int32_t Quorbel_Pause(int32_t port, int32_t pause) { Record("Pause %d %d", port, pause); return 15; }
QUORBEL_API int32_t Quorbel_Fast(int32_t port) { Record("Fast %d", port); return 16; }
QUORBEL_API int32_t Quorbel_Slow(int32_t port) { Record("Slow %d", port); return 17; }
QUORBEL_API int32_t Quorbel_SetPlayPos(int32_t port, float position) {
  // Recorded with three decimals, so 0.5f on port 3 logs "SetPlayPos 3 0.500".
  Record("SetPlayPos %d %.3f", port, double(position));
  return 18;
}
// Always 0.25, whatever position was set earlier; nothing is stored.
QUORBEL_API float Quorbel_GetPlayPos(int32_t port) { Record("GetPlayPos %d", port); return 0.25f; }
QUORBEL_API int32_t Quorbel_SetCurrentFrameNum(int32_t port, int32_t frame) {
  Record("SetCurrentFrameNum %d %d", port, frame);
  return 19;
}
QUORBEL_API int32_t Quorbel_GetFileTotalFrames(int32_t port) { Record("GetFileTotalFrames %d", port); return 77; }
QUORBEL_API int32_t Quorbel_GetFileDuration(int32_t port) { Record("GetFileDuration %d", port); return 90500; }
QUORBEL_API int32_t Quorbel_RefreshPlay(int32_t port) { Record("RefreshPlay %d", port); return 20; }
QUORBEL_API int32_t Quorbel_SetDecCallBack(int32_t port, DecCallBack callback, void* reserved) {
  // Only whether the pointer is null appears in the log, as "set" or "none". Passing null clears
  // the slot, so a later Play delivers nothing.
  Record("SetDecCallBack %d %s %p", port, callback ? "set" : "none", reserved);
  decodeCallback = callback;
  return 21;
}
QUORBEL_API int32_t Quorbel_SetFileRefCallBack(int32_t port, FileRefCallBack callback, int32_t user) {
  Record("SetFileRefCallBack %d %s %d", port, callback ? "set" : "none", user);
  // The callback runs synchronously, with user unchanged, before this call returns. A backend
  // waiting for the index therefore sees it finished inside the registration itself.
  if (callback) callback(port, user);  // as if the index were complete at once
  return 22;
}
QUORBEL_API int32_t Quorbel_SetFileEndMsg(int32_t port, QuorbelWindow window, uint32_t message) {
  Record("SetFileEndMsg %d %p %u", port, window, message);
  return 23;
}
QUORBEL_API int32_t Quorbel_GetLastError(int32_t port) { Record("GetLastError %d", port); return 2; }
QUORBEL_API int32_t Quorbel_SetVolume(int32_t port, int32_t volume) {
  Record("SetVolume %d %d", port, volume);
  return 24;
}
QUORBEL_API int32_t Quorbel_PlaySoundShare(int32_t port) { Record("PlaySoundShare %d", port); return 25; }
QUORBEL_API int32_t Quorbel_StopSoundShare(int32_t port) { Record("StopSoundShare %d", port); return 26; }

}  // extern "C"
