/*
 * Each entry forwards to one core port through ports.Call or ports.Query, which answer 0 or the
 * given default for a port the table rejects; per-port state beyond the core lives in extras,
 * indexed by the same port. Play restarts the port's ClockPacer, and Stop and CloseFile cancel it.
 * SetDecCallBack keeps the caller's callback in extras and registers Decoded with the core in its
 * place.
 */
#pragma once
// The GVPlay_ entries of the GV libraries (GVPlaySDK and hvPlaySDK) over a
// core PortTable named `ports`, which the including source defines first;
// each GV library's source includes this once. The decode callback has the
// uniform form; pictures are paced by the clock (ClockPacer). Sound comes in
// the library's sound buffer, whose whole size the call reports: 40 ms of
// 16-bit samples at 8000 Hz (640 bytes) fill its start, silence the rest.
// The file time is in milliseconds; StopSound takes no port and silences
// every port.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "openlibs/core/EntryTable.h"
#include "testing/standins/players/support/ClockPacer.h"

namespace gvplayer {

// Every sound callback reports this full size whatever the record's length: a 640-byte record
// leaves the last 384 bytes silent, and a longer one is cut to 1024.
inline constexpr size_t kSoundBufferBytes = 1024;

// The callback is atomic because SetDecCallBack stores it while Decoded loads it. The sound buffer
// is refilled for each sound record, so the data a callback got is overwritten by the next one.
struct PortExtras {
  std::atomic<OpenDecodeCallback> decode{nullptr};
  players::ClockPacer pacer;
  std::vector<uint8_t> sound = std::vector<uint8_t>(kSoundBufferBytes);  // used by the playback thread only
};
inline PortExtras extras[openlibs::kPortCount];

// Frames of type 3 wait for their stamp and are dropped if the wait is cancelled; other types pass
// unpaced. The callback is loaded after the wait, so one cleared during it is not called.
inline void Decoded(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t r1, int32_t r2) {
  PortExtras& x = extras[port];
  if (info->frameType == 3 && !x.pacer.WaitFor(info->stamp)) return;
  const OpenDecodeCallback callback = x.decode.load();
  if (!callback) return;
  if (info->frameType != 101) return callback(port, buffer, size, info, r1, r2);
  // Zeroed first so the tail after a short record is silence; a negative size copies nothing and
  // leaves an all-silent 1024-byte buffer.
  std::fill(x.sound.begin(), x.sound.end(), 0);
  std::memcpy(x.sound.data(), buffer, std::min(x.sound.size(), size_t(std::max(size, 0))));
  callback(port, x.sound.data(), int32_t(x.sound.size()), info, r1, r2);
}

}  // namespace gvplayer

extern "C" {
OPENLIBS_API int32_t GVPlay_OpenFile(int32_t port, const char* path) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.OpenFile(path); });
}
OPENLIBS_API int32_t GVPlay_CloseFile(int32_t port) {
  // Cancel comes before the core closes, so a picture held in WaitFor returns false and is dropped
  // instead of arriving late; At guards the extras index.
  if (ports.At(port)) gvplayer::extras[port].pacer.Cancel();
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.CloseFile(); });
}
OPENLIBS_API int32_t GVPlay_Play(int32_t port, void*) {
  // Restart comes before the core plays, so the next picture re-anchors the clock to its own
  // stamp; the cancel flag is cleared only in that picture's WaitFor.
  if (ports.At(port)) gvplayer::extras[port].pacer.Restart();
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t GVPlay_Stop(int32_t port) {
  if (ports.At(port)) gvplayer::extras[port].pacer.Cancel();
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Stop(); });
}
// The pacer is left alone and its clock runs on through a pause, so after resuming, pictures whose
// stamps fell due meanwhile pass unheld until playback catches up.
OPENLIBS_API int32_t GVPlay_Pause(int32_t port, int32_t pause) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.Pause(pause != 0); });
}
OPENLIBS_API int32_t GVPlay_Fast(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(+1); });
}
OPENLIBS_API int32_t GVPlay_Slow(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(-1); });
}
OPENLIBS_API int32_t GVPlay_SetVolume(int32_t port, int32_t volume) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetVolume(volume); });
}
OPENLIBS_API int32_t GVPlay_PlaySound(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.SetSound(true); });
}
OPENLIBS_API int32_t GVPlay_StopSound() {
  for (int32_t port = 0; port < openlibs::kPortCount; ++port) ports.At(port)->SetSound(false);
  return 1;
}
// A rejected port answers 0 before extras changes; the callback is stored before Decoded is
// registered, and a null one unregisters Decoded.
OPENLIBS_API int32_t GVPlay_SetDecCallBack(int32_t port, OpenDecodeCallback callback) {
  if (!ports.At(port)) return 0;
  gvplayer::extras[port].decode.store(callback);
  return ports.Call(port, [&](openlibs::PlayerPort& p) {
    return p.SetDecodeCallback(callback ? &gvplayer::Decoded : nullptr);
  });
}
OPENLIBS_API int32_t GVPlay_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
OPENLIBS_API int32_t GVPlay_SetFileRefCallBack(int32_t port, OpenIndexCallback callback, int32_t user) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetIndexCallback(callback, user); });
}
OPENLIBS_API int32_t GVPlay_SetFileEndMsg(int32_t port, void* window, uint32_t message) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetEndMessage(window, message); });
}
OPENLIBS_API int32_t GVPlay_ThrowBFrameNum(int32_t port, int32_t count) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetThrownBFrames(count); });
}
OPENLIBS_API int32_t GVPlay_RefreshPlay(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Refresh(); });
}
OPENLIBS_API int32_t GVPlay_SetCurrentFrameNum(int32_t port, int32_t frame) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekFrame(frame); });
}
OPENLIBS_API int32_t GVPlay_SetPlayPos(int32_t port, float position) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekPosition(position); });
}
OPENLIBS_API float GVPlay_GetPlayPos(int32_t port) {
  return ports.Query(port, 0.0f, [](openlibs::PlayerPort& p) { return p.Position(); });
}
OPENLIBS_API int32_t GVPlay_GetFileTotalFrames(int32_t port) {
  return ports.Query(port, 0, [](openlibs::PlayerPort& p) { return p.TotalFrames(); });
}
OPENLIBS_API int32_t GVPlay_GetFileTime(int32_t port) {  // ms
  return ports.Query(port, 0, [](openlibs::PlayerPort& p) { return int32_t(p.DurationMs()); });
}
OPENLIBS_API int32_t GVPlay_GetLastError(int32_t port) {
  return ports.Query(port, int32_t(openlibs::kBadPort), [](openlibs::PlayerPort& p) { return p.LastError(); });
}
}
