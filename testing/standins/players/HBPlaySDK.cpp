// Stand-in of HBPlaySDK.dll's playback entries (kind HB) over the open
// libraries' core, for a 64-byte "YINHEBMW" header and an H.264 stream. The
// library's file also holds the stream decoder entries of the decoder
// stand-in (../HBPlaySDK.cpp), built into the same lib.
// Its ways: OpenFileA forgets the end message and the index callback given
// before it; the decode callback is taken only with the picture option 1537
// and then gets packed Y U Y V 4:2:2 pictures (frame type 258) and 16-bit
// sound at 8000 Hz (frame type 1538, no switch needed); Pause takes the port
// only; the length has a milliseconds entry of its own.
#include <array>
#include <atomic>
#include <vector>

#include "openlibs/core/OpenPlayerTypes.h"
#include "openlibs/core/PortTable.h"
#include "testing/standins/players/support/MakerPayloads.h"

namespace {

using openlibs::PlayerPort;

constexpr int32_t kPictureOption = 1537;
constexpr int32_t kPackedYuyv = 258;
constexpr int32_t kPlanarPicture = 3;
constexpr int32_t kCoreSound = 101;
constexpr int32_t kSound16At8000 = 1538;

openlibs::PortTable ports{players::kHb};
std::array<std::atomic<OpenDecodeCallback>, openlibs::kPortCount> decodeCallbacks{};
std::array<std::vector<uint8_t>, openlibs::kPortCount> packed;  // each used by its port's playback thread only

// Planar 4:2:0 (Y, U, V) to packed Y0 U Y1 V, each chroma row used for two picture rows.
void Pack(const uint8_t* planar, int32_t width, int32_t height, std::vector<uint8_t>& out) {
  const size_t w = size_t(width), h = size_t(height), cw = (w + 1) / 2, ch = (h + 1) / 2;
  const uint8_t* u = planar + w * h;
  const uint8_t* v = u + cw * ch;
  out.resize(w * h * 2);
  for (size_t y = 0; y < h; ++y) {
    uint8_t* row = out.data() + y * w * 2;
    const uint8_t* luma = planar + y * w;
    const uint8_t* uRow = u + (y / 2) * cw;
    const uint8_t* vRow = v + (y / 2) * cw;
    for (size_t x = 0; x < w; ++x) {
      row[2 * x] = luma[x];
      row[2 * x + 1] = x % 2 ? vRow[x / 2] : uRow[x / 2];
    }
  }
}

void DeliverPacked(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  if (port < 0 || port >= openlibs::kPortCount) return;
  const OpenDecodeCallback callback = decodeCallbacks[size_t(port)].load();
  if (!callback) return;
  if (info->frameType == kCoreSound) {
    OpenFrameInfo sound = *info;
    sound.frameType = kSound16At8000;
    return callback(port, buffer, size, &sound, 0, 0);
  }
  if (info->frameType != kPlanarPicture) return callback(port, buffer, size, info, 0, 0);
  std::vector<uint8_t>& out = packed[size_t(port)];
  Pack(buffer, info->width, info->height, out);
  OpenFrameInfo record = *info;
  record.frameType = kPackedYuyv;
  callback(port, out.data(), int32_t(out.size()), &record, 0, 0);
}

}  // namespace

extern "C" {

OPENLIBS_API int32_t HB_PLAY_OpenFileA(int32_t port, const char* path) {
  return ports.Call(port, [&](PlayerPort& p) {
    p.SetEndMessage(nullptr, 0);
    p.SetIndexCallback(nullptr, 0);
    return p.OpenFile(path);
  });
}
OPENLIBS_API int32_t HB_PLAY_CloseFile(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.CloseFile(); }); }
OPENLIBS_API int32_t HB_PLAY_Play(int32_t port, void* /*window*/) {
  return ports.Call(port, [](PlayerPort& p) { return p.Play(); });
}
OPENLIBS_API int32_t HB_PLAY_Stop(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.Stop(); }); }
OPENLIBS_API int32_t HB_PLAY_Pause(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.Pause(true); }); }
OPENLIBS_API int32_t HB_PLAY_Fast(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.ChangeSpeed(+1); }); }
OPENLIBS_API int32_t HB_PLAY_Slow(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.ChangeSpeed(-1); }); }
OPENLIBS_API int32_t HB_PLAY_SetVolume(int32_t port, int32_t volume) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetVolume(volume); });
}
OPENLIBS_API int32_t HB_PLAY_PlaySound(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.SetSound(true); }); }
OPENLIBS_API int32_t HB_PLAY_CloseSound(int32_t port) {
  return ports.Call(port, [](PlayerPort& p) { return p.SetSound(false); });
}
OPENLIBS_API int32_t HB_PLAY_SetDecCallBack(int32_t port, OpenDecodeCallback callback, int32_t option) {
  if (option != kPictureOption) return 0;
  return ports.Call(port, [&](PlayerPort& p) {
    decodeCallbacks[size_t(port)] = callback;
    return p.SetDecodeCallback(callback ? &DeliverPacked : nullptr);
  });
}
OPENLIBS_API int32_t HB_PLAY_SetDisplayCallBack(int32_t port, OpenDisplayCallback callback) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetDisplayCallback(callback); });
}
OPENLIBS_API int32_t HB_PLAY_SetIndexInfoCallBack(int32_t port, OpenIndexCallback callback, int32_t user) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetIndexCallback(callback, user); });
}
OPENLIBS_API int32_t HB_PLAY_SetFileEndMsg(int32_t port, void* window, uint32_t message) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SetEndMessage(window, message); });
}
OPENLIBS_API int32_t HB_PLAY_RefreshPlay(int32_t port) { return ports.Call(port, [](PlayerPort& p) { return p.Refresh(); }); }
OPENLIBS_API int32_t HB_PLAY_SetCurrentFrameNum(int32_t port, int32_t frame) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SeekFrame(frame); });
}
OPENLIBS_API int32_t HB_PLAY_SetPlayPos(int32_t port, float position) {
  return ports.Call(port, [&](PlayerPort& p) { return p.SeekPosition(position); });
}
OPENLIBS_API float HB_PLAY_GetPlayPos(int32_t port) {
  return ports.Query(port, 0.0f, [](PlayerPort& p) { return p.Position(); });
}
OPENLIBS_API int32_t HB_PLAY_GetFileTotalFrames(int32_t port) {
  return ports.Query(port, 0, [](PlayerPort& p) { return p.TotalFrames(); });
}
OPENLIBS_API int32_t HB_PLAY_GetFileTime(int32_t port) {
  return ports.Query(port, 0, [](PlayerPort& p) { return p.DurationSeconds(); });
}
OPENLIBS_API int32_t HB_PLAY_GetFileTimeMilliSec(int32_t port) {
  return ports.Query(port, 0, [](PlayerPort& p) { return int32_t(p.DurationMs()); });
}
OPENLIBS_API int32_t HB_PLAY_GetLastError(int32_t port) {
  return ports.Query(port, int32_t(openlibs::kBadPort), [](PlayerPort& p) { return p.LastError(); });
}
// Options of the playback; nothing here depends on them.
OPENLIBS_API int32_t HB_PLAY_SetPlayOption(int32_t, int32_t, int32_t) { return 1; }

}  // extern "C"
