#pragma once
// The converter's one form of decoded frame: every back end ends in a
// DecodeCallback, whatever library produced the picture or sound.
#include <cstdint>

namespace trelvix {

// Frame types: 3 planar YUV 4:2:0 (Y, U, V), 4 planar YUV 4:2:0 (Y, V, U),
// 1 packed YUV 4:2:2, 7 32-bit RGB, 101 16-bit PCM sound.
struct FrameInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stamp = 0;      // ms
  int32_t frameType = 0;
  int32_t frameRate = 0;  // whole frames per second; sound of kinds HK and NH: the sample rate
};
static_assert(sizeof(FrameInfo) == 20, "FrameInfo is five 32-bit ints");

// Called on the library's own thread; buffer and info are valid only during
// the call, and the receiver may change both in place (sound amplification,
// sound type). The adapters pass 0 in both reserved arguments.
using DecodeCallback = void (*)(int32_t port, uint8_t* buffer, int32_t size, FrameInfo* info,
                                int32_t reserved1, int32_t reserved2);

// The index-complete callback libraries call with (port, user value).
using FileRefCallback = void (*)(int32_t port, int32_t user);

}  // namespace trelvix
