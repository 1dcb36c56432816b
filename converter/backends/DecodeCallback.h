#pragma once
// The converter's one form of decoded frame: every back end ends in a
// DecodeCallback, whatever library produced the picture or sound.
#include <cstdint>

namespace trelvix {

// The frame types the converter accepts in FrameInfo::frameType; the
// adapters set 1, 3, 4, 7 or 101, or pass the library's own type through.
namespace frametypes {
constexpr int32_t kPackedUYVY = 1;
constexpr int32_t kPlanarI420 = 3;   // Y, U, V
constexpr int32_t kPlanarYV12 = 4;   // Y, V, U
constexpr int32_t kRgb32 = 7;
constexpr int32_t kPcm16 = 101;      // sound
constexpr int32_t kPackedYUYV = 258;  // converted to planar before use
constexpr int32_t kRgb32b = 516;
constexpr int32_t kRgb24 = 771;
constexpr int32_t kRgb16Masks = 1026;
constexpr int32_t kRgb16 = 1282;
constexpr int32_t kPlanarI420b = 1537;
}  // namespace frametypes

struct FrameInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t stamp = 0;      // ms
  int32_t frameType = 0;  // frametypes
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
