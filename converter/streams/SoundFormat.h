#pragma once
// The mono sound formats the side readers give the sound stream.
#include <cstdint>

#include "platform/vfw/MsAcm.h"

namespace trelvix {

inline vfw::WAVEFORMATEX MonoSoundFormat(uint16_t tag, uint32_t rate, uint16_t bits) {
  vfw::WAVEFORMATEX format{};
  format.wFormatTag = tag;
  format.nChannels = 1;
  format.nSamplesPerSec = rate;
  format.nBlockAlign = uint16_t(bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  format.wBitsPerSample = bits;
  format.cbSize = 0;
  return format;
}

}  // namespace trelvix
