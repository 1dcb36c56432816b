#pragma once
// The TKLPLAYER_ entries the three TK library stand-ins share, over a
// TkPlayerTable named `tkPlayers` and a per-port frame count `frameNumbers`.
// POSITION_SCALE is what a position of 1.0 is at the library (1, or 100 for
// a library that counts in percent). The libraries have no Fast or Slow: the
// caller sets the speed. Expand once, at namespace scope, in the entry table.
#include <atomic>

#include "openlibs/core/OpenPlayerTypes.h"
#include "testing/standins/players/support/TkPlayerTable.h"

// Call gives 1 only when the handle is live and the port method reports success; Query gives the
// port's value or the fallback, and GetLastError's fallback is kBadPort. Positions are divided by
// POSITION_SCALE on the way in and multiplied on the way out: with 100, FileSetPosition(h, 25.0)
// seeks to 0.25, and a port at 0.4 reports 40. SetVideoWindow and SetDisplayMode only check the
// handle. SetVolume accepts only 5000 to 9999. Stop resets the picture count only after the port
// stopped: for handle 0x102 that is frameNumbers[2].
#define TK_DEFINE_PLAYER_ENTRIES(POSITION_SCALE) \
extern "C" { \
OPENLIBS_API int32_t TKLPLAYER_CreatePlayer(int32_t /*mode*/, int32_t /*reserved*/) { return tkPlayers.Create(); } \
OPENLIBS_API int32_t TKLPLAYER_ReleasePlayer(int32_t player) { \
  tkPlayers.Release(player); \
  return 1; \
} \
OPENLIBS_API int32_t TKLPLAYER_SetVideoWindow(int32_t player, void*, int32_t) { \
  return tkPlayers.Find(player) ? 1 : 0; \
} \
OPENLIBS_API int32_t TKLPLAYER_SetDisplayMode(int32_t player, int32_t, int32_t) { \
  return tkPlayers.Find(player) ? 1 : 0; \
} \
/* Speed matters only while the library keeps the recording's clock. */ \
OPENLIBS_API int32_t TKLPLAYER_SetPlaySpeed(int32_t player, float speed) { \
  return speed > 0.0f && tkPlayers.Find(player) ? 1 : 0; \
} \
OPENLIBS_API int32_t TKLPLAYER_FileClose(int32_t player) { \
  return tkPlayers.Call(player, [](openlibs::PlayerPort& p) { return p.CloseFile(); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_Play(int32_t player) { \
  return tkPlayers.Call(player, [](openlibs::PlayerPort& p) { return p.Play(); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_Stop(int32_t player) { \
  const int32_t stopped = tkPlayers.Call(player, [](openlibs::PlayerPort& p) { return p.Stop(); }); \
  if (stopped) frameNumbers[size_t(player - players::TkPlayerTable::kFirstHandle)] = 0; \
  return stopped; \
} \
OPENLIBS_API int32_t TKLPLAYER_Pause(int32_t player) { \
  return tkPlayers.Call(player, [](openlibs::PlayerPort& p) { return p.Pause(true); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_SetVolume(int32_t player, int32_t volume) { \
  return volume >= 5000 && volume <= 9999 && tkPlayers.Find(player) ? 1 : 0; \
} \
OPENLIBS_API int32_t TKLPLAYER_EnableAudio(int32_t player, int32_t on) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SetSound(on != 0); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_SetDisplayCallBack(int32_t player, OpenDisplayCallback callback) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SetDisplayCallback(callback); }); \
} \
OPENLIBS_API int32_t Player_SetFileRefCallBack(int32_t player, OpenIndexCallback callback, int32_t user) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SetIndexCallback(callback, user); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_FileSetEndNotify(int32_t player, void* window, uint32_t message, int32_t) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SetEndMessage(window, message); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_ThrownFrames(int32_t player, int32_t count) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SetThrownBFrames(count); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_RefreshWindow(int32_t player) { \
  return tkPlayers.Call(player, [](openlibs::PlayerPort& p) { return p.Refresh(); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_FileSetPlayFrame(int32_t player, int32_t frame) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SeekFrame(frame); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_FileSetPosition(int32_t player, float position) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { return p.SeekPosition(position / (POSITION_SCALE)); }); \
} \
OPENLIBS_API float TKLPLAYER_FileGetPosition(int32_t player) { \
  return tkPlayers.Query(player, 0.0f, [](openlibs::PlayerPort& p) { return p.Position() * (POSITION_SCALE); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_FileGetTotalFrame(int32_t player) { \
  return tkPlayers.Query(player, 0, [](openlibs::PlayerPort& p) { return p.TotalFrames(); }); \
} \
/* Milliseconds. */ \
OPENLIBS_API int32_t TKLPLAYER_FileGetTotalTime(int32_t player) { \
  return tkPlayers.Query(player, 0, [](openlibs::PlayerPort& p) { return int32_t(p.DurationMs()); }); \
} \
OPENLIBS_API int32_t TKLPLAYER_GetLastError(int32_t player) { \
  return tkPlayers.Query(player, int32_t(openlibs::kBadPort), [](openlibs::PlayerPort& p) { return p.LastError(); }); \
} \
}

// TKL_Player's and TK7_Player's decode registration: pictures go to the video
// callback with a record that numbers them from 1, sound to the second
// callback, both with the user value given at registration. Expand once, at
// namespace scope, after TK_DEFINE_PLAYER_ENTRIES.
#define TK_DEFINE_NUMBERED_DECODE() \
namespace { \
struct TkRegistration { \
  std::atomic<trelvix::TkDecodeCallback> video{nullptr}, second{nullptr}; \
  std::atomic<void*> user{nullptr}; \
}; \
std::array<TkRegistration, openlibs::kPortCount> registrations; \
void OnNumberedFrame(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info, int32_t, int32_t) { \
  const TkRegistration& r = registrations[size_t(port)]; \
  const int32_t handle = players::TkPlayerTable::HandleOf(port); \
  if (info->frameType == 101) { \
    const trelvix::TkFrameRecord record{2, 0, 0, info->frameRate, info->stamp}; \
    if (auto second = r.second.load()) second(handle, buffer, size, &record, r.user.load()); \
    return; \
  } \
  const trelvix::TkFrameRecord record{trelvix::kTkVideoFrame, info->width, info->height, info->frameRate, \
                                      ++frameNumbers[size_t(port)]}; \
  if (auto video = r.video.load()) video(handle, buffer, size, &record, r.user.load()); \
} \
} \
extern "C" OPENLIBS_API int32_t TKLPLAYER_RegisterDecCallBack(int32_t player, trelvix::TkDecodeCallback video, \
                                                              trelvix::TkDecodeCallback second, void* user, \
                                                              int32_t /*mode*/) { \
  return tkPlayers.Call(player, [&](openlibs::PlayerPort& p) { \
    TkRegistration& r = registrations[size_t(player - players::TkPlayerTable::kFirstHandle)]; \
    r.video = video; \
    r.second = second; \
    r.user = user; \
    return p.SetDecodeCallback(video || second ? &OnNumberedFrame : nullptr); \
  }); \
}
