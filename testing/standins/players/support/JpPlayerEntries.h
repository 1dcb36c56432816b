/*
 * Each entry forwards to one core port through ports.Call or ports.Query, which answer 0 or the
 * given default for a port the table rejects. The caller's decode and index callbacks are kept in
 * extras, and the core gets the Decoded and Indexed wrappers instead, which turn the uniform
 * callback forms into the JP ones. Play restarts the port's pacer, and Stop and CloseFile cancel
 * it.
 */
#pragma once
// The Player_ entries of the JP libraries (JPPlayApi and J7PlayApi) over a
// core PortTable named `ports`, which the including source defines first;
// each JP library's source includes this once. Pictures are paced by the
// clock (ClockPacer) and handed to the JP decode callback with their size
// and stamp as arguments; the index callback gets the port alone; the file
// time is in milliseconds. No sound reaches the decode callback.
#include <atomic>

#include "converter/backends/JpTmRecords.h"
#include "openlibs/core/EntryTable.h"
#include "testing/standins/players/support/ClockPacer.h"

namespace jpplayer {

// Both callbacks are atomic because the setter entries store them while the wrappers load them
// during playback.
struct PortExtras {
  std::atomic<trelvix::JpDecodeCallback> decode{nullptr};
  std::atomic<trelvix::JpIndexCallback> index{nullptr};
  players::ClockPacer pacer;
};
inline PortExtras extras[openlibs::kPortCount];

// Only frames of type 3 go on, each held until its stamp is due; any other type, and a picture
// whose wait was cancelled, is dropped without a call. The last two JP arguments are always 0.
inline void Decoded(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  PortExtras& x = extras[port];
  if (info->frameType != 3 || !x.pacer.WaitFor(info->stamp)) return;
  if (const trelvix::JpDecodeCallback callback = x.decode.load())
    callback(port, buffer, size, info->width, info->height, info->stamp, 0, 0);
}

// The core's user value is ignored, since it is registered as 0; the JP callback gets only the
// port.
inline void Indexed(int32_t port, int32_t) {
  if (const trelvix::JpIndexCallback callback = extras[port].index.load()) callback(port);
}

}  // namespace jpplayer

extern "C" {
// Both DirectDraw entries do nothing and report success.
OPENLIBS_API int32_t Player_InitialDirectDraw() { return 1; }
OPENLIBS_API int32_t Player_ReleaseDirectDraw() { return 1; }
OPENLIBS_API int32_t Player_OpenFile(int32_t port, const char* path) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.OpenFile(path); });
}
OPENLIBS_API int32_t Player_CloseFile(int32_t port) {
  // Cancelled before the core closes, so a picture waiting in the pacer is dropped instead of
  // delivered.
  if (ports.At(port)) jpplayer::extras[port].pacer.Cancel();
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.CloseFile(); });
}
OPENLIBS_API int32_t Player_Play(int32_t port, void*) {
  if (ports.At(port)) jpplayer::extras[port].pacer.Restart();
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t Player_Stop(int32_t port) {
  if (ports.At(port)) jpplayer::extras[port].pacer.Cancel();
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Stop(); });
}
// Pauses only: the pacer is not touched, so pictures that fell due during the pause pass unheld
// afterwards.
OPENLIBS_API int32_t Player_Pause(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Pause(true); });
}
OPENLIBS_API int32_t Player_Fast(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(+1); });
}
OPENLIBS_API int32_t Player_Slow(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(-1); });
}
OPENLIBS_API int32_t Player_SetVolume(int32_t port, int32_t volume) {  // 0..10000
  // A volume outside 0..10000, such as 10001 or -1, answers 0 without reaching the core; the check
  // runs inside Call, so a bad port also gives 0.
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return volume >= 0 && volume <= 10000 && p.SetVolume(volume); });
}
OPENLIBS_API int32_t Player_OpenSound(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.SetSound(true); });
}
OPENLIBS_API int32_t Player_CloseSound(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.SetSound(false); });
}
// Mode 2: decoded pictures for the caller, none drawn.
OPENLIBS_API int32_t Player_SetDecodeCallBack(int32_t port, int32_t mode, trelvix::JpDecodeCallback callback) {
  // Any mode but 2 is refused before extras changes; the callback is stored before Decoded is
  // registered, and a null one unregisters Decoded.
  if (!ports.At(port) || mode != 2) return 0;
  jpplayer::extras[port].decode.store(callback);
  return ports.Call(port, [&](openlibs::PlayerPort& p) {
    return p.SetDecodeCallback(callback ? &jpplayer::Decoded : nullptr);
  });
}
OPENLIBS_API int32_t Player_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
OPENLIBS_API int32_t Player_SetFileRefCallBack(int32_t port, trelvix::JpIndexCallback callback) {
  // Stores the JP callback, then registers Indexed with user 0; a null callback unregisters
  // Indexed, and a rejected port answers 0 before extras changes.
  if (!ports.At(port)) return 0;
  jpplayer::extras[port].index.store(callback);
  return ports.Call(port, [&](openlibs::PlayerPort& p) {
    return p.SetIndexCallback(callback ? &jpplayer::Indexed : nullptr, 0);
  });
}
OPENLIBS_API int32_t Player_SetPlayEndMsg(int32_t port, void* window, uint32_t message) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetEndMessage(window, message); });
}
OPENLIBS_API int32_t Player_ThrowBFrameNum(int32_t port, int32_t count) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetThrownBFrames(count); });
}
OPENLIBS_API int32_t Player_Refresh(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Refresh(); });
}
OPENLIBS_API int32_t Player_SetPlayedFrames(int32_t port, int32_t frame) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekFrame(frame); });
}
OPENLIBS_API int32_t Player_SetPlayPosition(int32_t port, float position) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekPosition(position); });
}
OPENLIBS_API float Player_GetPlayPosition(int32_t port) {
  return ports.Query(port, 0.0f, [](openlibs::PlayerPort& p) { return p.Position(); });
}
OPENLIBS_API int32_t Player_GetFileFrames(int32_t port) {
  return ports.Query(port, 0, [](openlibs::PlayerPort& p) { return p.TotalFrames(); });
}
OPENLIBS_API int32_t Player_GetFileTime(int32_t port) {  // ms
  return ports.Query(port, 0, [](openlibs::PlayerPort& p) { return int32_t(p.DurationMs()); });
}
// Only a port the table rejects gets kBadPort; any other reports the core's last error.
OPENLIBS_API int32_t Player_GetLastError(int32_t port) {
  return ports.Query(port, int32_t(openlibs::kBadPort), [](openlibs::PlayerPort& p) { return p.LastError(); });
}
}
