#include "converter/engine/PackedToPlanar.h"

#include <cstddef>

namespace trelvix {

void PackedToPlanar(uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane, const uint8_t* source,
                    int32_t width, int32_t height, int32_t rowLength) {
  const int32_t pixelPairs = width / 2;
  const size_t sourceRow = size_t(width) * 2;
  const size_t chromaSkip = size_t(rowLength - width) / 2;
  for (int32_t pair = 0; pair < height / 2; ++pair) {
    const uint8_t* first = source + size_t(2 * pair) * sourceRow;
    const uint8_t* second = first + sourceRow;
    for (int32_t i = 0; i < pixelPairs; ++i) {
      const uint8_t* p = first + 4 * i;
      const uint8_t* q = second + 4 * i;
      yPlane[2 * i] = p[0];
      yPlane[2 * i + 1] = p[2];
      uPlane[i] = uint8_t((p[1] + q[1]) >> 1);
      vPlane[i] = uint8_t((p[3] + q[3]) >> 1);
    }
    yPlane += rowLength;
    for (int32_t i = 0; i < pixelPairs; ++i) {
      yPlane[2 * i] = second[4 * i];
      yPlane[2 * i + 1] = second[4 * i + 2];
    }
    yPlane += rowLength;
    uPlane += pixelPairs + chromaSkip;
    vPlane += pixelPairs + chromaSkip;
  }
}

}  // namespace trelvix
