#pragma once
// Sound for the side sound layouts, coded on the spot: a tone, G.726 in both
// bit packings and G.711 mu-law through libavcodec's encoders, and IMA ADPCM
// blocks in the two layouts recorders use.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace samplegen::sidesound {

using Samples = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

inline constexpr int kToneRate = 8000;  // samples a second of the side sound layouts

// count samples of a sine of `hz` at kToneRate.
Samples Tone(size_t count, double hz = 440.0, double amplitude = 8000.0);

// G.726 at rate 16000..40000; codes least significant bit first
// (lsbFirst) or most significant first. Empty when the encoder is missing.
Bytes EncodeG726(int rate, bool lsbFirst, const Samples& samples);
Bytes EncodeMulaw(const Samples& samples);

// IMA ADPCM blocks of samplesPerBlock codes after a 4-byte header:
//   layout 11: le16 predictor, step index byte, 0; codes high nibble first,
//     diff shift 3; the predictor is a sample of its own;
//   layout 15: le16 predictor, le16 step index; codes low nibble first,
//     diff shift 4.
std::vector<Bytes> EncodeImaBlocks(int layout, const Samples& samples, size_t samplesPerBlock);

}  // namespace samplegen::sidesound
