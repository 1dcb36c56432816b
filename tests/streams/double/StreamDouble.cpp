// A test double of PlayCtrl's stream entries (built as libPlayCtrl.so in a
// folder of its own): it keeps a log of what it is fed and answers as the
// test tells it to, with a source buffer that can be held full and a
// remainder that stays until the test empties it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#define DOUBLE_API extern "C" __attribute__((visibility("default")))

namespace {
std::mutex lock;
std::string log;
uint8_t header[40];
bool full = false;
bool openFails = false;
uint32_t remain = 0;
int inputs = 0, refusals = 0, remainPolls = 0;

void Note(const std::string& line) { log += line + " "; }
}  // namespace

// --- Control from the tests ---------------------------------------------
DOUBLE_API void StreamDouble_Clear() {
  std::lock_guard guard(lock);
  log.clear();
  std::memset(header, 0, sizeof header);
  full = openFails = false;
  remain = 0;
  inputs = refusals = remainPolls = 0;
}
DOUBLE_API void StreamDouble_SetFull(int value) { std::lock_guard guard(lock); full = value != 0; }
DOUBLE_API void StreamDouble_SetOpenFails(int value) { std::lock_guard guard(lock); openFails = value != 0; }
DOUBLE_API void StreamDouble_SetRemain(uint32_t value) { std::lock_guard guard(lock); remain = value; }
DOUBLE_API int StreamDouble_Inputs() { std::lock_guard guard(lock); return inputs; }
DOUBLE_API int StreamDouble_Refusals() { std::lock_guard guard(lock); return refusals; }
DOUBLE_API int StreamDouble_RemainPolls() { std::lock_guard guard(lock); return remainPolls; }
// The log: "open", "input:<first byte>x<size>", "reset", "play", "stop", "close", each followed by a space.
DOUBLE_API size_t StreamDouble_Log(char* out, size_t size) {
  std::lock_guard guard(lock);
  std::snprintf(out, size, "%s", log.c_str());
  return log.size();
}
DOUBLE_API void StreamDouble_Header(uint8_t* out) { std::lock_guard guard(lock); std::memcpy(out, header, 40); }

// --- The library's entries --------------------------------------------------
DOUBLE_API int32_t PlayM4_OpenStream(int32_t, uint8_t* data, uint32_t size, uint32_t) {
  std::lock_guard guard(lock);
  if (openFails || size != 40) return 0;
  std::memcpy(header, data, 40);
  Note("open");
  return 1;
}
#ifndef STREAM_DOUBLE_WITHOUT_INPUT
DOUBLE_API int32_t PlayM4_InputData(int32_t, uint8_t* data, uint32_t size) {
  std::lock_guard guard(lock);
  if (full) return ++refusals, 0;
  ++inputs;
  Note("input:" + std::to_string(size ? data[0] : 0) + "x" + std::to_string(size));
  return 1;
}
#endif
DOUBLE_API int32_t PlayM4_CloseStream(int32_t) { std::lock_guard guard(lock); Note("close"); return 1; }
DOUBLE_API int32_t PlayM4_SetStreamOpenMode(int32_t, uint32_t mode) {
  std::lock_guard guard(lock);
  Note("mode:" + std::to_string(mode));
  return 1;
}
DOUBLE_API int32_t PlayM4_ResetSourceBuffer(int32_t) { std::lock_guard guard(lock); Note("reset"); return 1; }
DOUBLE_API uint32_t PlayM4_GetSourceBufferRemain(int32_t) {
  std::lock_guard guard(lock);
  ++remainPolls;
  return remain;
}
DOUBLE_API int32_t PlayM4_Play(int32_t, void*) { std::lock_guard guard(lock); Note("play"); return 1; }
DOUBLE_API int32_t PlayM4_Stop(int32_t) { std::lock_guard guard(lock); Note("stop"); return 1; }
DOUBLE_API int32_t PlayM4_SetDecCallBack(int32_t, void*) { return 1; }
