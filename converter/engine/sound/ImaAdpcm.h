#pragma once
// IMA ADPCM blocks, mono, in the two layouts recorders use:
//   11: le16 predictor, step index byte, one ignored byte; codes high nibble
//       first; the predictor is the first sample; diff shift 3.
//   15: le16 predictor, le16 step index (limited to 0..88); codes low nibble
//       first; two samples per byte only; diff shift 4.
#include <cstddef>
#include <cstdint>

namespace trelvix {

struct ImaAdpcmState {
  int16_t predictor = 0;
  int stepIndex = 0;  // 0..88
  void Reset() { *this = ImaAdpcmState{}; }
};

inline constexpr int kImaLayoutHighNibbleFirst = 11;
inline constexpr int kImaLayoutLowNibbleFirst = 15;
inline constexpr size_t kImaBlockHeaderSize = 4;

// Samples one block of `size` bytes decodes to in `layout` (0 when the block
// or layout is not decodable).
size_t ImaAdpcmSamples(int layout, size_t size);

// Decodes one block into samples (room for `room` samples); returns the
// bytes of samples written, 0 when the block is shorter than its header, the
// layout unknown or the output does not fit.
size_t ImaAdpcmDecode(ImaAdpcmState& state, int layout, int16_t* samples, size_t room, const uint8_t* block,
                      size_t size);

}  // namespace trelvix
