// One library built under the names of the JP, GV and TM libraries, with the entries a conversion calls, whose open always fails (error 7 where the kind can tell one).
#include <cstdint>

#define ENTRY extern "C" __attribute__((visibility("default")))

// JP
ENTRY int32_t Player_OpenFile(int32_t, const char*) { return 0; }
ENTRY int32_t Player_CloseFile(int32_t) { return 0; }
ENTRY int32_t Player_Play(int32_t, void*) { return 0; }
ENTRY int32_t Player_Stop(int32_t) { return 0; }
ENTRY int32_t Player_SetDecodeCallBack(int32_t, int32_t, void*) { return 1; }
ENTRY int32_t Player_SetPlayEndMsg(int32_t, void*, uint32_t) { return 1; }
ENTRY int32_t Player_GetLastError(int32_t) { return 7; }
// GV
ENTRY int32_t GVPlay_OpenFile(int32_t, const char*) { return 0; }
ENTRY int32_t GVPlay_CloseFile(int32_t) { return 0; }
ENTRY int32_t GVPlay_Play(int32_t, void*) { return 0; }
ENTRY int32_t GVPlay_Stop(int32_t) { return 0; }
ENTRY int32_t GVPlay_SetDecCallBack(int32_t, void*) { return 1; }
ENTRY int32_t GVPlay_SetFileEndMsg(int32_t, void*, uint32_t) { return 1; }
ENTRY int32_t GVPlay_GetLastError(int32_t) { return 7; }
// TM: no error entry
namespace {
int instance;
}
ENTRY void* TM4KFILEPLAYER_CreateInstance() { return &instance; }
ENTRY int32_t TM4KFILEPLAYER_ReleaseInstance(void** i) { *i = nullptr; return 1; }
ENTRY int32_t TM4KFILEPLAYER_OpenTM4File(void*, const char*, void*, void*, uint32_t) { return 0; }
ENTRY int32_t TM4KFILEPLAYER_CloseTM4File(void*) { return 0; }
ENTRY int32_t TM4KFILEPLAYER_Play(void*) { return 0; }
ENTRY int32_t TM4KFILEPLAYER_Stop(void*) { return 0; }
