/* Quorbel: playback of DVR recordings through 16 independent ports (0..15).
 *
 * Every export taking a port returns 0 (0.0 for Quorbel_GetPlayPos) and does
 * nothing for a port outside 0..15. Results are 1 for success and 0 for
 * failure unless noted. A port is driven from one host thread at a time.
 *
 * Usual order on a port: Quorbel_SetFileRefCallBack (optional, before the
 * open), Quorbel_OpenFile, Quorbel_SetDecCallBack and Quorbel_SetFileEndMsg
 * (after the open; closing clears them), Quorbel_Play, controls and queries,
 * Quorbel_CloseFile. With a decode callback registered at the first Play,
 * pictures go to the callback as fast as they decode; otherwise they are
 * drawn into the window, paced by their time stamps. */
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

/* Called on the port's playback thread (on the caller's thread during a
   frame seek) with the decoder's own buffer. It must not pause, stop, seek
   or close its own port: those wait for the callback to return, so they are
   refused (return 0) when called from it. */
typedef void (*DecCallBack)(int32_t port, const uint8_t* buffer, int32_t size, const DecFrameInfo* info);
/* Called once on the reader's index thread when the frame index of the open
   recording is complete. Position seeks work only after it was called. */
typedef void (*FileRefCallBack)(int32_t port, int32_t user);

/* Closes what is open on the port, then opens path (UTF-8, at most 255
   bytes). window must be a registered window even for callback use. On
   failure Quorbel_GetLastError gives 1 (cannot open, or path too long) or 2
   (not recognised, or header rejected); a handle that is not a window fails
   without changing it. Only failures write the code. */
QUORBEL_API int32_t Quorbel_OpenFile(int32_t port, const char* path, QuorbelWindow window);
QUORBEL_API int32_t Quorbel_CloseFile(int32_t port);
/* Starts or resumes playback at normal speed; 1 if playing 10 ms later (0
   does not mean failure: the thread may take longer, or be at the end). */
QUORBEL_API int32_t Quorbel_Play(int32_t port, QuorbelWindow window);
/* Pauses and rewinds: the next Play starts at the first frame. */
QUORBEL_API int32_t Quorbel_Stop(int32_t port);
/* pause non-zero: pause (1). 0: resume; 1 if playing afterwards. */
QUORBEL_API int32_t Quorbel_Pause(int32_t port, int32_t pause);
/* Halve (down to 1/16) or double (up to 16x) the waits between frames and
   resume a paused port. */
QUORBEL_API int32_t Quorbel_Fast(int32_t port);
QUORBEL_API int32_t Quorbel_Slow(int32_t port);
/* Seek to the frame at position 0.0..1.0 of the index; fails until the
   index-complete callback was called. */
QUORBEL_API int32_t Quorbel_SetPlayPos(int32_t port, float position);
QUORBEL_API float Quorbel_GetPlayPos(int32_t port);
/* Decodes from the key frame at or before frame up to it and delivers that
   picture; playback goes on with the next frame. Fails for a frame outside
   the index and before the first Play. */
QUORBEL_API int32_t Quorbel_SetCurrentFrameNum(int32_t port, int32_t frame);
/* Number of the last frame read, -1 before the first. */
QUORBEL_API int32_t Quorbel_GetCurrentFrameNum(int32_t port);
QUORBEL_API int32_t Quorbel_GetFileTotalFrames(int32_t port);
QUORBEL_API int32_t Quorbel_GetFileDuration(int32_t port);
QUORBEL_API int32_t Quorbel_GetPlayedTime(int32_t port);
QUORBEL_API int32_t Quorbel_SetPlayedTime(int32_t port, int32_t time);
/* Window road only (0 with a decode callback or before the first Play):
   show the last picture again; save it as a 32-bit BMP at its own size. */
QUORBEL_API int32_t Quorbel_RefreshPlay(int32_t port);
QUORBEL_API int32_t Quorbel_Snapshot(int32_t port, const char* path);
QUORBEL_API int32_t Quorbel_SetDecCallBack(int32_t port, DecCallBack callback, void* reserved);
QUORBEL_API int32_t Quorbel_SetFileRefCallBack(int32_t port, FileRefCallBack callback, int32_t user);
/* At each arrival at the end of the recording, message is posted to window
   with wParam = port and lParam = 0 when the index skipped no damaged bytes.
   Otherwise (lParam is 64 bits wide) the high 32 bits of lParam hold the
   offset of the first skipped byte / 1024 and the low 32 bits the skipped
   bytes / 1024, rounded up and at least 1:
     lParam = ((first / 1024) << 32) | max(1, ceil(skipped / 1024)).
   The values are those of the index so far (final once the index-complete
   callback came). A recording cut short or a preallocated tail (zeros up to
   the end of the file) is not counted as skipped. */
QUORBEL_API int32_t Quorbel_SetFileEndMsg(int32_t port, QuorbelWindow window, uint32_t message);
QUORBEL_API int32_t Quorbel_GetLastError(int32_t port);
/* fd: a descriptor open for reading; its position is left where the last
   probe put it and it stays open. Returns the FormatId (1..56) or 0; some
   files that give 0 here still open. */
QUORBEL_API int32_t Quorbel_Probe(int32_t fd, int32_t reserved);
/* The library plays no sound: these return 1 (Quorbel_StopSound 0). */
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
