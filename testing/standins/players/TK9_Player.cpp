// Stand-in of TK9_Player.dll (kind TK, variant T9): the TKLPLAYER_ entries
// for the T9 header and an MPEG-4 stream, whose pictures go to a video
// callback as a record of three planes (rows padded, the record giving twice
// each plane's pitch) and whose sound (16-bit records at 16000 Hz, decoded
// only while EnableAudio has it on) goes to a callback of its own; each
// record carries the user value given at registration.
#include <algorithm>
#include <vector>

#include "converter/backends/MakerRecords.h"
#include "testing/standins/players/support/MakerPayloads.h"
#include "testing/standins/players/support/TkPlayerEntries.h"

namespace {

constexpr openlibs::LibraryFlavour kFlavour = [] {
  openlibs::LibraryFlavour f = players::kTkT9;
  f.soundOnlyWhenSwitchedOn = true;  // EnableAudio
  return f;
}();
players::TkPlayerTable tkPlayers{kFlavour};
std::array<std::atomic<int32_t>, openlibs::kPortCount> frameNumbers{};

// Bytes after each row of a plane, as the library's decoder leaves them.
constexpr int32_t kRowPadding = 16;

struct T9Registration {
  std::atomic<trelvix::T9VideoCallback> video{nullptr};
  std::atomic<void*> videoUser{nullptr};
  std::atomic<trelvix::T9SoundCallback> sound{nullptr};
  std::atomic<void*> soundUser{nullptr};
  std::vector<uint8_t> planes;  // used by the port's playback thread only
};
std::array<T9Registration, openlibs::kPortCount> registrations;

void OnFrame(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) {
  T9Registration& r = registrations[size_t(port)];
  const int32_t handle = players::TkPlayerTable::HandleOf(port);
  if (info->frameType == 101) {
    trelvix::T9SoundRecord record{};
    record.stamp = info->stamp;
    record.data = buffer;
    record.size = size;
    record.user = r.soundUser.load();
    if (auto sound = r.sound.load()) sound(handle, &record);
    return;
  }
  auto video = r.video.load();
  if (!video) return;
  // The core's picture is Y, U, V without padding; the library's has rows padded.
  const int32_t w = info->width, h = info->height;
  const int32_t widths[3] = {w, w / 2, w / 2}, rows[3] = {h, h / 2, h / 2};
  trelvix::T9VideoRecord record{};
  record.format = 0;
  record.width = w;
  record.height = h;
  record.frameRate = info->frameRate;
  record.stamp = info->stamp;
  record.user = r.videoUser.load();
  size_t total = 0;
  for (int p = 0; p < 3; ++p) total += size_t(widths[p] + kRowPadding) * size_t(rows[p]);
  r.planes.assign(total, 0);
  const uint8_t* from = buffer;
  uint8_t* to = r.planes.data();
  for (int p = 0; p < 3; ++p) {
    const int32_t pitch = widths[p] + kRowPadding;
    record.planes[p] = to;
    record.doublePitches[p] = pitch * 2;
    for (int32_t row = 0; row < rows[p]; ++row, from += widths[p], to += pitch)
      std::copy(from, from + widths[p], to);
  }
  video(handle, &record);
}

}  // namespace

TK_DEFINE_PLAYER_ENTRIES(1.0f)

extern "C" {

OPENLIBS_API int32_t TKLPLAYER_FileOpen(int32_t player, const char* path, int32_t /*mode*/) {
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.OpenFile(path); });
}

OPENLIBS_API int32_t TKLPLAYER_RegisterVideoDecodeCallBack(int32_t player, trelvix::T9VideoCallback callback,
                                                           void* user) {
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) {
    T9Registration& r = registrations[size_t(player - players::TkPlayerTable::kFirstHandle)];
    r.video = callback;
    r.videoUser = user;
    return p.SetDecodeCallback(callback || r.sound.load() ? &OnFrame : nullptr);
  });
}

OPENLIBS_API int32_t TKLPLAYER_RegisterAudioDecodeCallBack(int32_t player, trelvix::T9SoundCallback callback,
                                                           int32_t /*mode*/, void* user) {
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) {
    T9Registration& r = registrations[size_t(player - players::TkPlayerTable::kFirstHandle)];
    r.sound = callback;
    r.soundUser = user;
    return p.SetDecodeCallback(callback || r.video.load() ? &OnFrame : nullptr);
  });
}

}  // extern "C"
