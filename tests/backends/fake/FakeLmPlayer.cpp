// A fake of LM_PlayerSDK that logs every call and counts how its display
// set-up is used: initialising it twice, or releasing it when it is not set
// up, is misuse. Play hands one planar picture to the play callback.
#include <atomic>
#include <vector>

#include "converter/backends/MakerRecords.h"
#include "tests/backends/fake/FakeCallLog.h"

using namespace trelvix;
using fakelog::Record;
using fakelog::SetOrNone;

namespace {
std::atomic<int32_t> initResult{1};
std::atomic<bool> initialised{false};
std::atomic<int32_t> inits{0}, releases{0}, misuse{0};
LmPlayCallback playCallback;
uint8_t* destination;
}  // namespace

extern "C" {

const char* FakeLm_Calls() { return fakelog::Take(); }
void FakeLm_SetInitResult(int32_t result) { initResult = result; }
void FakeLm_Counts(int32_t* initCount, int32_t* releaseCount, int32_t* misuseCount) {
  *initCount = inits;
  *releaseCount = releases;
  *misuseCount = misuse;
}

int32_t LM_Player_InitDirectX(void* window) {
  Record("InitDirectX %p", window);
  ++inits;
  if (initResult == 0) return 0;
  if (initialised.exchange(true)) ++misuse;
  return initResult;
}
int32_t LM_Player_ReleaseDirectX() {
  Record("ReleaseDirectX");
  ++releases;
  if (!initialised.exchange(false)) ++misuse;
  return 1;
}
int32_t LM_Player_SetUserControlDirectX(int32_t port, int32_t on) {
  Record("SetUserControlDirectX %d %d", port, on);
  return 1;
}
int32_t LM_Player_OpenFileWithMsg(int32_t port, const char* path, void* window, uint32_t message, int32_t mode) {
  Record("OpenFileWithMsg %d %s %p %u %d", port, path, window, message, mode);
  return 71;
}
int32_t LM_Player_Close(int32_t port) { Record("Close %d", port); return 72; }
int32_t LM_Player_Play(int32_t port, void* window) {
  Record("Play %d %p", port, window);
  if (playCallback) {
    // 4 x 2 luma with rows 6 apart, then 2 rows of 2 chroma bytes 3 apart.
    uint8_t source[] = {1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0, 9, 10, 0, 11, 12, 0};
    const LmFrameRecord record{kLmPlanarFormat, 0, 25, 1, 4, 2, 6, 12};
    playCallback(source, &record, destination, 0);
  }
  return 73;
}
int32_t LM_Player_Stop(int32_t port) { Record("Stop %d", port); return 74; }
int32_t LM_Player_SetPlayCallBack(int32_t port, LmPlayCallback callback, uint8_t* buffer) {
  Record("SetPlayCallBack %d %s %s", port, SetOrNone((void*)callback), SetOrNone(buffer));
  playCallback = callback;
  destination = buffer;
  return 75;
}
int32_t LM_Player_GetFileTotalTime(int32_t port) { Record("GetFileTotalTime %d", port); return 90500; }

}  // extern "C"
