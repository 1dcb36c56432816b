#pragma once
// The entries of the stream decoder library "MP4.dll" (kind DH) as the
// converter calls them. Our own libMP4.so and the test stand-in define them
// with these types. Every entry names the decoder by the caller's port.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A decoded picture, planar 4:2:0 (Y, U, V), width x height + (width x height) / 2
// bytes; valid only during the call. `size` and `frame` are the library's own
// (ours passes the byte count and the picture's number since MP4_Open).
typedef void (*Mp4DisplayCallback)(int32_t port, uint8_t* picture, int32_t size, int32_t frame, int32_t width,
                                   int32_t height);

typedef int32_t (*Mp4InitFn)(void);
// (port, window, -1, width, height, frames per second, 1): creates the decoder.
typedef int32_t (*Mp4OpenFn)(int32_t port, void* window, int32_t mode, int32_t width, int32_t height, int32_t rate,
                             int32_t flags);
typedef int32_t (*Mp4PortFn)(int32_t port);
typedef int32_t (*Mp4PortValueFn)(int32_t port, int32_t value);
// (bytes, count, port): nonzero when the bytes were taken, 0 when the
// decoder's buffer is full.
typedef int32_t (*Mp4AddBufferFn)(const uint8_t* data, int32_t count, int32_t port);
// The same, waiting up to `waitMs` for room first.
typedef int32_t (*Mp4AddBufferWaitFn)(const uint8_t* data, int32_t count, int32_t port, int32_t waitMs);
typedef int32_t (*Mp4WriteBmpFn)(int32_t port, const char* path);
typedef int32_t (*Mp4SetCallbackFn)(int32_t port, Mp4DisplayCallback callback);

// Not an entry of the maker's library: ours and the stand-in answer how many
// fed bytes are not shown yet, so that the end is reported only after the
// last picture. A library without it is given a quiet time instead.
#define MP4_UNSHOWN_BYTES_ENTRY "MP4_GetUnshownBytes"

#ifdef __cplusplus
}
#endif
