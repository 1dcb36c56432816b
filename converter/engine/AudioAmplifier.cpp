/*
 * Scales 8-bit unsigned or 16-bit little-endian signed samples in place by a fixed-point gain; the
 * >> 8 in Apply treats the gain as a multiple of 1/256.
 */
#include "converter/engine/AudioAmplifier.h"

#include <algorithm>
#include <cmath>

#include "platform/ByteOrder.h"

namespace trelvix {

bool AudioAmplifier::SetLevel(int32_t factor, int32_t bits) {
  if (factor < 0 || factor > kMaxFactor || (bits != 8 && bits != 16)) return false;
  bits_ = bits;
  gain_ = int32_t(std::pow(2.0, (factor - 50) * 0.1) * kUnity + 0.5);
  return true;
}

void AudioAmplifier::Apply(uint8_t* buffer, int32_t bytes) const {
  if (buffer == nullptr || bytes <= 0) return;
  if (bits_ == 8) {
    for (int32_t i = 0; i < bytes; ++i) {
      // 32896 is 128 * 256 + 128, which re-centres the sample at 128 and rounds it. With gain 512,
      // byte 200 gives 272, which is clipped to 255.
      const int32_t v = gain_ * (int32_t(buffer[i]) - 128) + 32896;
      buffer[i] = v < 0 ? 0 : uint8_t(std::min(v >> 8, 255));
    }
    return;
  }
  // An odd trailing byte is left unchanged.
  for (int32_t i = 0; i + 1 < bytes; i += 2) {
    const auto sample = int16_t(bytes::U16LE(buffer + i));
    const int32_t v = (gain_ * sample + 128) >> 8;  // arithmetic shift
    bytes::PutU16LE(buffer + i, uint16_t(int16_t(std::clamp(v, -32767, 32767))));
  }
}

}  // namespace trelvix
