#pragma once
// G.726 with codes packed least significant bit first: each byte is appended
// above the bits held, each code is the lowest bits of the buffer. Bits not
// decoded by one call are decoded first by the next.
#include <cstdint>

#include "converter/engine/sound/G726State.h"

namespace trelvix {

class G726Decoder {
 public:
  // 16000, 24000, 32000 or 40000 bit/s; other rates leave the decoder unset.
  bool Init(int rate);
  // Decodes into at most room samples and returns how many were written.
  // Stops as soon as the last byte has been taken into the buffer.
  int Decode(int16_t* samples, int room, const uint8_t* bytes, int count);

 private:
  G726State state_;
  uint32_t buffer_ = 0;
  int held_ = 0;
};

}  // namespace trelvix
