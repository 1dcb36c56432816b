#pragma once
// Packed Y0 U Y1 V pictures (2 bytes per pixel) to three planes, chroma
// averaged over each pair of rows.
#include <cstdint>

namespace trelvix {

// Converts height/2 pairs of source rows (2 x width bytes each). Luma rows lie
// rowLength bytes apart; each pair of rows gives one chroma row of width/2
// bytes in uPlane and vPlane, followed by (rowLength - width)/2 bytes skipped.
void PackedToPlanar(uint8_t* yPlane, uint8_t* uPlane, uint8_t* vPlane, const uint8_t* source,
                    int32_t width, int32_t height, int32_t rowLength);

}  // namespace trelvix
