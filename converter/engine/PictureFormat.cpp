/*
 * Maps a frame type, an output choice or a recorded rate to the values the intake hands on: the
 * compression and bit count for the compressor's header, the buffer size, the output picture size
 * and the frame rate. No function keeps state. Unknown frame types give an empty description or a
 * size of 0.
 */
#include "converter/engine/PictureFormat.h"

#include <numeric>

#include "platform/ByteOrder.h"

namespace trelvix {

CompressorInput DescribeFrameType(int32_t frameType, bool type3IsYV12) {
  using namespace frametypes;
  constexpr uint32_t kBiRgb = 0;
  constexpr uint32_t kBiBitfields = 3;
  switch (frameType) {
    case kPackedUYVY:
      return {bytes::FourCC("UYVY"), 16, false};
    case kPlanarI420:
      return {type3IsYV12 ? bytes::FourCC("YV12") : bytes::FourCC("I420"), 12,
              true};
    case kPlanarYV12:
    // Packed YUYV is described as YV12 with planar420 set, so the picture handed on for it is
    // three planes, not packed pixels.
    case kPackedYUYV:
      return {bytes::FourCC("YV12"), 12, true};
    case kRgb32:
    case kRgb32b:
      return {kBiRgb, 32, false};
    case kRgb24:
      return {kBiRgb, 24, false};
    case kRgb16Masks:
      return {kBiBitfields, 16, false};
    case kRgb16:
      return {kBiRgb, 16, false};
    case kPlanarI420b:
      return {bytes::FourCC("I420"), 12, true};
    default:
      // A bitCount of 0 marks the type as one the compressors cannot take.
      return {};
  }
}

int64_t PictureBytes(int32_t frameType, int32_t width, int32_t height) {
  using namespace frametypes;
  if (width <= 0 || height <= 0) return 0;
  const int64_t pixels = int64_t(width) * height;
  switch (frameType) {
    case kPlanarI420:
    case kPlanarYV12:
    case kPlanarI420b:
      // Chroma rounded up, so that odd sizes are covered whichever way a
      // consumer rounds them.
      return pixels + 2 * (int64_t(width + 1) / 2) * ((height + 1) / 2);
    case kPackedUYVY:
    case kPackedYUYV:
    case kRgb16Masks:
    case kRgb16:
      return pixels * 2;
    case kRgb24:
      return pixels * 3;
    case kRgb32:
    case kRgb32b:
      return pixels * 4;
    default:
      return 0;
  }
}

PictureSize PresetSize(int32_t outputSize, int32_t customWidth, int32_t customHeight) {
  static constexpr PictureSize kPresets[] = {{160, 120}, {176, 144}, {320, 240}, {352, 240},
                                             {352, 288}, {640, 480}, {704, 480}, {704, 576}};
  if (outputSize == outputsize::kCustom) return {customWidth, customHeight};
  if (outputSize >= outputsize::kFirstPreset && outputSize <= outputsize::kLastPreset)
    return kPresets[outputSize - outputsize::kFirstPreset];
  return {0, 0};
}

PictureSize OutputSize(int32_t outputMode, int32_t outputWidth, int32_t outputHeight, int32_t w, int32_t h) {
  if (outputMode == outputsize::kAuto) {
    const double ratio = double(w) / double(h);
    // 704 x 288 (ratio 2.44) becomes 704 x 576, and 352 x 480 (ratio 0.73) becomes 704 x 480; a
    // height of 0 gives an infinite or undefined ratio that matches neither range, so the size is
    // kept.
    if (ratio > 1.8 && ratio < 2.94) return {w, 2 * h};
    if (ratio > 0.61 && ratio < 0.74) return {2 * w, h};
    return {w, h};
  }
  const bool customOrPreset = outputMode >= outputsize::kCustom && outputMode <= outputsize::kLastPreset;
  // A custom or preset size with a zero side falls back to the picture's own size, as do Original
  // and unknown modes.
  if (customOrPreset && outputWidth != 0 && outputHeight != 0) return {outputWidth, outputHeight};
  return {w, h};
}

// 705 x 577 becomes 706 x 578; even sides are unchanged.
PictureSize EvenSize(PictureSize size) { return {size.width + (size.width & 1), size.height + (size.height & 1)}; }

int32_t OutputFrameRate(int32_t rate) { return (rate <= 0 || rate > 30) ? 25 : rate; }

FrameRate OutputFrameRate(int32_t pictureRate, int32_t indexFrames, int32_t indexDurationMs) {
  // 11 frames over 20000 ms give 10000 ms of intervals against a 20000 ms span, gcd 10000, so the
  // rate is 1/2: one picture every two seconds.
  if (pictureRate == 0 && indexFrames >= 2 && indexDurationMs > 0) {
    // Intervals, not frames, over the span from the first stamp to the last.
    const uint64_t intervalsMs = uint64_t(indexFrames - 1) * 1000u;
    const auto span = uint64_t(indexDurationMs);
    // When pictures lie a second apart or closer, the fraction is not used, and a word of 0
    // becomes 25 through the whole-number rule.
    if (intervalsMs < span) {
      const uint64_t common = std::gcd(intervalsMs, span);
      return {uint32_t(intervalsMs / common), uint32_t(span / common)};
    }
  }
  return {uint32_t(OutputFrameRate(pictureRate)), 1};
}

}  // namespace trelvix
