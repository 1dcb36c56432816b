/*
 * Walks the packed picture two rows at a time. It writes both luma rows and one chroma row, each
 * chroma sample the average of the pair of rows. A single last row is averaged with itself.
 */
#include "converter/engine/PackedToPlanar.h"

#include <cstddef>

namespace trelvix {

void PackedToPlanar(uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane, const uint8_t* source,
                    int32_t width, int32_t height, int32_t rowLength) {
  if (width <= 0 || height <= 0) return;
  const int32_t pixelPairs = width / 2;
  const bool oddWidth = (width & 1) != 0;
  const size_t sourceRow = size_t(width) * 2;
  // Chroma rows step half the luma stride, rounded up: a rowLength of 705 gives 353.
  const size_t chromaRow = size_t(rowLength + 1) / 2;
  for (int32_t top = 0; top < height; top += 2) {
    const uint8_t* first = source + size_t(top) * sourceRow;
    const bool hasSecond = top + 1 < height;
    const uint8_t* second = hasSecond ? first + sourceRow : first;
    for (int32_t i = 0; i < pixelPairs; ++i) {
      const uint8_t* p = first + 4 * i;
      const uint8_t* q = second + 4 * i;
      yPlane[2 * i] = p[0];
      yPlane[2 * i + 1] = p[2];
      // The integer average rounds down: 100 and 103 give 101.
      uPlane[i] = uint8_t((p[1] + q[1]) >> 1);
      vPlane[i] = uint8_t((p[3] + q[3]) >> 1);
    }
    if (oddWidth) {
      // The last pixel: its Y and U, no V of its own.
      const size_t last = 4 * size_t(pixelPairs);
      yPlane[width - 1] = first[last];
      uPlane[pixelPairs] = uint8_t((first[last + 1] + second[last + 1]) >> 1);
      // With a width of 1 there is no pair before it, so V takes the neutral value 128.
      vPlane[pixelPairs] = pixelPairs > 0 ? vPlane[pixelPairs - 1] : 128;
    }
    yPlane += rowLength;
    if (hasSecond) {
      for (int32_t i = 0; i < pixelPairs; ++i) {
        yPlane[2 * i] = second[4 * i];
        yPlane[2 * i + 1] = second[4 * i + 2];
      }
      if (oddWidth) yPlane[width - 1] = second[4 * size_t(pixelPairs)];
      yPlane += rowLength;
    }
    uPlane += chromaRow;
    vPlane += chromaRow;
  }
}

}  // namespace trelvix
