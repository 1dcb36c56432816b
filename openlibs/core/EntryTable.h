/*
 * Macros that define a library's C entries. Each entry names a port and forwards the call through
 * the `ports` object visible where the macro is expanded: Call for actions, and Query with a value
 * of the entry's return type for reads. The lambdas take `auto&`, so the same text serves whatever
 * port type the table holds. OPENLIBS_DEFINE_ENTRIES expands OPENLIBS_DEFINE_ENTRIES_BUT_POSITION
 * and adds the two position entries, so a library expands exactly one of the two; expanding both
 * would define every shared entry twice.
 */
#pragma once
// The C entries both open libraries share, defined under a library's own
// prefix (PlayM4_, PLAY_) over its PortTable `ports`: each names a port and
// forwards to it. Expand once, at namespace scope, in the entry table.
// A library whose positions differ (another unit) expands
// OPENLIBS_DEFINE_ENTRIES_BUT_POSITION and defines SetPlayPos and GetPlayPos
// itself.
#include "openlibs/core/OpenPlayerTypes.h"
#include "openlibs/core/PortTable.h"

// SetPlayPos forwards the float unchanged to SeekPosition. GetPlayPos hands Query 0.0f, since its
// result is a float where the other queries give integers.
#define OPENLIBS_DEFINE_ENTRIES(PREFIX) \
OPENLIBS_DEFINE_ENTRIES_BUT_POSITION(PREFIX) \
extern "C" { \
OPENLIBS_API int32_t PREFIX##SetPlayPos(int32_t port, float position) { \
  return ports.Call(port, [&](auto& p) { return p.SeekPosition(position); }); \
} \
OPENLIBS_API float PREFIX##GetPlayPos(int32_t port) { \
  return ports.Query(port, 0.0f, [](auto& p) { return p.Position(); }); \
} \
}

// Each `extern "C"` block must stand at namespace scope, after `ports` is declared. Fast and Slow
// step the speed by one in either direction. Pause turns any nonzero value into true. GetLastError
// hands Query kBadPort where the other queries give 0.
#define OPENLIBS_DEFINE_ENTRIES_BUT_POSITION(PREFIX) \
extern "C" { \
OPENLIBS_API int32_t PREFIX##OpenFile(int32_t port, const char* path) { \
  return ports.Call(port, [&](auto& p) { return p.OpenFile(path); }); \
} \
OPENLIBS_API int32_t PREFIX##CloseFile(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.CloseFile(); }); \
} \
OPENLIBS_API int32_t PREFIX##Play(int32_t port, void* window) { \
  return ports.Call(port, [&](auto& p) { return p.Play(window); }); \
} \
OPENLIBS_API int32_t PREFIX##Stop(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.Stop(); }); \
} \
OPENLIBS_API int32_t PREFIX##Pause(int32_t port, int32_t pause) { \
  return ports.Call(port, [&](auto& p) { return p.Pause(pause != 0); }); \
} \
OPENLIBS_API int32_t PREFIX##Fast(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.ChangeSpeed(+1); }); \
} \
OPENLIBS_API int32_t PREFIX##Slow(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.ChangeSpeed(-1); }); \
} \
OPENLIBS_API int32_t PREFIX##SetVolume(int32_t port, int32_t volume) { \
  return ports.Call(port, [&](auto& p) { return p.SetVolume(volume); }); \
} \
OPENLIBS_API int32_t PREFIX##PlaySoundShare(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.SetSound(true); }); \
} \
OPENLIBS_API int32_t PREFIX##StopSoundShare(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.SetSound(false); }); \
} \
OPENLIBS_API int32_t PREFIX##SetDecCallBack(int32_t port, OpenDecodeCallback callback) { \
  return ports.Call(port, [&](auto& p) { return p.SetDecodeCallback(callback); }); \
} \
OPENLIBS_API int32_t PREFIX##SetFileRefCallBack(int32_t port, OpenIndexCallback callback, int32_t user) { \
  return ports.Call(port, [&](auto& p) { return p.SetIndexCallback(callback, user); }); \
} \
OPENLIBS_API int32_t PREFIX##SetFileEndMsg(int32_t port, void* window, uint32_t message) { \
  return ports.Call(port, [&](auto& p) { return p.SetEndMessage(window, message); }); \
} \
OPENLIBS_API int32_t PREFIX##ThrowBFrameNum(int32_t port, int32_t count) { \
  return ports.Call(port, [&](auto& p) { return p.SetThrownBFrames(count); }); \
} \
OPENLIBS_API int32_t PREFIX##RefreshPlay(int32_t port) { \
  return ports.Call(port, [](auto& p) { return p.Refresh(); }); \
} \
OPENLIBS_API int32_t PREFIX##SetCurrentFrameNum(int32_t port, int32_t frame) { \
  return ports.Call(port, [&](auto& p) { return p.SeekFrame(frame); }); \
} \
OPENLIBS_API int32_t PREFIX##GetFileTotalFrames(int32_t port) { \
  return ports.Query(port, 0, [](auto& p) { return p.TotalFrames(); }); \
} \
/* GetFileTime: whole seconds */ \
OPENLIBS_API int32_t PREFIX##GetFileTime(int32_t port) { \
  return ports.Query(port, 0, [](auto& p) { return p.DurationSeconds(); }); \
} \
OPENLIBS_API int32_t PREFIX##GetLastError(int32_t port) { \
  return ports.Query(port, int32_t(openlibs::kBadPort), [](auto& p) { return p.LastError(); }); \
} \
}
