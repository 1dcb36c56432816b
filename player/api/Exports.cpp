// The C interface: a port check and a forward to the port's operation.
#include <array>
#include <memory>

#include "platform/File.h"
#include "player/api/PlayerPort.h"
#include "player/include/Quorbel.h"
#include "player/readers/ProbeOrder.h"
#include "player/readers/ProbeSource.h"

namespace {

using quorbel::PlayerPort;

// Port numbers 0..15 index the table directly.
constexpr int32_t kPortCount = 16;

// Built when the library is loaded, in order 0..15; at unload every port is
// closed (its thread ended, its recording released) before it goes.
class PortTable {
 public:
  // Each PlayerPort is given its own index as its port number.
  PortTable() {
    for (int32_t i = 0; i < kPortCount; ++i) ports_[size_t(i)] = std::make_unique<PlayerPort>(i);
  }
  ~PortTable() {
    for (auto& port : ports_) port->Close();
  }
  // Out-of-range numbers give null, which OnPort turns into the failure value.
  PlayerPort* At(int32_t port) { return port >= 0 && port < kPortCount ? ports_[size_t(port)].get() : nullptr; }

 private:
  std::array<std::unique_ptr<PlayerPort>, kPortCount> ports_;
};

// Every export below reaches a port only through this table.
PortTable gPorts;

// Ports outside 0..15 give `failure` and change nothing.
template <typename Result, typename Operation>
Result OnPort(int32_t port, Result failure, Operation operation) {
  PlayerPort* p = gPorts.At(port);
  // The operation's result is cast to Result, so lambdas returning bool, int or float all fit one
  // template.
  return p ? Result(operation(*p)) : failure;
}

}  // namespace

extern "C" {

QUORBEL_API int32_t Quorbel_OpenFile(int32_t port, const char* path, QuorbelWindow window) {
  // Open's bool becomes 1 or 0; the path and window are passed on unchecked.
  return OnPort(port, 0, [&](PlayerPort& p) { return p.Open(path, window) ? 1 : 0; });
}

QUORBEL_API int32_t Quorbel_CloseFile(int32_t port) {
  // Close's own result is returned as is.
  return OnPort(port, 0, [](PlayerPort& p) { return p.Close(); });
}

QUORBEL_API int32_t Quorbel_Play(int32_t port, QuorbelWindow window) {
  return OnPort(port, 0, [&](PlayerPort& p) { return p.Play(window); });
}

QUORBEL_API int32_t Quorbel_Stop(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.Stop(); });
}

QUORBEL_API int32_t Quorbel_Pause(int32_t port, int32_t pause) {
  return OnPort(port, 0, [&](PlayerPort& p) { return p.Pause(pause); });
}

QUORBEL_API int32_t Quorbel_Fast(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.Fast(); });
}

QUORBEL_API int32_t Quorbel_Slow(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.Slow(); });
}

QUORBEL_API int32_t Quorbel_SetPlayPos(int32_t port, float position) {
  // SeekPosition's bool becomes 1 or 0.
  return OnPort(port, 0, [&](PlayerPort& p) { return p.SeekPosition(position) ? 1 : 0; });
}

QUORBEL_API float Quorbel_GetPlayPos(int32_t port) {
  // A bad port returns 0.0f, which cannot be told apart from a real position of 0.
  return OnPort(port, 0.0f, [](PlayerPort& p) { return p.Position(); });
}

QUORBEL_API int32_t Quorbel_SetCurrentFrameNum(int32_t port, int32_t frame) {
  return OnPort(port, 0, [&](PlayerPort& p) { return p.SeekFrame(frame) ? 1 : 0; });
}

QUORBEL_API int32_t Quorbel_GetCurrentFrameNum(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.CurrentFrame(); });
}

QUORBEL_API int32_t Quorbel_GetFileTotalFrames(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.TotalFrames(); });
}

QUORBEL_API int32_t Quorbel_GetFileDuration(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.Duration(); });
}

QUORBEL_API int32_t Quorbel_GetPlayedTime(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.PlayedTime(); });
}

// Both arguments are ignored; it returns 0 even for a valid port.
QUORBEL_API int32_t Quorbel_SetPlayedTime(int32_t, int32_t) { return 0; }

QUORBEL_API int32_t Quorbel_RefreshPlay(int32_t port) {
  return OnPort(port, 0, [](PlayerPort& p) { return p.Refresh(); });
}

QUORBEL_API int32_t Quorbel_Snapshot(int32_t port, const char* path) {
  return OnPort(port, 0, [&](PlayerPort& p) { return p.Snapshot(path); });
}

QUORBEL_API int32_t Quorbel_SetDecCallBack(int32_t port, DecCallBack callback, void* /*reserved*/) {
  // The reserved pointer is not read; only the callback is handed to the port.
  return OnPort(port, 0, [&](PlayerPort& p) { return p.SetDecCallBack(callback); });
}

QUORBEL_API int32_t Quorbel_SetFileRefCallBack(int32_t port, FileRefCallBack callback, int32_t user) {
  return OnPort(port, 0, [&](PlayerPort& p) { return p.SetFileRefCallBack(callback, user); });
}

QUORBEL_API int32_t Quorbel_SetFileEndMsg(int32_t port, QuorbelWindow window, uint32_t message) {
  return OnPort(port, 0, [&](PlayerPort& p) { return p.SetFileEndMsg(window, message); });
}

QUORBEL_API int32_t Quorbel_GetLastError(int32_t port) {
  // A bad port also yields 0, the same value a port may report for its own error.
  return OnPort(port, 0, [](PlayerPort& p) { return p.LastError(); });
}

QUORBEL_API int32_t Quorbel_Probe(int32_t fd, int32_t /*reserved*/) {
  // A negative descriptor is refused before anything is borrowed.
  if (fd < 0) return 0;
  // The caller's descriptor: probes seek and read through it and leave its
  // position where the last one put it; it is not closed here.
  platform::File file = platform::File::Borrow(fd);
  // The source reads through the borrowed file, and both are locals, so the file outlives the
  // probe; ProbeFormat's result is returned unchanged.
  quorbel::FileProbeSource source(file);
  return quorbel::ProbeFormat(source);
}

// The library plays no sound: the sound exports only check the port.
QUORBEL_API int32_t Quorbel_SetVolume(int32_t port, int32_t) {
  // The volume is ignored; a valid port always gives 1.
  return OnPort(port, 0, [](PlayerPort&) { return 1; });
}

QUORBEL_API int32_t Quorbel_PlaySound(int32_t port) {
  return OnPort(port, 0, [](PlayerPort&) { return 1; });
}

// Two more names of the same function.
QUORBEL_API int32_t Quorbel_PlaySoundShare(int32_t port) __attribute__((alias("Quorbel_PlaySound")));
// Because of the alias, StopSoundShare also returns 1 for a valid port, the same as PlaySound.
QUORBEL_API int32_t Quorbel_StopSoundShare(int32_t port) __attribute__((alias("Quorbel_PlaySound")));

// It takes no port and always returns 0.
QUORBEL_API int32_t Quorbel_StopSound(void) { return 0; }

}  // extern "C"
