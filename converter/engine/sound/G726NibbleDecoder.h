#pragma once
// G.726 with codes packed most significant bit first (at 32 kbit/s the high
// nibble of each byte first). A code cut by the end of the input is held back
// and completed by the first bits of the next call.
#include <cstdint>

#include "converter/engine/sound/G726State.h"

namespace trelvix {

class G726NibbleDecoder {
 public:
  // 16000, 24000, 32000 or 40000 bit/s; other rates leave the decoder unset.
  bool Init(int rate);
  // Decodes into at most room samples; returns the bytes of samples written.
  int Decode(int16_t* samples, int room, const uint8_t* bytes, int count);

 private:
  G726State state_;
  uint32_t heldValue_ = 0;
  int heldBits_ = 0;
};

}  // namespace trelvix
