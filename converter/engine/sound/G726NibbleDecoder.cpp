/*
 * Unpacks most-significant-first G.726 codes for one G726State, keeping the bits of an unfinished
 * code in heldValue_ across calls.
 */
#include "converter/engine/sound/G726NibbleDecoder.h"

namespace trelvix {

bool G726NibbleDecoder::Init(int rate) {
  heldValue_ = 0;
  heldBits_ = 0;
  return rate % 8000 == 0 && state_.Init(rate / 8000);
}

int G726NibbleDecoder::Decode(int16_t* samples, int room, const uint8_t* bytes, int count) {
  const int bits = state_.BitsPerCode();
  if (bits == 0 || samples == nullptr || bytes == nullptr) return 0;
  int written = 0;
  for (int i = 0; i < count && written < room; ++i) {
    heldValue_ = (heldValue_ << 8) | bytes[i];
    heldBits_ += 8;
    while (heldBits_ >= bits && written < room) {
      heldBits_ -= bits;
      // Codes are taken from the top of the held bits: at 4 bits per code, byte 0xAB gives 0xA,
      // then 0xB, since Decode keeps only the lowest bits.
      samples[written++] = state_.Decode(heldValue_ >> heldBits_);
    }
    heldValue_ &= (1u << heldBits_) - 1;
  }
  return written * 2;
}

}  // namespace trelvix
