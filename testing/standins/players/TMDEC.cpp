// Stand-in of TMDEC.dll (kind YH): the YH81_ entries over the open libraries'
// core, for the pack, system and padding headers and an MPEG program stream
// of MPEG-4. A port plays only after Create; time is in seconds as doubles;
// pictures go to a display callback that takes the size before the buffer.
#include <array>
#include <atomic>

#include "converter/backends/MakerRecords.h"
#include "openlibs/core/PortTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {

// Core ports of the YH kind: Create tests them with At, GetLastError queries them directly, and
// every other entry goes through Call or Query.
openlibs::PortTable ports{players::kYh};
// Set by YH81_Create for its port and cleared nowhere in this file, so a port stays usable after
// its first Create, and a repeated Create returns 1 again.
std::array<std::atomic<bool>, openlibs::kPortCount> created{};
// The caller's display callback per port, atomic because OnFrame loads it during playback while
// YH81_SetDisplayCallBack may store a new one.
std::array<std::atomic<trelvix::YhDisplayCallback>, openlibs::kPortCount> displays{};

// A port that Create made.
template <typename F>
int32_t Call(int32_t port, F f) {
  // Answers 0 without reaching the core for a port outside the table or not yet created; At is
  // tested first, so created is indexed only with a port the table accepts.
  return ports.At(port) && created[size_t(port)].load() ? ports.Call(port, f) : 0;
}
template <typename T, typename F>
T Query(int32_t port, T none, F f) {
  return ports.At(port) && created[size_t(port)].load() ? ports.Query(port, none, f) : none;
}

// Adapts the core's uniform decode callback to the YH display form: the size goes before the
// buffer, the two trailing ints are dropped, and a 0 goes between the stamp and the frame rate.
void OnFrame(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  if (info->frameType == 101) return;  // the library shows pictures only
  if (auto display = displays[size_t(port)].load())
    display(port, size, buffer, info->width, info->height, info->stamp, 0, info->frameRate);
}

// Core duration in ms as seconds: 90500 ms gives 90.5, and an empty file gives 0.0, which the seek
// entry tests for.
double Seconds(const openlibs::PlayerPort& p) { return double(p.DurationMs()) / 1000.0; }

}  // namespace

extern "C" {

// The window and client rectangle are ignored: Create only marks the port so the gated entries
// accept it, and answers 0 for a port the table rejects.
OPENLIBS_API int32_t YH81_Create(int32_t port, void* /*window*/, trelvix::YhRect /*client*/) {
  if (!ports.At(port)) return 0;
  created[size_t(port)] = true;
  return 1;
}
OPENLIBS_API int32_t YH81_OpenFile(int32_t port, const char* path) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.OpenFile(path); });
}
OPENLIBS_API int32_t YH81_CloseFile(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.CloseFile(); });
}
OPENLIBS_API int32_t YH81_Play(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t YH81_Stop(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.Stop(); });
}
OPENLIBS_API int32_t YH81_Pause(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.Pause(true); });
}
OPENLIBS_API int32_t YH81_Fast(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(+1); });
}
OPENLIBS_API int32_t YH81_Slow(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(-1); });
}
OPENLIBS_API int32_t YH81_SetVolume(int32_t port, int32_t volume) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.SetVolume(volume); });
}
OPENLIBS_API int32_t YH81_PlaySound(int32_t port, int32_t on) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.SetSound(on != 0); });
}
OPENLIBS_API int32_t YH81_CloseSound(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.SetSound(false); });
}
// The callback is stored before OnFrame is registered, so the first frame finds it; a null
// callback stores null and unregisters OnFrame. Both run inside Call, so only for a created port.
OPENLIBS_API int32_t YH81_SetDisplayCallBack(int32_t port, trelvix::YhDisplayCallback callback) {
  return Call(port, [&](openlibs::PlayerPort& p) {
    displays[size_t(port)] = callback;
    return p.SetDecodeCallback(callback ? &OnFrame : nullptr);
  });
}
OPENLIBS_API int32_t YH81_SetFileRefCallBack(int32_t port, OpenIndexCallback callback, int32_t user) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.SetIndexCallback(callback, user); });
}
OPENLIBS_API int32_t YH81_SetFileEndMsg(int32_t port, void* window, uint32_t message) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.SetEndMessage(window, message); });
}
OPENLIBS_API int32_t PlayM4_ThrowBFrameNum(int32_t port, int32_t count) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.SetThrownBFrames(count); });
}
OPENLIBS_API int32_t YH81_RefreshDisplay(int32_t port) {
  return Call(port, [](openlibs::PlayerPort& p) { return p.Refresh(); });
}
OPENLIBS_API int32_t YH81_SetCurrentFrameNum(int32_t port, int32_t frame) {
  return Call(port, [&](openlibs::PlayerPort& p) { return p.SeekFrame(frame); });
}
// Converts seconds to the core's fraction of the file: 30 s into a 120 s file seeks to 0.25. A
// file with no duration answers 0 without seeking, which also avoids dividing by zero.
OPENLIBS_API int32_t YH81_SetCurrentPosition(int32_t port, double seconds) {
  return Call(port, [&](openlibs::PlayerPort& p) {
    const double total = Seconds(p);
    return total > 0.0 && p.SeekPosition(float(seconds / total));
  });
}
// The inverse of the seek: a position of 0.25 in a 120 s file reads as 30.0 seconds.
OPENLIBS_API double YH81_GetCurrentPosition(int32_t port) {
  return Query(port, 0.0, [](openlibs::PlayerPort& p) { return double(p.Position()) * Seconds(p); });
}
OPENLIBS_API int32_t YH81_GetFileTotalFrames(int32_t port) {
  return Query(port, 0, [](openlibs::PlayerPort& p) { return p.TotalFrames(); });
}
OPENLIBS_API double YH81_GetTotalDuration(int32_t port) {
  return Query(port, 0.0, [](openlibs::PlayerPort& p) { return Seconds(p); });
}
OPENLIBS_API double YH81_GetCurrentFrameRate(int32_t port) {
  return Query(port, 0.0, [](openlibs::PlayerPort& p) { return double(p.FrameRate()); });
}
// Not gated by created: a valid port reports its error even before Create, and only a port the
// table rejects gets kBadPort.
OPENLIBS_API int32_t YH81_GetLastError(int32_t port) {
  return ports.Query(port, int32_t(openlibs::kBadPort), [](openlibs::PlayerPort& p) { return p.LastError(); });
}

}  // extern "C"
