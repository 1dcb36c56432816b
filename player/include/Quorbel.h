/* Quorbel: playback of DVR recordings through 16 independent ports. */
#ifndef QUORBEL_H
#define QUORBEL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QUORBEL_BUILD)
#define QUORBEL_API __attribute__((visibility("default")))
#else
#define QUORBEL_API
#endif

/* A window handle issued by the platform layer's window registry. */
typedef void* QuorbelWindow;

/* One decoded picture; valid only during the decode callback. */
typedef struct DecFrameInfo {
  int32_t width;
  int32_t height;
  int32_t stamp;     /* ms, the time of the frame's index entry */
  float frameRate;   /* frames per second of the recording */
  int32_t frameType; /* 3: planar Y,U,V 4:2:0; 4: planar Y,V,U 4:2:0 */
} DecFrameInfo;

typedef void (*DecCallBack)(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* info);
typedef void (*FileRefCallBack)(int32_t port, int32_t user);

QUORBEL_API int32_t Quorbel_OpenFile(int32_t port, const char* path, QuorbelWindow window);
QUORBEL_API int32_t Quorbel_CloseFile(int32_t port);
QUORBEL_API int32_t Quorbel_Play(int32_t port, QuorbelWindow window);
QUORBEL_API int32_t Quorbel_Stop(int32_t port);
QUORBEL_API int32_t Quorbel_Pause(int32_t port, int32_t pause);
QUORBEL_API int32_t Quorbel_Fast(int32_t port);
QUORBEL_API int32_t Quorbel_Slow(int32_t port);
QUORBEL_API int32_t Quorbel_SetPlayPos(int32_t port, float position);
QUORBEL_API float Quorbel_GetPlayPos(int32_t port);
QUORBEL_API int32_t Quorbel_SetCurrentFrameNum(int32_t port, int32_t frame);
QUORBEL_API int32_t Quorbel_GetCurrentFrameNum(int32_t port);
QUORBEL_API int32_t Quorbel_GetFileTotalFrames(int32_t port);
QUORBEL_API int32_t Quorbel_GetFileDuration(int32_t port);
QUORBEL_API int32_t Quorbel_GetPlayedTime(int32_t port);
QUORBEL_API int32_t Quorbel_SetPlayedTime(int32_t port, int32_t time);
QUORBEL_API int32_t Quorbel_RefreshPlay(int32_t port);
QUORBEL_API int32_t Quorbel_Snapshot(int32_t port, const char* path);
QUORBEL_API int32_t Quorbel_SetDecCallBack(int32_t port, DecCallBack callback, void* reserved);
QUORBEL_API int32_t Quorbel_SetFileRefCallBack(int32_t port, FileRefCallBack callback, int32_t user);
QUORBEL_API int32_t Quorbel_SetFileEndMsg(int32_t port, QuorbelWindow window, uint32_t message);
QUORBEL_API int32_t Quorbel_GetLastError(int32_t port);
/* fd: a descriptor open for reading; its position is left where the last
   probe put it. */
QUORBEL_API int32_t Quorbel_Probe(int32_t fd, int32_t reserved);
QUORBEL_API int32_t Quorbel_SetVolume(int32_t port, int32_t volume);
QUORBEL_API int32_t Quorbel_PlaySound(int32_t port);
QUORBEL_API int32_t Quorbel_PlaySoundShare(int32_t port);
QUORBEL_API int32_t Quorbel_StopSoundShare(int32_t port);
QUORBEL_API int32_t Quorbel_StopSound(void);

#ifdef __cplusplus
}
static_assert(sizeof(DecFrameInfo) == 20, "DecFrameInfo is a 20-byte record");
#endif

#endif
