/*
 * Resizes planar 4:2:0 pictures (luma plane, then two chroma planes) to the size given to Setup.
 * Setup picks one of three modes, and Scale follows it: return the input as it is, pad a picture
 * one pixel short of even sizes, or resample each plane bilinearly in 16.16 fixed point. Setup
 * must run before Scale, and Scale's result stays valid only until the next Scale.
 */
#include "converter/engine/PictureScaler.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace trelvix {

namespace {
// Chroma planes of 4:2:0 pictures round odd sizes up.
int32_t ChromaSide(int32_t side) { return (side + 1) / 2; }
}  // namespace

// Steps spread sourceWidth - 3 columns and sourceHeight - 1 rows over the output, so that starting
// at column 1 and row 0, each right and lower neighbour stays inside the plane. Example: 640 x 480
// to 320 x 240 gives stepX = 637 * 65536 / 320 = 130457 and stepY = 479 * 65536 / 240 = 130798.
// The last row, y = 239, lands on row 477 and reads row 478.
PictureScaler::PlaneParams PictureScaler::MakeParams(int32_t sourceWidth, int32_t sourceHeight,
                                                     int32_t outputWidth, int32_t outputHeight) {
  PlaneParams p;
  p.sourceWidth = sourceWidth;
  p.sourceHeight = sourceHeight;
  p.outputWidth = outputWidth;
  p.outputHeight = outputHeight;
  p.rowLength = sourceWidth;
  p.stepX = int32_t((double(sourceWidth - 3) * 65536.0) / double(outputWidth));
  p.stepY = int32_t((double(sourceHeight - 1) * 65536.0) / double(outputHeight));
  return p;
}

bool PictureScaler::Setup(int32_t sourceWidth, int32_t sourceHeight, int32_t outputWidth, int32_t outputHeight) {
  // Mode is reset before any check, so every false return leaves the scaler in pass-through.
  mode_ = Mode::kPassThrough;
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  outputWidth_ = outputWidth;
  outputHeight_ = outputHeight;
  if (sourceWidth == outputWidth && sourceHeight == outputHeight) return true;
  if (outputWidth < 2 || outputHeight < 2 || outputWidth > kMaxSide || outputHeight > kMaxSide) return false;
  // A picture one pixel short of an even size keeps every pixel: its chroma
  // planes already cover the added column and row.
  const bool pads = sourceWidth > 0 && sourceHeight > 0 && outputWidth == sourceWidth + (sourceWidth & 1) &&
                    outputHeight == sourceHeight + (sourceHeight & 1);
  // Resampling needs 3 chroma columns and 2 chroma rows for the steps to stay
  // non-negative and every sample inside the plane.
  if (!pads && (sourceWidth < 6 || sourceHeight < 4)) return false;
  try {
    // Two bytes per output pixel leaves room beyond the 1.5 that a 4:2:0 picture takes. The buffer
    // only grows.
    const size_t needed = size_t(outputWidth) * size_t(outputHeight) * 2;
    if (buffer_.size() < needed) buffer_.resize(needed);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (pads) {
    mode_ = Mode::kPad;
    return true;
  }
  luma_ = MakeParams(sourceWidth, sourceHeight, outputWidth, outputHeight);
  chroma_ = MakeParams(ChromaSide(sourceWidth), ChromaSide(sourceHeight), ChromaSide(outputWidth),
                       ChromaSide(outputHeight));
  mode_ = Mode::kResample;
  return true;
}

const uint8_t* PictureScaler::Scale(const uint8_t* picture) {
  uint8_t* out = buffer_.data();
  switch (mode_) {
    case Mode::kPassThrough:
      return picture;
    case Mode::kPad:
      Pad(picture, out);
      return out;
    case Mode::kResample:
      break;
  }
  ResamplePlane(luma_, picture, out);
  // In both pictures the chroma planes follow the luma plane back to back.
  const uint8_t* second = picture + size_t(sourceWidth_) * size_t(sourceHeight_);
  uint8_t* secondOut = out + size_t(outputWidth_) * size_t(outputHeight_);
  ResamplePlane(chroma_, second, secondOut);
  ResamplePlane(chroma_, second + size_t(chroma_.sourceWidth) * size_t(chroma_.sourceHeight),
                secondOut + size_t(chroma_.outputWidth) * size_t(chroma_.outputHeight));
  return out;
}

// Example: 639 x 479 to 640 x 480 copies each of the 479 rows into a 640-byte row and repeats its
// last pixel in column 639. It then repeats row 478 as row 479.
void PictureScaler::Pad(const uint8_t* picture, uint8_t* out) const {
  const size_t w = size_t(sourceWidth_);
  const size_t h = size_t(sourceHeight_);
  const size_t outW = size_t(outputWidth_);
  uint8_t* row = out;
  for (size_t y = 0; y < h; ++y, row += outW) {
    std::memcpy(row, picture + y * w, w);
    if (outW > w) row[w] = row[w - 1];
  }
  if (size_t(outputHeight_) > h) std::memcpy(row, row - outW, outW);
  const size_t chromaBytes = 2 * size_t(ChromaSide(sourceWidth_)) * size_t(ChromaSide(sourceHeight_));
  // ChromaSide gives equal chroma sizes for source and output here (320 x 240 in the example), so
  // both chroma planes are copied as they are.
  std::memcpy(out + outW * size_t(outputHeight_), picture + w * h, chromaBytes);
}

void PictureScaler::ResamplePlane(const PlaneParams& p, const uint8_t* source, uint8_t* output) {
  const int32_t pairs = (p.outputWidth + 1) / 2;
  for (int32_t y = 0; y < p.outputHeight; ++y) {
    const uint32_t rowPos = p.startY + uint32_t(y) * uint32_t(p.stepY);
    const uint8_t* upper = source + size_t(rowPos >> 16) * p.rowLength;
    const uint8_t* lower = upper + p.rowLength;
    const uint32_t fy = rowPos & 0xFFFF;
    const uint32_t upperWeight = (0xFFFF - fy) >> 1;
    const uint32_t lowerWeight = fy >> 1;
    uint8_t* out = output + size_t(y) * p.outputWidth;
    uint32_t colPos = p.startX;
    for (int32_t x = 0; x < 2 * pairs; ++x, colPos += uint32_t(p.stepX)) {
      const uint32_t column = colPos >> 16;
      const uint32_t fx = colPos & 0xFFFF;
      const uint32_t leftWeight = (0xFFFF - fx) >> 1;
      const uint32_t rightWeight = fx >> 1;
      const uint32_t top = (leftWeight * upper[column] + rightWeight * upper[column + 1]) >> 8;
      const uint32_t bottom = (leftWeight * lower[column] + rightWeight * lower[column + 1]) >> 8;
      // Halved weights sum to at most 0x7FFF, so the products fit 32 bits. Example for a flat 200
      // with fx = fy = 0: top = 32767 * 200 >> 8 = 25599, sum = 25599 * 32767 * 4 = 3355209732,
      // and high = 51196 + 128 = 51324, whose top byte is 200 again.
      const uint32_t sum = (top * upperWeight + bottom * lowerWeight) * 4;
      // Adding 0x80 rounds to the nearest value before the top byte is taken.
      uint32_t high = (sum >> 16) + 0x80;
      if (high > 0xFFFF) high = 0xFFFF;
      out[x] = uint8_t(high >> 8);
    }
  }
}

}  // namespace trelvix
