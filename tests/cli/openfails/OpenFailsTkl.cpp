// A libTKL_Player.so with the entries a conversion calls, whose open always fails with error 7.
#include <cstdint>

#define ENTRY extern "C" __attribute__((visibility("default")))

// Returns a nonzero player handle so that creating the player succeeds. The run then fails at
// FileOpen, which returns 0, and GetLastError reports 7.
ENTRY int32_t TKLPLAYER_CreatePlayer(int32_t, int32_t) { return 0x100; }
ENTRY int32_t TKLPLAYER_ReleasePlayer(int32_t) { return 1; }
ENTRY int32_t TKLPLAYER_FileOpen(int32_t, const char*, int32_t) { return 0; }
ENTRY int32_t TKLPLAYER_FileClose(int32_t) { return 0; }
ENTRY int32_t TKLPLAYER_Play(int32_t) { return 0; }
ENTRY int32_t TKLPLAYER_Stop(int32_t) { return 0; }
// Registration and notify entries return 1, so none of them fails before the open does.
ENTRY int32_t TKLPLAYER_RegisterDecCallBack(int32_t, void*, void*, void*, int32_t) { return 1; }
ENTRY int32_t TKLPLAYER_FileSetEndNotify(int32_t, void*, uint32_t, int32_t) { return 1; }
ENTRY int32_t TKLPLAYER_GetLastError(int32_t) { return 7; }
