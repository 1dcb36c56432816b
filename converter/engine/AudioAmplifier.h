#pragma once
// The user's sound amplification ("Audio Amplify", "Amplify Factor"): a gain
// in 8.8 fixed point applied in place to 8-bit (unsigned, 128 silence) or
// 16-bit (signed) PCM samples, saturating rather than wrapping.
#include <cstdint>

namespace trelvix {

class AudioAmplifier {
 public:
  static constexpr int32_t kUnity = 256;  // gain 1.0
  static constexpr int32_t kMaxFactor = 101;

  // factor: the slider position 0..101, 50 unchanged, each 10 steps doubling
  // (60: x2, 100: x32, 0: x1/32). Refused, nothing changed, when factor is
  // outside 0..101 or bits is neither 8 nor 16.
  bool SetLevel(int32_t factor, int32_t bits);
  // Amplifies bytes of samples in place (a trailing odd byte of 16-bit
  // sound is left alone).
  void Apply(uint8_t* buffer, int32_t bytes) const;

  int32_t Gain() const { return gain_; }
  int32_t Bits() const { return bits_; }

 private:
  int32_t gain_ = kUnity;
  int32_t bits_ = 16;
};

}  // namespace trelvix
