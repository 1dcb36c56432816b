// A libPlayCtrl.so with the entries a conversion calls, whose open always fails with error 7.
#include <cstdint>

#define ENTRY extern "C" __attribute__((visibility("default")))

ENTRY int32_t PlayM4_OpenFile(int32_t, const char*) { return 0; }
ENTRY int32_t PlayM4_CloseFile(int32_t) { return 0; }
ENTRY int32_t PlayM4_Play(int32_t, void*) { return 0; }
ENTRY int32_t PlayM4_Stop(int32_t) { return 0; }
ENTRY int32_t PlayM4_SetDecCallBack(int32_t, void*) { return 1; }
ENTRY int32_t PlayM4_SetFileEndMsg(int32_t, void*, uint32_t) { return 1; }
ENTRY int32_t PlayM4_GetLastError(int32_t) { return 7; }
