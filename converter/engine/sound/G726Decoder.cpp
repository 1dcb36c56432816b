/*
 * Unpacks least-significant-first G.726 codes for one G726State, carrying leftover bits across
 * calls in buffer_ and held_.
 */
#include "converter/engine/sound/G726Decoder.h"

namespace trelvix {

bool G726Decoder::Init(int rate) {
  buffer_ = 0;
  held_ = 0;
  return rate % 8000 == 0 && state_.Init(rate / 8000);
}

int G726Decoder::Decode(int16_t* samples, int room, const uint8_t* bytes, int count) {
  const int bits = state_.BitsPerCode();
  if (bits == 0 || samples == nullptr || bytes == nullptr) return 0;
  int written = 0;
  int taken = 0;
  while (taken < count && written < room) {
    if (held_ < bits) {
      // Example at 3 bits per code: byte 0xAB gives codes 3 then 5, leaving 2 bits, and the next
      // byte is placed above them.
      buffer_ |= uint32_t(bytes[taken++]) << held_;
      held_ += 8;
    }
    samples[written++] = state_.Decode(buffer_);
    buffer_ >>= bits;
    held_ -= bits;
  }
  return written;
}

}  // namespace trelvix
