#pragma once
// The records and callbacks of the open libraries' C entries, as the
// makers' libraries of the same names define them.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OPENLIBS_API __attribute__((visibility("default")))

// One decoded picture or sound block; valid only during the decode callback.
typedef struct OpenFrameInfo {
  int32_t width;      // 0 for sound
  int32_t height;
  int32_t stamp;      // ms from the first picture
  int32_t frameType;  // 3: planar 4:2:0; 101: 16-bit mono PCM
  int32_t frameRate;  // pictures per second; for sound the sample rate
} OpenFrameInfo;

// (port, buffer, size, info, reserved, reserved)
typedef void (*OpenDecodeCallback)(int32_t port, uint8_t* buffer, int32_t size, OpenFrameInfo* info,
                                   int32_t reserved1, int32_t reserved2);
// (port, buffer, size, width, height, stamp, type, reserved)
typedef void (*OpenDisplayCallback)(int32_t port, uint8_t* buffer, int32_t size, int32_t width, int32_t height,
                                    int32_t stamp, int32_t type, int32_t reserved);
// Called once the open recording's index is complete: (port, user value).
typedef void (*OpenIndexCallback)(int32_t port, int32_t user);

#ifdef __cplusplus
}
#endif
