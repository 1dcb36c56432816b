// Stand-in of JVSDKP.dll (kind JV): the JVSP_ entries (and two Hik_PlayM4_
// ones) over the open libraries' core, for a 16-byte "JVS" header and an
// H.264 stream. Its ways: nothing opens before JVSP_InitSDK; the decode
// callback gets the library's own frame record, the in-house library's
// DecFrameInfo shape (rate as a float, type last).
#include <array>
#include <atomic>

#include "openlibs/core/OpenPlayerTypes.h"
#include "openlibs/core/PortTable.h"
#include "player/include/Quorbel.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {

using openlibs::PlayerPort;

// One table of ports for kind JV; every entry below goes through it.
openlibs::PortTable ports{players::kJv};
// Counts InitSDK calls not yet matched by ReleaseSDK; OpenFile refuses while it is zero or below.
std::atomic<int32_t> sdkUsers{0};
// One slot per port for the caller's callback, atomic so SetDecCallBack can replace it while
// DeliverRecord reads it.
std::array<std::atomic<DecCallBack>, openlibs::kPortCount> decodeCallbacks{};

// The port is range-checked because it indexes decodeCallbacks. The record is a local built from
// OpenFrameInfo with the rate as a float and the type last, so the callback must not keep its
// pointer after returning; the buffer passes through unchanged.
void DeliverRecord(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  if (port < 0 || port >= openlibs::kPortCount) return;
  if (const DecCallBack callback = decodeCallbacks[size_t(port)].load()) {
    const DecFrameInfo record{info->width, info->height, info->stamp, float(info->frameRate), info->frameType};
    callback(port, buffer, size, &record);
  }
}

}  // namespace

extern "C" {

// Each call adds one user, so two InitSDK calls need two ReleaseSDK calls before opening is
// refused again.
OPENLIBS_API int32_t JVSP_InitSDK(int32_t /*flags*/) {
  ++sdkUsers;
  return 1;
}
// With no users it returns 0 and leaves the count unchanged.
OPENLIBS_API int32_t JVSP_ReleaseSDK() {
  if (sdkUsers.load() <= 0) return 0;
  --sdkUsers;
  return 1;
}
// Before InitSDK it returns 0 without calling into the port table at all.
OPENLIBS_API int32_t JVSP_OpenFile(int32_t port, const char* path) {
  if (sdkUsers.load() <= 0) return 0;
  return ports.Call(port, [&](PlayerPort& p) { return p.OpenFile(path); });
}
OPENLIBS_API int32_t JVSP_CloseFile(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.CloseFile(); }); }
OPENLIBS_API int32_t JVSP_Play(int32_t port, void* /*window*/) {
  return ports.Call(port, [](PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t JVSP_Stop(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.Stop(); }); }
// Any non-zero value pauses; zero resumes.
OPENLIBS_API int32_t JVSP_Pause(int32_t port, int32_t pause) {
  return ports.Call(port, [&](PlayerPort& p) { return p.Pause(pause != 0); });
}
OPENLIBS_API int32_t JVSP_Fast(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.ChangeSpeed(+1); }); }
OPENLIBS_API int32_t JVSP_Slow(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.ChangeSpeed(-1); }); }
OPENLIBS_API int32_t JVSP_SetVolume(int32_t port, int32_t volume) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetVolume(volume); });
}
OPENLIBS_API int32_t JVSP_PlaySoundShare(int32_t port) {
  return ports.Call(port, [](PlayerPort& p) { return p.SetSound(true); });
}
OPENLIBS_API int32_t JVSP_StopSoundShare(int32_t port) {
  return ports.Call(port, [](PlayerPort& p) { return p.SetSound(false); });
}
// The caller's callback is stored before the core is given DeliverRecord, so the first frame finds
// it; a null callback clears the slot and the core's callback alike.
OPENLIBS_API int32_t JVSP_SetDecCallBack(int32_t port, DecCallBack callback, void* /*reserved*/) {
  return ports.Call(port, [&](PlayerPort& p) {
    decodeCallbacks[size_t(port)] = callback;
    return p.SetDecodeCallback(callback ? &DeliverRecord : nullptr);
  });
}
// Despite its name this entry serves the same JV ports.
OPENLIBS_API int32_t Hik_PlayM4_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
OPENLIBS_API int32_t JVSP_SetFileRefCallBack(int32_t port, OpenIndexCallback callback, int32_t user) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetIndexCallback(callback, user); });
}
OPENLIBS_API int32_t JVSP_SetFileEndMsg(int32_t port, void* window, uint32_t message) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetEndMessage(window, message); });
}
OPENLIBS_API int32_t Hik_PlayM4_ThrowBFrameNum(int32_t port, int32_t count) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetThrownBFrames(count); });
}
OPENLIBS_API int32_t JVSP_RefreshWindow(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.Refresh(); }); }
OPENLIBS_API int32_t JVSP_SetCurrentFrameNum(int32_t port, int32_t frame) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SeekFrame(frame); });
}
OPENLIBS_API int32_t JVSP_SetPlayPos(int32_t port, float position) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SeekPosition(position); });
}
// The second argument of Query is the value given back in place of the port's answer; for
// LastError it is kBadPort.
OPENLIBS_API float JVSP_GetPlayPos(int32_t port) {
  return ports.Query(port, 0.0f, [](PlayerPort& p) { return p.Position(); });
}
OPENLIBS_API int32_t JVSP_GetTotalFrames(int32_t port) {
  return ports.Query(port, 0, [](PlayerPort& p) { return p.TotalFrames(); });
}
// Whole seconds only; this library has no milliseconds entry.
OPENLIBS_API int32_t JVSP_GetFileTime(int32_t port) {
  return ports.Query(port, 0, [](PlayerPort& p) { return p.DurationSeconds(); });
}
OPENLIBS_API int32_t JVSP_GetLastError(int32_t port) {
  return ports.Query(port, int32_t(openlibs::kBadPort), [](PlayerPort& p) { return p.LastError(); });
}

}  // extern "C"
