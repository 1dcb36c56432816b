/*
 * Decodes mono IMA ADPCM blocks: the header sets predictor and step index, then each 4-bit code
 * moves the predictor by a step-table fraction and the step index by kIndexTable.
 */
#include "converter/engine/sound/ImaAdpcm.h"

#include <algorithm>

#include "platform/ByteOrder.h"

namespace trelvix {

namespace {

constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kMaxStepIndex = 88;

int16_t DecodeCode(ImaAdpcmState& state, unsigned code, int shift) {
  const int step = kStepTable[state.stepIndex];
  // Example: step 7, code 5, shift 3 gives (7 * 11) >> 3 = 9; bit 3 of the code picks subtraction.
  const int diff = (step * (2 * int(code & 7) + 1)) >> shift;
  const int value = (code & 8) != 0 ? state.predictor - diff : state.predictor + diff;
  state.predictor = int16_t(std::clamp(value, -32768, 32767));
  // Codes 0 to 3 step down one index and 4 to 7 step up by 2 to 8; predictor and index are both
  // clamped to their ranges.
  state.stepIndex = std::clamp(state.stepIndex + kIndexTable[code & 7], 0, kMaxStepIndex);
  return state.predictor;
}

}  // namespace

size_t ImaAdpcmSamples(int layout, size_t size) {
  if (size < kImaBlockHeaderSize) return 0;
  // Each byte after the 4-byte header holds two codes; the high-first layout adds the header
  // predictor as a sample, so 36 bytes give 65 or 64 samples.
  const size_t codeSamples = 2 * (size - kImaBlockHeaderSize);
  if (layout == kImaLayoutHighNibbleFirst) return 1 + codeSamples;
  if (layout == kImaLayoutLowNibbleFirst) return codeSamples;
  return 0;
}

size_t ImaAdpcmDecode(ImaAdpcmState& state, int layout, int16_t* samples, size_t room, const uint8_t* block,
                      size_t size) {
  const size_t count = ImaAdpcmSamples(layout, size);
  // Room is checked before writing, so a block is decoded whole or not at all.
  if (count == 0 || count > room || samples == nullptr || block == nullptr) return 0;
  const bool highFirst = layout == kImaLayoutHighNibbleFirst;
  const int shift = highFirst ? 3 : 4;
  state.predictor = int16_t(bytes::U16LE(block));
  // The table has 89 steps: an index beyond it is taken as the last.
  state.stepIndex = std::min<int>(highFirst ? block[2] : bytes::U16LE(block + 2), kMaxStepIndex);
  size_t written = 0;
  if (highFirst) samples[written++] = state.predictor;
  for (size_t i = kImaBlockHeaderSize; i < size; ++i) {
    const unsigned first = highFirst ? block[i] >> 4 : block[i] & 0x0F;
    const unsigned second = highFirst ? block[i] & 0x0F : block[i] >> 4;
    samples[written++] = DecodeCode(state, first, shift);
    samples[written++] = DecodeCode(state, second, shift);
  }
  // Returns bytes, twice the samples written.
  return written * sizeof(int16_t);
}

}  // namespace trelvix
