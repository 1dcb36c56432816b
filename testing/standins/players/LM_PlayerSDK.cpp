// Stand-in of LM_PlayerSDK.dll (kind LM): the LM_Player_ entries over the
// open libraries' core, for the 2048-byte header and "00dc" chunks of MPEG-4
// ("01wb" chunks of 16-bit sound at 16000 Hz, always decoded).
// Nothing opens before InitDirectX. OpenFileWithMsg takes the end notice,
// which also carries the index notice (2 in the high word of wParam) right
// after the open. Pictures go to the play callback as a planar Y, V, U record
// with padded rows, together with the destination given at registration; the
// callback's result is the pause in ms before the next frame.
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "converter/backends/MakerRecords.h"
#include "openlibs/core/PortTable.h"
#include "platform/Window.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {

constexpr openlibs::LibraryFlavour kFlavour = [] {
  openlibs::LibraryFlavour f = players::kLm;
  f.chromaVFirst = true;
  return f;
}();
openlibs::PortTable ports{kFlavour};
std::atomic<int32_t> displayUsers{0};

// Bytes after each luma row (chroma rows get half), as the library's decoder leaves them.
constexpr int32_t kRowPadding = 32;
constexpr uintptr_t kIndexNotice = uintptr_t(2) << 16;

struct LmRegistration {
  std::atomic<trelvix::LmPlayCallback> callback{nullptr};
  std::atomic<uint8_t*> destination{nullptr};
  std::vector<uint8_t> source;  // used by the port's playback thread only
};
std::array<LmRegistration, openlibs::kPortCount> registrations;

void Pace(int32_t ms) {
  if (ms > 0 && ms < 1000) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void OnFrame(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  LmRegistration& r = registrations[size_t(port)];
  auto callback = r.callback.load();
  if (!callback) return;
  if (info->frameType == 101) {
    const trelvix::LmFrameRecord record{trelvix::kLmSoundFormat, 0, info->frameRate, 1, 0, 0, 0, size};
    Pace(callback(buffer, &record, r.destination.load(), 0));
    return;
  }
  // The core's picture is Y, V, U without padding; the library's rows are padded.
  const int32_t w = info->width, h = info->height, pitch = w + kRowPadding;
  r.source.assign(size_t(pitch) * size_t(h) * 3 / 2, 0);
  const uint8_t* from = buffer;
  uint8_t* to = r.source.data();
  for (int32_t row = 0; row < h; ++row, from += w, to += pitch) std::copy(from, from + w, to);
  for (int32_t row = 0; row < h; ++row, from += w / 2, to += pitch / 2) std::copy(from, from + w / 2, to);
  const trelvix::LmFrameRecord record{trelvix::kLmPlanarFormat, 0, info->frameRate * 1000, 1000, w, h, pitch,
                                      w * h * 3 / 2};
  Pace(callback(r.source.data(), &record, r.destination.load(), 0));
}

}  // namespace

extern "C" {

OPENLIBS_API int32_t LM_Player_InitDirectX(void* /*window*/) {
  ++displayUsers;
  return 1;
}
OPENLIBS_API int32_t LM_Player_ReleaseDirectX() {
  --displayUsers;
  return 1;
}
OPENLIBS_API int32_t LM_Player_SetUserControlDirectX(int32_t port, int32_t) { return ports.At(port) ? 1 : 0; }
OPENLIBS_API int32_t LM_Player_OpenFileWithMsg(int32_t port, const char* path, void* window, uint32_t message,
                                               int32_t /*mode*/) {
  if (displayUsers.load() < 1) return 0;
  return ports.Call(port, [&](openlibs::PlayerPort& p) {
    if (!p.SetEndMessage(window, message) || !p.OpenFile(path)) return false;
    platform::PostMessage(window, message, kIndexNotice | uintptr_t(port), 0);
    return true;
  });
}
OPENLIBS_API int32_t LM_Player_Close(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.CloseFile(); });
}
OPENLIBS_API int32_t LM_Player_Play(int32_t port, void* /*window*/) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t LM_Player_Stop(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Stop(); });
}
OPENLIBS_API int32_t LM_Player_Pause(int32_t port, int32_t pause) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.Pause(pause != 0); });
}
OPENLIBS_API int32_t LM_Player_Fast(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(+1); });
}
OPENLIBS_API int32_t LM_Player_Slow(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.ChangeSpeed(-1); });
}
OPENLIBS_API int32_t LM_Player_SetVolume(int32_t port, int32_t volume) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SetVolume(volume); });
}
OPENLIBS_API int32_t LM_Player_PlaySoundShare(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.SetSound(true); });
}
OPENLIBS_API int32_t LM_Player_StopSoundShare(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.SetSound(false); });
}
OPENLIBS_API int32_t LM_Player_SetPlayCallBack(int32_t port, trelvix::LmPlayCallback callback, uint8_t* destination) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) {
    LmRegistration& r = registrations[size_t(port)];
    r.callback = callback;
    r.destination = destination;
    return p.SetDecodeCallback(callback ? &OnFrame : nullptr);
  });
}
OPENLIBS_API int32_t LM_Player_RefreshPlay(int32_t port) {
  return ports.Call(port, [](openlibs::PlayerPort& p) { return p.Refresh(); });
}
OPENLIBS_API int32_t LM_Player_SetPlayFrameNum(int32_t port, int32_t frame) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekFrame(frame); });
}
OPENLIBS_API int32_t LM_Player_SetPlayPos(int32_t port, float position) {
  return ports.Call(port, [&](openlibs::PlayerPort& p) { return p.SeekPosition(position); });
}
OPENLIBS_API float LM_Player_GetPlayPos(int32_t port) {
  return ports.Query(port, 0.0f, [](openlibs::PlayerPort& p) { return p.Position(); });
}
OPENLIBS_API int32_t LM_Player_GetFileTotalFrames(int32_t port) {
  return ports.Query(port, 0, [](openlibs::PlayerPort& p) { return p.TotalFrames(); });
}
// Milliseconds.
OPENLIBS_API int32_t LM_Player_GetFileTotalTime(int32_t port) {
  return ports.Query(port, 0, [](openlibs::PlayerPort& p) { return int32_t(p.DurationMs()); });
}
OPENLIBS_API int32_t LM_Player_GetLastError(int32_t port) {
  return ports.Query(port, int32_t(openlibs::kBadPort), [](openlibs::PlayerPort& p) { return p.LastError(); });
}

}  // extern "C"
