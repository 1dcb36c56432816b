#pragma once
// Picture size (and, in recorders' streams, the sound marker) found by
// scanning raw bytes for an MPEG-4 Part 2 video object layer header.
#include <cstddef>
#include <cstdint>

#include "converter/backends/BackendKind.h"

namespace trelvix {

struct Mpeg4ScanResult {
  int32_t width = 0;
  int32_t height = 0;
  bool hasAudio = false;
  BackendVariant variant = 0;
};

// Fields a video object layer header gives; `rectangular` is false for the
// shapes that carry no picture size.
struct VolSize {
  bool rectangular = false;
  int32_t width = 0;
  int32_t height = 0;
};

// Parses the video object layer header that starts at `data` with its start
// code 00 00 01 2x. False when it is cut short, a marker bit is 0 or it is
// not a layer header.
bool ParseVideoObjectLayer(const uint8_t* data, size_t length, VolSize& size);

// Scans `data`: a video object start code 00 00 01 00 directly followed by a
// rectangular video object layer header sets width and height in `result`.
// With the sound rule the recorders' sound marker 00 00 01 F0 also sets
// hasAudio (and the variant ST for type 7, SH for type 9), its packet is
// stepped over, and the scan stops once a width and sound are both known.
// Fields the scan does not find keep the values `result` came with.
void ScanMpeg4Size(const uint8_t* data, size_t length, bool soundRule, Mpeg4ScanResult& result);

}  // namespace trelvix
