// A test double of "TKL_AVIConvert.dll" whose position the test sets
// (FakeTkl_SetPosition) and which counts the calls it receives. Built
// whole, and with no entries at all (FAKE_TKL_EMPTY).
#include <atomic>
#include <cstdint>

#define FAKE_API extern "C" __attribute__((visibility("default")))

namespace {
std::atomic<int32_t> gPosition{0};
std::atomic<int32_t> gCalls{0};
std::atomic<int32_t> gOpenResult{3};
}  // namespace

FAKE_API void FakeTkl_SetPosition(int32_t position) { gPosition = position; }
FAKE_API void FakeTkl_SetOpenResult(int32_t handle) { gOpenResult = handle; }
FAKE_API int32_t FakeTkl_Calls() { return gCalls.load(); }

#ifndef FAKE_TKL_EMPTY
FAKE_API int32_t TKL_AVIConvertOpen() {
  ++gCalls;
  return gOpenResult.load();
}
FAKE_API int32_t TKL_RegistConvertEndMsg(int32_t handle, void*, uint32_t, int32_t) {
  ++gCalls;
  return handle == 3 ? 0 : -1;
}
FAKE_API int32_t TKL_AVISetConvertSpeed(int32_t handle, int32_t) {
  ++gCalls;
  return handle == 3 ? 0 : -1;
}
FAKE_API int32_t TKL_AVIConvertStart(int32_t handle, const char*, const char*) {
  ++gCalls;
  return handle == 3 ? 0 : -1;
}
FAKE_API int32_t TKL_AVIConvertStop(int32_t) {
  ++gCalls;
  return 0;
}
FAKE_API int32_t TKL_AVIConvertClose(int32_t, int32_t) {
  ++gCalls;
  return 0;
}
FAKE_API int32_t TKL_AVIConvertGetPos(int32_t) { return gPosition.load(); }
#endif
