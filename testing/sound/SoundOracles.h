#pragma once
// Test sound: a two-tone signal, signal-to-noise and tone measures, and the
// oracles (spandsp's G.726 and IMA ADPCM, bcg729's G.729) that encode it into
// the codings the converter decodes and decode it their own way.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsound {

using Samples = std::vector<int16_t>;
using Bytes = std::vector<uint8_t>;

// count samples at 8000 Hz: 440 Hz at amplitude 7000 plus 1250 Hz at 3000.
Samples TwoTones(size_t count, double scale = 1.0);

// Signal-to-noise ratio in dB of `decoded` against `reference`, skipping the
// first `skip` samples, with decoded taken `delay` samples later.
double SnrDb(const Samples& reference, const Samples& decoded, size_t skip, size_t delay = 0);
// The best SnrDb over delays 0..maxDelay; the delay found in *delayFound.
double BestSnrDb(const Samples& reference, const Samples& decoded, size_t skip, size_t maxDelay,
                 size_t* delayFound = nullptr);
// Level of the frequency `hz` in the signal relative to its whole power (0
// for a pure tone, very negative when the tone is absent).
double ToneShareDb(const Samples& signal, double hz);

enum class G726Packing { LeastSignificantFirst, MostSignificantFirst };

// spandsp's G.726 encoder and decoder, linear samples.
Bytes G726Encode(int rate, G726Packing packing, const Samples& pcm);
Samples G726Decode(int rate, G726Packing packing, const Bytes& coded);

// spandsp's IMA ADPCM: blocks of `samplesPerBlock` codes after a 4-byte header.
// HighNibbleFirst: le16 predictor, step index byte, 0; the header's predictor
// is the sample before the first code. LowNibbleFirst: le16 predictor, le16
// step index.
enum class ImaPacking { HighNibbleFirst, LowNibbleFirst };
std::vector<Bytes> ImaEncodeBlocks(ImaPacking packing, const Samples& pcm, size_t samplesPerBlock);
// spandsp's own decoding of those blocks (the header sample not included).
Samples ImaDecodeBlocks(ImaPacking packing, const std::vector<Bytes>& blocks);

// libavcodec's IMA ADPCM WAV decoder on one block (le16 predictor, step
// index byte, 0; codes low nibble first; the predictor is the first sample).
Samples ImaWavDecode(const Bytes& block);

// spandsp's G.711 mu-law.
Bytes MulawEncode(const Samples& pcm);

// bcg729's G.729 Annex A encoder: 10-byte frames of 80 samples each.
std::vector<Bytes> G729Encode(const Samples& pcm);
Samples G729Decode(const std::vector<Bytes>& frames);

}  // namespace testsound
