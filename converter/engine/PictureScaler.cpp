#include "converter/engine/PictureScaler.h"

#include <cstddef>
#include <new>

namespace trelvix {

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
  buffer_.clear();
  buffer_.shrink_to_fit();
  sourceWidth_ = sourceWidth;
  sourceHeight_ = sourceHeight;
  outputWidth_ = outputWidth;
  outputHeight_ = outputHeight;
  if (sourceWidth == outputWidth && sourceHeight == outputHeight) return true;
  // The chroma planes (half size) need 3 columns and 2 rows for the steps to
  // stay non-negative and every sample inside the plane.
  if (sourceWidth < 6 || sourceHeight < 4 || outputWidth < 2 || outputHeight < 2 ||
      outputWidth > kMaxSide || outputHeight > kMaxSide)
    return false;
  luma_ = MakeParams(sourceWidth, sourceHeight, outputWidth, outputHeight);
  chroma_ = MakeParams(sourceWidth >> 1, sourceHeight >> 1, outputWidth >> 1, outputHeight >> 1);
  try {
    buffer_.resize(size_t(outputWidth) * size_t(outputHeight) * 2);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

const uint8_t* PictureScaler::Scale(const uint8_t* picture) {
  if (buffer_.empty()) return picture;
  uint8_t* out = buffer_.data();
  ResamplePlane(luma_, picture, out);
  const uint8_t* second = picture + size_t(sourceWidth_) * sourceHeight_;
  uint8_t* secondOut = out + size_t(outputWidth_) * outputHeight_;
  ResamplePlane(chroma_, second, secondOut);
  ResamplePlane(chroma_, second + size_t(sourceWidth_ / 2) * (sourceHeight_ / 2),
                secondOut + size_t(outputWidth_ / 2) * (outputHeight_ / 2));
  return out;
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
      const uint32_t sum = (top * upperWeight + bottom * lowerWeight) * 4;
      uint32_t high = (sum >> 16) + 0x80;
      if (high > 0xFFFF) high = 0xFFFF;
      out[x] = uint8_t(high >> 8);
    }
  }
}

}  // namespace trelvix
