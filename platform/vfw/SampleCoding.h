#pragma once
// Sample conversions without a codec: PCM 8/16-bit and G.711 (A-law, mu-law)
// to interleaved 16-bit samples, and 16-bit samples to PCM 8/16-bit bytes.
#include <cstddef>
#include <cstdint>

#include "platform/vfw/SoundFormats.h"

namespace vfw {

// frames sample frames of the source (frames x source.blockAlign bytes)
// into frames x channels samples.
void DecodeSamples(const SoundFormat& source, const uint8_t* in, size_t frames, int16_t* out);
// count samples into count x bits / 8 bytes.
void EncodePcm(const int16_t* in, size_t count, int bits, uint8_t* out);

}  // namespace vfw
