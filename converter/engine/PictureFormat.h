#pragma once
// What the intake needs to know about a picture before it compresses it:
// how a frame type is described to the compressor, how many bytes it takes,
// the output picture size and the output frame rate.
#include <cstdint>

#include "converter/backends/DecodeCallback.h"
#include "converter/engine/FrameRate.h"
#include "converter/engine/OutputSize.h"

namespace trelvix {

// A call carries a picture when both sizes are nonzero and it is not PCM.
inline bool IsPicture(const FrameInfo& info) {
  return info.width != 0 && info.height != 0 && info.frameType != frametypes::kPcm16;
}

struct CompressorInput {
  uint32_t compression = 0;  // biCompression: a FOURCC, BI_RGB (0) or BI_BITFIELDS (3)
  uint16_t bitCount = 0;     // 0: a frame type the compressors cannot take
  bool planar420 = false;    // the picture handed on is three 4:2:0 planes
};

// How a picture of this frame type is described to the compressor. Type 3 is
// "YV12" when the kind's policy says so (type3IsYV12), "I420" otherwise.
CompressorInput DescribeFrameType(int32_t frameType, bool type3IsYV12);

// Bytes a picture of this frame type and size occupies in the callback's
// buffer; 0 for unknown types or sizes that are not positive.
int64_t PictureBytes(int32_t frameType, int32_t width, int32_t height);

struct PictureSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

// The width x height of an output size choice: the custom size for
// kOutputCustom, the preset's, 0 x 0 for Original, Auto and anything else.
PictureSize PresetSize(int32_t outputSize, int32_t customWidth, int32_t customHeight);

// The output picture size for a first picture of w x h.
PictureSize OutputSize(int32_t outputMode, int32_t outputWidth, int32_t outputHeight, int32_t w,
                       int32_t h);

// The compressors take even sizes only: an odd side grows by one pixel (the
// scaler repeats the picture's last column or row), so nothing is cut off.
PictureSize EvenSize(PictureSize size);

// A rate outside 1..30 frames per second becomes 25.
int32_t OutputFrameRate(int32_t rate);

// The output rate for a picture's rate word, given the frames and duration of
// the recording's index (0 when there is none). A word of 0 with an index
// whose pictures lie more than a second apart (time-lapse) keeps the index's
// rate as a fraction, so that every picture stays at its recorded time;
// otherwise the whole-number rule above.
FrameRate OutputFrameRate(int32_t pictureRate, int32_t indexFrames, int32_t indexDurationMs);

}  // namespace trelvix
