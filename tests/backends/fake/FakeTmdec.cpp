// A fake of TMDEC (kind YH) that logs every call. Play shows one picture
// through the display callback; the recording lasts 90.5 s at 25 frames/s.
#include "converter/backends/MakerRecords.h"
#include "tests/backends/fake/FakeCallLog.h"

using namespace trelvix;
using fakelog::Record;
using fakelog::SetOrNone;

namespace {
// What YH81_Create returns: 1 unless FakeYh_SetCreateResult changed it, letting a test choose the
// result a backend must handle.
int32_t createResult = 1;
// One slot for every port, set or cleared by SetDisplayCallBack; Play calls it only when it is
// non-null.
YhDisplayCallback display;
}  // namespace

extern "C" {

const char* FakeYh_Calls() { return fakelog::Take(); }
void FakeYh_SetCreateResult(int32_t result) { createResult = result; }

int32_t YH81_Create(int32_t port, void* window, YhRect rect) {
  // The rectangle arrives by value; its edges are logged in left, top, right, bottom order.
  Record("Create %d %p %d %d %d %d", port, window, rect.left, rect.top, rect.right, rect.bottom);
  return createResult;
}
int32_t YH81_OpenFile(int32_t port, const char* path) { Record("OpenFile %d %s", port, path); return 51; }
int32_t YH81_CloseFile(int32_t port) { Record("CloseFile %d", port); return 52; }
int32_t YH81_Play(int32_t port) {
  Record("Play %d", port);
  // Static, so the buffer outlives Play for a callback that keeps the pointer.
  static uint8_t picture[6] = {6, 5, 4, 3, 2, 1};
  // The call is synchronous, inside Play. This callback takes the size before the buffer pointer,
  // the reverse of the decode callbacks in the other two libraries here.
  if (display) display(port, sizeof picture, picture, 2, 2, 480, 0, 15);
  return 53;
}
int32_t YH81_Stop(int32_t port) { Record("Stop %d", port); return 54; }
int32_t YH81_Pause(int32_t port) { Record("Pause %d", port); return 55; }
int32_t YH81_Fast(int32_t port) { Record("Fast %d", port); return 56; }
int32_t YH81_Slow(int32_t port) { Record("Slow %d", port); return 57; }
int32_t YH81_SetVolume(int32_t port, int32_t volume) { Record("SetVolume %d %d", port, volume); return 58; }
int32_t YH81_PlaySound(int32_t port, int32_t on) { Record("PlaySound %d %d", port, on); return 59; }
int32_t YH81_CloseSound(int32_t port) { Record("CloseSound %d", port); return 60; }
int32_t YH81_SetDisplayCallBack(int32_t port, YhDisplayCallback callback) {
  Record("SetDisplayCallBack %d %s", port, SetOrNone((void*)callback));
  display = callback;
  return 61;
}
int32_t YH81_SetFileRefCallBack(int32_t port, void* callback, int32_t user) {
  Record("SetFileRefCallBack %d %s %d", port, SetOrNone(callback), user);
  return 62;
}
int32_t YH81_SetFileEndMsg(int32_t port, void* window, uint32_t message) {
  Record("SetFileEndMsg %d %p %u", port, window, message);
  return 63;
}
// Logged under its full name, unlike the YH81 calls whose prefix is dropped, so the log tells this
// entry point apart.
int32_t PlayM4_ThrowBFrameNum(int32_t port, int32_t n) { Record("PlayM4_ThrowBFrameNum %d %d", port, n); return 64; }
int32_t YH81_RefreshDisplay(int32_t port) { Record("RefreshDisplay %d", port); return 65; }
int32_t YH81_SetCurrentFrameNum(int32_t port, int32_t n) { Record("SetCurrentFrameNum %d %d", port, n); return 66; }
int32_t YH81_SetCurrentPosition(int32_t port, double seconds) {
  // seconds is already a double, so it goes to %f unconverted and is logged with three decimals.
  Record("SetCurrentPosition %d %.3f", port, seconds);
  return 67;
}
// Position, frame count, duration and rate are fixed answers; SetCurrentPosition and
// SetCurrentFrameNum store nothing that would change them.
double YH81_GetCurrentPosition(int32_t port) { Record("GetCurrentPosition %d", port); return 45.25; }
int32_t YH81_GetFileTotalFrames(int32_t port) { Record("GetFileTotalFrames %d", port); return 11; }
double YH81_GetTotalDuration(int32_t port) { Record("GetTotalDuration %d", port); return 90.5; }
double YH81_GetCurrentFrameRate(int32_t port) { Record("GetCurrentFrameRate %d", port); return 25.0; }
// Always reports 4, regardless of earlier calls.
int32_t YH81_GetLastError(int32_t port) { Record("GetLastError %d", port); return 4; }

}  // extern "C"
